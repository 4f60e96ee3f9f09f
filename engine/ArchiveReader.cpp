// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ArchiveReader.h"
#include "engine/OstrelAudioProcessor.h"

#include "engine/ArchiveCipher.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick
{
void decipherArchive (juce::MemoryBlock& block, const juce::String& key)
{
    decipherInParallel (block, key);
}

namespace
{
    /** Reads the file into block when it is a regular file below the size
        limit; otherwise an empty block, and the fault. The file is opened
        without blocking (a FIFO with no writer would otherwise wait for one)
        and its type and size are taken from the open descriptor, so what is
        checked is what is read. */
    ArchiveFault readRegularFile (const juce::File& file, juce::MemoryBlock& block)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

        if (fd < 0)
            return ArchiveFault::unreadable;

        struct stat info {};
        auto fault = ArchiveFault::none;

        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size < 0)
            fault = ArchiveFault::unreadable;
        else if ((juce::int64) info.st_size >= maxArchiveFileSize)
            fault = ArchiveFault::tooLarge;

        if (fault == ArchiveFault::none)
        {
            block.setSize ((size_t) info.st_size);
            size_t done = 0;

            while (done < block.getSize())
            {
                const auto got = ::read (fd, static_cast<char*> (block.getData()) + done, block.getSize() - done);

                if (got < 0 && errno == EINTR)
                    continue;

                if (got <= 0)
                    break; // a file that shrank meanwhile: keep what was read

                done += (size_t) got;
            }

            block.setSize (done);
        }

        ::close (fd);
        return fault;
    }

    /** Reads the archive's bytes as they are; the fault, logged when the file
        is there but cannot be read. */
    ArchiveFault readArchiveFile (const juce::File& file, juce::MemoryBlock& block)
    {
        block.reset();

        // A missing file reads as empty, without a line in the log; anything
        // else that is not a readable archive is worth one.
        auto fault = ArchiveFault::missing;

        if (file.exists())
        {
            fault = readRegularFile (file, block);

            if (fault != ArchiveFault::none)
            {
                block.reset();
                juce::Logger::writeToLog ("Could not read archive file " + file.getFullPathName());
            }
            else if (block.isEmpty())
            {
                fault = ArchiveFault::empty;
            }
        }

        return fault;
    }

    /** The fault of a read archive: the read's own, or else
        notThisProgramsArchive when its index names none of the sample files
        that the instruments ask for. */
    ArchiveFault faultOfReadIndex (ArchiveFault readFault, const juce::HashMap<juce::String, int>& offsets,
                                   const InstrumentTable& instruments)
    {
        if (readFault == ArchiveFault::none && ! indexNamesAnInstrumentFile (offsets, instruments))
            return ArchiveFault::notThisProgramsArchive;

        return readFault;
    }
}

ArchiveFault readAndDecipherArchive (const juce::File& file, const juce::String& key, juce::MemoryBlock& block)
{
    const auto fault = readArchiveFile (file, block);
    decipherArchive (block, key);
    return fault;
}

size_t parseArchiveIndex (const void* data, size_t size, juce::HashMap<juce::String, int>& offsets)
{
    juce::MemoryInputStream stream (data, size, false);

    const auto entryCount = (juce::int32) (juce::uint32) (juce::uint64) stream.readInt64();
    const auto dataBase = (juce::uint32) (juce::uint64) stream.readInt64();

    for (juce::int32 i = 0; i < entryCount; ++i)
    {
        if (stream.isExhausted())
        {
            // Every entry left would read as an empty name at offset 0; one is
            // enough to give the same map, and a corrupt count cannot stall us.
            offsets.set ({}, (juce::int32) dataBase);
            break;
        }

        // The entries read, not the count claimed, decide: a count may run
        // past the entries present.
        if (i == (juce::int32) maxIndexEntries)
        {
            offsets.clear();
            break;
        }

        // A name must end within maxNameBytes. Without that bound, data with
        // no zero byte in it (a damaged file; a file of zeros deciphers to
        // such bytes) would become one name as long as the whole archive.
        // Such an entry ends the index, as any damaged entry does.
        const auto position = (size_t) stream.getPosition();
        const auto left = size - position;

        if (left > maxNameBytes
             && std::memchr (static_cast<const char*> (data) + position, 0, maxNameBytes + 1) == nullptr)
            break;

        const auto name = stream.readString();
        const auto offset = (juce::uint32) (juce::uint64) stream.readInt64();
        offsets.set (name, (juce::int32) (dataBase + offset));
        stream.readInt64(); // size: not kept
    }

    return (size_t) stream.getPosition();
}

ArchiveFault readCheckedArchive (const juce::File& file, const juce::String& key, const InstrumentTable& instruments,
                                 juce::MemoryBlock& container, juce::HashMap<juce::String, int>& offsets)
{
    const auto fault = readAndDecipherArchive (file, key, container);
    parseArchiveIndex (container.getData(), container.getSize(), offsets);

    return faultOfReadIndex (fault, offsets, instruments);
}

ArchiveFault readCheckedArchiveIndex (const juce::File& file, const juce::String& key, const InstrumentTable& instruments,
                                      juce::HashMap<juce::String, int>& offsets)
{
    juce::MemoryBlock block;
    const auto fault = readArchiveFile (file, block);
    const auto size = block.getSize();

    // What the whole-file decipher leaves as it is, or a file not much longer
    // than the prefix: read as readCheckedArchive reads it.
    if (size % 8 != 0 || size <= indexPrefixBytes + 8)
    {
        decipherArchive (block, key);
        parseArchiveIndex (block.getData(), block.getSize(), offsets);
    }
    else
    {
        // Blowfish in ECB mode deciphers each block on its own, so the
        // prefix and the last block decipher to the bytes the whole-file
        // decipher gives them. The parse is taken only when it looked at
        // nothing past the prefix; otherwise (an index longer than the
        // prefix, or a damaged one that runs on) the rest is deciphered and
        // the index parsed again from the start.
        const juce::BlowFish cipher (key.toRawUTF8(), (int) key.getNumBytesAsUTF8());
        auto* bytes = static_cast<char*> (block.getData());
        decipherBlocks (cipher, bytes, indexPrefixBytes, 1);
        decipherBlocks (cipher, bytes + size - 8, 8, 1);
        const auto plainSize = unpaddedSize (bytes, size);

        juce::HashMap<juce::String, int> parsed;

        if (indexReach (parseArchiveIndex (bytes, plainSize, parsed)) > indexPrefixBytes)
        {
            const auto middle = size - 8 - indexPrefixBytes;
            decipherBlocks (cipher, bytes + indexPrefixBytes, middle, decipherThreadsFor (middle));
            parsed.clear();
            parseArchiveIndex (bytes, plainSize, parsed);
        }

        // (Setting each entry gives what parsing straight into `offsets` gives.)
        for (juce::HashMap<juce::String, int>::Iterator entry (parsed); entry.next();)
            offsets.set (entry.getKey(), entry.getValue());
    }

    return faultOfReadIndex (fault, offsets, instruments);
}
}

tarnwick::ArchiveFault OstrelAudioProcessor::readArchiveIndex (juce::String path, juce::String key)
{
    return tarnwick::readCheckedArchiveIndex (juce::File (path), key, instruments, archiveOffsets);
}
