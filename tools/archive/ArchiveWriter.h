// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/*  Writes instrument archives in the layout the engine reads (see
    engine/ArchiveReader.h). Used by the archive builder and by the tests. */
namespace tarnwick
{
    struct ArchiveEntry
    {
        juce::String name;
        juce::MemoryBlock data;
    };

    /** The largest container an archive can hold: positions are signed 32-bit,
        and the padded ciphertext's length must fit in an int for the cipher. */
    constexpr size_t maxContainerSize = 0x7ffffff7;

    /** The plain container: count, data base, index, then each file's bytes. */
    juce::MemoryBlock buildContainer (const std::vector<ArchiveEntry>& entries);

    /** Pads (1..8 bytes, each holding the count) and enciphers in place. */
    void encipherArchive (juce::MemoryBlock& block, const juce::String& key);

    /** Builds, enciphers and writes an archive; false if the container is larger
        than maxContainerSize or the file cannot be written. */
    bool writeArchive (const juce::File& file, const std::vector<ArchiveEntry>& entries, const juce::String& key);
}
