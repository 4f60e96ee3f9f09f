// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/ArchiveFault.h"

#include <juce_core/juce_core.h>

/*  The instrument archive is one Blowfish ciphertext (ECB, each 8-byte block
    taken as two little-endian 32-bit words) whose plaintext ends in 1..8
    padding bytes that each hold the padding length. The plaintext container:

      int64 entryCount, int64 dataBase,
      entryCount x { UTF-8 name, 0 byte, int64 offset, int64 size },
      the files' bytes.

    All integers are little-endian; a file starts at dataBase + offset, both
    taken in their low 32 bits and added with 32-bit wrap-around.
*/
namespace tarnwick
{
    /** Deciphers the block in place and drops valid padding. A block whose size
        is not a multiple of 8 is left as it is; a last byte outside 1..8 (or
        longer than the block) leaves the whole deciphered block. */
    void decipherArchive (juce::MemoryBlock& block, const juce::String& key);

    /** A file of this size or more is not an archive. Every start and every
        load reads the whole file, and may decipher all of it (a load always
        does; a start when the index runs on), so the limit bounds both their
        time and the memory the file takes: at 256 MiB (over four times the
        55 MB of the generated archive) the program still shows its window
        within about three seconds, with under 300 MB in use. (What a load
        adds to that is the banks', bounded by their own budget.) Positions in
        the index are signed 32-bit numbers, so no limit could pass 2^31. */
    constexpr juce::int64 maxArchiveFileSize = (juce::int64) 256 << 20;

    /** Reads the whole file (whatever can be read) and deciphers it. Only a
        regular file (a symbolic link is followed) below maxArchiveFileSize is
        read; anything else (a device, a FIFO, a folder, a larger file) is
        logged as unreadable and gives an empty block, without blocking.
        Says what kept the file from being read: missing, tooLarge,
        unreadable, empty (a file of no bytes), or none. */
    ArchiveFault readAndDecipherArchive (const juce::File& file, const juce::String& key, juce::MemoryBlock& block);

    /** The longest name (in bytes, without its 0 terminator) the index may
        hold. Our names are about 40 bytes ("setBirch-realleg-vels_10aligned-
        adjusted.flac"); 255 is the longest file name that Linux file systems
        take, so any name a sample file could have on disk fits. A name that
        runs on past this ends the index. */
    constexpr size_t maxNameBytes = 255;

    /** The most entries an index of ours may have. The instruments have about
        two hundred sample files (a few hundred with longer ranges or more
        recordings); an index with many times that many entries (ten million
        short names fit below maxArchiveFileSize) is not one of ours, and
        reading it all would take gigabytes and seconds. */
    constexpr size_t maxIndexEntries = 4096;

    /** Parses a deciphered container's index into name -> position. Later
        occurrences of a name win. Never reads past the data and stops once it
        is exhausted, whatever count the container claims, or at a name longer
        than maxNameBytes. An index with more than maxIndexEntries entries
        (counted as read, whatever the count claims) is no index of ours: the
        parse stops at the first entry past that number and leaves `offsets`
        empty. Returns the position where it stopped. */
    size_t parseArchiveIndex (const void* data, size_t size, juce::HashMap<juce::String, int>& offsets);

    /** How far parseArchiveIndex may have looked into the data, given the
        position it returned: its reads end there, and the check that ends the
        index at an overlong name looks maxNameBytes + 1 bytes on from it. */
    constexpr size_t indexReach (size_t parsedUpTo) { return parsedUpTo + maxNameBytes + 1; }

    /** Reads and deciphers the archive into `container` and parses its index
        into `offsets`, and says whether the archive can be used: the fault of
        the read (missing when there is no file), or else
        notThisProgramsArchive when the index names none of the sample files
        that the instruments ask for (an index of too many entries names none). */
    ArchiveFault readCheckedArchive (const juce::File& file, const juce::String& key, const InstrumentTable& instruments,
                                     juce::MemoryBlock& container, juce::HashMap<juce::String, int>& offsets);

    /** Bytes at the start of the file that readCheckedArchiveIndex deciphers
        first. The generated archive's index takes about 30 KB. */
    constexpr size_t indexPrefixBytes = (size_t) 128 << 10;

    /** What readCheckedArchive gives for the index and the fault, with the
        same log lines, for start-up, which needs nothing else: the whole file
        is read, but only its first indexPrefixBytes and its last 8-byte block
        (the padding) are deciphered, unless the index reaches further, when
        the rest is deciphered and the index parsed again. */
    ArchiveFault readCheckedArchiveIndex (const juce::File& file, const juce::String& key, const InstrumentTable& instruments,
                                          juce::HashMap<juce::String, int>& offsets);
}
