// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted performance over the whole voice pool renders exactly as the
// reference rendering did: the same output bits, sample for sample, and the
// same voice state at its end. Guards rewrites of the renderer that must not
// change a single result.
//
// When the sound is changed on purpose, run the test and take the new figures
// from its failure message.
#include "tests/support/FilledEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iomanip>
#include <vector>

using namespace tarnwick::test;

namespace
{
    /** 64-bit FNV-1a over the bytes it is fed. */
    struct Fnv1a
    {
        std::uint64_t value = 0xcbf29ce484222325ull;

        void addBytes (const void* data, size_t size)
        {
            const auto* bytes = static_cast<const unsigned char*> (data);

            for (size_t i = 0; i < size; ++i)
            {
                value ^= bytes[i];
                value *= 0x100000001b3ull;
            }
        }

        template <typename T>
        void add (T x) { addBytes (&x, sizeof (x)); }

        /** A float by its bit pattern, so that -0 and 0 differ and NaN hashes. */
        void addFloat (float x)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &x, sizeof (bits));
            add (bits);
        }
    };

    constexpr double rate = 48000.0;

    /** Triangle wave over 0..top with the given period, at step n. */
    int triangle (int n, int period, int top)
    {
        const int phase = n % period;
        const int half = period / 2;
        return (phase < half ? phase : period - phase) * top / half;
    }

    /** Block lengths: mostly 512, some short ones, a long one that the
        engine renders in pieces and an empty one. */
    int blockLength (int block)
    {
        if (block == 90) return 5000;
        if (block == 91) return 0;
        if (block % 17 == 5) return 64;
        if (block % 23 == 11) return 1000;
        return 512;
    }

    /** The MIDI of one block: breath sweeping up and down on controllers 1
        and 11, the pitch wheel sweeping both ways, and a legato line that
        moves every few blocks (a new note pressed over the held one, the old
        one released just after) and now and then breaks off and starts
        afresh. */
    juce::MidiBuffer blockMidi (int block, int numSamples)
    {
        juce::MidiBuffer midi;

        if (numSamples == 0)
            return midi;

        static constexpr int line[] { 60, 63, 62, 67, 65, 70, 71, 58, 55, 61 };
        const int phrase = block / 6;
        const int note = line[phrase % 10];
        const int previous = line[(phrase + 9) % 10];

        for (int k = 0; k < 3; ++k)
            midi.addEvent (breath (triangle (block * 3 + k, 40, 127), k == 1 ? 11 : 1), k * numSamples / 3);

        midi.addEvent (wheel (triangle (block * 5, 46, 16383)), numSamples / 2);

        if (block % 6 == 0)
        {
            const int at = numSamples / 4;

            if (phrase % 4 == 3)
            {
                // The line breaks: the held note ends, a fresh attack follows.
                midi.addEvent (off (previous), at);
                midi.addEvent (on (note), at + 1);
            }
            else
            {
                midi.addEvent (on (note), at);
                midi.addEvent (off (previous), juce::jmin (numSamples - 1, at + 37));
            }
        }

        return midi;
    }

    /** Fills the whole pool with sounding voices on notes across the range
        (both notes of each pair), at spread-out positions: playing, fading in
        and fading out slowly, and a few fading out fast so the legato line
        finds free voices soon. */
    void fillPool (OstrelEngineTestAccess& access)
    {
        const int low = access.currentLowNote();
        const int range = access.currentHighNote() - low + 1;
        int index = 0;

        for (auto& voice : access.voices())
        {
            voice.note = low + (index * 7) % range;
            voice.sample = index % 3 == 0 ? &access.legatoSamples()[voice.note] : &access.sustainSamples()[voice.note];
            voice.position = (double) ((index * 997) % (voice.sample->getNumSamples() - 1)) + (index % 16) * 0.0625;

            if (index < 6)
            {
                voice.state = Voice::fadingOut;
                voice.gain = 1.0f;
                voice.gainStep = -1.0f / 300.0f;
            }
            else if (index % 4 == 1)
            {
                voice.state = Voice::fadingIn;
                voice.gain = 0.0f;
                voice.gainStep = 1.0f / (float) (20000 + index * 311);
            }
            else if (index % 4 == 2)
            {
                voice.state = Voice::fadingOut;
                voice.gain = 1.0f;
                voice.gainStep = -1.0f / (float) (30000 + index * 577);
            }
            else
            {
                voice.state = Voice::playing;
                voice.gain = 1.0f;
                voice.gainStep = 0.0f;
            }

            ++index;
        }
    }

    struct Rendering
    {
        std::uint64_t outputHash;
        std::uint64_t voiceHash;
        std::vector<float> probes; // channel 0 at probeFrames
        long frames;
        int fewestBusyVoices;      // at the end of a block
    };

    // Frames of the whole performance (channel 0) whose values are kept as
    // plain numbers, so a mismatch shows where it starts.
    constexpr long probeFrames[] { 0, 1, 511, 20000, 45000, 46100, 60000, 80001 };

    Rendering renderPerformance()
    {
        FilledEngine engine (rate, 512, 0);
        OstrelEngineTestAccess access { *engine };
        engine->setReverb (-100.0f); // dry only: the output is the voices exactly

        // The legato bank gets a shorter sustain loop, so its voices wrap often.
        const auto legato = makeLayeredSample (22050 + 937);

        for (int note = access.currentLowNote(); note <= access.currentHighNote(); ++note)
            access.legatoSamples()[note].makeCopyOf (legato);

        // The drift is part of the performance: seed its source.
        access.random().setSeed (0x7a61);
        fillPool (access);

        Rendering result { {}, {}, {}, 0, 100 };
        Fnv1a output;
        juce::AudioBuffer<float> audio (2, 5000);

        for (int block = 0; block < 180; ++block)
        {
            const int numSamples = blockLength (block);
            audio.setSize (2, numSamples, false, false, true);
            auto midi = blockMidi (block, numSamples);
            engine->processBlock (audio, midi);

            for (int j = 0; j < numSamples; ++j)
            {
                output.addFloat (audio.getSample (0, j));
                output.addFloat (audio.getSample (1, j));

                for (const long probe : probeFrames)
                    if (result.frames + j == probe)
                        result.probes.push_back (audio.getSample (0, j));
            }

            result.frames += numSamples;

            int busy = 0;

            for (auto& voice : access.voices())
                busy += voice.state != Voice::free ? 1 : 0;

            result.fewestBusyVoices = juce::jmin (result.fewestBusyVoices, busy);
        }

        Fnv1a voices;

        for (auto& voice : access.voices())
        {
            voices.add (voice.state);
            voices.add (voice.note);
            voices.add (voice.position);
            voices.addFloat (voice.gain);
        }

        result.outputHash = output.value;
        result.voiceHash = voices.value;
        return result;
    }
}

TEST (RenderReference, ScriptedPerformanceOverTheWholePoolIsBitIdentical)
{
    const auto r = renderPerformance();

    // The script ran as written and kept the pool busy to its end.
    ASSERT_EQ (r.frames, 95560);
    ASSERT_EQ (r.probes.size(), std::size (probeFrames));
    EXPECT_GE (r.fewestBusyVoices, 70);

    const std::uint64_t expectedOutput = 0xddc45b31f398c9e9ull;
    const std::uint64_t expectedVoices = 0x982527071d3fe4c6ull;
    const float expectedProbes[] { -0x1.e7cf0cp-12f, -0x1.e9b384p-11f, -0x1.751216p-3f, 0x1.8e3264p-4f,
                                   0x1.901bc4p-4f,   0x1.f3b1b4p-1f,   0x1.83e89cp-3f,  -0x1.7b44d6p-2f };

    for (size_t i = 0; i < r.probes.size(); ++i)
        EXPECT_EQ (r.probes[i], expectedProbes[i]) << "frame " << probeFrames[i] << ": " << std::hexfloat << r.probes[i];

    EXPECT_EQ (r.outputHash, expectedOutput) << std::hex << "output hash 0x" << r.outputHash;
    EXPECT_EQ (r.voiceHash, expectedVoices) << std::hex << "voice hash 0x" << r.voiceHash;
}
