// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/FixtureArchive.h"

namespace tarnwick::test
{
    /** The value every sample of a tagged fixture file holds in layer 0: it
        tells which instrument and file number an entry was read from. Layer k
        holds this plus k / 10000. */
    inline float fixtureTag (int instrument, int fileNumber)
    {
        return 0.1f * (float) instrument + 0.001f * (float) fileNumber;
    }

    /** A playable four-layer FLAC file whose samples carry fixtureTag. */
    inline juce::MemoryBlock taggedSampleFile (int instrument, int fileNumber, int frames = 22100)
    {
        juce::AudioBuffer<float> audio (4, frames);

        for (int layer = 0; layer < 4; ++layer)
            juce::FloatVectorOperations::fill (audio.getWritePointer (layer),
                                               fixtureTag (instrument, fileNumber) + 0.0001f * (float) layer,
                                               frames);

        return encodeFlac (audio);
    }

    /** Every sample file of the listed instruments, tagged. */
    inline std::vector<ArchiveEntry> taggedInstruments (std::initializer_list<int> indices)
    {
        const auto table = makeInstrumentTable();
        std::vector<ArchiveEntry> entries;

        for (const int index : indices)
            for (auto& entry : instrumentEntries (table[(size_t) index],
                                                  [index] (int fileNumber, bool) { return taggedSampleFile (index, fileNumber); }))
                entries.push_back (std::move (entry));

        return entries;
    }
}
