// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/*  Limits that keep a damaged or hostile archive from exhausting memory or
    reaching the output through a load. A bank entry that breaks one is
    unusable: it is emptied and logged as "Unusable track in file <name>",
    and the load, which still completes, warns that the archive is damaged. */
namespace tarnwick
{
    /** A bank entry larger than this cannot be one of ours. */
    constexpr juce::int64 maxFramesPerFile = 44100 * 60;
    constexpr unsigned int maxChannelsPerFile = 64;

    /** What the two banks may hold together (channels x frames x 4 bytes),
        checked before each entry is allocated against what its header claims
        plus what every other entry holds at that moment: entries outside an
        instrument's range keep what earlier loads put there, so a budget per
        load would let switches between instruments pile up memory. Every
        entry of an archive may point at the same header, so the per-file
        limits alone would let 90 entries ask for tens of gigabytes. The
        largest instrument of the generated content takes about 80 MB; 1 GiB
        leaves all five together more room than that (longer or more
        recordings) and stays a fraction of an ordinary desktop's memory. */
    constexpr juce::int64 maxBankBytes = (juce::int64) 1 << 30;

    /** Integer formats decode to -1..1; a float file may go past full scale,
        but no recording comes near +24 dB over it. A sample beyond this (or
        not a number, or infinite) means a damaged file; refusing it also keeps
        the renderer's sums (gain, layer blend, 100 voices) far from overflow. */
    constexpr float maxSampleMagnitude = 16.0f;

    /** Tests only: the loader thread calls this with each sample file's name
        just before it allocates the file's bank entry, so a test can hold a
        load back or make that allocation fail. Pass {} to remove it. Set it
        only while no load runs (starting the loader thread orders the write
        before its reads). */
    void setLoaderHookForTesting (std::function<void (const juce::String& fileName)> hook);
}
