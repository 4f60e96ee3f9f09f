// SPDX-License-Identifier: GPL-3.0-or-later
// The reverb on rendered blocks: the gains of every amount, the mix against an
// independently prepared convolution of the same room, restored amounts, mono
// blocks, the tail after the notes stop, re-preparation at a new rate, and long
// blocks.
#include "tests/support/CapturingLogger.h"
#include "tests/support/FilledEngine.h"
#include "tests/support/ModalDismisser.h"
#include "resources/EmbeddedResources.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace tarnwick::test;

namespace
{
    constexpr int blockSize = 512;
    constexpr int roomFrames = 87116;

    /** Frames of the room's response once the convolution has resampled it to the rate. */
    int responseFramesAt (double rate)
    {
        return juce::roundToInt (juce::jmax (1.0, roomFrames / (44100.0 / rate)));
    }

    /** The convolution installs its response from its own background thread:
        runs silent blocks through it until the response is in place (bounded
        in time), then long enough for its 50 ms cross-fade to end. Silence
        leaves its state clean. */
    void waitForResponse (juce::dsp::Convolution& convolution, double rate)
    {
        juce::AudioBuffer<float> silence (2, blockSize);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

        const auto runSilence = [&]
        {
            silence.clear();
            juce::dsp::AudioBlock<float> block (silence);
            convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        };

        while (convolution.getCurrentIRSize() != responseFramesAt (rate))
        {
            ASSERT_LT (std::chrono::steady_clock::now(), deadline) << "the room's response never arrived";
            runSilence();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        for (int i = 0; i < 20; ++i)
            runSilence();
    }

    /** A second convolution of the same room, made and fed independently of
        the engine's: the reference for the convolved signal. */
    struct ReferenceRoom
    {
        explicit ReferenceRoom (double rate, int numChannels = 2)
        {
            convolution.loadImpulseResponse (BinaryData::Virtual_Space_Room_flac, (size_t) BinaryData::Virtual_Space_Room_flacSize,
                                             juce::dsp::Convolution::Stereo::yes, juce::dsp::Convolution::Trim::no, 0,
                                             juce::dsp::Convolution::Normalise::yes);
            convolution.prepare ({ rate, (juce::uint32) blockSize, 2 });
            waitForResponse (convolution, rate);
            channels = numChannels;
        }

        /** The convolved copy of a block, fed in blocks of at most 512 frames. */
        juce::AudioBuffer<float> convolve (const juce::AudioBuffer<float>& input)
        {
            juce::AudioBuffer<float> output;
            output.makeCopyOf (input);

            for (int start = 0; start < output.getNumSamples(); start += blockSize)
            {
                juce::dsp::AudioBlock<float> block (output.getArrayOfWritePointers(), (size_t) channels, (size_t) start,
                                                    (size_t) juce::jmin (blockSize, output.getNumSamples() - start));
                convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
            }

            return output;
        }

        juce::dsp::Convolution convolution { juce::dsp::Convolution::NonUniform { 4096 } };
        int channels = 2;
    };

    /** A loaded engine whose drift is frozen, so two of them render the same
        voices, and whose convolution has its room in place. */
    struct RoomEngine
    {
        explicit RoomEngine (double rate = 44100.0) : filled (rate, blockSize)
        {
            OstrelEngineTestAccess access { *filled };
            access.randomWalk() = 0.0f;
            access.randomInterval() = 1.0e9f;
            waitForResponse (*access.reverb(), rate);
        }

        OstrelAudioProcessor& operator*() { return *filled; }
        OstrelAudioProcessor* operator->() { return filled.operator->(); }
        OstrelEngineTestAccess access() { return { *filled }; }

        FilledEngine filled;
    };

    /** Renders a phrase block by block: a note with breath from the first
        block on, released at `releaseBlock` (if any). */
    std::vector<juce::AudioBuffer<float>> renderPhrase (OstrelAudioProcessor& engine, int numBlocks, int numChannels = 2,
                                                        int releaseBlock = -1)
    {
        std::vector<juce::AudioBuffer<float>> blocks;

        for (int b = 0; b < numBlocks; ++b)
        {
            juce::AudioBuffer<float> audio (numChannels, blockSize);
            audio.clear();
            auto midi = b == 0 ? makeMidi ({ { 0, breath (100) }, { 0, on (60) } })
                               : b == releaseBlock ? makeMidi ({ { 100, off (60) } }) : juce::MidiBuffer {};
            engine.processBlock (audio, midi);
            blocks.push_back (std::move (audio));
        }

        return blocks;
    }

    /** The blocks end to end, as one buffer. */
    juce::AudioBuffer<float> joined (const std::vector<juce::AudioBuffer<float>>& blocks)
    {
        juce::AudioBuffer<float> all (blocks.front().getNumChannels(), (int) blocks.size() * blockSize);

        for (size_t b = 0; b < blocks.size(); ++b)
            for (int channel = 0; channel < all.getNumChannels(); ++channel)
                all.copyFrom (channel, (int) b * blockSize, blocks[b], channel, 0, blockSize);

        return all;
    }

    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float result = 0.0f;

        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            for (int i = 0; i < a.getNumSamples(); ++i)
                result = juce::jmax (result, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

        return result;
    }

    /** What the reverb should make of a dry signal: factor x convolved + dryGain x dry. */
    juce::AudioBuffer<float> expectedMix (const juce::AudioBuffer<float>& convolved, const juce::AudioBuffer<float>& dry,
                                          float wetFactor, float dryGain)
    {
        juce::AudioBuffer<float> mix (dry.getNumChannels(), dry.getNumSamples());

        for (int channel = 0; channel < dry.getNumChannels(); ++channel)
            for (int i = 0; i < dry.getNumSamples(); ++i)
                mix.setSample (channel, i, convolved.getSample (channel, i) * wetFactor + dry.getSample (channel, i) * dryGain);

        return mix;
    }

    // Long enough (16 blocks, 8,192 frames) for the convolution's long
    // partitions, past its first 4,096 frames, to come in.
    constexpr int phraseBlocks = 16;

    //==============================================================================
    struct GainCase
    {
        float amount;
        float reverbAmount;
        float wetGain;
        float dryGain;
    };

    void PrintTo (const GainCase& c, std::ostream* os) { *os << "amount " << c.amount; }

    /** Cases that each compare an engine's phrase with the dry phrase (an
        engine at -100) and its reference convolution, both shared by every case. */
    template <typename Case>
    class PhraseCases : public ::testing::TestWithParam<Case>
    {
    protected:
        static void SetUpTestSuite()
        {
            RoomEngine dryEngine;
            dryEngine->setReverb (-100.0f);
            dry = std::make_unique<juce::AudioBuffer<float>> (joined (renderPhrase (*dryEngine, phraseBlocks)));
            ReferenceRoom reference (44100.0);
            convolved = std::make_unique<juce::AudioBuffer<float>> (reference.convolve (*dry));
        }

        static void TearDownTestSuite()
        {
            dry.reset();
            convolved.reset();
        }

        static inline std::unique_ptr<juce::AudioBuffer<float>> dry, convolved;
    };

    class ReverbGains : public PhraseCases<GainCase> {};

    TEST_P (ReverbGains, SetTheGainsAndMixTheRenderedBlocks)
    {
        const auto& c = GetParam();
        RoomEngine engine;
        engine->setReverb (c.amount);

        EXPECT_EQ (engine->reverbAmount.load(), c.reverbAmount);
        EXPECT_EQ (engine.access().wetGain(), c.wetGain);
        EXPECT_EQ (engine.access().dryGain(), c.dryGain);

        const auto output = joined (renderPhrase (*engine, phraseBlocks));
        ASSERT_GT (dry->getMagnitude (0, 0, dry->getNumSamples()), 0.01f) << "the phrase should sound";

        const auto expected = expectedMix (*convolved, *dry, OstrelEngineTestAccess::wetBoost() * c.wetGain, c.dryGain);

        // The engine's convolution and the reference run the same code on the
        // same blocks, and the mix is one multiplication and one addition per
        // sample in both: the results agree to the bit.
        EXPECT_EQ (largestDifference (output, expected), 0.0f);
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    INSTANTIATE_TEST_SUITE_P (Amounts, ReverbGains, ::testing::Values (
        GainCase { -100.0f, -100.0f, 0.0f, 1.0f },  // dry only: the voices exactly
        GainCase { -50.0f, -50.0f, 0.5f, 1.0f },    // the default
        GainCase { -25.0f, -25.0f, 0.75f, 1.0f },
        GainCase { 0.0f, 0.0f, 1.0f, 1.0f },        // full wet and full dry
        GainCase { 50.0f, 50.0f, 1.0f, 0.5f },
        GainCase { 100.0f, 100.0f, 1.0f, 0.0f },    // wet only: ten times the convolved signal
        GainCase { 150.0f, 150.0f, 1.0f, -0.5f },   // not clamped: the dry signal inverted
        GainCase { -150.0f, -150.0f, -0.5f, 1.0f }, // not clamped: the wet signal inverted
        GainCase { nan, -50.0f, 0.5f, 1.0f },       // non-finite amounts count as the default
        GainCase { inf, -50.0f, 0.5f, 1.0f },
        GainCase { -inf, -50.0f, 0.5f, 1.0f }));

    //==============================================================================
    // A settings file may hand back any "Reverberation". The restore keeps it
    // within the knob's range, so no saved state can make the output louder
    // than the knob can; the amount it keeps is also what closing saves again.
    struct RestoreCase
    {
        const char* text;    // the "Reverberation" attribute as restored
        float reverbAmount;
        float wetGain;
        float dryGain;
        const char* saved;   // the "Reverberation" a save writes afterwards
    };

    void PrintTo (const RestoreCase& c, std::ostream* os) { *os << "Reverberation=" << c.text; }

    class RestoredReverb : public PhraseCases<RestoreCase> {};

    TEST_P (RestoredReverb, StaysWithinTheKnobsRangeInTheGainsTheOutputAndTheNextSave)
    {
        const auto& c = GetParam();
        RoomEngine engine;

        juce::MemoryBlock block;
        juce::XmlElement root ("Root");
        root.setAttribute ("Reverberation", c.text);
        root.setAttribute ("Instrument", 0);
        juce::AudioProcessor::copyXmlToBinary (root, block);

        {
            // The fixture's archive is empty: every file is "not found", and
            // the load ends in the warning that the archive is incomplete.
            CapturingLogger quiet;
            ModalDismisser dismisser;
            engine->setStateInformation (block.getData(), (int) block.getSize());
        }

        EXPECT_EQ (engine->reverbAmount.load(), c.reverbAmount);
        EXPECT_EQ (engine.access().wetGain(), c.wetGain);
        EXPECT_EQ (engine.access().dryGain(), c.dryGain);

        juce::MemoryBlock saved;
        engine->getStateInformation (saved);
        EXPECT_EQ (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize())
                       ->getStringAttribute ("Reverberation"),
                   juce::String (c.saved));

        // The restore loaded instrument 0 from the empty archive: put the
        // phrase's sample back, then play the phrase.
        fillBanks (*engine, 0, makeLayeredSample());
        const auto output = joined (renderPhrase (*engine, phraseBlocks));
        const auto expected = expectedMix (*convolved, *dry, OstrelEngineTestAccess::wetBoost() * c.wetGain, c.dryGain);

        EXPECT_EQ (largestDifference (output, expected), 0.0f);
        // Never louder than every sample of the wet-only and the dry-only output added.
        const auto wetOnly = expectedMix (*convolved, *dry, OstrelEngineTestAccess::wetBoost(), 0.0f);
        EXPECT_LE (peak (output), peak (wetOnly) + peak (*dry));
    }

    INSTANTIATE_TEST_SUITE_P (Amounts, RestoredReverb, ::testing::Values (
        RestoreCase { "1e30", 100.0f, 1.0f, 0.0f, "100.0" },
        RestoreCase { "-3.4e38", -100.0f, 0.0f, 1.0f, "-100.0" },
        RestoreCase { "150", 100.0f, 1.0f, 0.0f, "100.0" },
        RestoreCase { "-150", -100.0f, 0.0f, 1.0f, "-100.0" },
        RestoreCase { "100.01", 100.0f, 1.0f, 0.0f, "100.0" },
        RestoreCase { "100", 100.0f, 1.0f, 0.0f, "100.0" },
        RestoreCase { "-100", -100.0f, 0.0f, 1.0f, "-100.0" },
        RestoreCase { "0", 0.0f, 1.0f, 1.0f, "0.0" },
        RestoreCase { "-12.5", -12.5f, 0.875f, 1.0f, "-12.5" },
        // Beyond float's range the reader gives an infinity, which counts as
        // the default, as do the texts "inf" and "nan".
        RestoreCase { "1e39", -50.0f, 0.5f, 1.0f, "-50.0" },
        RestoreCase { "-inf", -50.0f, 0.5f, 1.0f, "-50.0" },
        RestoreCase { "nan", -50.0f, 0.5f, 1.0f, "-50.0" }));

    TEST (Reverb, NewEngineMixesFiveTimesTheConvolvedSignalWithTheDry)
    {
        RoomEngine engine;
        EXPECT_EQ (engine->reverbAmount.load(), -50.0f);
        EXPECT_EQ (engine.access().wetGain(), 0.5f);
        EXPECT_EQ (engine.access().dryGain(), 1.0f);
        EXPECT_EQ (engine.access().reverbPreparedRate(), 44100.0f);
        EXPECT_EQ (engine.access().dryBuffer().getNumChannels(), 2);
        EXPECT_EQ (engine.access().dryBuffer().getNumSamples(), 4096);
    }

    //==============================================================================
    TEST (Reverb, MonoBlockConvolvesAndMixesChannelZeroOnly)
    {
        RoomEngine dryEngine;
        dryEngine->setReverb (-100.0f);
        const auto dry = joined (renderPhrase (*dryEngine, phraseBlocks, 1));

        RoomEngine engine;
        // A mark in the dry copy's second channel: a mono block must not touch it.
        auto& dryCopy = engine.access().dryBuffer();
        dryCopy.clear (1, 0, dryCopy.getNumSamples());
        dryCopy.setSample (1, 7, 0.25f);

        const auto output = joined (renderPhrase (*engine, phraseBlocks, 1));

        ReferenceRoom reference (44100.0, 1);
        const auto expected = expectedMix (reference.convolve (dry), dry, 5.0f, 1.0f);

        ASSERT_EQ (output.getNumChannels(), 1);
        EXPECT_GT (output.getMagnitude (0, 0, output.getNumSamples()), 0.01f);
        EXPECT_EQ (largestDifference (output, expected), 0.0f);
        EXPECT_EQ (dryCopy.getSample (1, 7), 0.25f);
        EXPECT_EQ (dryCopy.getMagnitude (1, 0, dryCopy.getNumSamples()), 0.25f);
    }

    //==============================================================================
    // The voices stop in two ways: the note is released (a 50 ms fade), or a
    // load starts (the engine renders no voice from the next block on). Either
    // way the reverb goes on every block: the room rings out over about two
    // seconds, then the output is silent.
    enum class Stop { noteReleased, loadStarted };

    class ReverbTail : public ::testing::TestWithParam<Stop> {};

    TEST_P (ReverbTail, RingsOutAfterTheVoicesStop)
    {
        RoomEngine engine;
        constexpr int stopBlock = 40; // after 0.46 s of the note
        const int blocksPerSecond = (int) (44100 / blockSize);
        const int totalBlocks = stopBlock + (int) (2.4 * blocksPerSecond);

        std::vector<float> levels; // RMS of each block after the stop, both channels

        for (int b = 0; b < totalBlocks; ++b)
        {
            if (b == stopBlock && GetParam() == Stop::loadStarted)
                engine->instrumentLoaded.store (false); // a load's first step

            juce::AudioBuffer<float> audio (2, blockSize);
            audio.clear();
            auto midi = b == 0 ? makeMidi ({ { 0, breath (100) }, { 0, on (60) } })
                               : b == stopBlock && GetParam() == Stop::noteReleased ? makeMidi ({ { 0, off (60) } })
                                                                                  : juce::MidiBuffer {};
            engine->processBlock (audio, midi);

            if (b >= stopBlock)
                levels.push_back (std::hypot (audio.getRMSLevel (0, 0, blockSize), audio.getRMSLevel (1, 0, blockSize)));
        }

        // Mean square level of a stretch after the stop, in dB relative to the
        // first 100 ms past the voices' fade (0.1 s to 0.2 s after the stop).
        const auto stretch = [&] (double fromSeconds, double seconds)
        {
            const int first = (int) (fromSeconds * blocksPerSecond);
            const int count = juce::jmax (1, (int) (seconds * blocksPerSecond));
            double sum = 0.0;
            for (int i = first; i < first + count; ++i)
                sum += (double) levels[(size_t) i] * levels[(size_t) i];
            return sum / count;
        };

        const double reference = stretch (0.1, 0.1);
        ASSERT_GT (reference, 1.0e-8) << "the tail should ring after the voices stop";
        const auto decibels = [&] (double fromSeconds, double seconds)
        {
            return 10.0 * std::log10 (stretch (fromSeconds, seconds) / reference + 1.0e-30);
        };

        // Falls steadily, not abruptly: every half second a clear step down
        // (a tone's tail wavers, so over 300 ms stretches), and none steep.
        for (double t = 0.1; t + 0.5 < 1.9; t += 0.5)
        {
            const double step = decibels (t + 0.5, 0.3) - decibels (t, 0.3);
            EXPECT_LT (step, -6.0) << "from " << t << " s";
            EXPECT_GT (step, -25.0) << "from " << t << " s: too abrupt";
        }

        // 60 dB down after about two seconds (1.5 to 2.5 s).
        double sixtyDown = -1.0;
        for (double t = 0.1; t < 2.3; t += 0.05)
            if (decibels (t, 0.05) < -60.0)
            {
                sixtyDown = t;
                break;
            }

        EXPECT_GT (sixtyDown, 1.5);
        EXPECT_LT (sixtyDown, 2.5);

        // Once the room has rung out (its response is under two seconds long),
        // the output is silence again.
        EXPECT_EQ (levels.back(), 0.0f);
    }

    INSTANTIATE_TEST_SUITE_P (Stops, ReverbTail, ::testing::Values (Stop::noteReleased, Stop::loadStarted),
                              [] (const auto& testInfo) { return testInfo.param == Stop::noteReleased ? "NoteReleased" : "LoadStarted"; });

    //==============================================================================
    // prepareToPlay prepares the convolution again only for a new rate, always
    // for 512-frame blocks whatever the host's block size. A preparation starts
    // the convolution afresh, so a tail ringing before the call stops at once;
    // without one it rings on.
    struct PrepareStep
    {
        double rate;
        int hostBlockSize;
        bool prepares;
    };

    TEST (Reverb, PreparesAgainOnlyForANewRate)
    {
        RoomEngine engine;
        const PrepareStep steps[] {
            { 44100.0, 512, false },  // the rate of the construction
            { 48000.0, 512, true },
            { 48000.0, 1024, false }, // the block size makes no difference
            { 48000.0, 64, false },
            { 96000.0, 4096, true },
            { 44100.0, 256, true },
        };

        double lastRate = 44100.0;

        for (const auto& step : steps)
        {
            SCOPED_TRACE (juce::String (step.rate) + " Hz, " + juce::String (step.hostBlockSize) + " frames");

            // An impulse through the reverb, so that the room rings.
            juce::AudioBuffer<float> audio (2, blockSize);
            audio.clear();
            audio.setSample (0, 0, 1.0f);
            audio.setSample (1, 0, 1.0f);
            engine.access().applyReverb (audio);

            engine.filled.changeRate (step.rate, step.hostBlockSize);
            if (step.prepares)
                lastRate = step.rate;

            EXPECT_EQ (engine.access().reverbPreparedRate(), (float) lastRate);
            EXPECT_EQ (engine.access().reverb()->getCurrentIRSize(), responseFramesAt (lastRate));

            audio.clear();
            engine.access().applyReverb (audio);
            EXPECT_EQ (audio.getMagnitude (0, blockSize) == 0.0f, step.prepares);

            waitForResponse (*engine.access().reverb(), lastRate);
        }
    }

    // A rate that is no positive number (a broken device's report) cannot be
    // prepared for; the reverb keeps its last preparation and the engine
    // keeps playing. (At 0 Hz the convolution's preparation would never return.)
    TEST (Reverb, RateThatIsNoPositiveNumberLeavesTheReverbAsItWas)
    {
        for (const double rate : { 0.0, -44100.0, (double) std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity() })
        {
            SCOPED_TRACE (rate);
            RoomEngine engine;
            engine->prepareToPlay (rate, blockSize);

            EXPECT_EQ (engine.access().reverbPreparedRate(), 44100.0f);
            EXPECT_EQ (engine.access().reverb()->getCurrentIRSize(), roomFrames);

            juce::AudioBuffer<float> audio (2, blockSize);
            audio.clear();
            audio.setSample (0, 0, 1.0f);
            engine.access().applyReverb (audio);
            EXPECT_TRUE (std::isfinite (audio.getMagnitude (0, blockSize)));
            EXPECT_GT (audio.getMagnitude (0, 1, blockSize - 1), 0.0f) << "the room should ring";
        }
    }

    //==============================================================================
    // Blocks longer than the convolution's 512 frames go through in slices.
    // The same audio as one 4,096-frame block and as eight 512-frame blocks
    // gives the same output to the bit: each slice runs the very operations a
    // 512-frame block runs, in the same order, on the same state.
    TEST (Reverb, LongBlockEqualsTheSameAudioInBlocksOf512)
    {
        // The audio: a rendered phrase (dry), as the voices leave it in a block.
        RoomEngine dryEngine;
        dryEngine->setReverb (-100.0f);
        const auto phrase = joined (renderPhrase (*dryEngine, phraseBlocks));

        for (const int longBlock : { 4096, 1000, 8192 })
        {
            SCOPED_TRACE (longBlock);
            RoomEngine whole, sliced;
            whole->setReverb (0.0f);
            sliced->setReverb (0.0f);

            juce::AudioBuffer<float> wholeOut, slicedOut;
            wholeOut.makeCopyOf (phrase);
            slicedOut.makeCopyOf (phrase);

            for (int start = 0; start < phrase.getNumSamples(); start += longBlock)
            {
                const int length = juce::jmin (longBlock, phrase.getNumSamples() - start);
                juce::AudioBuffer<float> block (wholeOut.getArrayOfWritePointers(), 2, start, length);
                whole.access().applyReverb (block);

                for (int piece = 0; piece < length; piece += blockSize)
                {
                    juce::AudioBuffer<float> small (slicedOut.getArrayOfWritePointers(), 2, start + piece,
                                                    juce::jmin (blockSize, length - piece));
                    sliced.access().applyReverb (small);
                }
            }

            EXPECT_GT (largestDifference (wholeOut, phrase), 0.01f) << "the reverb should have changed the audio";
            EXPECT_EQ (largestDifference (wholeOut, slicedOut), 0.0f);
        }
    }

    // And through processBlock: a 4,096-frame block renders and mixes the
    // same as eight 512-frame blocks (the voices render alike, as the drift is
    // frozen and nothing else depends on where a block ends).
    TEST (Reverb, LongRenderedBlockEqualsEightBlocksOf512)
    {
        RoomEngine whole, sliced;

        for (int round = 0; round < 3; ++round)
        {
            juce::AudioBuffer<float> wholeOut (2, 8 * blockSize);
            wholeOut.clear();
            auto midi = round == 0 ? makeMidi ({ { 0, breath (100) }, { 0, on (60) } }) : juce::MidiBuffer {};
            whole->processBlock (wholeOut, midi);

            juce::AudioBuffer<float> slicedOut (2, 8 * blockSize);
            for (int b = 0; b < 8; ++b)
            {
                juce::AudioBuffer<float> block (2, blockSize);
                block.clear();
                auto blockMidi = round == 0 && b == 0 ? makeMidi ({ { 0, breath (100) }, { 0, on (60) } }) : juce::MidiBuffer {};
                sliced->processBlock (block, blockMidi);
                for (int channel = 0; channel < 2; ++channel)
                    slicedOut.copyFrom (channel, b * blockSize, block, channel, 0, blockSize);
            }

            EXPECT_EQ (largestDifference (wholeOut, slicedOut), 0.0f) << "round " << round;
        }
    }
}
