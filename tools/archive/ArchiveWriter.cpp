// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/archive/ArchiveWriter.h"

#include <juce_cryptography/juce_cryptography.h>

namespace tarnwick
{
// The index goes to its own stream first because the header needs its total size before anything
// is written; both loops walk entries in the same order, which the offsets rely on.
juce::MemoryBlock buildContainer (const std::vector<ArchiveEntry>& entries)
{
    juce::MemoryOutputStream index;
    juce::int64 offset = 0;

    for (const auto& entry : entries)
    {
        index.write (entry.name.toRawUTF8(), entry.name.getNumBytesAsUTF8());
        index.writeByte (0);
        // Offsets count from the data base, not from the container's start: entries of 3 and 5
        // bytes get offsets 0 and 3.
        index.writeInt64 (offset);
        index.writeInt64 ((juce::int64) entry.data.getSize());
        offset += (juce::int64) entry.data.getSize();
    }

    juce::MemoryOutputStream container;
    // 16 covers the two 64-bit header fields: one entry named "a" gives an 18-byte index (one name
    // byte, the terminating zero, two int64s) and a data base of 34.
    const auto dataBase = (juce::int64) (16 + index.getDataSize());
    container.writeInt64 ((juce::int64) entries.size());
    container.writeInt64 (dataBase);
    container.write (index.getData(), index.getDataSize());

    for (const auto& entry : entries)
        container.write (entry.data.getData(), entry.data.getSize());

    return container.getMemoryBlock();
}

void encipherArchive (juce::MemoryBlock& block, const juce::String& key)
{
    const juce::BlowFish cipher (key.toRawUTF8(), (int) key.getNumBytesAsUTF8());
    cipher.encrypt (block);
}

bool writeArchive (const juce::File& file, const std::vector<ArchiveEntry>& entries, const juce::String& key)
{
    auto block = buildContainer (entries);

    // Past this the cipher refuses the block and would leave it in plain text.
    if (block.getSize() > maxContainerSize)
        return false;

    encipherArchive (block, key);
    return file.replaceWithData (block.getData(), block.getSize());
}
}
