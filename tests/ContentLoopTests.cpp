// SPDX-License-Identifier: GPL-3.0-or-later
// A held note in the generated archive, played as the engine plays it: the
// loop again and again. Its level may move as the recorded note's does, but
// it must neither dip nor swell where the loop's end is mixed into the frames
// before its start.
#include <gtest/gtest.h>

#include "engine/InstrumentInfo.h"
#include "tests/support/FixtureArchive.h"
#include "tests/support/GeneratedArchive.h"
#include "tools/content/SampleFiles.h"
#include "tools/content/SoundFontRenderer.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace
{
constexpr int loopStart = 22050;
constexpr double rate = 44100.0;

const tarnwick::test::GeneratedArchive& archive() { return tarnwick::test::generatedArchive(); }

/** How far the quietest 10 ms of `x` lies below the median 10 ms, and how
    far the loudest lies above it, in dB (windows of 441 frames, a quarter
    window apart). */
struct LevelSpread
{
    double dipDb = 0.0, riseDb = 0.0;
};

LevelSpread levelSpread (const std::vector<float>& x)
{
    constexpr int window = 441, hop = window / 4;
    std::vector<double> levels;

    for (size_t from = 0; from + window <= x.size(); from += hop)
    {
        double sum = 0.0;

        for (size_t n = from; n < from + window; ++n)
            sum += (double) x[n] * x[n];

        levels.push_back (sum / window);
    }

    if (levels.empty())
        return {};

    auto sorted = levels;
    std::nth_element (sorted.begin(), sorted.begin() + (long) sorted.size() / 2, sorted.end());
    const double median = std::max (sorted[sorted.size() / 2], 1.0e-30);
    const auto [quietest, loudest] = std::minmax_element (levels.begin(), levels.end());
    return { 10.0 * std::log10 (median / std::max (*quietest, 1.0e-30)), 10.0 * std::log10 (std::max (*loudest, 1.0e-30) / median) };
}

/** The larger dip and the larger rise of two spreads. */
LevelSpread widest (const LevelSpread& a, const LevelSpread& b)
{
    return { std::max (a.dipDb, b.dipDb), std::max (a.riseDb, b.riseDb) };
}

/** The loop of one layer played twice, as the engine plays it: the frames
    from loopStart to the end, then the same again. */
std::vector<float> loopPlayedTwice (const float* x, int frames)
{
    std::vector<float> out (x + loopStart, x + frames);
    out.insert (out.end(), x + loopStart, x + frames);
    return out;
}

/** Through JUCE's second-order low-pass: what is left is the level of the
    note's lowest partials. */
std::vector<float> lowPassed (const std::vector<float>& x, double cornerHz)
{
    juce::dsp::IIR::Filter<float> filter (juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, (float) cornerHz));
    std::vector<float> y (x.size());

    for (size_t n = 0; n < x.size(); ++n)
        y[n] = filter.processSample (x[n]);

    return y;
}

/** Where each instrument's notes come from: the General MIDI program
    (zero-based) of the SoundFont, and a note played on another key's sample;
    program -1 for the synthesised house voice. */
struct InstrumentCase
{
    int index;
    const char* what;
    int program;
    int flawedNote = -1, standIn = -1;
};

/** How much further than the note itself (dB) its loop may swell: a
    crossfade that adds its two stretches' powers as though they did not
    agree swells by up to 3 dB where they do. */
constexpr double allowedRiseDb = 1.5;

constexpr InstrumentCase everyInstrument[] { { 0, "house voice", -1 }, { 1, "tenor saxophone", 66, 64, 63 },
                                             { 2, "trumpet", 56 }, { 3, "flute", 73 }, { 4, "viola", 41 } };

/** How deep the note dips, and how high it swells, of itself over the
    loop's length played twice: the recording held on from loopStart, as the
    generator plays it, the wider of its whole sound and its lowest partial
    alone (a soft layer lies between the two). The house voice is made as an
    exact loop, so one pass of its loop is the note straight. A negative dip
    when the recording could not be played. */
LevelSpread ownSpread (const InstrumentCase& c, int note, const juce::AudioBuffer<float>& audio)
{
    const int frames = audio.getNumSamples();
    const int loop = frames - loopStart;

    if (c.program < 0)
    {
        LevelSpread spread;

        for (int layer = 0; layer < audio.getNumChannels(); ++layer)
            spread = widest (spread, levelSpread ({ audio.getReadPointer (layer) + loopStart, audio.getReadPointer (layer) + frames }));

        return spread;
    }

    const tarnwick::content::SoundFontRenderer renderer (tarnwick::content::soundFontPath());
    const auto recording = renderer.render (c.program, note, 127, (loopStart + 2 * loop) / rate + 0.01, 0.0,
                                            note == c.flawedNote ? c.standIn : note);

    if ((int) recording.size() < loopStart + 2 * loop)
        return { -1.0, 0.0 };

    const std::vector<float> straight (recording.begin() + loopStart, recording.begin() + loopStart + 2 * loop);
    const double f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    return widest (levelSpread (straight), levelSpread (lowPassed (straight, 1.5 * f0)));
}
}

TEST (GeneratedArchive, AHeldNoteDipsAndSwellsAtItsLoopNoMoreThanTheNoteItself)
{
    const auto instruments = tarnwick::makeInstrumentTable();

    for (const auto& c : everyInstrument)
    {
        SCOPED_TRACE (c.what);
        const auto& instrument = instruments[(size_t) c.index];
        double worstDipExcess = -100.0, worstRiseExcess = -100.0;
        LevelSpread worstDip, worstRise, worstDipOwn, worstRiseOwn;
        juce::String worstDipWhere, worstRiseWhere;

        for (int note = instrument.lowNote; note <= instrument.highNote; note += 2)
        {
            LevelSpread own { -1.0, 0.0 };

            for (const bool legato : { false, true }) // the sustain file first: the note's own spread is taken over its loop
            {
                const auto name = tarnwick::test::sampleFileName (instrument, legato, note);
                SCOPED_TRACE (name.toStdString());
                double sampleRate = 0.0;
                const auto audio = archive().decode (name, sampleRate);
                ASSERT_EQ (audio.getNumChannels(), 4);
                ASSERT_GT (audio.getNumSamples(), loopStart);

                if (own.dipDb < 0.0)
                    own = ownSpread (c, note, audio);

                ASSERT_GE (own.dipDb, 0.0) << "the recording could not be played";

                for (int layer = 0; layer < 4; ++layer)
                {
                    const auto played = levelSpread (loopPlayedTwice (audio.getReadPointer (layer), audio.getNumSamples()));
                    EXPECT_LE (played.dipDb, own.dipDb + 3.0) << "layer " << layer << ": the loop played twice dips " << played.dipDb
                                                               << " dB below its median, the note itself " << own.dipDb << " dB";
                    EXPECT_LE (played.riseDb, own.riseDb + allowedRiseDb)
                        << "layer " << layer << ": the loop played twice swells " << played.riseDb
                        << " dB above its median, the note itself " << own.riseDb << " dB";

                    const auto where = name + ", layer " + juce::String (layer);

                    if (played.dipDb - own.dipDb > worstDipExcess)
                    {
                        worstDipExcess = played.dipDb - own.dipDb;
                        worstDip = played;
                        worstDipOwn = own;
                        worstDipWhere = where;
                    }

                    if (played.riseDb - own.riseDb > worstRiseExcess)
                    {
                        worstRiseExcess = played.riseDb - own.riseDb;
                        worstRise = played;
                        worstRiseOwn = own;
                        worstRiseWhere = where;
                    }
                }
            }
        }

        std::cout << c.what << ": the loop dips most beyond the note's own in " << worstDipWhere << ": " << worstDip.dipDb
                  << " dB against " << worstDipOwn.dipDb << " dB; it swells most beyond the note's own in " << worstRiseWhere
                  << ": " << worstRise.riseDb << " dB against " << worstRiseOwn.riseDb << " dB\n";
    }
}
