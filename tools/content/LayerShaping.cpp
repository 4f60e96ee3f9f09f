// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/content/LayerShaping.h"

#include "tools/content/LoopMaker.h"
#include "tools/content/SynthMath.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace tarnwick::content
{
namespace
{
    // Target RMS for layer 3's loop in dB, before dividing out the engine's gain; lowered when
    // reaching it would push layer 3's peak over the ceiling.
    constexpr double layer3RmsDb = -15.0;     // strongest layer's loop RMS, after the engine's gain
    constexpr double peakCeilingDb = -4.0;    // no layer peaks above this, after the engine's gain

    // Silence before the first frame and the endless sequence after the last
    // take this many frames on each side of the transform, more than any
    // layer filter reaches.
    constexpr int guardFrames = exactSeamFrames;

    // The slur onset of a legato file.
    constexpr double slurSeconds = 0.06;
    // Slur start levels: at the first frame the note plays at 0.78 of its level, and its lower
    // neighbour makes up 0.7 of the mix.
    constexpr double slurStartLevel = 0.78;
    constexpr double slurStartDarkness = 0.7;

    // RMS over the loop only, from loopStart to the end; the lead-in frames before it are ignored.
    double loopRms (const std::vector<double>& x)
    {
        double power = 0.0;

        for (size_t n = (size_t) loopStart; n < x.size(); ++n)
            power += x[n] * x[n];

        // The divisor is at least 1, so a vector exactly loopStart long gives 0 rather than
        // dividing by zero.
        return std::sqrt (power / (double) std::max<size_t> (1, x.size() - (size_t) loopStart));
    }

    // Largest magnitude over the whole vector, lead-in included, so the attack counts toward the
    // ceiling too.
    double peak (const std::vector<double>& x)
    {
        double p = 0.0;

        for (const auto v : x)
            p = std::max (p, std::abs (v));

        return p;
    }
}

double layerResponse (const LayerPlan& plan, int layer, double frequency, double f0)
{
    // The top layer, and anything above it, is the tone itself and passes at unit gain.
    if (layer >= numLayers - 1)
        return 1.0;

    // Negative layers are treated as layer 0; layer 2 is 0 octaves below itself, layer 1 one
    // octave, layer 0 two.
    const double octavesBelowLayer2 = (double) (numLayers - 2 - std::max (0, layer));
    // The floor applies to layer 2's corner before halving, e.g. f0 = 220, cornerHarmonic 8, floor
    // 400: corners 1760, 880 and 440 Hz for layers 2, 1 and 0.
    const double corner = std::max (plan.cornerHarmonic * f0, plan.lowestCornerHz) / std::exp2 (octavesBelowLayer2);
    // Each order of this Butterworth-like magnitude falls about 6.02 dB per octave, so 12 dB per
    // octave gives an order of nearly 2.
    const double order = plan.slopeDbPerOctave / 6.0206;
    return 1.0 / std::sqrt (1.0 + std::pow (frequency / corner, 2.0 * order));
}

Layers shapeLayers (const std::vector<double>& tone, double f0, const LayerPlan& plan)
{
    Layers layers;
    layers[numLayers - 1] = tone;

    const int frames = (int) tone.size();
    int order = 1;

    // The transform must hold the tone plus a guard on each side, so nothing filtered wraps around
    // the circular buffer into the kept frames.
    while ((1 << order) < frames + 2 * guardFrames)
        ++order;

    const int size = 1 << order;
    juce::dsp::FFT fft (order);

    // Silence before the tone starts, the endless sequence after its end.
    std::vector<float> spectrum ((size_t) size * 2, 0.0f);

    // The first guardFrames stay zero; the tone and guardFrames more of its endless continuation
    // follow.
    for (int n = 0; n < frames + guardFrames; ++n)
        spectrum[(size_t) (guardFrames + n)] = (float) endlessFrame (tone, (size_t) n);

    fft.performRealOnlyForwardTransform (spectrum.data(), true);

    std::vector<float> work ((size_t) size * 2);

    for (int layer = 0; layer < numLayers - 1; ++layer)
    {
        // The inverse transform works in place, so the previous layer's output is cleared first.
        std::fill (work.begin(), work.end(), 0.0f);

        for (int bin = 0; bin <= size / 2; ++bin)
        {
            // A real gain on both parts of each bin changes no phase, which keeps every layer
            // aligned with the tone.
            const auto g = (float) layerResponse (plan, layer, bin * sampleRate / size, f0);
            work[(size_t) (2 * bin)] = spectrum[(size_t) (2 * bin)] * g;
            work[(size_t) (2 * bin + 1)] = spectrum[(size_t) (2 * bin + 1)] * g;
        }

        fft.performRealOnlyInverseTransform (work.data());

        auto& out = layers[(size_t) layer];
        out.resize ((size_t) frames);

        // Only the tone's own span is kept; the guards on either side are dropped.
        for (int n = 0; n < frames; ++n)
            out[(size_t) n] = work[(size_t) (guardFrames + n)];
    }

    return layers;
}

std::array<double, numLayers> layerScales (const Layers& layers, const LayerPlan& plan, double instrumentGain)
{
    std::array<double, numLayers> rms {}, peaks {}, scales {};

    for (size_t l = 0; l < numLayers; ++l)
    {
        // Floored so a silent layer cannot divide by zero below.
        rms[l] = std::max (1.0e-12, loopRms (layers[l]));
        peaks[l] = std::max (1.0e-12, peak (layers[l]));
    }

    // A non-positive engine gain is treated as 1.
    const double gain = instrumentGain > 0.0 ? instrumentGain : 1.0;
    const double ceiling = dbToGain (peakCeilingDb) / gain;
    // ceiling * rms / peak is the RMS at which layer 3's peak just meets the ceiling; e.g. a peak
    // 8 times the RMS caps top at ceiling / 8.
    const double top = std::min (dbToGain (layer3RmsDb) / gain, ceiling * rms[numLayers - 1] / peaks[numLayers - 1]);

    for (size_t l = 0; l < numLayers; ++l)
        scales[l] = std::min (top * dbToGain (plan.levelDb[l]) / rms[l], ceiling / peaks[l]);

    return scales;
}

Layers legatoLayers (const Layers& sustain, int entryFrames)
{
    Layers legato;
    // All layers are taken to be as long as layer 0.
    const auto frames = sustain[0].size();
    const int onsetFrames = (int) (slurSeconds * sampleRate);

    for (size_t l = 0; l < numLayers; ++l)
    {
        const auto& own = sustain[l];
        // Layer 0 has no lower neighbour, so it blends with itself and its onset only swells.
        const auto& lower = sustain[l > 0 ? l - 1 : 0];
        // Scales the lower layer to this layer's loop loudness, so the blend darkens without
        // dipping in level.
        const double match = loopRms (own) / std::max (1.0e-12, loopRms (lower));
        auto& out = legato[l];
        out.resize (frames);

        for (size_t n = 0; n < frames; ++n)
        {
            // Reading through endlessFrame lets entryFrames reach past the end and wrap into the
            // loop.
            const auto k = n + (size_t) entryFrames;
            const double mine = endlessFrame (own, k);

            if ((int) n >= onsetFrames)
            {
                out[n] = mine;
                continue;
            }

            const double r = smoothRise ((double) n / onsetFrames);
            const double darkness = slurStartDarkness * (1.0 - r);
            const double level = lerp (slurStartLevel, 1.0, r);
            out[n] = level * ((1.0 - darkness) * mine + darkness * match * endlessFrame (lower, k));
        }
    }

    return legato;
}

juce::AudioBuffer<float> scaleAndRound (const Layers& layers, const std::array<double, numLayers>& scales, int bitsPerSample)
{
    const auto frames = (int) layers[0].size();
    // The grid has 2^23 steps per unit at 24 bits, otherwise 2^15.
    const double steps = bitsPerSample >= 24 ? 8388608.0 : 32768.0;
    juce::AudioBuffer<float> result (numLayers, frames);

    for (size_t l = 0; l < numLayers; ++l)
    {
        auto* dest = result.getWritePointer ((int) l);

        for (int n = 0; n < frames; ++n)
        {
            // Clamped to the largest integers the word holds, so a full-scale 1.0 becomes (steps -
            // 1) / steps.
            const double q = std::clamp (std::round (layers[l][(size_t) n] * scales[l] * steps), -steps, steps - 1.0);
            dest[n] = (float) (q / steps);
        }
    }

    return result;
}
}
