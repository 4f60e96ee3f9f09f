// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/content/SampleFiles.h"

#include "tools/content/SynthMath.h"
#include "tools/content/ToneSynth.h"

#include <cmath>

namespace tarnwick::content
{
std::vector<SampleFile> allSampleFiles (const InstrumentTable& instruments)
{
    std::vector<SampleFile> files;

    for (int i = 0; i < (int) instruments.size(); ++i)
    {
        const auto& instrument = instruments[(size_t) i];

        for (const bool legato : { true, false })
            for (int note = instrument.lowNote; note <= instrument.highNote; note += 2)
            {
                const int number = sampleFileNumber (note, instrument.lowNote);
                files.push_back ({ i, note, number, legato, sampleFileName (instrument.sampleSetId, legato, number) });
            }
    }

    return files;
}

int bitsPerSampleFor (const InstrumentInfo& instrument)
{
    return instrument.gain > 2.0f ? 24 : 16;
}

juce::AudioBuffer<float> renderSampleFile (const SampleFile& file, const InstrumentTable& instruments)
{
    ToneRequest request;
    request.note = file.note;
    request.slurred = file.legato;
    request.instrumentGain = instruments[(size_t) file.instrument].gain;
    request.bitsPerSample = bitsPerSampleFor (instruments[(size_t) file.instrument]);
    // Both banks of a note share its timbre (partials, unsteadiness, noise).
    request.seed = mixSeed (0x5441524eull, (std::uint64_t) file.instrument, (std::uint64_t) file.fileNumber);

    return synthesiseTone (voiceModel (file.instrument), request);
}

juce::MemoryBlock encodeFlac (const juce::AudioBuffer<float>& layers, int bitsPerSample)
{
    const int bits = bitsPerSample >= 24 ? 24 : 16;
    const int top = 1 << (bits - 1);
    const int channels = layers.getNumChannels();
    const int frames = layers.getNumSamples();

    // Left-justified 32-bit samples, as the writer takes them; exact for
    // values on the grid.
    std::vector<std::vector<int>> ints ((size_t) channels, std::vector<int> ((size_t) frames));
    std::vector<const int*> pointers;

    for (int c = 0; c < channels; ++c)
    {
        const auto* src = layers.getReadPointer (c);
        auto& dest = ints[(size_t) c];

        for (int n = 0; n < frames; ++n)
            dest[(size_t) n] = juce::jlimit (-top, top - 1, (int) std::lround (src[n] * (double) top)) * (1 << (32 - bits));

        pointers.push_back (dest.data());
    }

    pointers.push_back (nullptr);

    juce::MemoryBlock block;
    juce::FlacAudioFormat flac;
    auto* stream = new juce::MemoryOutputStream (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        flac.createWriterFor (stream, sampleRate, (unsigned int) channels, bits, {}, 8));

    if (writer == nullptr)
    {
        delete stream;
        return {};
    }

    if (! writer->write (pointers.data(), frames))
        return {};

    writer.reset(); // finishes the stream and its header

    return block;
}

juce::MemoryBlock makeSampleFile (const SampleFile& file, const InstrumentTable& instruments)
{
    return encodeFlac (renderSampleFile (file, instruments), bitsPerSampleFor (instruments[(size_t) file.instrument]));
}
}
