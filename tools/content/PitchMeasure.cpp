// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/content/PitchMeasure.h"

#include "tools/content/SeamlessSource.h"
#include "tools/content/SynthMath.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::content
{
namespace
{
    /** `x` through [1 6 15 20 15 6 1] / 64 (response cos^6 of pi f / rate:
        nothing at half the rate), then divided by its RMS level over
        `levelSpan` frames around each frame. */
    std::vector<double> smoothAndLevel (const std::vector<double>& x, int levelSpan)
    {
        constexpr double binomial[] { 1.0, 6.0, 15.0, 20.0, 15.0, 6.0, 1.0 };
        const int length = (int) x.size();
        std::vector<double> y ((size_t) length), energy ((size_t) length + 1, 0.0);

        for (int n = 0; n < length; ++n)
        {
            double sum = 0.0;

            for (int k = 0; k < 7; ++k)
                sum += binomial[k] * x[(size_t) std::clamp (n + k - 3, 0, length - 1)];

            y[(size_t) n] = sum / 64.0;
            energy[(size_t) n + 1] = energy[(size_t) n] + y[(size_t) n] * y[(size_t) n];
        }

        std::vector<double> levelled ((size_t) length, 0.0);
        levelSpan = std::clamp (levelSpan, 1, length);

        for (int n = 0; n < length; ++n)
        {
            const int from = std::clamp (n - levelSpan / 2, 0, length - levelSpan);
            const double rms = std::sqrt ((energy[(size_t) (from + levelSpan)] - energy[(size_t) from]) / levelSpan);

            if (rms > 0.0)
                levelled[(size_t) n] = y[(size_t) n] / rms;
        }

        return levelled;
    }

    /** The squared difference of the levelled loop against itself a lag
        later, over one frame of `width` frames from `from`. */
    double differenceAt (const std::vector<double>& y, int from, int width, int lag)
    {
        double sum = 0.0;

        for (int n = from; n < from + width; ++n)
        {
            const double d = y[(size_t) n] - y[(size_t) (n + lag)];
            sum += d * d;
        }

        return sum;
    }

    /** `retune` moved as little as brings every one of the strongest
        layer's readings (`strongest`) within the allowance of the note, or
        halfway between the farthest two when no retune can. */
    double retuneWithinAllowance (double retune, const std::vector<double>& strongest)
    {
        double low = -1.0e9, high = 1.0e9;

        for (const auto cents : strongest)
        {
            low = std::max (low, -cents - strongestLayerAllowance);
            high = std::min (high, -cents + strongestLayerAllowance);
        }

        return low <= high ? std::clamp (retune, low, high) : 0.5 * (low + high);
    }

    /** The lag in [low, high] where the frame's difference is least, refined
        by a parabola through it and its neighbours. */
    double leastLag (const std::vector<double>& y, int from, int width, int low, int high)
    {
        int best = low;
        double bestValue = differenceAt (y, from, width, low);

        for (int lag = low + 1; lag <= high; ++lag)
            if (const double d = differenceAt (y, from, width, lag); d < bestValue)
            {
                best = lag;
                bestValue = d;
            }

        const double before = differenceAt (y, from, width, best - 1), after = differenceAt (y, from, width, best + 1);
        const double curvature = before - 2.0 * bestValue + after;
        return best + (curvature > 0.0 ? std::clamp (0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0);
    }
}

LoopPitch loopPitchFromNote (const std::vector<double>& tone, int note)
{
    const double expected = sampleRate / (440.0 * std::pow (2.0, (note - 69) / 12.0));
    const int loopLength = (int) tone.size() - loopStart;

    // Lags within two semitones of one period, then near `multiple` of them.
    const double twoSemitones = std::exp2 (2.0 / 12.0);
    const int low = std::max (2, (int) std::floor (expected / twoSemitones));
    const int high = (int) std::ceil (expected * twoSemitones);
    const int multiple = std::max (1, (int) std::ceil (512.0 / expected));
    const int longestLag = (int) std::ceil ((multiple + 0.25) * (high + 1)) + 4;
    constexpr int width = 2048, hop = 2048;

    if (loopLength < 4 * hop)
        return {};

    // The loop played once, with the frames that lead into it before it (for
    // the filters) and its start again after it (for the last frames' lags).
    const int lead = std::min (loopStart, (int) std::ceil (0.005 * sampleRate + expected) + 8);
    const int first = loopStart - lead;
    const int count = lead + loopLength + width + longestLag;
    std::vector<double> played ((size_t) count);

    for (int n = 0; n < count; ++n)
        played[(size_t) n] = endlessFrame (tone, (size_t) (first + n));

    if (std::all_of (played.begin(), played.end(), [] (double v) { return v == 0.0; }))
        return {};

    const int levelSpan = (int) std::lround (expected * std::max (1.0, std::round (0.005 * sampleRate / expected)));
    const auto y = smoothAndLevel (played, levelSpan);

    // Frames spread evenly over exactly one pass, weighted alike.
    const int frames = loopLength / hop;
    double onePeriods = 0.0, periods = 0.0;

    for (int i = 0; i < frames; ++i)
    {
        const int from = lead + (int) ((long long) i * loopLength / frames);
        double period = leastLag (y, from, width, low, high);
        onePeriods += period;

        if (multiple > 1)
        {
            // The guess is off by at most a quarter frame per period in it,
            // and the neighbouring minima lie a period either side of it.
            const double guess = multiple * period;
            const int reach = std::clamp ((int) std::ceil (0.25 * multiple) + 2, 2, std::max (2, (int) (0.4 * period)));
            period = leastLag (y, from, width, (int) std::floor (guess) - reach, (int) std::ceil (guess) + reach) / multiple;
        }

        periods += period;
    }

    return { 1200.0 * std::log2 (expected * frames / onePeriods), 1200.0 * std::log2 (expected * frames / periods) };
}

double agreedRetune (const std::vector<LoopPitch>& layers)
{
    if (layers.empty())
        return 0.0;

    const auto readings = [] (const LoopPitch& layer)
    {
        std::vector<double> cents { layer.manyPeriods };

        if (std::abs (layer.onePeriod - layer.manyPeriods) >= spanTolerance)
            cents.push_back (layer.onePeriod);

        return cents;
    };

    // Each reading asks for the opposite of its error; they agree on the
    // smallest of those when all point the same way, on nothing otherwise.
    double agreed = -layers.front().manyPeriods;

    for (const auto& layer : layers)
        for (const auto cents : readings (layer))
        {
            const double wanted = -cents;

            if (wanted * agreed <= 0.0)
                return retuneWithinAllowance (0.0, readings (layers.back()));

            if (std::abs (wanted) < std::abs (agreed))
                agreed = wanted;
        }

    return retuneWithinAllowance (agreed, readings (layers.back()));
}
}
