// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** One voice of the engine's pool. Used on the audio thread; the loader sets
    every voice free while the audio thread is kept out (see RenderGuard). */
struct Voice
{
    enum State : int32_t
    {
        free = 0,
        playing = 1,
        fadingOut = 2,
        fadingIn = 3
    };

    Voice() = default;

    int32_t note = 60;                                // MIDI note the voice plays
    const juce::AudioBuffer<float>* sample = nullptr; // bank entry it reads (not owned)
    double position = 0.0;                            // read position in frames
    int32_t state = free;                             // one of State
    float gain = 0.0f;                                // fade gain, 0..1
    float gainStep = 0.0f;                            // gain change per output sample
};
