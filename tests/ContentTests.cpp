// SPDX-License-Identifier: GPL-3.0-or-later
// The generated instrument archive, read the way the engine reads it: every
// file the loader asks for is there, and each is a four-layer recording of its
// note whose layers get louder in step and in phase, and that loops without a
// seam.
#include <gtest/gtest.h>

#include "engine/ArchiveReader.h"
#include "engine/InstrumentInfo.h"
#include "tests/support/FixtureArchive.h"
#include "tests/support/SignalMeasures.h"
#include "tools/content/SampleFiles.h"

#include "ArchiveKey.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
using tarnwick::test::correlation;

constexpr int loopStart = 22050;

struct GeneratedArchive
{
    juce::MemoryBlock container;
    juce::HashMap<juce::String, int> offsets;

    GeneratedArchive()
    {
        tarnwick::readAndDecipherArchive (juce::File (TARNWICK_CONTENT_ARCHIVE), tarnwick::archiveKeyText, container);
        tarnwick::parseArchiveIndex (container.getData(), container.getSize(), offsets);
    }

    /** Decodes a file as the loader does: a stream over the whole container
        from the file's position on. Empty when the file cannot be read. */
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
};

const GeneratedArchive& archive()
{
    static const GeneratedArchive instance;
    return instance;
}

//==============================================================================
double meanSquare (const float* x, int start, int end)
{
    double sum = 0.0;

    for (int n = start; n < end; ++n)
        sum += (double) x[n] * x[n];

    return sum / std::max (1, end - start);
}

/** Normalised correlation of `length` frames from `start` with the same span `lag` frames later. */
double correlation (const float* x, int start, int length, int lag)
{
    return tarnwick::test::correlation (x, x + lag, start, start + length);
}

/** The lag of greatest correlation within [low, high], refined between frames
    by a parabola through the best lag and its neighbours. */
double bestLag (const float* x, int start, int length, int low, int high)
{
    int best = low;
    double bestValue = -2.0;

    for (int lag = low; lag <= high; ++lag)
        if (const double r = correlation (x, start, length, lag); r > bestValue)
        {
            bestValue = r;
            best = lag;
        }

    const double before = correlation (x, start, length, best - 1);
    const double after = correlation (x, start, length, best + 1);
    const double curvature = before - 2.0 * bestValue + after;
    return best + (curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0);
}

/** The period in frames of the span [start, end), searched near `expected`:
    first over one period, then refined over many periods at once. */
double measurePeriod (const float* x, int start, int end, double expected)
{
    const int available = end - start;
    const int length = available / 2;
    double period = bestLag (x, start, std::min (length, 4096), (int) (0.8 * expected), (int) (1.25 * expected) + 1);

    for (const int cycles : { 8, 64 })
    {
        const int reach = (int) (cycles * period);

        if (reach + (int) period >= available - length)
            break;

        const int margin = std::max (2, (int) (period / 4));
        period = bestLag (x, start, length, reach - margin, reach + margin) / cycles;
    }

    return period;
}

/** The share of the span's power at `frequency`: near zero if the span
    repeated at a fraction of the expected period (an octave too high). */
double powerShareAt (const float* x, int start, int end, double frequency)
{
    double re = 0.0, im = 0.0, total = 0.0;
    const int length = end - start;

    for (int n = 0; n < length; ++n)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / length);
        const double v = window * x[start + n];
        const double phase = 2.0 * juce::MathConstants<double>::pi * frequency * n / 44100.0;
        re += v * std::cos (phase);
        im += v * std::sin (phase);
        total += v * v;
    }

    return total > 0.0 ? 2.0 * (re * re + im * im) / (length * total) : 0.0;
}

double largestStep (const float* x, int from, int to)
{
    double largest = 0.0;

    for (int n = from; n < to; ++n)
        largest = std::max (largest, (double) std::abs (x[n + 1] - x[n]));

    return largest;
}
}

//==============================================================================
TEST (GeneratedArchive, HoldsEveryFileTheLoaderRequests)
{
    const auto& offsets = archive().offsets;

    for (const auto& instrument : tarnwick::makeInstrumentTable())
        for (const bool legato : { true, false })
            for (int note = instrument.lowNote; note <= instrument.highNote; ++note)
                EXPECT_TRUE (offsets.contains (tarnwick::test::sampleFileName (instrument, legato, note)))
                    << tarnwick::test::sampleFileName (instrument, legato, note);
}

TEST (GeneratedArchive, EveryFileIsAFourLayerRecordingOfItsNoteThatLoopsSeamlessly)
{
    for (const auto& instrument : tarnwick::makeInstrumentTable())
        for (const bool legato : { true, false })
            for (int note = instrument.lowNote; note <= instrument.highNote; note += 2) // the lower note of each pair
            {
                const auto name = tarnwick::test::sampleFileName (instrument, legato, note);
                SCOPED_TRACE (name.toStdString());

                double rate = 0.0;
                const auto audio = archive().decode (name, rate);
                ASSERT_EQ (audio.getNumChannels(), 4);
                EXPECT_EQ (rate, 44100.0);
                const int frames = audio.getNumSamples();
                ASSERT_GE (frames - loopStart, 22050) << "the loop is shorter than half a second";

                const double frequency = 440.0 * std::pow (2.0, (note - 69) / 12.0);
                const double expectedPeriod = 44100.0 / frequency;
                double previousLevel = 0.0;

                for (int layer = 0; layer < 4; ++layer)
                {
                    SCOPED_TRACE ("layer " + std::to_string (layer));
                    const float* x = audio.getReadPointer (layer);

                    const double period = measurePeriod (x, loopStart, frames, expectedPeriod);
                    EXPECT_NEAR (1200.0 * std::log2 (expectedPeriod / period), 0.0, 3.0) << "cents off the note";
                    EXPECT_GT (powerShareAt (x, loopStart, frames, frequency), 0.001) << "no energy at the fundamental";

                    const double level = std::sqrt (meanSquare (x, loopStart, frames));
                    EXPECT_GT (level, previousLevel * 1.12) << "not at least 1 dB louder than the layer below";
                    previousLevel = level;

                    // Blending neighbouring layers must not cancel: they move together.
                    if (layer > 0)
                    {
                        EXPECT_GT (correlation (audio.getReadPointer (layer - 1), x, loopStart, frames), 0.5)
                            << "out of phase with the layer below";
                    }

                    // The wrap from the last frame back to the loop start steps no
                    // further than the signal itself does within two cycles either
                    // side (a 20% allowance for the slow unsteadiness of a held note).
                    const int span = std::max (128, (int) std::ceil (2.0 * expectedPeriod));
                    const double wrap = std::abs (x[loopStart] - x[frames - 1]);
                    const double around = std::max (largestStep (x, frames - 1 - span, frames - 1),
                                                    largestStep (x, loopStart, loopStart + span));
                    EXPECT_LE (wrap, 1.2 * around) << "seam at the loop's wrap";
                }
            }
}

TEST (GeneratedArchive, SynthesisIsDeterministic)
{
    const auto instruments = tarnwick::makeInstrumentTable();
    const auto files = tarnwick::content::allSampleFiles (instruments);
    const auto& file = files[files.size() / 3];

    const auto first = tarnwick::content::makeSampleFile (file, instruments);
    const auto second = tarnwick::content::makeSampleFile (file, instruments);

    ASSERT_FALSE (first.isEmpty());
    EXPECT_EQ (first, second);

    // And the archive holds exactly those bytes under the file's name.
    const auto& a = archive();
    const auto position = (size_t) a.offsets[file.name];
    ASSERT_LE (position + first.getSize(), a.container.getSize());
    EXPECT_EQ (std::memcmp (static_cast<const char*> (a.container.getData()) + position, first.getData(), first.getSize()), 0);
}
