// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/InstrumentInfo.h"
#include "tools/archive/ArchiveWriter.h"

#include <functional>
#include <vector>

namespace tarnwick::test
{
    /** Encodes the buffer as a FLAC file in memory. */
    juce::MemoryBlock encodeFlac (const juce::AudioBuffer<float>& audio,
                                  double sampleRate = 44100.0,
                                  int bitsPerSample = 24);

    /** The archive name of a note's sample file. */
    juce::String sampleFileName (const InstrumentInfo& instrument, bool legato, int note);

    /** One entry per sample file of the instrument (both banks), each made by
        make (fileNumber, legato). */
    std::vector<ArchiveEntry> instrumentEntries (const InstrumentInfo& instrument,
                                                 const std::function<juce::MemoryBlock (int fileNumber, bool legato)>& make);

    /** The smallest archive the engine starts with: one playable file, the
        instrument's first sustain file (tagged as LoadFixtures.h tags them).
        Any load completes on it, every other file missing. For tests that
        fill the banks themselves or need no instrument's sound. */
    std::vector<ArchiveEntry> placeholderArchive (int instrument = 0);

    /** A fresh temporary folder that the engine takes as its resources folder
        while this object lives; removed afterwards. Create it before the engine
        and destroy it after. */
    class ScopedResources
    {
    public:
        ScopedResources();
        ~ScopedResources();

        juce::File folder() const { return dir; }
        juce::File archiveFile() const;

        /** Writes the archive "Brevisto" under the program's key (or another). */
        void writeArchive (const std::vector<ArchiveEntry>& entries, const juce::String& key = {});

    private:
        juce::File dir;
    };
}
