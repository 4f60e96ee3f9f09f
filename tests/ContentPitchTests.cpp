// SPDX-License-Identifier: GPL-3.0-or-later
// The generated instrument archive is in tune, by the waveform's period (what
// the ear follows), measured with the tests' own measures, not with the
// content tool's: one in the time domain (tests/support/PeriodPitch.h) and one
// of another kind, from the partials' own frequencies
// (tests/support/PartialPitch.h). Every measure, the content tool's among
// them, finds the centre of a played note's vibrato; the partials' measure
// reads a note whose partials disagree where its waveform repeats. And the
// tool retunes a recording only as far as its layers agree.
#include <gtest/gtest.h>

#include "engine/ArchiveReader.h"
#include "engine/InstrumentInfo.h"
#include "tests/support/FixtureArchive.h"
#include "tests/support/GeneratedArchive.h"
#include "tests/support/PartialPitch.h"
#include "tests/support/PeriodPitch.h"
#include "tools/content/PitchMeasure.h"
#include "tools/content/SeamlessSource.h"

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

/** The content tool's measure of the loop [from, end) of `x`: it takes a
    note cut to the engine's shape, so the loop is laid after the content's
    own loop start, with the frames that lead into it (the loop's end, as it
    repeats) before it. */
tarnwick::content::LoopPitch contentToolPitch (const float* x, int from, int end, int note)
{
    const int length = end - from, lead = tarnwick::content::loopStart;
    std::vector<double> tone;

    for (int n = -lead; n < length; ++n)
        tone.push_back (x[from + ((n % length) + length) % length]);

    return tarnwick::content::loopPitchFromNote (tone, note);
}

/** A measure of a loop's pitch: cents of the loop [from, end) of `x` from
    `note`. */
struct PitchMeasure
{
    const char* name;
    double (*cents) (const float* x, int from, int end, int note);
};

const PitchMeasure periodMeasure { "TestsPeriod", [] (const float* x, int from, int end, int note)
                                   { return tarnwick::test::loopPitchCents (x, from, end, noteFrequency (note)); } };
const PitchMeasure partialsMeasure { "TestsPartials", [] (const float* x, int from, int end, int note)
                                     { return tarnwick::test::partialLoopPitchCents (x, from, end, noteFrequency (note)); } };
const PitchMeasure contentToolMeasure { "ContentTools", [] (const float* x, int from, int end, int note)
                                        { return contentToolPitch (x, from, end, note).manyPeriods; } };
const PitchMeasure contentToolOnePeriodMeasure { "ContentToolsOnePeriod", [] (const float* x, int from, int end, int note)
                                                 { return contentToolPitch (x, from, end, note).onePeriod; } };

std::string measureName (const ::testing::TestParamInfo<PitchMeasure>& info)
{
    return info.param.name;
}

void PrintTo (const PitchMeasure& measure, std::ostream* out)
{
    *out << measure.name;
}

/** A steady loop of a note whose partials do not quite agree: partial h is
    stretched by `stretch` x (h^2 - 1) cents, as a stiff string's are, then
    moved to the nearest frequency that makes whole cycles over the loop (so
    that it runs on seamlessly into its start; by up to 3 cents for the
    lowest). `partials` are their amplitudes. `fit` is where the waveform
    repeats: the partials' own pitches (frequency / h, in cents from the
    note) weighted by power x h^2, over those within 40 dB of the strongest
    (the ones the measure counts). */
struct StretchedLoop
{
    std::vector<float> frames;
    double fit;
};

StretchedLoop stretchedLoop (int note, const std::vector<double>& partials, double stretch)
{
    constexpr int length = 88200;
    StretchedLoop loop { std::vector<float> ((size_t) length), 0.0 };
    const double strongest = *std::max_element (partials.begin(), partials.end());
    double weights = 0.0;

    for (int h = 1; h <= (int) partials.size(); ++h)
    {
        const double wanted = h * noteFrequency (note) * std::exp2 (stretch * (h * h - 1) / 1200.0);
        const double hz = std::round (wanted * length / 44100.0) * 44100.0 / length;
        const double amplitude = partials[(size_t) h - 1];

        if (hz >= 20000.0)
            break;

        for (int n = 0; n < length; ++n)
            loop.frames[(size_t) n] += (float) (0.1 * amplitude * std::sin (2.0 * pi * hz * n / 44100.0 + 0.7 * h));

        if (amplitude * amplitude >= 1.0e-4 * strongest * strongest)
        {
            const double weight = amplitude * amplitude * h * h;
            loop.fit += weight * 1200.0 * std::log2 (hz / (h * noteFrequency (note)));
            weights += weight;
        }
    }

    loop.fit /= weights;
    return loop;
}
}

//==============================================================================
class EveryPitchMeasure : public ::testing::TestWithParam<PitchMeasure>
{
};

TEST_P (EveryPitchMeasure, FindsTheCentreOfAVibratoLoopPlacedOffItsNoteWhereverTheLoopStarts)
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
            EXPECT_NEAR (GetParam().cents (loop.frames.data(), 0, (int) loop.frames.size(), c.note), loop.centre, 2.0);
        }
}

INSTANTIATE_TEST_SUITE_P (Tuning, EveryPitchMeasure,
                          ::testing::Values (periodMeasure, partialsMeasure, contentToolMeasure, contentToolOnePeriodMeasure),
                          measureName);

TEST (PartialPitch, ReadsANoteWhosePartialsDisagreeWhereItsWaveformRepeats)
{
    // A spectrum strongest at the third partial, where the stretched upper
    // partials weigh most (the fit lies near 3 cents, where the fundamental
    // alone says 0 and the partials' plain mean near 4.5), and a dark one,
    // where the fundamental does (the fit lies within 2 cents of it).
    const std::vector<double> rich { 0.6, 0.8, 1.0, 0.5, 0.45, 0.3, 0.35, 0.2, 0.15, 0.12, 0.1, 0.08 };
    const std::vector<double> dark { 1.0, 1.0 / 4, 1.0 / 9, 1.0 / 16, 1.0 / 25, 1.0 / 36,
                                     1.0 / 49, 1.0 / 64, 1.0 / 81, 1.0 / 100, 1.0 / 121, 1.0 / 144 }; // 1 / h^2

    for (const int note : { 48, 60, 69, 92 })
        for (const auto& [partials, what] : { std::pair { &rich, "rich" }, std::pair { &dark, "dark" } })
        {
            SCOPED_TRACE ("note " + std::to_string (note) + ", " + what);
            const auto loop = stretchedLoop (note, *partials, 0.084);
            EXPECT_NEAR (partialsMeasure.cents (loop.frames.data(), 0, (int) loop.frames.size(), note), loop.fit, 0.25);
        }
}

TEST (RetuneRule, MovesARecordingOnlyAsFarAsItsLayersAgreeAndBringsTheStrongestWithinItsAllowance)
{
    struct Case
    {
        std::vector<double> manyPeriods; // each layer's reading, softest first
        std::vector<double> onePeriod;   // ... over one period (none: as over many)
        double retune;
    };

    const Case cases[] {
        { { -3.0, -3.1, -3.0, -3.2 }, {}, 3.0 },   // all flat: up by what every layer asks at least
        { { 6.0, 4.0, 5.0, 5.0 }, {}, -4.0 },      // all sharp, by different amounts
        { { 6.0, 4.0, 5.0, 9.0 }, {}, -7.0 },      // ... the strongest most: then as far as brings it within 2 cents
        { { 1.8, 0.5, -0.6, -1.2 }, {}, 0.0 },     // they disagree, the strongest within its allowance: as recorded
        { { 4.0, 1.0, -3.0, -5.0 }, {}, 3.0 },     // they disagree: only as far as brings the strongest within 2 cents
        { { -5.0, -5.0, 1.0, 2.8 }, {}, -0.8 },    // the same, sharp
        { { 0.0, 0.0, 0.0, 0.0 }, {}, 0.0 },
        { {}, {}, 0.0 },
        // The waveform drifts from its shape: over one period the layers
        // read apart from over many. Every reading has its say ...
        { { 0.6, 1.3, 1.8, 2.4 }, { 1.9, 2.5, 3.0, 3.5 }, -1.5 },       // as far as brings the strongest within 2 cents by both
        { { -9.2, -9.0, -8.7, -8.6 }, { -10.9, -11.0, -11.0, -11.1 }, 9.1 },
        { { 0.2, 0.3, 0.3, -1.0 }, { 0.2, 0.3, 0.3, 3.0 }, -1.0 },     // they disagree: the strongest within 2 cents by both
        { { 0.2, 0.3, 0.3, -1.0 }, { 0.2, 0.3, 0.3, 4.0 }, -1.5 },     // ... which no retune does: halfway
        { { -0.3, -0.3, -0.3, -0.3 }, { -2.0, -2.0, -2.0, -2.0 }, 0.3 }, // only as far as both agree
        // ... but one under half a cent from the other does not count.
        { { 3.0, 3.0, 3.0, 3.0 }, { 2.6, 2.6, 2.6, 2.6 }, -3.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.manyPeriods) + " " + ::testing::PrintToString (c.onePeriod));
        std::vector<tarnwick::content::LoopPitch> layers;

        for (size_t i = 0; i < c.manyPeriods.size(); ++i)
            layers.push_back ({ c.onePeriod.empty() ? c.manyPeriods[i] : c.onePeriod[i], c.manyPeriods[i] });

        EXPECT_NEAR (tarnwick::content::agreedRetune (layers), c.retune, 1.0e-9);
    }
}

class GeneratedArchiveTuning : public ::testing::TestWithParam<PitchMeasure>
{
};

TEST_P (GeneratedArchiveTuning, EverySustainAndLegatoFileIsInTune)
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
                    const double cents = GetParam().cents (audio.getReadPointer (layer), loopStart, audio.getNumSamples(), note);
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

// By the waveform's period, and by the partials' frequencies.
INSTANTIATE_TEST_SUITE_P (Measured, GeneratedArchiveTuning, ::testing::Values (periodMeasure, partialsMeasure), measureName);
