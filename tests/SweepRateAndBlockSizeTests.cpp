// SPDX-License-Identifier: GPL-3.0-or-later
// processBlock across device rates and block sizes, with notes sounding: the
// output stays finite and free of subnormals, nothing is written outside the
// block, and a rate change without releaseResources in between keeps working.
#include "tests/support/FilledEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace tarnwick::test;

namespace
{
    constexpr int guardFrames = 300;
    constexpr float guardValue = 1234.5f;

    /** An AudioBuffer that refers to the middle of larger allocations, with
        guard samples of a known value before and after each channel. */
    class GuardedBuffer
    {
    public:
        GuardedBuffer (int numChannels, int numFrames)
            : frames (numFrames),
              storage ((size_t) numChannels, std::vector<float> ((size_t) (numFrames + 2 * guardFrames), guardValue))
        {
            for (auto& channel : storage)
                pointers.push_back (channel.data() + guardFrames);

            view.setDataToReferTo (pointers.data(), numChannels, numFrames);
        }

        juce::AudioBuffer<float>& buffer() { return view; }

        /** Index of the first guard sample that changed, or -1. */
        int firstDamagedGuard() const
        {
            for (const auto& channel : storage)
                for (size_t i = 0; i < channel.size(); ++i)
                {
                    const bool isGuard = i < (size_t) guardFrames || i >= (size_t) (guardFrames + frames);

                    if (isGuard && std::memcmp (&channel[i], &guardValue, sizeof (float)) != 0)
                        return (int) i;
                }

            return -1;
        }

    private:
        int frames;
        std::vector<std::vector<float>> storage;
        std::vector<float*> pointers;
        juce::AudioBuffer<float> view;
    };

    // The guard check itself: a write just past the block, or just before it, is seen.
    TEST (GuardedBufferCheck, SeesWritesOutsideTheBlock)
    {
        for (const int offset : { -1, 64 })
        {
            GuardedBuffer guarded (2, 64);
            EXPECT_EQ (guarded.firstDamagedGuard(), -1);
            guarded.buffer().getWritePointer (1)[offset] = 0.0f;
            EXPECT_EQ (guarded.firstDamagedGuard(), guardFrames + offset) << offset;
        }
    }

    struct Cue
    {
        double seconds;
        juce::MidiMessage message;
    };

    // A short phrase over instrument 0 (notes 50..94): fresh attack, legato
    // steps, a return, a forgotten release, the last release, a second phrase,
    // breath and pitch wheel over their whole ranges.
    const std::vector<Cue>& phrase()
    {
        static const std::vector<Cue> cues {
            { 0.000, on (60) },      { 0.010, breath (100) },  { 0.050, on (64) },     { 0.100, wheel (16383) },
            { 0.120, on (67) },      { 0.200, off (67) },      { 0.230, wheel (0) },   { 0.250, off (60) },
            { 0.300, breath (127, 11) }, { 0.320, off (64) },  { 0.400, on (72) },     { 0.450, breath (5) },
            { 0.500, wheel (8192) }, { 0.520, breath (70) },   { 0.550, off (72) },
        };
        return cues;
    }

    constexpr double phraseSeconds = 0.65;

    struct Outcome
    {
        float peak = 0.0f;
        int nonFinite = 0;
        int subnormal = 0;
        int damagedGuard = -1;
        int blocks = 0;
    };

    Outcome playPhrase (OstrelAudioProcessor& engine, double rate, int blockSize)
    {
        GuardedBuffer guarded (2, blockSize);
        const auto totalFrames = (juce::int64) std::ceil (phraseSeconds * rate);
        const int numBlocks = (int) ((totalFrames + blockSize - 1) / blockSize);

        Outcome outcome;
        juce::MidiBuffer midi;

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto blockStart = (juce::int64) b * blockSize;
            midi.clear();

            for (const auto& cue : phrase())
            {
                const auto at = (juce::int64) std::llround (cue.seconds * rate);

                if (at >= blockStart && at < blockStart + blockSize)
                    midi.addEvent (cue.message, (int) (at - blockStart));
            }

            engine.processBlock (guarded.buffer(), midi);

            const auto& out = guarded.buffer();
            for (int channel = 0; channel < out.getNumChannels(); ++channel)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float x = out.getSample (channel, i);

                    if (! std::isfinite (x))
                        ++outcome.nonFinite;
                    else if (std::fpclassify (x) == FP_SUBNORMAL)
                        ++outcome.subnormal;
                    else
                        outcome.peak = juce::jmax (outcome.peak, std::abs (x));
                }

            if (outcome.damagedGuard < 0)
                outcome.damagedGuard = guarded.firstDamagedGuard();

            ++outcome.blocks;
        }

        return outcome;
    }

    void expectClean (const Outcome& o, const char* phase)
    {
        SCOPED_TRACE (phase);
        EXPECT_EQ (o.nonFinite, 0);
        EXPECT_EQ (o.subnormal, 0);
        EXPECT_EQ (o.damagedGuard, -1) << "a sample outside the block was written";
        EXPECT_GT (o.peak, 1.0e-3f) << "the phrase should sound";
        EXPECT_LT (o.peak, 4.0f);
    }

    class ProcessBlockSweep : public ::testing::TestWithParam<std::tuple<double, int>> {};

    TEST_P (ProcessBlockSweep, PlaysCleanlyAndSurvivesARateChange)
    {
        const auto [rate, blockSize] = GetParam();
        // Another of the swept rates, as a device restart would bring.
        const double nextRate = rate == 44100.0 ? 96000.0 : rate == 48000.0 ? 44100.0 : 48000.0;

        FilledEngine engine (rate, blockSize);
        expectClean (playPhrase (*engine, rate, blockSize), "first rate");

        engine.changeRate (nextRate, blockSize);
        expectClean (playPhrase (*engine, nextRate, blockSize), "after the rate change");
    }

    INSTANTIATE_TEST_SUITE_P (RatesAndBlockSizes, ProcessBlockSweep,
                              ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0),
                                                  ::testing::Values (64, 512, 1024, 4096, 8192)),
                              [] (const auto& testInfo)
                              {
                                  return std::to_string ((int) std::get<0> (testInfo.param)) + "Hz_"
                                       + std::to_string (std::get<1> (testInfo.param)) + "frames";
                              });
}
