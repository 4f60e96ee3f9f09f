// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** One playable instrument: its range, sample set, picture and output gain.
    The table is built once with the engine and only read afterwards (any thread). */
struct InstrumentInfo
{
    juce::String name;                 // label only; nothing shows it
    int lowNote = 0;                   // lowest playable MIDI note
    int highNote = 0;                  // highest playable MIDI note (inclusive)
    juce::String sampleSetId;          // prefix of the instrument's sample file names
    juce::String backgroundImageName;  // embedded picture behind the editor
    float gain = 1.0f;                 // output gain applied to every rendered sample
};

namespace tarnwick
{
    constexpr int numInstruments = 5;
    constexpr int numCrossfadeTimes = 205;

    using InstrumentTable = std::array<InstrumentInfo, numInstruments>;
    using CrossfadeTable = std::array<float, numCrossfadeTimes>;

    /** The five instruments, in hot-spot order. */
    InstrumentTable makeInstrumentTable();

    /** Legato crossfade times in seconds, one slice per instrument, slices in
        the order 0, 1, 3, 4, 2. */
    CrossfadeTable makeCrossfadeTable();

    /** First element of an instrument's slice of the crossfade table; 0 for an
        index outside 0..4. */
    int crossfadeSliceStart (int instrumentIndex) noexcept;

    /** One recording serves a pair of notes: 10 for the instrument's lowest
        note and the one above it, then 12, 14, ... */
    int sampleFileNumber (int note, int lowNote) noexcept;

    /** The archive name of a sample file: the set, the bank, the file number. */
    juce::String sampleFileName (const juce::String& sampleSetId, bool legato, int fileNumber);
}
