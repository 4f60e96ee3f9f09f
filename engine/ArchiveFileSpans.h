// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/*  Where each sample file's bytes lie in a deciphered container. The
    container holds every file whole and contiguous, and its index says only
    where each one starts (the size it also holds is not kept): a file runs
    from its position up to the next higher position that the index names,
    or to the container's end for the last. A reader given just those bytes
    cannot run on into the next file's, so a damaged file reads as damaged,
    never as the recording stored after it.
*/
namespace tarnwick
{
    class ArchiveFileSpans
    {
    public:
        /** Takes the distinct positions of the index, sorted once (a few
            hundred for our archives, at most maxIndexEntries). Loader thread. */
        ArchiveFileSpans (const juce::HashMap<juce::String, int>& offsets, size_t containerSize);

        struct Span
        {
            size_t start;  // from the container's first byte
            size_t length; // 0 for a file that starts at the container's end or past it
        };

        /** The bytes of the file at this position of the index. A position
            before the container reads from its first byte, one past its end
            reads nothing, as a load has always taken them. */
        Span spanAt (int position) const noexcept;

    private:
        size_t withinContainer (int position) const noexcept;

        std::vector<size_t> starts; // distinct, ascending
        size_t containerSize;
    };
}
