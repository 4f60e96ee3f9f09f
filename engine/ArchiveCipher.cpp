// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ArchiveCipher.h"
#include "engine/ParallelWork.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace tarnwick
{
namespace
{
    /** A run shorter than this is not worth a thread of its own. */
    constexpr size_t minBytesPerThread = (size_t) 1 << 20;

    // Works on one run in 8-byte steps; copying each block into two words and back lets the run
    // start at any alignment, and the run lengths decipherBlocks hands out keep size a multiple of
    // 8.
    void decipherRun (const juce::BlowFish& cipher, char* data, size_t size) noexcept
    {
        for (size_t i = 0; i < size; i += 8)
        {
            juce::uint32 words[2];
            std::memcpy (words, data + i, 8);
            cipher.decrypt (words[0], words[1]);
            std::memcpy (data + i, words, 8);
        }
    }
}

void decipherBlocks (const juce::BlowFish& cipher, void* data, size_t size, int maxThreads)
{
    jassert (size % 8 == 0);
    auto* bytes = static_cast<char*> (data);
    const size_t blocks = size / 8;

    if (blocks == 0)
        return;

    // One run of whole blocks per thread, each written by its thread alone.
    const size_t runs = std::min<size_t> ((size_t) std::max (1, maxThreads), blocks);
    // Runs are cut by ceiling division, and the job count is taken again from blocksPerRun because
    // rounding up can leave fewer runs: 9 blocks on 4 threads give 3 blocks per run and 3 jobs; 10
    // blocks give 4 jobs, the last holding only block 9.
    const size_t blocksPerRun = (blocks + runs - 1) / runs;

    runJobsInParallel ((blocks + blocksPerRun - 1) / blocksPerRun, maxThreads, [&] (size_t run)
    {
        const size_t start = run * blocksPerRun;
        decipherRun (cipher, bytes + start * 8, std::min (blocksPerRun, blocks - start) * 8);
    });
}

int decipherThreads()
{
    // hardware_concurrency may report 0, which the clamp raises to 1.
    return (int) std::clamp (std::thread::hardware_concurrency(), 1u, 8u);
}

void decipherInParallel (juce::MemoryBlock& block, const juce::String& key)
{
    const size_t size = block.getSize();

    if (size == 0 || size % 8 != 0)
        return;

    const juce::BlowFish cipher (key.toRawUTF8(), (int) key.getNumBytesAsUTF8());
    decipherBlocks (cipher, block.getData(), size, decipherThreadsFor (size));
    block.setSize (unpaddedSize (block.getData(), size));
}

size_t unpaddedSize (const void* deciphered, size_t size)
{
    jassert (size > 0);
    const auto padding = (size_t) static_cast<const juce::uint8*> (deciphered)[size - 1];
    // Size 16 with a last byte of 3 gives 13; a last byte of 0 or 9 keeps all 16.
    return padding >= 1 && padding <= 8 && padding <= size ? size - padding : size;
}

int decipherThreadsFor (size_t size)
{
    return (int) std::min<size_t> ((size_t) decipherThreads(), std::max<size_t> (1, size / minBytesPerThread));
}
}
