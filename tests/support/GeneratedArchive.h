// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/ArchiveReader.h"

#include "ArchiveKey.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/*  The archive the build placed beside the program (TARNWICK_CONTENT_ARCHIVE),
    deciphered once per test process, and its files decoded the way the
    loader decodes them. */
namespace tarnwick::test
{
    struct GeneratedArchive
    {
        juce::MemoryBlock container;
        juce::HashMap<juce::String, int> offsets;

        explicit GeneratedArchive (const juce::File& file)
        {
            readAndDecipherArchive (file, archiveKeyText, container);
            parseArchiveIndex (container.getData(), container.getSize(), offsets);
        }

        /** A stream over the whole container from the file's position on, read
            by JUCE's formats; empty when the file cannot be read. */
        juce::AudioBuffer<float> decode (const juce::String& name, double& sampleRate) const
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();

            auto stream = std::make_unique<juce::MemoryInputStream> (container, false);
            stream->setPosition (juce::jlimit<juce::int64> (0, (juce::int64) container.getSize(), offsets[name]));
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

            if (reader == nullptr)
                return {};

            juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
            sampleRate = reader->sampleRate;
            return audio;
        }

        juce::AudioBuffer<float> decode (const juce::String& name) const
        {
            double sampleRate = 0.0;
            return decode (name, sampleRate);
        }
    };

#ifdef TARNWICK_CONTENT_ARCHIVE
    /** The build's archive, read once per test process. */
    inline const GeneratedArchive& generatedArchive()
    {
        static const GeneratedArchive instance { juce::File (TARNWICK_CONTENT_ARCHIVE) };
        return instance;
    }
#endif
}
