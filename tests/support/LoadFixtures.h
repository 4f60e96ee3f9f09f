// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/FixtureArchive.h"

namespace tarnwick::test
{
    /** The value every sample of a tagged fixture file holds in layer 0: it
        tells which instrument and file number an entry was read from. Layer k
        holds this plus k / 10000. */
    inline float fixtureTag (int instrument, int fileNumber)
    {
        return 0.1f * (float) instrument + 0.001f * (float) fileNumber;
    }

    /** A playable four-layer FLAC file whose samples carry fixtureTag. */
    inline juce::MemoryBlock taggedSampleFile (int instrument, int fileNumber, int frames = 22100)
    {
        juce::AudioBuffer<float> audio (4, frames);

        for (int layer = 0; layer < 4; ++layer)
            juce::FloatVectorOperations::fill (audio.getWritePointer (layer),
                                               fixtureTag (instrument, fileNumber) + 0.0001f * (float) layer,
                                               frames);

        return encodeFlac (audio);
    }

    /** Every sample file of the listed instruments, tagged. */
    inline std::vector<ArchiveEntry> taggedInstruments (std::initializer_list<int> indices)
    {
        const auto table = makeInstrumentTable();
        std::vector<ArchiveEntry> entries;

        for (const int index : indices)
            for (auto& entry : instrumentEntries (table[(size_t) index],
                                                  [index] (int fileNumber, bool) { return taggedSampleFile (index, fileNumber); }))
                entries.push_back (std::move (entry));

        return entries;
    }

    /** The instrument's archive entries all at one position, where header
        lies: every entry but the last is empty, so they share its offset. */
    inline std::vector<ArchiveEntry> entriesSharingOneFile (int instrument, const juce::MemoryBlock& file)
    {
        auto entries = instrumentEntries (makeInstrumentTable()[(size_t) instrument],
                                          [] (int, bool) { return juce::MemoryBlock(); });
        entries.back().data = file;
        return entries;
    }

    /** What the samples of wavHeaderClaiming are, and what its few bytes hold. */
    enum class ClaimedSamples { pcm16, float32NaN };

    /** A WAV header whose data chunk claims the given size while only a few
        bytes follow: 16-bit PCM, or 32-bit float whose bytes are NaNs. */
    inline juce::MemoryBlock wavHeaderClaiming (int channels, juce::int64 frames,
                                                ClaimedSamples samples = ClaimedSamples::pcm16)
    {
        const bool isFloat = samples == ClaimedSamples::float32NaN;
        const int bytesPerSample = isFloat ? 4 : 2;
        const auto dataBytes = (juce::uint32) (frames * channels * bytesPerSample);
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt ((int) (dataBytes + 36));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (isFloat ? 3 : 1); // IEEE float, or PCM
        out.writeShort ((short) channels);
        out.writeInt (44100);
        out.writeInt (44100 * channels * bytesPerSample);
        out.writeShort ((short) (channels * bytesPerSample));
        out.writeShort ((short) (8 * bytesPerSample));
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);
        out.writeRepeatedByte (isFloat ? 0xff : 0x11, 64);
        return out.getMemoryBlock();
    }

    /** The FLAC file with its stream header's total frame count replaced
        (0 means unknown, which makes the reader count the frames itself). */
    inline juce::MemoryBlock withFlacLength (juce::MemoryBlock flac, juce::uint64 frames)
    {
        // "fLaC", the stream-info block's 4-byte header, then in its 34 bytes
        // a big-endian 64-bit field at 10 whose low 36 bits are the count.
        auto* bytes = static_cast<juce::uint8*> (flac.getData());
        jassert (flac.getSize() > 26 && memcmp (bytes, "fLaC", 4) == 0 && (bytes[4] & 0x7f) == 0);
        juce::uint64 field = 0;

        for (int i = 18; i < 26; ++i)
            field = (field << 8) | bytes[i];

        field = (field & ~((juce::uint64 (1) << 36) - 1)) | (frames & ((juce::uint64 (1) << 36) - 1));

        for (int i = 25; i >= 18; --i, field >>= 8)
            bytes[i] = (juce::uint8) field;

        return flac;
    }

    /** A 32-bit float WAV of four layers holding value, except one sample. */
    inline juce::MemoryBlock floatWavWithOneSample (float oddSample, int frames = 22100)
    {
        juce::AudioBuffer<float> audio (4, frames);
        audio.clear();
        for (int layer = 0; layer < 4; ++layer)
            juce::FloatVectorOperations::fill (audio.getWritePointer (layer), 0.25f, frames);
        audio.setSample (2, frames / 2, oddSample);

        juce::MemoryBlock block;
        juce::WavAudioFormat wav;
        {
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::MemoryOutputStream (block, false), 44100.0, 4, 32, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, frames);
        }
        return block;
    }
}

