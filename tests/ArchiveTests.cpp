// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument archive: cipher byte order, padding, the index parser and the
// engine's index reader.
#include <gtest/gtest.h>

#include "engine/ArchiveReader.h"
#include "engine/OstrelAudioProcessor.h"
#include "tests/ArchiveIndexMap.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/EngineTestAccess.h"
#include "tests/support/FixtureArchive.h"
#include "tests/support/LoadFixtures.h"
#include "tests/support/ModalDismisser.h"
#include "tools/archive/ArchiveWriter.h"

#include <juce_cryptography/juce_cryptography.h>

#include "ArchiveKey.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using tarnwick::ArchiveEntry;
using tarnwick::test::IndexMap;
using tarnwick::test::parseIndex;

namespace
{
    juce::MemoryBlock bytes (std::initializer_list<juce::uint8> values)
    {
        return { values.begin(), values.size() };
    }

    juce::MemoryBlock randomData (juce::Random& random, size_t size)
    {
        juce::MemoryBlock block (size);

        for (size_t i = 0; i < size; ++i)
            block[i] = (char) random.nextInt (256);

        return block;
    }

    /** One 64-bit block written the way published test vectors show it
        (left word in the high half), laid out as the archive stores it: each
        32-bit half little-endian, the left half first. */
    juce::MemoryBlock archiveOrder (juce::uint64 block)
    {
        const auto left = (juce::uint32) (block >> 32);
        const auto right = (juce::uint32) block;

        return bytes ({ (juce::uint8) left, (juce::uint8) (left >> 8), (juce::uint8) (left >> 16), (juce::uint8) (left >> 24),
                        (juce::uint8) right, (juce::uint8) (right >> 8), (juce::uint8) (right >> 16), (juce::uint8) (right >> 24) });
    }

    void putLittleEndian (juce::uint64 value, int numBytes, juce::uint8* dest)
    {
        for (int i = 0; i < numBytes; ++i)
            dest[i] = (juce::uint8) (value >> (8 * i));
    }

    /** Enciphers whole 8-byte blocks in the archive's byte order, adding no
        padding, so that tests can choose the deciphered last byte. */
    juce::MemoryBlock encipherBlocks (const juce::MemoryBlock& plain, const juce::String& key)
    {
        jassert (plain.getSize() % 8 == 0);
        const juce::BlowFish cipher (key.toRawUTF8(), (int) key.getNumBytesAsUTF8());
        juce::MemoryBlock result (plain);
        auto* data = static_cast<juce::uint8*> (result.getData());

        for (size_t i = 0; i < result.getSize(); i += 8)
        {
            auto left = juce::ByteOrder::littleEndianInt (data + i);
            auto right = juce::ByteOrder::littleEndianInt (data + i + 4);
            cipher.encrypt (left, right);
            putLittleEndian (left, 4, data + i);
            putLittleEndian (right, 4, data + i + 4);
        }

        return result;
    }

    /** A hand-made container: count, data base, then each index entry. */
    struct RawEntry
    {
        std::string name; // bytes before the terminating 0
        juce::int64 offset;
        juce::int64 size = 0;
    };

    juce::MemoryBlock rawContainer (juce::int64 count, juce::int64 dataBase, const std::vector<RawEntry>& entries)
    {
        juce::MemoryOutputStream out;
        out.writeInt64 (count);
        out.writeInt64 (dataBase);

        for (const auto& entry : entries)
        {
            out.write (entry.name.data(), entry.name.size());
            out.writeByte (0);
            out.writeInt64 (entry.offset);
            out.writeInt64 (entry.size);
        }

        return out.getMemoryBlock();
    }

    juce::MemoryBlock truncated (juce::MemoryBlock block, size_t size)
    {
        block.setSize (std::min (size, block.getSize()));
        return block;
    }

    const juce::String programKey { tarnwick::archiveKeyText };

    /** A few named files of assorted sizes (including an empty one). */
    std::vector<ArchiveEntry> sampleEntries (juce::Random& random, size_t extraBytes = 0)
    {
        std::vector<ArchiveEntry> entries;
        entries.push_back ({ "setAlder-vels_10aligned-adjusted.flac", randomData (random, 300 + extraBytes) });
        entries.push_back ({ "setAlder-realleg-vels_10aligned-adjusted.flac", randomData (random, 77) });
        entries.push_back ({ "empty", {} });
        entries.push_back ({ juce::String::fromUTF8 ("\xc3\xbcnicode-\xe2\x99\xaa.flac"), randomData (random, 41) });
        return entries;
    }

    struct TempFile
    {
        juce::TemporaryFile temp { ".archive" };
        juce::File file() const { return temp.getFile(); }
    };

    /** Things at an archive's path that are not an archive to read. */
    enum class NotAnArchive { fifo, linkToDevZero, sparseAtTheLimit, folder };

    const char* describe (NotAnArchive kind)
    {
        switch (kind)
        {
            case NotAnArchive::fifo:          return "a FIFO";
            case NotAnArchive::linkToDevZero: return "a symbolic link to /dev/zero";
            case NotAnArchive::sparseAtTheLimit:    return "a sparse file at the size limit";
            case NotAnArchive::folder:        return "a folder";
        }
        return "";
    }

    bool makeAt (const juce::File& path, NotAnArchive kind)
    {
        const auto name = path.getFullPathName();

        switch (kind)
        {
            case NotAnArchive::fifo:          return ::mkfifo (name.toRawUTF8(), 0600) == 0;
            case NotAnArchive::linkToDevZero: return juce::File ("/dev/zero").createSymbolicLink (path, true);
            case NotAnArchive::folder:        return path.createDirectory().wasOk();
            case NotAnArchive::sparseAtTheLimit:    // truncate makes a hole: no disk is used
                return path.create().wasOk() && ::truncate (name.toRawUTF8(), tarnwick::maxArchiveFileSize) == 0;
        }
        return false;
    }

    /** Runs work, and fails the test if it takes longer than the limit. A read
        blocked on a FIFO is let go (a second opener counts as its writer and
        leaves at once), so the test fails rather than hangs. */
    template <typename Work>
    void withinSeconds (double limit, const juce::File& fifo, Work&& work)
    {
        juce::WaitableEvent done;
        std::thread watchdog ([&]
        {
            if (! done.wait ((int) (limit * 1000)))
            {
                ADD_FAILURE() << "took longer than " << limit << " s";
                const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK);
                if (fd >= 0)
                    ::close (fd);
            }
        });

        work();
        done.signal();
        watchdog.join();
    }
}

//==============================================================================
// Published Blowfish vectors show each 64-bit block as left word then right
// word, most significant byte first. The archive takes bytes 0-3 as the left
// word and bytes 4-7 as the right word, each little-endian, so the vectors'
// bytes appear with each half reversed. Matching them here pins that layout
// (a round trip through the same code could not).
TEST (ArchiveCipher, DeciphersPublishedVectorsInTheArchiveByteOrder)
{
    struct Vector
    {
        const char* label;
        std::string key;
        juce::uint64 plain, cipher;
    };

    const Vector vectors[] = {
        { "zero key",         std::string (8, '\0'),          0x0000000000000000ull, 0x4EF997456198DD78ull },
        { "all-ones key",     std::string (8, '\xff'),        0xFFFFFFFFFFFFFFFFull, 0x51866FD5B85ECB8Aull },
        { "0123456789ABCDEF", "\x01\x23\x45\x67\x89\xab\xcd\xef", 0x1111111111111111ull, 0x61F9C3802281B096ull },
        { "TESTKEY",          "TESTKEY",                      0x0000000100000002ull, 0xDF333FD230A71BB4ull },
        { "alphabet",         "abcdefghijklmnopqrstuvwxyz",   0x424C4F5746495348ull /* BLOWFISH */, 0x324ED0FEF413A203ull },
    };

    for (const auto& v : vectors)
    {
        SCOPED_TRACE (v.label);
        const bool textKey = std::all_of (v.key.begin(), v.key.end(), [] (char c) { return c >= 0x20 && c < 0x7f; });

        // Every plaintext here ends in a byte outside 1..8, so no padding is dropped.
        auto block = archiveOrder (v.cipher);

        if (textKey)
            tarnwick::decipherArchive (block, juce::String (v.key));
        else // keys that no juce::String can hold go to the cipher the archive uses directly
            juce::BlowFish (v.key.data(), (int) v.key.size()).decrypt (block);

        EXPECT_EQ (block, archiveOrder (v.plain));

        // The writer's direction: the first block is the vector's ciphertext,
        // followed by one block of padding.
        auto written = archiveOrder (v.plain);

        if (textKey)
            tarnwick::encipherArchive (written, juce::String (v.key));
        else
            juce::BlowFish (v.key.data(), (int) v.key.size()).encrypt (written);

        ASSERT_EQ (written.getSize(), 16u);
        EXPECT_EQ (truncated (written, 8), archiveOrder (v.cipher));
    }
}

TEST (ArchiveCipher, WriterAndReaderRoundTripForEveryPaddingLength)
{
    juce::Random random (7);

    // The container's length runs through all eight remainders, so the padding
    // takes every length from 1 to 8.
    for (size_t extra = 0; extra < 8; ++extra)
    {
        SCOPED_TRACE ("extra bytes " + std::to_string (extra));
        const auto entries = sampleEntries (random, extra);
        const auto container = tarnwick::buildContainer (entries);

        TempFile temp;
        ASSERT_TRUE (tarnwick::writeArchive (temp.file(), entries, programKey));
        EXPECT_EQ (temp.file().getSize(), (juce::int64) ((container.getSize() / 8 + 1) * 8));

        juce::MemoryBlock block;
        tarnwick::readAndDecipherArchive (temp.file(), programKey, block);
        ASSERT_EQ (block, container);

        const auto index = parseIndex (block);
        EXPECT_EQ (index.size(), entries.size());

        for (const auto& entry : entries)
        {
            ASSERT_EQ (index.count (entry.name), 1u) << entry.name;
            EXPECT_TRUE (tarnwick::test::holdsAt (block, index.at (entry.name), entry.data)) << entry.name;
        }
    }
}

TEST (ArchiveCipher, AnotherKeyDoesNotReadTheArchive)
{
    juce::Random random (8);
    const auto entries = sampleEntries (random);
    TempFile temp;
    ASSERT_TRUE (tarnwick::writeArchive (temp.file(), entries, programKey));

    juce::MemoryBlock block;
    tarnwick::readAndDecipherArchive (temp.file(), programKey.replaceSection (0, 1, "Q"), block);
    EXPECT_NE (truncated (block, 64), truncated (tarnwick::buildContainer (entries), 64));
}

TEST (ArchiveCipher, LastDecipheredByteDecidesThePadding)
{
    struct Case { juce::uint8 lastByte; size_t expectedSize; };
    const Case cases[] = {
        { 0, 24 }, { 1, 23 }, { 2, 22 }, { 7, 17 }, { 8, 16 }, { 9, 24 }, { 16, 24 }, { 255, 24 },
    };

    juce::Random random (9);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("last byte " + std::to_string (c.lastByte));
        auto plain = randomData (random, 24);
        plain[23] = (char) c.lastByte;

        auto block = encipherBlocks (plain, programKey);
        tarnwick::decipherArchive (block, programKey);

        ASSERT_EQ (block.getSize(), c.expectedSize);
        EXPECT_EQ (block, truncated (plain, c.expectedSize));
    }
}

TEST (ArchiveCipher, PaddingMayTakeAWholeSingleBlock)
{
    // Eight bytes that all are padding leave an empty container, which parses
    // as no entries.
    auto block = encipherBlocks (bytes ({ 8, 8, 8, 8, 8, 8, 8, 8 }), programKey);
    tarnwick::decipherArchive (block, programKey);

    EXPECT_EQ (block.getSize(), 0u);
    EXPECT_TRUE (parseIndex (block).empty());
}

TEST (ArchiveCipher, FileLengthNotAMultipleOfEightIsParsedUndeciphered)
{
    // A plain container of 16 + 18 + 1 bytes; the cipher must leave it alone.
    auto container = rawContainer (1, 5, { { "a", 2 } });
    container.append ("x", 1);
    ASSERT_NE (container.getSize() % 8, 0u);

    TempFile temp;
    ASSERT_TRUE (temp.file().replaceWithData (container.getData(), container.getSize()));

    juce::MemoryBlock block;
    tarnwick::readAndDecipherArchive (temp.file(), programKey, block);

    EXPECT_EQ (block, container);
    EXPECT_EQ (parseIndex (block), (IndexMap { { "a", 7 } }));
}

TEST (ArchiveCipher, EmptyOrMissingFileGivesAnEmptyIndex)
{
    TempFile temp;
    ASSERT_TRUE (temp.file().create());

    for (const auto& file : { temp.file(), temp.file().getSiblingFile ("no-such-archive") })
    {
        juce::MemoryBlock block ("stale", 5);
        tarnwick::readAndDecipherArchive (file, programKey, block);
        EXPECT_EQ (block.getSize(), 0u) << file.getFullPathName();
        EXPECT_TRUE (parseIndex (block).empty());
    }
}

// Only a regular file below the size limit is read: a FIFO would block for
// good, /dev/zero never ends, and a huge file would take gigabytes.
TEST (ArchiveCipher, WhatIsNotARegularFileOfArchiveSizeReadsAsEmptyAndIsLoggedOnce)
{
    for (const auto kind : { NotAnArchive::fifo, NotAnArchive::linkToDevZero, NotAnArchive::sparseAtTheLimit, NotAnArchive::folder })
    {
        SCOPED_TRACE (describe (kind));
        tarnwick::test::ScopedResources resources;
        const auto path = resources.archiveFile();
        ASSERT_TRUE (makeAt (path, kind));

        tarnwick::test::CapturingLogger log;
        juce::MemoryBlock block ("stale", 5);
        withinSeconds (5.0, path, [&] { tarnwick::readAndDecipherArchive (path, programKey, block); });

        EXPECT_EQ (block.getSize(), 0u);
        EXPECT_EQ (log.lines, juce::StringArray ("Could not read archive file " + path.getFullPathName()));
    }
}

TEST (ArchiveCipher, ALinkToARegularArchiveIsRead)
{
    juce::Random random (13);
    const auto entries = sampleEntries (random);
    tarnwick::test::ScopedResources resources;
    const auto target = resources.folder().getChildFile ("elsewhere");
    ASSERT_TRUE (tarnwick::writeArchive (target, entries, programKey));
    ASSERT_TRUE (target.createSymbolicLink (resources.archiveFile(), true));

    juce::MemoryBlock block;
    tarnwick::readAndDecipherArchive (resources.archiveFile(), programKey, block);

    EXPECT_EQ (block, tarnwick::buildContainer (entries));
}

//==============================================================================
TEST (ArchiveIndex, ParsesEdgeCases)
{
    constexpr juce::int64 base = 0x100;

    struct Case
    {
        const char* label;
        juce::MemoryBlock container;
        IndexMap expected;
    };

    const auto one = std::vector<RawEntry> { { "a", 1 } };

    // Indexes of `count` entries "e0", "e1", ..., and the map each gives.
    const auto manyEntries = [] (size_t count)
    {
        std::vector<RawEntry> entries;
        for (size_t i = 0; i < count; ++i)
            entries.push_back ({ "e" + std::to_string (i), (juce::int64) i });
        return entries;
    };
    const auto mapOf = [] (const std::vector<RawEntry>& entries)
    {
        IndexMap map;
        for (const auto& entry : entries)
            map[juce::String (entry.name)] = (int) (base + entry.offset);
        return map;
    };
    const auto mostEntries = manyEntries (tarnwick::maxIndexEntries);
    const auto tooManyEntries = manyEntries (tarnwick::maxIndexEntries + 1);

    const Case cases[] = {
        { "empty container", {}, {} },
        { "count 0 ignores the entries present", rawContainer (0, base, one), {} },
        { "count -1 in its low 32 bits", rawContainer (0x1FFFFFFFFll, base, one), {} },
        { "count INT_MIN in its low 32 bits", rawContainer (0x80000000ll, base, one), {} },
        { "count 2^32 is 0 in its low 32 bits", rawContainer (0x100000000ll, base, one), {} },
        { "the count's high bits are ignored", rawContainer (0x1234567800000001ll, base, one), { { "a", 0x101 } } },
        { "a repeated name keeps its last position",
          rawContainer (3, base, { { "a", 1 }, { "b", 2 }, { "a", 3 } }), { { "a", 0x103 }, { "b", 0x102 } } },
        { "names differing in case are distinct",
          rawContainer (3, base, { { "Name", 1 }, { "name", 2 }, { "NAME", 3 } }),
          { { "Name", 0x101 }, { "name", 0x102 }, { "NAME", 0x103 } } },
        { "an empty name is a name", rawContainer (1, base, { { "", 9 } }), { { "", 0x109 } } },
        { "UTF-8 names", rawContainer (1, base, { { "\xc3\xa9t\xc3\xa9", 4 } }),
          { { juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"), 0x104 } } },
        { "base + offset at 2^31 turns negative",
          rawContainer (2, 0x7FFFFFF0, { { "a", 0x10 }, { "b", 0x20 } }), { { "a", INT_MIN }, { "b", INT_MIN + 0x10 } } },
        { "base + offset wraps past 2^32", rawContainer (1, 0xFFFFFFFF, { { "a", 1 } }), { { "a", 0 } } },
        { "base and offset use their low 32 bits",
          rawContainer (1, 0x500000010ll, { { "a", 0x300000004ll } }), { { "a", 0x14 } } },
        { "a negative base", rawContainer (1, -16, { { "a", 20 } }), { { "a", 4 } } },
        { "count beyond the entries maps the empty name to the base",
          rawContainer (3, base, { { "a", 5 } }), { { "a", 0x105 }, { "", 0x100 } } },
        { "a later empty-name entry is overwritten by the missing ones",
          rawContainer (3, base, { { "", 5 } }), { { "", 0x100 } } },
        { "only a count", truncated (rawContainer (4, base, {}), 8), { { "", 0 } } },
        { "cut inside an offset reads it as 0",
          truncated (rawContainer (1, base, { { "a", 7 } }), 16 + 2 + 4), { { "a", 0x100 } } },
        { "cut inside a size",
          truncated (rawContainer (2, base, { { "a", 7 } }), 16 + 2 + 8 + 3), { { "a", 0x107 }, { "", 0x100 } } },
        { "a name running to the end of the data",
          truncated (rawContainer (1, base, { { "abc", 7 } }), 16 + 3), { { "abc", 0x100 } } },
        { "a name of the longest length",
          rawContainer (1, base, { { std::string (tarnwick::maxNameBytes, 'n'), 3 } }),
          { { juce::String (std::string (tarnwick::maxNameBytes, 'n')), 0x103 } } },
        { "a longer name ends the index; the entries before it stay",
          rawContainer (3, base, { { "a", 1 }, { std::string (tarnwick::maxNameBytes + 1, 'n'), 2 }, { "b", 3 } }),
          { { "a", 0x101 } } },
        { "so does one without its terminator, longer than that",
          truncated (rawContainer (2, base, { { "a", 1 }, { std::string (4096, 'n'), 2 } }), 16 + 2 + 16 + 4096),
          { { "a", 0x101 } } },
        { "as many entries as an index of ours may have",
          rawContainer ((juce::int64) mostEntries.size(), base, mostEntries), mapOf (mostEntries) },
        { "one entry more is no index of ours: no entries at all",
          rawContainer ((juce::int64) tooManyEntries.size(), base, tooManyEntries), {} },
        { "entries past the count are not read, and do not count",
          rawContainer ((juce::int64) tarnwick::maxIndexEntries, base, tooManyEntries), mapOf (mostEntries) },
        { "a count far above the most, over few entries, keeps them",
          rawContainer (100 * (juce::int64) tarnwick::maxIndexEntries, base, one), { { "a", 0x101 }, { "", 0x100 } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseIndex (c.container), c.expected) << c.label;
}

TEST (ArchiveIndex, HugeCountReturnsPromptly)
{
    const auto containers = {
        rawContainer (0x7FFFFFFF, 0x40, { { "a", 5 } }),
        rawContainer (0x7FFFFFFF, 0x40, {}),
    };

    for (const auto& container : containers)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto index = parseIndex (container);
        const auto elapsed = std::chrono::steady_clock::now() - start;

        EXPECT_LT (elapsed, std::chrono::seconds (1));
        EXPECT_EQ (index.at (""), 0x40);
        EXPECT_LE (index.size(), 2u);
    }
}

// A file of zeros in the archive's place deciphers to blocks that hold no zero
// byte, which once made the whole file one name (gigabytes of it, and
// minutes). The index ends at the first name past the longest length.
TEST (ArchiveIndex, AFileOfZerosEndsItsIndexAtOnce)
{
    juce::MemoryBlock block (4 << 20, true);
    tarnwick::decipherArchive (block, programKey);

    // The cause: no zero byte anywhere, so no name would ever end, and the
    // count the first block gives is positive.
    ASSERT_EQ (block.getSize(), (size_t) 4 << 20); // no padding taken off
    ASSERT_EQ (std::count (block.begin(), block.end(), 0), 0);
    ASSERT_GT ((juce::int32) juce::ByteOrder::littleEndianInt (block.getData()), 0);

    const auto start = std::chrono::steady_clock::now();
    const auto index = parseIndex (block);

    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (100));
    EXPECT_TRUE (index.empty());
}

// Damaged archives of every kind: flipped bytes, cut data, wild numbers, a
// damaged ciphertext. None may crash or read outside the data (the sanitizer
// build runs this too); each entry takes at least one byte, so the index can
// never hold more names than the data has bytes, plus the empty name.
TEST (ArchiveIndex, DamagedArchivesNeverCrash)
{
    juce::Random random (20240611);
    std::vector<ArchiveEntry> entries;

    for (int i = 0; i < 12; ++i)
        entries.push_back ({ "sample-" + juce::String (i) + ".flac", randomData (random, (size_t) random.nextInt (200)) });

    const auto container = tarnwick::buildContainer (entries);
    auto ciphertext = container;
    tarnwick::encipherArchive (ciphertext, programKey);

    for (int round = 0; round < 2000; ++round)
    {
        const int kind = random.nextInt (4);
        auto block = kind == 3 ? ciphertext : container;
        auto* data = static_cast<juce::uint8*> (block.getData());

        switch (kind)
        {
            case 0: // flip a few bytes, mostly in the index
                for (int n = 1 + random.nextInt (8); --n >= 0;)
                    data[(size_t) random.nextInt (random.nextBool() ? 300 : (int) block.getSize())] = (juce::uint8) random.nextInt (256);
                break;

            case 1: // cut short
                block.setSize ((size_t) random.nextInt ((int) block.getSize()));
                break;

            case 2: // a wild 64-bit number anywhere, often over the count or base
            {
                const auto at = random.nextBool() ? (size_t) (random.nextInt (2) * 8)
                                                  : (size_t) random.nextInt ((int) block.getSize() - 8);
                putLittleEndian ((juce::uint64) random.nextInt64(), 8, data + at);
                break;
            }

            default: // damaged ciphertext: a flipped byte, and sometimes a cut
                data[(size_t) random.nextInt ((int) block.getSize())] ^= (juce::uint8) (1 + random.nextInt (255));

                if (random.nextBool())
                    block.setSize ((size_t) random.nextInt ((int) block.getSize()));

                tarnwick::decipherArchive (block, programKey);
                break;
        }

        const auto index = parseIndex (block);
        ASSERT_LE (index.size(), block.getSize() + 1) << "round " << round;
    }
}

//==============================================================================
TEST (ArchiveEngine, IndexPositionsPointAtEachFilesBytes)
{
    juce::Random random (11);
    const auto instrument = tarnwick::makeInstrumentTable()[2];
    const auto entries = tarnwick::test::instrumentEntries (instrument, [&random] (int, bool)
                                                            { return randomData (random, (size_t) random.nextInt (64)); });
    const auto container = tarnwick::buildContainer (entries);

    tarnwick::test::ScopedResources resources;
    resources.writeArchive (entries);

    {
        OstrelAudioProcessor engine;
        OstrelEngineTestAccess access { engine };

        EXPECT_EQ (access.archiveKey(), programKey);
        EXPECT_EQ (access.archivePath(), resources.archiveFile().getFullPathName());

        const auto index = tarnwick::test::toIndexMap (access.archiveOffsets());
        EXPECT_EQ (index.size(), entries.size());

        for (const auto& entry : entries)
        {
            ASSERT_TRUE (access.archiveOffsets().contains (entry.name)) << entry.name;
            EXPECT_TRUE (tarnwick::test::holdsAt (container, access.archiveOffsets()[entry.name], entry.data)) << entry.name;
        }
    }
}

// The start-up check: what it finds in each kind of file. The engine's
// constructor warns with this text and ends the program when the archive
// cannot be used (seen end to end in the standalone program's tests).
TEST (ArchiveEngine, AnArchiveThatCannotBeUsedIsRefusedWithWhatIsWrong)
{
    using tarnwick::ArchiveFault;
    juce::Random random (12);
    const auto table = tarnwick::makeInstrumentTable();
    const auto instrument = tarnwick::test::instrumentEntries (table[2], [&random] (int, bool) { return randomData (random, 40); });
    const std::vector<ArchiveEntry> oneInstrumentFile { { "other.flac", randomData (random, 9) }, instrument.back() };

    enum class Make { archive, archiveUnderAnotherKey, bytes, kind };

    struct Case
    {
        const char* label;
        Make make;
        std::vector<ArchiveEntry> entries;
        juce::MemoryBlock bytes;
        NotAnArchive kind;
        ArchiveFault fault;
        const char* says;
    };

    const auto bigCount = [] { auto b = rawContainer (0x7FFFFFFF, 16, {}); b.append ("x", 1); return b; }();
    const auto none = NotAnArchive::folder; // (a placeholder where `make` is not Make::kind)

    const Case cases[] = {
        { "an instrument's files", Make::archive, instrument, {}, none, ArchiveFault::none, "" },
        { "one instrument file among others", Make::archive, oneInstrumentFile, {}, none, ArchiveFault::none, "" },
        { "too large: a sparse file at the size limit", Make::kind, {}, {}, NotAnArchive::sparseAtTheLimit, ArchiveFault::tooLarge, "too large" },
        { "enciphered with another key", Make::archiveUnderAnotherKey, instrument, {}, none, ArchiveFault::notThisProgramsArchive, "not this program's" },
        { "4 KiB of random bytes", Make::bytes, {}, randomData (random, 4096), none, ArchiveFault::notThisProgramsArchive, "not this program's" },
        { "13 bytes of noise", Make::bytes, {}, randomData (random, 13), none, ArchiveFault::notThisProgramsArchive, "not this program's" },
        { "empty", Make::bytes, {}, {}, none, ArchiveFault::empty, "empty" },
        { "our key, but no instrument's file", Make::archive, { { "other.flac", randomData (random, 9) } }, {}, none,
          ArchiveFault::notThisProgramsArchive, "not this program's" },
        { "a plain container with a huge count", Make::bytes, {}, bigCount, none, ArchiveFault::notThisProgramsArchive, "not this program's" },
        { "a FIFO", Make::kind, {}, {}, NotAnArchive::fifo, ArchiveFault::unreadable, "Cannot read" },
        { "a link to /dev/zero", Make::kind, {}, {}, NotAnArchive::linkToDevZero, ArchiveFault::unreadable, "Cannot read" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        tarnwick::test::ScopedResources resources;
        const auto path = resources.archiveFile();

        switch (c.make)
        {
            case Make::archive:                resources.writeArchive (c.entries); break;
            case Make::archiveUnderAnotherKey: resources.writeArchive (c.entries, programKey.replaceSection (0, 1, "Q")); break;
            case Make::kind:                   ASSERT_TRUE (makeAt (path, c.kind)); break;
            case Make::bytes: // (replaceWithData deletes the file when given no bytes)
                ASSERT_TRUE (c.bytes.isEmpty() ? path.create().wasOk() : path.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
                break;
        }

        juce::MemoryBlock container;
        juce::HashMap<juce::String, int> offsets;
        auto fault = ArchiveFault::none;
        withinSeconds (5.0, path, [&] { fault = tarnwick::readCheckedArchive (path, programKey, table, container, offsets); });

        EXPECT_EQ (fault, c.fault);
        EXPECT_LE ((juce::int64) offsets.size(), path.getSize() + 1);

        const auto warning = tarnwick::describeArchiveFault (fault);

        if (c.fault == ArchiveFault::none)
        {
            EXPECT_TRUE (warning.isEmpty());
        }
        else
        {
            EXPECT_TRUE (warning.contains (c.says)) << warning;
            EXPECT_TRUE (warning.endsWith (". Please reinstall the application")) << warning;
        }
    }
}

// The largest file that is read, all zeros (a damaged file, or one of the
// wrong kind): the start-up check refuses it promptly and within a bounded
// memory.
TEST (ArchiveEngine, AFileOfZerosJustBelowTheSizeLimitIsRefusedPromptly)
{
    tarnwick::test::ScopedResources resources;
    const auto path = resources.archiveFile();
    ASSERT_TRUE (path.create().wasOk());
    ASSERT_EQ (::truncate (path.getFullPathName().toRawUTF8(), tarnwick::maxArchiveFileSize - 8), 0);

    withinSeconds (60.0, path, [&]
    {
        juce::MemoryBlock container;
        juce::HashMap<juce::String, int> offsets;
        EXPECT_EQ (tarnwick::readCheckedArchive (path, programKey, tarnwick::makeInstrumentTable(), container, offsets),
                   tarnwick::ArchiveFault::notThisProgramsArchive);
        EXPECT_EQ (offsets.size(), 0);
    });

    rusage usage {};
    ASSERT_EQ (getrusage (RUSAGE_SELF, &usage), 0);
    EXPECT_LT ((juce::int64) usage.ru_maxrss * 1024, (juce::int64) 1536 << 20);
}

/** Writes, a few megabytes at a time, an archive just below the size limit
    whose index names the house voice's files and then as many short names
    as fit (about ten million, each of 25 bytes: "s0000000", its 0 byte, an
    offset and a size), with its data after them. */
void writeArchiveOfTenMillionNames (const juce::File& file)
{
    const auto house = tarnwick::test::taggedInstruments ({ 0 });
    const size_t containerSize = (size_t) tarnwick::maxArchiveFileSize - 16; // + 8 bytes of padding
    constexpr size_t shortEntryBytes = 8 + 1 + 16;

    size_t houseIndexBytes = 0, houseDataBytes = 0;
    for (const auto& entry : house)
    {
        houseIndexBytes += entry.name.getNumBytesAsUTF8() + 1 + 16;
        houseDataBytes += entry.data.getSize();
    }

    const size_t shortEntries = (containerSize - 16 - houseIndexBytes - houseDataBytes) / shortEntryBytes;
    const auto dataBase = (juce::int64) (16 + houseIndexBytes + shortEntries * shortEntryBytes);
    ASSERT_GT (shortEntries, 10000000u);

    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    const juce::BlowFish cipher (programKey.toRawUTF8(), (int) programKey.getNumBytesAsUTF8());
    std::vector<char> pending;
    constexpr size_t chunk = (size_t) 8 << 20;

    // Enciphers the whole blocks of `pending` (over a few threads) and writes them.
    const auto flush = [&] (bool all)
    {
        const auto size = all ? pending.size() : pending.size() / chunk * chunk;
        auto* data = reinterpret_cast<juce::uint8*> (pending.data());
        std::vector<std::thread> threads;
        const size_t perThread = (size / 8 + 3) / 4 * 8;

        for (size_t from = 0; from < size; from += perThread)
            threads.emplace_back ([&, from]
            {
                for (size_t i = from; i < std::min (size, from + perThread); i += 8)
                {
                    auto left = juce::ByteOrder::littleEndianInt (data + i);
                    auto right = juce::ByteOrder::littleEndianInt (data + i + 4);
                    cipher.encrypt (left, right);
                    putLittleEndian (left, 4, data + i);
                    putLittleEndian (right, 4, data + i + 4);
                }
            });

        for (auto& thread : threads)
            thread.join();

        out.write (pending.data(), size);
        pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) size);
    };

    const auto emit = [&] (const void* bytes, size_t size)
    {
        pending.insert (pending.end(), static_cast<const char*> (bytes), static_cast<const char*> (bytes) + size);

        if (pending.size() >= chunk)
            flush (false);
    };
    const auto emitInt64 = [&] (juce::int64 value)
    {
        juce::uint8 bytes[8];
        putLittleEndian ((juce::uint64) value, 8, bytes);
        emit (bytes, 8);
    };

    emitInt64 ((juce::int64) (house.size() + shortEntries));
    emitInt64 (dataBase);
    juce::int64 offset = 0;

    for (const auto& entry : house)
    {
        emit (entry.name.toRawUTF8(), entry.name.getNumBytesAsUTF8() + 1);
        emitInt64 (offset);
        emitInt64 ((juce::int64) entry.data.getSize());
        offset += (juce::int64) entry.data.getSize();
    }

    for (size_t i = 0; i < shortEntries; ++i)
    {
        char name[16];
        std::snprintf (name, sizeof (name), "s%07d", (int) (i % 10000000));
        emit (name, 9);
        emitInt64 (0);
        emitInt64 (0);
    }

    for (const auto& entry : house)
        emit (entry.data.getData(), entry.data.getSize());

    const std::vector<char> zeros (containerSize - (size_t) dataBase - houseDataBytes, 0);
    emit (zeros.data(), zeros.size());
    const char padding[8] = { 8, 8, 8, 8, 8, 8, 8, 8 };
    emit (padding, 8);
    flush (true);
    out.flush();
    ASSERT_EQ (file.getSize(), tarnwick::maxArchiveFileSize - 8);
}

// An index of far more entries than the instruments have files cannot be
// ours, even when it names their files too: the start-up check refuses it
// after reading the first few thousand, promptly and in bounded memory
// (reading all ten million took gigabytes and many seconds).
TEST (ArchiveEngine, AnIndexOfTenMillionNamesIsRefusedPromptlyAtStartUp)
{
    tarnwick::test::ScopedResources resources;
    const auto path = resources.archiveFile();
    writeArchiveOfTenMillionNames (path);

    if (HasFatalFailure())
        return;

    const auto start = std::chrono::steady_clock::now();
    juce::HashMap<juce::String, int> offsets;
    const auto fault = tarnwick::readCheckedArchiveIndex (path, programKey, tarnwick::makeInstrumentTable(), offsets);
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ (fault, tarnwick::ArchiveFault::notThisProgramsArchive);
    EXPECT_EQ (offsets.size(), 0);
    EXPECT_LT (seconds, 3.0);

    rusage usage {};
    ASSERT_EQ (getrusage (RUSAGE_SELF, &usage), 0);
    EXPECT_LT ((juce::int64) usage.ru_maxrss * 1024, (juce::int64) 600 << 20);
}

// An archive that can no longer be used when a load reads it (it was replaced
// after start-up): the switch is found unusable before anything is taken
// away, so the instrument playing before plays on (a held note keeps
// sounding); the program says why and goes on, as it does when the archive
// has gone. The new instrument is the current one, as then.
TEST (ArchiveEngine, ALoadThatFindsTheArchiveUnusableWarnsAndKeepsThePreviousInstrumentPlaying)
{
    juce::Random random (14);

    struct Case { const char* label; std::function<bool (tarnwick::test::ScopedResources&)> make; const char* says; };
    const Case cases[] = {
        { "a FIFO", [] (auto& r) { r.archiveFile().deleteFile(); return makeAt (r.archiveFile(), NotAnArchive::fifo); }, "Cannot read" },
        { "a link to /dev/zero", [] (auto& r) { r.archiveFile().deleteFile(); return makeAt (r.archiveFile(), NotAnArchive::linkToDevZero); }, "Cannot read" },
        { "too large", [] (auto& r) { r.archiveFile().deleteFile(); return makeAt (r.archiveFile(), NotAnArchive::sparseAtTheLimit); }, "too large" },
        { "empty", [] (auto& r) { return r.archiveFile().deleteFile() && r.archiveFile().create().wasOk(); }, "empty" },
        { "random bytes", [&random] (auto& r) { const auto b = randomData (random, 4096); return r.archiveFile().replaceWithData (b.getData(), b.getSize()); },
          "not this program's" },
        { "another key", [] (auto& r) { r.writeArchive (tarnwick::test::taggedInstruments ({ 0 }), programKey.replaceSection (0, 1, "Q")); return true; },
          "not this program's" },
        { "an index of too many names", [] (auto& r)
          {
              auto entries = tarnwick::test::taggedInstruments ({ 0, 2 });
              for (size_t i = 0; i < tarnwick::maxIndexEntries; ++i)
                  entries.push_back ({ "n" + juce::String ((int) i), {} });
              r.writeArchive (entries);
              return true;
          },
          "not this program's" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        tarnwick::test::ScopedResources resources;
        resources.writeArchive (tarnwick::test::taggedInstruments ({ 0, 2 }));
        OstrelAudioProcessor engine;
        OstrelEngineTestAccess access { engine };
        engine.setRateAndBufferSizeDetails (44100.0, 512);
        engine.loadInstrument (0);
        ASSERT_TRUE (engine.instrumentLoaded.load());
        ASSERT_TRUE (c.make (resources));

        // A note held across the switch.
        const auto play = [&engine] (const juce::MidiBuffer& midi)
        {
            juce::AudioBuffer<float> block (2, 512);
            block.clear();
            auto events = midi;
            engine.processBlock (block, events);
            return block.getMagnitude (0, 0, 512);
        };
        juce::MidiBuffer noteOn;
        noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        ASSERT_GT (play (noteOn), 0.0f);

        withinSeconds (20.0, resources.archiveFile(), [&]
        {
            tarnwick::test::ModalDismisser dismisser;
            engine.loadInstrument (2);

            // The loading window, then the warning once it has closed.
            const auto& windows = dismisser.seen();
            ASSERT_EQ (windows.size(), 2u);
            EXPECT_EQ (windows[0].title, "Loading the instrument");
            EXPECT_EQ (windows[1].title, "Warning");
            EXPECT_TRUE (windows[1].message.contains (c.says)) << windows[1].message;
            EXPECT_TRUE (windows[1].message.endsWith ("Please reinstall the application"));
        });

        EXPECT_EQ (engine.currentInstrument, 2);
        EXPECT_TRUE (engine.instrumentLoaded.load());
        EXPECT_FALSE (engine.instrumentLoading.load());
        EXPECT_EQ (access.currentLowNote(), 50);
        EXPECT_EQ (access.currentHighNote(), 94);
        EXPECT_EQ (access.currentGain(), 0.7f);
        EXPECT_EQ (access.currentCrossfadeTimes(), access.crossfadeTimes().data());
        EXPECT_GT (play ({}), 0.0f);

        // Every entry still holds what the first load put there.
        for (auto* bank : { access.legatoSamples(), access.sustainSamples() })
            for (int note = 50; note <= 94; ++note)
                ASSERT_NEAR (bank[note].getSample (0, 100), tarnwick::test::fixtureTag (0, tarnwick::sampleFileNumber (note, 50)), 1e-5) << note;
    }
}

namespace
{
// Start-up reads the index deciphering only the file's start and its last
// block: it must give what the whole-file read gives (the index, the fault
// and the log), whatever the file holds, including indexes that run past
// that start.
TEST (ArchiveEngine, TheIndexReadAtStartUpIsTheOneTheWholeFileGives)
{
    juce::Random random (23);
    const auto table = tarnwick::makeInstrumentTable();
    // Files whose bytes read as index entries ("past<i>", a 0 byte, offset i,
    // size 0), so that a count that is too large takes the index on through
    // them, and through a file that ends well past the prefix.
    const auto entriesAsBytes = [] (size_t size)
    {
        juce::MemoryOutputStream out;

        for (int i = 0; out.getDataSize() < size; ++i)
        {
            out << "past" << i;
            out.writeByte (0);
            out.writeInt64 (i);
            out.writeInt64 (0);
        }

        return out.getMemoryBlock();
    };
    const auto pastThePrefix = entriesAsBytes (tarnwick::indexPrefixBytes + 4096);

    // The first instrument's files, then a file that ends well past the prefix.
    std::vector<tarnwick::ArchiveEntry> instrument;
    for (int fileNumber = 10; fileNumber <= 54; fileNumber += 2)
        for (const bool legato : { true, false })
            instrument.push_back ({ tarnwick::sampleFileName ("setAlder", legato, fileNumber), entriesAsBytes (64) });
    instrument.push_back ({ "large.flac", pastThePrefix });

    // An index longer than the prefix: 3,000 names of 60 bytes.
    auto longIndex = instrument;
    for (int i = 0; i < 3000; ++i)
        longIndex.push_back ({ juce::String (i).paddedLeft ('n', 60), randomData (random, 8) });

    /** The container with its count replaced, enciphered. */
    const auto withCount = [&] (const std::vector<tarnwick::ArchiveEntry>& entries, juce::int64 count)
    {
        auto container = tarnwick::buildContainer (entries);
        juce::MemoryOutputStream countBytes;
        countBytes.writeInt64 (count);
        container.copyFrom (countBytes.getData(), 0, 8);
        tarnwick::encipherArchive (container, programKey);
        return container;
    };

    const auto enciphered = [&] (const std::vector<tarnwick::ArchiveEntry>& entries, const juce::String& key)
    {
        auto container = tarnwick::buildContainer (entries);
        tarnwick::encipherArchive (container, key);
        return container;
    };

    struct Case { const char* label; juce::MemoryBlock file; };
    const Case cases[] = {
        { "the index within the prefix", enciphered (instrument, programKey) },
        { "an index longer than the prefix", enciphered (longIndex, programKey) },
        { "a count far over the entries (runs on into the files)", withCount (instrument, 0x7fffffff) },
        { "a count one over the entries", withCount (instrument, (juce::int64) instrument.size() + 1) },
        { "another key", enciphered (instrument, programKey.replaceSection (0, 1, "Q")) },
        { "an archive within the prefix", enciphered ({ instrument.front() }, programKey) },
        { "a length that is not whole blocks", [&] { auto b = enciphered (instrument, programKey); b.append ("xyz", 3); return b; }() },
        { "random bytes, whole blocks", randomData (random, tarnwick::indexPrefixBytes * 2) },
        { "empty", {} },
    };

    /** The index as a sorted list, and the fault and log of one read. */
    const auto read = [&] (const juce::File& path, bool wholeFile)
    {
        tarnwick::test::CapturingLogger log;
        juce::HashMap<juce::String, int> offsets;
        juce::MemoryBlock container;
        const auto fault = wholeFile ? tarnwick::readCheckedArchive (path, programKey, table, container, offsets)
                                     : tarnwick::readCheckedArchiveIndex (path, programKey, table, offsets);
        std::vector<std::pair<std::string, int>> index;

        for (juce::HashMap<juce::String, int>::Iterator entry (offsets); entry.next();)
            index.emplace_back (entry.getKey().toStdString(), entry.getValue());

        std::sort (index.begin(), index.end());
        return std::tuple { fault, index, log.lines };
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        tarnwick::test::ScopedResources resources;
        const auto path = resources.archiveFile();
        ASSERT_TRUE (c.file.isEmpty() ? path.create().wasOk() : path.replaceWithData (c.file.getData(), c.file.getSize()));

        const auto [wholeFault, wholeIndex, wholeLog] = read (path, true);
        const auto [fault, index, log] = read (path, false);

        EXPECT_EQ (fault, wholeFault);
        EXPECT_EQ (index, wholeIndex);
        EXPECT_EQ (log, wholeLog);
    }

    // And a folder in the archive's place, and no file at all.
    for (const bool folder : { true, false })
    {
        tarnwick::test::ScopedResources resources;
        const auto path = resources.archiveFile();

        if (folder)
        {
            ASSERT_TRUE (path.createDirectory().wasOk());
        }

        EXPECT_EQ (read (path, false), read (path, true)) << folder;
    }
}
}
