// SPDX-License-Identifier: GPL-3.0-or-later
// Whatever bytes arrive as MIDI, at whatever positions, the engine keeps its
// output finite and inside the block, and its note bookkeeping consistent; a
// malformed message does nothing but end its span.
#include <gtest/gtest.h>

#include "tests/DspHarness.h"
#include "tests/support/FilledEngine.h"

#include <cmath>

namespace
{
using namespace tarnwick::test;

constexpr int guard = 64;

/** A random message: any status byte, data bytes of any value (also above
    127, which a well-formed message never has), and now and then a system
    exclusive block or a lone status byte. */
void addRandomEvent (juce::MidiBuffer& midi, juce::Random& random, int position)
{
    juce::uint8 bytes[8];
    const int length = 1 + random.nextInt (3);

    bytes[0] = (juce::uint8) (0x80 + random.nextInt (0x80));

    for (int i = 1; i < (int) sizeof (bytes); ++i)
        bytes[i] = (juce::uint8) random.nextInt (256);

    if (bytes[0] == 0xF0)
        bytes[4] = 0xF7; // a short system exclusive block

    midi.addEvent (bytes, bytes[0] == 0xF0 ? 5 : length, position);
}

TEST (MidiRobustness, RandomBytesAtRandomPositionsStayInsideTheBlock)
{
    FilledEngine engine (48000.0, 512);
    OstrelEngineTestAccess access { *engine };
    juce::Random random (20261212);

    // One allocation for every block, with guard samples on both sides.
    std::vector<float> storage (2 * (8192 + 2 * guard));
    long soundingBlocks = 0;

    for (int block = 0; block < 1500; ++block)
    {
        const int numSamples = random.nextInt (3) == 0 ? random.nextInt (64) : random.nextInt (8193);
        std::fill (storage.begin(), storage.end(), 7.0f);

        float* channels[] = { storage.data() + guard, storage.data() + (8192 + 2 * guard) + guard };
        juce::AudioBuffer<float> buffer (channels, 2, numSamples);

        juce::MidiBuffer midi;
        const int count = random.nextInt (12);

        for (int i = 0; i < count; ++i)
        {
            // Mostly inside the block, sometimes before or after it.
            const int position = random.nextInt (numSamples + 200) - 100;

            if (random.nextInt (3) == 0)
                addRandomEvent (midi, random, position);
            else
                midi.addEvent (juce::MidiMessage::noteOn (1 + random.nextInt (16),
                                                          random.nextInt (128),
                                                          (juce::uint8) random.nextInt (128)),
                               position);
        }

        engine->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
        {
            const float* base = channels[ch];

            for (int i = -guard; i < 0; ++i)
                ASSERT_EQ (base[i], 7.0f) << "write before the block " << block;

            for (int i = numSamples; i < numSamples + guard; ++i)
                ASSERT_EQ (base[i], 7.0f) << "write after the block " << block;

            for (int i = 0; i < numSamples; ++i)
                ASSERT_TRUE (std::isfinite (base[i]) && std::abs (base[i]) < 64.0f) << block << ":" << i;
        }

        soundingBlocks += peak (buffer) > 0.0f ? 1 : 0;

        // The note bookkeeping stays consistent whatever arrived.
        ASSERT_EQ (access.heldNoteCount(), access.heldNotes().size());
        ASSERT_LE (access.heldNotes().size(), 128);

        for (const int note : access.heldNotes())
        {
            ASSERT_TRUE (note >= access.currentLowNote() && note <= access.currentHighNote()) << note;
            ASSERT_TRUE (access.noteHeld()[note]);
        }

        const int airValue = engine->airValue.load();
        ASSERT_TRUE (airValue >= 0 && airValue <= 127) << airValue;

        const float bend = engine->pitchBend.load();
        ASSERT_TRUE (bend >= -1.0f && bend < 1.0f) << bend;
    }

    // The run did play: it is not vacuously silent.
    EXPECT_GT (soundingBlocks, 100);
}
}

//==============================================================================
// Messages with a data byte of 0x80 or above. Each would act if its bytes were
// read with the top bit masked off (in the comment: what it would do).
class MalformedMessages : public tarnwick::test::EngineHarness,
                          public ::testing::WithParamInterface<std::vector<juce::uint8>> {};

TEST_P (MalformedMessages, AreIgnoredButStillEndTheSpan)
{
    // Note 62 held, on layers that differ, with the breath on its way from 64
    // to 100: the ramp is planned afresh at each span, so the output shows
    // where the block was cut.
    setSustain (62, constantEntry ({ 1.0f, 2.0f, 3.0f, 4.0f }));
    restBreath (64);
    process (64, Midi().on (0, 62));
    engine->airValue.store (100);
    engine->airChanged.store (false);

    const auto& bytes = GetParam();
    const auto out = process (512, Midi().appendRaw (100, { bytes[0], bytes[1], bytes[2] }));

    // Settled 264 samples after the cut at 100, as after any ignored message.
    const float last = out.getSample (0, 511);
    int settledAt = 512;

    while (settledAt > 0 && out.getSample (0, settledAt - 1) == last)
        --settledAt;

    EXPECT_EQ (settledAt, 364);

    EXPECT_EQ (access().heldNotes().size(), 1);
    EXPECT_TRUE (access().noteHeld()[62]);
    EXPECT_EQ (access().lastNote(), 62);
    EXPECT_EQ (voice (0).state, Voice::playing);
    EXPECT_EQ (busyVoices(), 1);
    EXPECT_EQ (engine->airValue.load(), 100);
    EXPECT_FALSE (engine->airChanged.load());
    EXPECT_EQ (engine->pitchBend.load(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (
    Bytes, MalformedMessages,
    ::testing::Values (std::vector<juce::uint8> { 0x90, 188, 100 },  // plays note 60 over 62
                       std::vector<juce::uint8> { 0x91, 62, 0x80 },  // releases 62 (velocity 0)
                       std::vector<juce::uint8> { 0x90, 0xBE, 0 },   // releases 62
                       std::vector<juce::uint8> { 0x80, 0xBE, 0 },   // releases 62
                       std::vector<juce::uint8> { 0x80, 62, 0xC0 },  // releases 62
                       std::vector<juce::uint8> { 0xB0, 129, 20 },   // breath 20 (controller 1)
                       std::vector<juce::uint8> { 0xB5, 11, 0x94 },  // breath 20 (controller 11)
                       std::vector<juce::uint8> { 0xE0, 0xFF, 0xFF }, // bend to the top
                       std::vector<juce::uint8> { 0xE0, 0, 0x80 }));  // bend to the bottom
