// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/content/SeamlessSource.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/*  Four dynamic layers from one tone (a recording at its strongest, or the
    house voice's synthesised tone). Layer 3 is the tone itself; each layer
    below it is the same tone through a gentle zero-phase low-pass, its corner
    an octave lower than the layer above, so a softer layer is darker the way a
    softer note is: its upper harmonics fall away, and the tone's own noise
    falls with them rather than standing as a plateau under them. Every layer
    keeps the tone's timing and phase (the filter delays nothing), so any
    blend of two layers is the same waveform at another brightness and never
    combs.

    The filter runs over the endless sequence that playing the tone gives, so
    each layer loops as seamlessly as the tone does. */
namespace tarnwick::content
{
    constexpr int numLayers = 4;

    struct LayerPlan
    {
        /** RMS of the layers' loops relative to the strongest's, in dB. */
        std::array<double, numLayers> levelDb { -20.0, -13.0, -6.0, 0.0 };

        /** Layer 2's low-pass corner, as a multiple of the fundamental; layer 1's
            lies an octave below and layer 0's two octaves below. */
        double cornerHarmonic = 8.0;

        /** No corner lies below this many hertz... */
        double lowestCornerHz = 400.0;

        /** ...and the slope above a corner, in dB per octave. */
        double slopeDbPerOctave = 12.0;
    };

    /** Gain of layer `layer`'s filter at `frequency` for a note of fundamental `f0`. */
    double layerResponse (const LayerPlan& plan, int layer, double frequency, double f0);

    using Layers = std::array<std::vector<double>, numLayers>;

    /** The four layers of `tone` (loopStart + loop frames, seamless, with
        exactSeamFrames exact frames before the loop), unscaled. */
    Layers shapeLayers (const std::vector<double>& tone, double f0, const LayerPlan& plan);

    /** The factor for each layer that puts the strongest layer's loop at a
        fixed loudness under the engine's gain, the others the plan's steps
        below it, and no layer's peak above the ceiling. */
    std::array<double, numLayers> layerScales (const Layers& layers, const LayerPlan& plan, double instrumentGain);

    /** The legato bank's file of a note: the same layers entered `entryFrames`
        frames in, in the held part of the note (no attack), with a short slur
        onset: over its first tens of milliseconds the note swells from a
        little below its level and brightens from its lower neighbour's
        timbre (in phase with it) to its own. Its loop is the sustain file's,
        rotated, so it is as seamless. */
    Layers legatoLayers (const Layers& sustain, int entryFrames);

    /** Scales each layer and rounds it to the grid of `bitsPerSample` (16 or 24). */
    juce::AudioBuffer<float> scaleAndRound (const Layers& layers, const std::array<double, numLayers>& scales,
                                            int bitsPerSample);
}
