// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/content/VoiceModel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/*  Synthesises one sample file: four dynamic layers of one note at 44.1 kHz.

    Frames 0 .. loopStart - 1 play once (a natural attack, or for a slurred note
    the arrival at the pitch); the rest is the sustain loop, which the player
    repeats from its last frame back to loopStart. Everything that sounds in the
    loop (partials, unsteadiness, noise) repeats exactly after the loop's
    length, and the loop holds a whole number of cycles of the note, so the
    wrap has no seam; every attack movement has ended before loopStart.

    All four layers follow one phase track and share their noise source, so a
    blend of layers does not comb-filter. */
namespace tarnwick::content
{
    constexpr int loopStart = 22050;

    struct ToneRequest
    {
        int note = 60;               // MIDI note of the recording (equal temperament, A4 = 440 Hz)
        bool slurred = false;        // true: the legato bank (no attack)
        double instrumentGain = 1.0; // the engine's output gain for this instrument
        std::uint64_t seed = 1;      // fixes every random choice of the tone
        int bitsPerSample = 16;      // the grid the result is rounded to: 16 or 24
    };

    /** The loop's length in frames for a note: about 0.8 s, a whole number of cycles. */
    int loopLength (int note);

    /** The four layers, soft to strong, rounded to the request's sample grid. */
    juce::AudioBuffer<float> synthesiseTone (const VoiceModel& model, const ToneRequest& request);
}
