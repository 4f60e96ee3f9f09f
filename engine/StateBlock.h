// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tarnwick
{
    /** The two values the engine saves: the reverb amount and the selected
        instrument. */
    struct SavedState
    {
        float reverbAmount = -50.0f;
        int instrument = 0;
    };

    /** Replaces the block's content with the state in the host's XML state
        wrapper: "VC2!", the text length (little-endian), the one-line text
        `<?xml ...?> <Root Reverberation="..." Instrument="..."/>`, a zero byte. */
    void writeStateBlock (const SavedState& state, juce::MemoryBlock& destination);

    /** Reads a state block as the host hands it back, bytes of any origin.
        Nothing comes back for a block of 8 bytes or fewer, another magic
        number, a stored length of 0 or less, a text that fails
        isReadableStateText or does not parse. A stored length past the end
        is cut at the end. Any tag name is taken; a missing attribute gives
        its default (-50.0, 0); attribute values are read as their leading
        number, as JUCE reads double and int attributes. The instrument is
        returned as read, not checked against the table. Any thread. */
    std::optional<SavedState> readStateBlock (const void* data, int sizeInBytes);
}
