// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/InstrumentInfo.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <string>
#include <vector>

/*  The sample files the engine's loader asks for, and how each is made: one
    file per pair of notes from each instrument's lowest note upward, in both
    banks, named as the loader names them, stored as four-channel FLAC at
    44.1 kHz. The house voice is synthesised; the tenor saxophone, trumpet,
    flute and viola are recordings from a General MIDI SoundFont (FluidR3_GM,
    MIT licence), played through libfluidsynth. Either way the four layers are
    made from one tone (LayerShaping.h). */
namespace tarnwick::content
{
    struct SampleFile
    {
        int instrument = 0;      // index into the instrument table
        int note = 0;            // the lower note of the pair: the recording's pitch
        int fileNumber = 10;     // 10 for the lowest note and the one above it, then 12, 14, ...
        bool legato = false;     // legato bank (slurred arrival) or sustain bank (attack)
        juce::String name;       // the name the loader looks up
    };

    /** Every file of every instrument: per instrument the legato bank, then the
        sustain bank, each from the lowest note upward. */
    std::vector<SampleFile> allSampleFiles (const InstrumentTable& instruments);

    /** 16 bits; 24 for an instrument whose files must be quiet because the
        engine raises them a lot, so that its soft layers keep a clean floor. */
    int bitsPerSampleFor (const InstrumentInfo& instrument);

    /** The SoundFont the recordings come from. */
    std::string soundFontPath();

    /** The file's four layers; empty when its tone cannot be made (the
        SoundFont is missing). */
    juce::AudioBuffer<float> renderSampleFile (const SampleFile& file, const InstrumentTable& instruments);

    /** Encodes layers made by synthesiseTone, on the grid of `bitsPerSample`
        (16 or 24), as FLAC at 44.1 kHz. */
    juce::MemoryBlock encodeFlac (const juce::AudioBuffer<float>& layers, int bitsPerSample);

    /** renderSampleFile and encodeFlac. */
    juce::MemoryBlock makeSampleFile (const SampleFile& file, const InstrumentTable& instruments);
}
