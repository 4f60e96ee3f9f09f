// SPDX-License-Identifier: GPL-3.0-or-later
// The archive's parallel decipher gives exactly what juce::BlowFish gives: the
// same bytes and the same length, for every size, padding and damage, and for
// any number of threads.
#include <gtest/gtest.h>

#include "engine/ArchiveCipher.h"
#include "engine/ArchiveReader.h"

#include "ArchiveKey.h"

#include <cstring>
#include <string>

namespace
{
    const juce::String key (tarnwick::archiveKeyText);

    juce::BlowFish makeCipher()
    {
        return { key.toRawUTF8(), (int) key.getNumBytesAsUTF8() };
    }

    juce::MemoryBlock randomBytes (size_t size, juce::int64 seed)
    {
        juce::Random random (seed);
        juce::MemoryBlock block (size);
        random.fillBitsRandomly (block.getData(), size);
        return block;
    }

    /** Enciphers whole blocks of `plain` as they are (no padding added), with
        its last byte set first, so that the deciphered last byte is chosen. */
    juce::MemoryBlock encipherWithLastByte (juce::MemoryBlock plain, int lastByte)
    {
        if (plain.getSize() > 0)
            plain[plain.getSize() - 1] = (char) lastByte;

        const auto cipher = makeCipher();
        auto* words = static_cast<char*> (plain.getData());

        for (size_t i = 0; i + 8 <= plain.getSize(); i += 8)
        {
            juce::uint32 w[2];
            std::memcpy (w, words + i, 8);
            cipher.encrypt (w[0], w[1]);
            std::memcpy (words + i, w, 8);
        }

        return plain;
    }

    /** Same length and bytes (JUCE's own comparison hands a null pointer to
        memcmp for empty blocks). */
    bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
    }

    juce::MemoryBlock decipheredByJuce (juce::MemoryBlock block)
    {
        // juce::BlowFish asserts on blocks it will not touch; the result is the
        // unchanged block, which is what the archive reader keeps as well.
        if (! block.isEmpty() && block.getSize() % 8 == 0)
            makeCipher().decrypt (block);

        return block;
    }
}

TEST (ArchiveParallelDecipher, MatchesJuceBlowFishForEverySizeAndPadding)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock enciphered;
    };

    const auto padded = [] (size_t plainSize, juce::int64 seed)
    {
        auto block = randomBytes (plainSize, seed);
        makeCipher().encrypt (block); // adds 1..8 bytes of padding
        return block;
    };

    const std::vector<Case> cases {
        { "empty", {} },
        { "one byte", randomBytes (1, 1) },
        { "seven bytes", randomBytes (7, 2) },
        { "nine bytes", randomBytes (9, 3) },
        { "odd size past the threading threshold", randomBytes (((size_t) 3 << 20) + 5, 4) },
        { "padding of 8 (plain length a multiple of 8)", padded (64, 5) },
        { "padding of 1", padded (71, 6) },
        { "padding of 5", padded (1003, 7) },
        { "one block that is all padding", padded (0, 8) },
        { "several runs with padding", padded (((size_t) 5 << 20) + 3, 9) },
        { "damaged padding: last byte 0", encipherWithLastByte (randomBytes (4096, 10), 0) },
        { "damaged padding: last byte 9", encipherWithLastByte (randomBytes (4096, 11), 9) },
        { "damaged padding: last byte 255", encipherWithLastByte (randomBytes (((size_t) 4 << 20) + 8, 12), 255) },
        { "single block, last byte 8 (the whole block)", encipherWithLastByte (randomBytes (8, 13), 8) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto expected = decipheredByJuce (c.enciphered);

        auto parallel = c.enciphered;
        tarnwick::decipherInParallel (parallel, key);
        EXPECT_EQ (parallel.getSize(), expected.getSize());
        EXPECT_TRUE (sameBytes (parallel, expected));

        // And the archive reader's own decipher step is this one.
        auto viaReader = c.enciphered;
        tarnwick::decipherArchive (viaReader, key);
        EXPECT_TRUE (sameBytes (viaReader, expected));
    }
}

TEST (ArchiveParallelDecipher, AnyThreadCountGivesTheSameBytes)
{
    struct Case
    {
        size_t blocks;
        int threads;
    };

    // Runs that divide evenly and unevenly, more threads than blocks, and a
    // thread count of 0 or less (the calling thread alone).
    const Case cases[] { { 1, 1 }, { 1, 8 }, { 3, 2 }, { 17, 4 }, { 1000, 7 }, { 1001, 8 }, { 5, 64 },
                         { 4096, 3 }, { 12, 0 }, { 12, -3 } };

    const auto cipher = makeCipher();

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("blocks " + std::to_string (c.blocks) + ", threads " + std::to_string (c.threads));
        const auto enciphered = randomBytes (c.blocks * 8, (juce::int64) c.blocks);

        auto expected = enciphered;
        auto* e = static_cast<char*> (expected.getData());

        for (size_t i = 0; i < expected.getSize(); i += 8)
        {
            juce::uint32 w[2];
            std::memcpy (w, e + i, 8);
            cipher.decrypt (w[0], w[1]);
            std::memcpy (e + i, w, 8);
        }

        auto parallel = enciphered;
        tarnwick::decipherBlocks (cipher, parallel.getData(), parallel.getSize(), c.threads);
        EXPECT_TRUE (sameBytes (parallel, expected));
    }
}
