// SPDX-License-Identifier: GPL-3.0-or-later
// The generated instrument archive is in tune, by the waveform's period (what
// the ear follows), measured with the tests' own time-domain measure
// (tests/support/PeriodPitch.h), not with the content tool's; and the tool
// retunes a recording only as far as its layers agree.
#include <gtest/gtest.h>

#include "engine/ArchiveReader.h"
#include "engine/InstrumentInfo.h"
#include "tests/support/FixtureArchive.h"
#include "tests/support/GeneratedArchive.h"
#include "tests/support/PeriodPitch.h"
#include "tools/content/PitchMeasure.h"

#include "ArchiveKey.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

namespace
{
constexpr int loopStart = 22050;
constexpr double pi = juce::MathConstants<double>::pi;

double noteFrequency (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

/** A loop of a played note, as the recordings hold one: twelve partials
    falling off unevenly (the third the strongest), a vibrato of `depth`
    cents at 5.5 Hz with a level that swells by a third as the pitch rises,
    and a slower swing of `drift` cents once over the loop, around a centre
    near `offset` cents from the note. The loop is 2 s, eleven vibrato
    cycles; its centre is moved by under a cent so that it holds whole
    cycles of the note too, and so runs on seamlessly into its start.
    `centre` is where it then lies. */
struct ToneLoop
{
    std::vector<float> frames;
    double centre;
};

ToneLoop vibratoLoop (int note, double offset, double depth, double drift)
{
    constexpr double partials[] { 0.6, 0.8, 1.0, 0.5, 0.45, 0.3, 0.35, 0.2, 0.15, 0.12, 0.1, 0.08 };
    constexpr int length = 88200;
    const auto swing = [] (int n, double hz) { return std::sin (2.0 * pi * hz * n / 44100.0); };
    const auto centsAt = [&] (int n) { return offset + depth * swing (n, 5.5) + drift * swing (n, 0.5); };

    double cycles = 0.0;

    for (int n = 0; n < length; ++n)
        cycles += noteFrequency (note) * std::exp2 (centsAt (n) / 1200.0) / 44100.0;

    const double scale = std::round (cycles) / cycles;
    ToneLoop loop { std::vector<float> ((size_t) length), offset + 1200.0 * std::log2 (scale) };
    double phase = 0.0;

    for (int n = 0; n < length; ++n)
    {
        const double hz = scale * noteFrequency (note) * std::exp2 (centsAt (n) / 1200.0);
        double value = 0.0;

        for (int h = 1; h <= (int) std::size (partials) && h * hz < 20000.0; ++h)
            value += partials[h - 1] * std::sin (h * phase + 0.7 * h);

        loop.frames[(size_t) n] = (float) (0.1 * (1.0 + 0.33 * swing (n, 5.5)) * value);
        phase = std::fmod (phase + 2.0 * pi * hz / 44100.0, 2.0 * pi);
    }

    return loop;
}

}

//==============================================================================
TEST (PeriodPitch, FindsTheCentreOfAVibratoLoopPlacedOffItsNoteWhereverTheLoopStarts)
{
    struct Case
    {
        int note;
        double offset, depth, drift;
    };

    // 20 cents flat with the vibrato of a played note and a slow swing, so
    // that where a loop starts matters to any measure that does not take
    // the loop whole; across the instruments' range (the lowest file's note,
    // A4, the highest file's note); and a steady loop sharp.
    const Case cases[] { { 48, -20.0, 30.0, 8.0 }, { 69, -20.0, 30.0, 8.0 }, { 92, -20.0, 30.0, 8.0 },
                         { 60, 10.0, 0.0, 0.0 } };

    for (const auto& c : cases)
        for (const int third : { 0, 1, 2 })
        {
            SCOPED_TRACE ("note " + std::to_string (c.note) + ", " + std::to_string (c.offset) + " cents, vibrato "
                          + std::to_string (c.depth) + " cents, swing " + std::to_string (c.drift)
                          + " cents, started at third " + std::to_string (third));
            auto loop = vibratoLoop (c.note, c.offset, c.depth, c.drift);
            std::rotate (loop.frames.begin(), loop.frames.begin() + third * (int) loop.frames.size() / 3, loop.frames.end());
            EXPECT_NEAR (tarnwick::test::loopPitchCents (loop.frames.data(), 0, (int) loop.frames.size(), noteFrequency (c.note)),
                         loop.centre, 2.0);
        }
}

TEST (RetuneRule, MovesARecordingOnlyAsFarAsItsLayersAgreeAndBringsTheStrongestWithinItsAllowance)
{
    struct Case
    {
        std::vector<double> layerCents; // softest first
        double retune;
    };

    const Case cases[] {
        { { -3.0, -3.1, -3.0, -3.2 }, 3.0 },   // all flat: up by what every layer asks at least
        { { 6.0, 4.0, 5.0, 5.0 }, -4.0 },      // all sharp, by different amounts
        { { 6.0, 4.0, 5.0, 9.0 }, -7.0 },      // ... the strongest most: then as far as brings it within 2 cents
        { { 1.8, 0.5, -0.6, -1.2 }, 0.0 },     // they disagree, the strongest within its allowance: as recorded
        { { 4.0, 1.0, -3.0, -5.0 }, 3.0 },     // they disagree: only as far as brings the strongest within 2 cents
        { { -5.0, -5.0, 1.0, 2.8 }, -0.8 },    // the same, sharp
        { { 0.0, 0.0, 0.0, 0.0 }, 0.0 },
        { {}, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.layerCents));
        EXPECT_NEAR (tarnwick::content::agreedRetune (c.layerCents), c.retune, 1.0e-9);
    }
}

TEST (GeneratedArchive, EverySustainAndLegatoFileIsInTuneByItsPeriod)
{
    const auto& archive = tarnwick::test::generatedArchive();
    const char* const names[] { "house voice", "tenor saxophone", "trumpet", "flute", "viola" };
    const auto instruments = tarnwick::makeInstrumentTable();

    for (size_t i = 0; i < instruments.size(); ++i)
    {
        const auto& instrument = instruments[i];
        double worst = 0.0;
        juce::String worstFile;

        for (const bool legato : { false, true })
            for (int note = instrument.lowNote; note <= instrument.highNote; note += 2) // the recording's own note
            {
                const auto name = tarnwick::test::sampleFileName (instrument, legato, note);
                SCOPED_TRACE (name.toStdString());
                const auto audio = archive.decode (name);
                ASSERT_EQ (audio.getNumChannels(), 4);

                // The loop the engine repeats, in every layer: a breath
                // value plays any of them alone or in a blend. (A softer
                // layer is the recording through a low-pass; where a
                // recording's partials do not agree on one pitch, a darker
                // layer follows its lower partials.)
                for (int layer = 0; layer < 4; ++layer)
                {
                    const double cents = tarnwick::test::loopPitchCents (audio.getReadPointer (layer), loopStart,
                                                                         audio.getNumSamples(), noteFrequency (note));
                    EXPECT_NEAR (cents, 0.0, 3.0) << "cents off note " << note << " in layer " << layer;

                    if (std::abs (cents) > std::abs (worst))
                    {
                        worst = cents;
                        worstFile = name + " layer " + juce::String (layer);
                    }
                }
            }

        std::cout << names[std::min (i, std::size (names) - 1)] << ": worst " << worst << " cents (" << worstFile << ")\n";
    }
}
