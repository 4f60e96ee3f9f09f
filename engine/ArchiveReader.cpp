// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ArchiveReader.h"
#include "engine/OstrelAudioProcessor.h"

#include <juce_cryptography/juce_cryptography.h>

namespace tarnwick
{
void decipherArchive (juce::MemoryBlock& block, const juce::String& key)
{
    const juce::BlowFish cipher (key.toRawUTF8(), (int) key.getNumBytesAsUTF8());
    cipher.decrypt (block);
}

void readAndDecipherArchive (const juce::File& file, const juce::String& key, juce::MemoryBlock& block)
{
    block.reset();
    file.loadFileAsData (block);
    decipherArchive (block, key);
}

void parseArchiveIndex (const void* data, size_t size, juce::HashMap<juce::String, int>& offsets)
{
    juce::MemoryInputStream stream (data, size, false);

    const auto entryCount = (juce::int32) (juce::uint32) (juce::uint64) stream.readInt64();
    const auto dataBase = (juce::uint32) (juce::uint64) stream.readInt64();

    for (juce::int32 i = 0; i < entryCount; ++i)
    {
        if (stream.isExhausted())
        {
            // Every entry left would read as an empty name at offset 0; one is
            // enough to give the same map, and a corrupt count cannot stall us.
            offsets.set ({}, (juce::int32) dataBase);
            break;
        }

        const auto name = stream.readString();
        const auto offset = (juce::uint32) (juce::uint64) stream.readInt64();
        offsets.set (name, (juce::int32) (dataBase + offset));
        stream.readInt64(); // size: not kept
    }
}
}

void OstrelAudioProcessor::readArchiveIndex (juce::String path, juce::String key)
{
    juce::MemoryBlock container;
    tarnwick::readAndDecipherArchive (juce::File (path), key, container);
    tarnwick::parseArchiveIndex (container.getData(), container.getSize(), archiveOffsets);
}
