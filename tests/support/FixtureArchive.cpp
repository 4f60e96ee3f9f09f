// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/FixtureArchive.h"
#include "tests/support/LoadFixtures.h"

#include "engine/OstrelAudioProcessor.h"
#include "engine/ResourceLocation.h"

#include "ArchiveKey.h"

namespace tarnwick::test
{
// Returns an empty block when FLAC cannot write the given rate, channel count or bit depth;
// encoding uses quality 5 and no metadata.
juce::MemoryBlock encodeFlac (const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    juce::MemoryBlock block;
    juce::FlacAudioFormat flac;

    {
        // Once createWriterFor succeeds, the writer owns the stream; only on failure must it be
        // deleted here.
        auto* stream = new juce::MemoryOutputStream (block, false);
        // The inner scope destroys the writer before the return, which flushes the finished FLAC
        // data into block.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (stream, sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 5));

        if (writer == nullptr)
        {
            delete stream;
            return {};
        }

        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    return block;
}

juce::String sampleFileName (const InstrumentInfo& instrument, bool legato, int note)
{
    // The note is turned into a file number counted from the instrument's lowNote.
    return tarnwick::sampleFileName (instrument.sampleSetId, legato, sampleFileNumber (note, instrument.lowNote));
}

std::vector<ArchiveEntry> instrumentEntries (const InstrumentInfo& instrument,
                                             const std::function<juce::MemoryBlock (int, bool)>& make)
{
    std::vector<ArchiveEntry> entries;

    // Legato entries come first, then sustain, one per second note: lowNote 40 and highNote 45
    // give notes 40, 42 and 44, so three entries per bank.
    for (const bool legato : { true, false })
        for (int note = instrument.lowNote; note <= instrument.highNote; note += 2)
        {
            entries.push_back ({ sampleFileName (instrument, legato, note),
                                 make (sampleFileNumber (note, instrument.lowNote), legato) });
        }

    return entries;
}

std::vector<ArchiveEntry> placeholderArchive (int instrument)
{
    const auto info = makeInstrumentTable()[(size_t) instrument];
    // A single sustain entry named for lowNote, its samples tagged with file number 10.
    return { { sampleFileName (info, false, info.lowNote), taggedSampleFile (instrument, 10) } };
}

// Test processes run side by side: a name checked free in one could be taken
// (and later deleted) by another, so each folder gets a unique name.
ScopedResources::ScopedResources()
    : dir (juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getNonexistentChildFile ("tarnwick-test-resources-" + juce::Uuid().toString(), "", false))
{
    dir.createDirectory();
    setResourcesFolderForTesting (dir);
}

ScopedResources::~ScopedResources()
{
    // The engine is pointed away from the folder before the folder is deleted.
    setResourcesFolderForTesting ({});
    dir.deleteRecursively();
}

juce::File ScopedResources::archiveFile() const
{
    return dir.getChildFile (OstrelAudioProcessor::archiveFileName);
}

void ScopedResources::writeArchive (const std::vector<ArchiveEntry>& entries, const juce::String& key)
{
    // An empty key falls back to the program's archiveKeyText.
    tarnwick::writeArchive (archiveFile(), entries, key.isEmpty() ? juce::String (archiveKeyText) : key);
}
}
