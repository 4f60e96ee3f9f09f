// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/content/LoopMaker.h"

#include "tools/content/SynthMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarnwick::content
{
namespace
{
    // The stretch before the exact frames is compared in blocks of 10 ms;
    // each window is two neighbouring blocks, so windows overlap by half.
    constexpr int blockFrames = 441;
    constexpr int longestFadeBlocks = seamCrossfadeFrames / blockFrames;

    // The fades tried, in blocks, longest first.
    constexpr int fadeBlocks[] { longestFadeBlocks, 20, 15, 12, 10, 8, 6, 5 };

    // A fade whose worst window agrees at least this well is taken: the mix
    // there loses less than half a decibel against two stretches in phase.
    constexpr double agreesWell = 0.8;

    // Loop lengths up to this many frames above the shortest are searched
    // first (the files stay small); longer ones only when none of those
    // agrees well.
    constexpr int preferredSpan = 4410;

    constexpr int numBands = 3;

    /** A second-order Butterworth low-pass (bilinear transform), run forward:
        both stretches pass through it alike, so its delay does not matter. */
    std::vector<double> lowPassed (const std::vector<double>& x, double cornerHz)
    {
        const double k = std::tan (0.5 * twoPi * std::min (cornerHz, 0.45 * sampleRate) / sampleRate);
        const double norm = 1.0 / (1.0 + std::sqrt (2.0) * k + k * k);
        const double b0 = k * k * norm, b1 = 2.0 * b0, b2 = b0;
        const double a1 = 2.0 * (k * k - 1.0) * norm, a2 = (1.0 - std::sqrt (2.0) * k + k * k) * norm;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        std::vector<double> y (x.size());

        for (size_t n = 0; n < x.size(); ++n)
        {
            const double v = b0 * x[n] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x[n];
            y2 = y1;
            y1 = v;
            y[n] = v;
        }

        return y;
    }

    /** The sums of squares of x up to each frame, so that a stretch's energy
        is one difference. */
    std::vector<double> runningEnergy (const std::vector<double>& x)
    {
        std::vector<double> sums (x.size() + 1, 0.0);

        for (size_t n = 0; n < x.size(); ++n)
            sums[n + 1] = sums[n] + x[n] * x[n];

        return sums;
    }

    /** The sum of x[n] * x[n + lag] over one block, in four running sums. */
    double dotProduct (const double* x, int lag)
    {
        const double* y = x + lag;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int n = 0;

        for (; n + 4 <= blockFrames; n += 4)
        {
            s0 += x[n] * y[n];
            s1 += x[n + 1] * y[n + 1];
            s2 += x[n + 2] * y[n + 2];
            s3 += x[n + 3] * y[n + 3];
        }

        for (; n < blockFrames; ++n)
            s0 += x[n] * y[n];

        return (s0 + s1) + (s2 + s3);
    }

    double correlationAt (const std::vector<double>& x, int a, int b, int length)
    {
        double ab = 0.0, aa = 0.0, bb = 0.0;

        for (int n = 0; n < length; ++n)
        {
            const double u = x[(size_t) (a + n)], v = x[(size_t) (b + n)];
            ab += u * v;
            aa += u * u;
            bb += v * v;
        }

        return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
    }
}

std::vector<double> loopRecording (const std::vector<double>& recording, double f0, int minLoop, int maxLoop)
{
    if (minLoop <= exactSeamFrames + seamCrossfadeFrames || maxLoop < minLoop
        || (int) recording.size() < loopStart + maxLoop || ! (f0 > 0.0))
        return {};

    // The recording alone, through its lowest partial, and through its lowest
    // few: a soft layer keeps little more than these.
    const std::array<std::vector<double>, numBands> bands { recording, lowPassed (recording, 1.5 * f0),
                                                            lowPassed (recording, 4.5 * f0) };
    std::array<std::vector<double>, numBands> energy;

    for (size_t b = 0; b < bands.size(); ++b)
        energy[b] = runningEnergy (bands[b]);

    // Block k of the stretch before loopStart ends k blocks before the exact
    // frames; the loop's end mixes it with the same block one loop later.
    const int fadeEnd = loopStart - exactSeamFrames;
    const auto blockStart = [&] (int k) { return fadeEnd - (k + 1) * blockFrames; };
    const auto energyOf = [&] (size_t band, int from, int frames)
    {
        return energy[band][(size_t) (from + frames)] - energy[band][(size_t) from];
    };

    struct Choice
    {
        int length = 0;
        double score = -2.0;
    };

    // Per fade: the length that agrees best, and the shortest that agrees well.
    std::array<Choice, std::size (fadeBlocks)> best {}, shortest {};
    std::array<std::array<double, longestFadeBlocks>, numBands> products {};

    const auto search = [&] (int fromLength, int toLength)
    {
        for (int length = fromLength; length <= toLength; ++length)
        {
            for (size_t b = 0; b < bands.size(); ++b)
                for (int k = 0; k < longestFadeBlocks; ++k)
                    products[b][(size_t) k] = dotProduct (bands[b].data() + blockStart (k), length);

            for (size_t f = 0; f < std::size (fadeBlocks); ++f)
            {
                const int blocks = fadeBlocks[f];
                double worst = 1.0;

                // Window j is blocks j + 1 and j; its middle lies (blocks - j - 1)
                // blocks into the fade, where the mix weighs the two as w and 1 - w.
                for (int j = 0; j + 1 < blocks; ++j)
                {
                    const double w = smoothRise ((double) (blocks - j - 1) / blocks);
                    const double mixed = 4.0 * w * (1.0 - w);
                    const int from = blockStart (j + 1);

                    for (size_t b = 0; b < bands.size(); ++b)
                    {
                        const double ab = products[b][(size_t) j] + products[b][(size_t) j + 1];
                        const double aa = energyOf (b, from, 2 * blockFrames), bb = energyOf (b, from + length, 2 * blockFrames);
                        const double r = aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
                        worst = std::min (worst, 1.0 - mixed * (1.0 - r));
                    }
                }

                if (worst > best[f].score)
                    best[f] = { length, worst };

                if (worst >= agreesWell && shortest[f].length == 0)
                    shortest[f] = { length, worst };
            }
        }
    };

    // The lengths up to preferredSpan above the shortest first; the longer
    // ones only when none of those agrees well at any fade.
    const int preferredLongest = std::min (maxLoop, minLoop + preferredSpan);
    search (minLoop, preferredLongest);

    if (std::all_of (shortest.begin(), shortest.end(), [] (const auto& c) { return c.length == 0; }))
        search (preferredLongest + 1, maxLoop);

    // The longest fade that agrees well, with its shortest length (the files
    // stay small); failing that, whatever agrees best.
    size_t chosen = 0;

    for (size_t f = 0; f < best.size(); ++f)
        if (best[f].score > best[chosen].score)
            chosen = f;

    Choice choice = best[chosen];

    for (size_t f = 0; f < shortest.size(); ++f)
        if (shortest[f].length > 0)
        {
            chosen = f;
            choice = shortest[f];
            break;
        }

    const int loopLength = choice.length;
    const int fadeFrames = fadeBlocks[chosen] * blockFrames;
    const double likeness = std::clamp (correlationAt (recording, fadeEnd - fadeFrames, fadeEnd - fadeFrames + loopLength, fadeFrames),
                                        0.0, 1.0);

    const int frames = loopStart + loopLength;
    std::vector<double> result (recording.begin(), recording.begin() + frames);
    const int fadeStart = frames - exactSeamFrames - fadeFrames;

    for (int j = 0; j < fadeFrames + exactSeamFrames; ++j)
    {
        const int n = fadeStart + j;
        const double w = j < fadeFrames ? smoothRise ((j + 0.5) / fadeFrames) : 1.0;
        const double a = 1.0 - w, b = w;
        const double keepPower = 1.0 / std::sqrt (a * a + b * b + 2.0 * likeness * a * b);
        result[(size_t) n] = (a * recording[(size_t) n] + b * recording[(size_t) (n - loopLength)]) * keepPower;
    }

    return result;
}
}
