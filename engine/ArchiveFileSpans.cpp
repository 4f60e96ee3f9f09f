// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ArchiveFileSpans.h"

#include <algorithm>

namespace tarnwick
{
ArchiveFileSpans::ArchiveFileSpans (const juce::HashMap<juce::String, int>& offsets, size_t size)
    : containerSize (size)
{
    starts.reserve ((size_t) offsets.size());

    for (juce::HashMap<juce::String, int>::Iterator entry (offsets); entry.next();)
        starts.push_back (withinContainer (entry.getValue()));

    std::sort (starts.begin(), starts.end());
    // Duplicates are dropped so upper_bound finds the next distinct start; two names at one
    // position share one span.
    starts.erase (std::unique (starts.begin(), starts.end()), starts.end());
}

size_t ArchiveFileSpans::withinContainer (int position) const noexcept
{
    return position < 0 ? 0 : std::min ((size_t) position, containerSize);
}

ArchiveFileSpans::Span ArchiveFileSpans::spanAt (int position) const noexcept
{
    const auto start = withinContainer (position);
    // The first start above this one ends the span: with starts 0, 40 and 90 in 100 bytes,
    // position 40 gives start 40, length 50, and position 150 clamps to 100, giving length 0.
    const auto next = std::upper_bound (starts.begin(), starts.end(), start);
    const auto end = next != starts.end() ? *next : containerSize;
    return { start, end - start };
}
}
