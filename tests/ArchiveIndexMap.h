// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/ArchiveReader.h"

#include <map>

namespace tarnwick::test
{
    using IndexMap = std::map<juce::String, int>;

    /** The index map as an ordered std::map, for comparisons. */
    inline IndexMap toIndexMap (const juce::HashMap<juce::String, int>& offsets)
    {
        IndexMap result;

        for (juce::HashMap<juce::String, int>::Iterator i (offsets); i.next();)
            result[i.getKey()] = i.getValue();

        return result;
    }

    /** Parses a deciphered container's index into a fresh map. */
    inline IndexMap parseIndex (const juce::MemoryBlock& container)
    {
        juce::HashMap<juce::String, int> offsets (101);
        parseArchiveIndex (container.getData(), container.getSize(), offsets);
        return toIndexMap (offsets);
    }

    /** True when the container holds data at position. */
    inline bool holdsAt (const juce::MemoryBlock& container, int position, const juce::MemoryBlock& data)
    {
        return position >= 0
            && (size_t) position + data.getSize() <= container.getSize()
            && (data.isEmpty()
                || std::memcmp (container.begin() + position, data.getData(), data.getSize()) == 0);
    }
}
