// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The room whose impulse response the reverb convolves with: a medium hall
// with a few discrete early reflections, then a dense late tail whose highs
// die sooner than its lows. Pure computation, no I/O; the same numbers on
// every run.

#include <juce_audio_basics/juce_audio_basics.h>

namespace tarnwick::room
{
    constexpr double sampleRate = 44100.0;
    constexpr int numChannels = 2;
    constexpr int numFrames = 87116;

    /** One frequency band of the late tail: independent noise per channel,
        band-limited to [lowEdge, highEdge) Hz (0 = open), decaying by 60 dB
        in rt60 seconds. */
    struct TailBand
    {
        double lowEdge;
        double highEdge;
        double rt60;
        double level; // relative amplitude of the band's noise
    };

    /** The bands of the late tail, low to high. */
    const std::vector<TailBand>& tailBands();

    /** The whole response: numChannels x numFrames, peak below 1. */
    juce::AudioBuffer<float> synthesiseRoom();
}
