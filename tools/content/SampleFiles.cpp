// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/content/SampleFiles.h"

#include "tools/content/LayerShaping.h"
#include "tools/content/LoopMaker.h"
#include "tools/content/PitchMeasure.h"
#include "tools/content/SoundFontRenderer.h"
#include "tools/content/SynthMath.h"
#include "tools/content/ToneSynth.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

namespace tarnwick::content
{
namespace
{
    /** Where an instrument's tone comes from, and how its layers are made
        from it. Program -1: the synthesised house voice; otherwise the
        SoundFont's preset (bank 0, zero-based General MIDI program). */
    struct InstrumentSource
    {
        int program;
        LayerPlan plan;

        /** A note whose own sample is flawed is played on this neighbouring
            key, retuned to the note (-1: none). */
        int flawedNote = -1, standIn = -1;
    };

    const InstrumentSource& sourceFor (int instrument)
    {
        // The slope sets how much darker the soft layers are: real
        // instruments darken least in a bowed string and a flute, most in
        // brass, reeds between. The median spectral centroid of layer 3
        // against layer 0 comes to about 1.45 (viola), 1.5 (flute), 1.9
        // (tenor sax) and 1.85 (trumpet).
        //                                          levels of layers 0..3 (dB)     corner  lowest  slope
        static const InstrumentSource sources[] {
            { -1, /* house voice */   { { -19.0, -12.5, -6.0, 0.0 },    4.0,  700.0, 12.0 } },
            // The SoundFont's sax sample for E4 and F4 growls an octave
            // down for the first fifth of a second of its attack; E4 is
            // played on E-flat's sample (rooted at D4) instead.
            { 66, /* Tenor Sax */     { { -21.0, -14.0, -7.0, 0.0 },    8.0, 1200.0,  9.0 }, 64, 63 },
            { 56, /* Trumpet */       { { -24.0, -16.0, -8.0, 0.0 },    8.0, 1200.0, 12.0 } },
            { 73, /* Flute */         { { -16.0, -10.0, -5.0, 0.0 },    4.0, 1200.0,  5.0 } },
            { 41, /* Viola */         { { -20.0, -13.0, -6.0, 0.0 },    8.0, 1200.0,  3.5 } },
        };

        return sources[std::clamp (instrument, 0, (int) std::size (sources) - 1)];
    }

    // Recordings: the note played at full strength and held; the loop is cut
    // from its sustain so that every sustain file lasts at least 2 s, and at
    // most 2.2 s where a shorter loop cannot meet the frames before its start
    // (LoopMaker.h).
    constexpr int recordingVelocity = 127;
    constexpr int shortestLoop = 88200 - loopStart;
    constexpr int longestLoop = shortestLoop + 8820;
    constexpr double recordingSeconds = (loopStart + longestLoop) / sampleRate + 0.05;

    // A legato file enters the note this far in, past its attack.
    constexpr int legatoEntryFrames = 17640;

    double noteFrequency (int note)
    {
        return 440.0 * std::pow (2.0, (note - 69) / 12.0);
    }

    /** The four unscaled layers of the note at full strength, cut to the
        engine's shape. Empty when the SoundFont cannot be played. */
    Layers makeLayers (const SampleFile& file, const InstrumentSource& source)
    {
        const double f0 = noteFrequency (file.note);

        const auto shaped = [&] (const std::vector<double>& tone)
        {
            return tone.size() <= (size_t) loopStart ? Layers {} : shapeLayers (tone, f0, source.plan);
        };

        if (source.program < 0)
            return shaped (synthesiseTone (houseVoiceModel(),
                                           { file.note, mixSeed (0x5441524eull, (std::uint64_t) file.instrument,
                                                                 (std::uint64_t) file.fileNumber) }));

        const SoundFontRenderer renderer (soundFontPath());
        const int key = file.note == source.flawedNote ? source.standIn : file.note;
        const auto record = [&] (double cents)
        {
            return loopRecording (renderer.render (source.program, file.note, recordingVelocity, recordingSeconds, cents, key),
                                  f0, shortestLoop, longestLoop);
        };

        // The SoundFont's samples are tuned only to some cents: measure the
        // loop of every layer that the recording makes, by its period, and
        // play it again retuned by what they agree on.
        auto layers = shaped (record (0.0));

        if (layers.back().empty())
            return layers;

        std::vector<LoopPitch> layerPitches;

        for (const auto& layer : layers)
            layerPitches.push_back (loopPitchFromNote (layer, file.note));

        // A retune under half a cent is not worth another recording.
        if (const double cents = agreedRetune (layerPitches); std::abs (cents) >= 0.5)
            return shaped (record (cents));

        return layers;
    }
}

std::string soundFontPath()
{
    return TARNWICK_SOUNDFONT;
}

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
    const auto& instrument = instruments[(size_t) file.instrument];
    const auto& source = sourceFor (file.instrument);
    auto layers = makeLayers (file, source);

    if (layers.back().size() <= (size_t) loopStart)
        return {};

    // Both banks of a note share its levels, taken from the sustain file.
    const auto scales = layerScales (layers, source.plan, instrument.gain);

    if (file.legato)
        layers = legatoLayers (layers, legatoEntryFrames);

    return scaleAndRound (layers, scales, bitsPerSampleFor (instrument));
}

juce::MemoryBlock encodeFlac (const juce::AudioBuffer<float>& layers, int bitsPerSample)
{
    const int bits = bitsPerSample >= 24 ? 24 : 16;
    const int top = 1 << (bits - 1);
    const int channels = layers.getNumChannels();
    const int frames = layers.getNumSamples();

    if (channels == 0 || frames == 0)
        return {};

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
    // Compression level 5, FLAC's default: every load decodes these files, and
    // they decode about a tenth faster than at level 8 for 3 % more bytes.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        flac.createWriterFor (stream, sampleRate, (unsigned int) channels, bits, {}, 5));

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
