// SPDX-License-Identifier: GPL-3.0-or-later
// MIDI dispatch and the legato line, driven through processBlock.
#include "tests/DspHarness.h"

#include <cmath>
#include <tuple>
#include <vector>

using namespace tarnwick::test;

namespace
{
    constexpr float releaseStep = (float) (-1000.0 / 50.0 / 44100.0); // 50 ms at 44,100 frames a second

    /** Samples of channel 0 from `from` on that are still inside a fade: above
        silence for a falling fade, below full level for a rising one. */
    int fadeLength (const juce::AudioBuffer<float>& out, int from, bool rising)
    {
        int n = 0;

        for (int j = from; j < out.getNumSamples(); ++j)
        {
            const float s = out.getSample (0, j);
            n += (rising ? s < 1.0f - 1.0e-4f : s > 1.0e-4f) ? 1 : 0;
        }

        return n;
    }

    bool allEqual (const juce::AudioBuffer<float>& out, int channel, int from, int to, float value)
    {
        for (int j = from; j < to; ++j)
            if (out.getSample (channel, j) != value)
                return false;

        return true;
    }
}

class NoteHandling : public EngineHarness {};

TEST_F (NoteHandling, FreshAttackStartsOnTheSustainBankAtItsSample)
{
    setSustain (60, levelEntry (0.5f));
    setLegato (60, levelEntry (0.25f));

    const auto out = process (512, Midi().on (100, 60));

    EXPECT_TRUE (allEqual (out, 0, 0, 100, 0.0f));
    EXPECT_TRUE (allEqual (out, 0, 100, 512, 0.5f));
    EXPECT_TRUE (allEqual (out, 1, 100, 512, 0.5f));

    auto t = access();
    EXPECT_EQ (voice (0).state, Voice::playing);
    EXPECT_EQ (voice (0).sample, &t.sustainSamples()[60]);
    EXPECT_EQ (t.voiceForNote()[60], &voice (0));
    EXPECT_EQ (busyVoices(), 1);
    EXPECT_EQ (t.lastNote(), 60);
    EXPECT_EQ (t.heldNoteCount(), 1);
    EXPECT_TRUE (t.noteHeld()[60]);
}

TEST_F (NoteHandling, VelocityOnlyTellsOnFromOff)
{
    setSustain (60, levelEntry (0.5f));
    juce::AudioBuffer<float> first;

    for (const int velocity : { 1, 64, 127 })
    {
        access().resetVoices();
        const auto out = process (256, Midi().on (0, 60, velocity));

        if (velocity == 1)
            first = out;
        else
            EXPECT_TRUE (allEqual (out, 0, 0, 256, first.getSample (0, 0))) << velocity;
    }

    // Velocity 0 releases the note.
    process (64, Midi().on (10, 60, 0));
    EXPECT_EQ (voice (0).state, Voice::fadingOut);
    EXPECT_EQ (voice (0).gainStep, releaseStep);
    EXPECT_EQ (access().heldNoteCount(), 0);
    EXPECT_FALSE (access().noteHeld()[60]);
}

TEST_F (NoteHandling, EveryChannelPlaysAndReleases)
{
    setSustain (60, levelEntry (0.5f));

    for (int channel = 1; channel <= 16; ++channel)
    {
        access().resetVoices();
        process (64, Midi().on (0, 60, 100, channel));
        ASSERT_EQ (voice (0).state, Voice::playing) << channel;

        process (64, Midi().off (0, 60, channel % 16 + 1));
        EXPECT_EQ (voice (0).state, Voice::fadingOut) << channel;
        EXPECT_EQ (access().heldNoteCount(), 0) << channel;
    }
}

TEST_F (NoteHandling, OnScreenKeyboardNotesJoinTheBlock)
{
    setSustain (60, levelEntry (0.5f));
    setLegato (62, levelEntry (0.5f));
    juce::MidiKeyboardState keyboard;
    engine->setEditorKeyboardState (&keyboard);

    keyboard.noteOn (1, 60, 0.8f);
    process (512);
    EXPECT_EQ (voice (0).state, Voice::playing);
    EXPECT_EQ (access().lastNote(), 60);

    // The controller's notes show on the keyboard and play legato.
    process (512, Midi().on (0, 62, 100, 5));
    EXPECT_TRUE (keyboard.isNoteOn (5, 62));
    EXPECT_EQ (access().lastNote(), 62);
    EXPECT_EQ (access().heldNoteCount(), 2);

    engine->setEditorKeyboardState (nullptr);
}

TEST_F (NoteHandling, NotesOutsideTheRangeNeitherSoundNorAreHeld)
{
    for (const int note : { 0, lowNote - 1, highNote + 1, 127 })
        setBoth (note, levelEntry (0.5f));

    setSustain (60, levelEntry (0.5f));

    for (const int note : { 0, lowNote - 1, highNote + 1, 127 })
    {
        const auto out = process (64, Midi().on (0, note));
        EXPECT_TRUE (allEqual (out, 0, 0, 64, 0.0f)) << note;
        EXPECT_EQ (busyVoices(), 0) << note;
        EXPECT_FALSE (access().noteHeld()[note]) << note;
        EXPECT_EQ (access().heldNoteCount(), 0) << note;
        EXPECT_EQ (access().lastNote(), -1) << note;
    }

    // Their note-offs do not disturb a held note.
    process (64, Midi().on (0, 60).off (1, lowNote - 1).off (2, highNote + 1));
    EXPECT_EQ (voice (0).state, Voice::playing);
    EXPECT_EQ (access().heldNoteCount(), 1);
    EXPECT_EQ (access().lastNote(), 60);
}

TEST_F (NoteHandling, RepeatedNoteOnIsIgnoredAndSecondNoteOffToo)
{
    setBoth (60, levelEntry (0.5f));

    process (512, Midi().on (0, 60).on (100, 60));
    EXPECT_EQ (busyVoices(), 1);
    EXPECT_EQ (voice (0).state, Voice::playing);
    ASSERT_EQ (access().heldNotes().size(), 1);
    EXPECT_EQ (access().heldNoteCount(), 1);

    process (64, Midi().off (0, 60));
    const float gainAfterFirstOff = voice (0).gain;
    EXPECT_EQ (voice (0).state, Voice::fadingOut);

    voice (0).gainStep = -0.001f; // a second release would set it again
    process (8, Midi().off (0, 60));
    EXPECT_EQ (voice (0).gainStep, -0.001f);
    EXPECT_EQ (access().heldNoteCount(), 0);
    EXPECT_LT (voice (0).gain, gainAfterFirstOff);
}

// Fade lengths in output samples, measured on the sound. The legato note-on
// fades at the host rate; every note-off fade is counted in 44,100ths of a second.
struct FadeLengthCase
{
    const char* name;
    double rate;
    bool rising;        // measure the voice fading in (else the one fading out)
    bool returnToPrevious;
    int expectedSamples;
};

class FadeLengths : public EngineHarness, public ::testing::WithParamInterface<FadeLengthCase> {};

TEST_P (FadeLengths, MatchTheirTimes)
{
    const auto c = GetParam();
    setRate (c.rate);

    // Note 52's crossfade time is 1146/88200 s: 573 samples at 44,100 Hz and
    // 623.7 at 48,000 Hz.
    const int a = 50, b = 52;
    ASSERT_FLOAT_EQ (crossfadeTime (b) * 44100.0f, 573.0f);

    if (! c.returnToPrevious)
    {
        // A sounds at 1 where the falling fade is measured, B where the rising one is.
        setSustain (a, levelEntry (c.rising ? 0.0f : 1.0f));
        setLegato (b, levelEntry (c.rising ? 1.0f : 0.0f));
        process (64, Midi().on (0, a));
        const auto out = process (2048, Midi().on (0, b));
        EXPECT_EQ (fadeLength (out, 0, c.rising), c.expectedSamples);
    }
    else
    {
        setSustain (a, levelEntry (0.0f));
        setLegato (a, levelEntry (c.rising ? 1.0f : 0.0f));
        setLegato (b, levelEntry (c.rising ? 0.0f : 1.0f));
        process (2048, Midi().on (0, a).on (0, b));
        ASSERT_EQ (access().voiceForNote()[b]->state, Voice::playing);

        const auto out = process (2048, Midi().off (0, b));
        EXPECT_EQ (fadeLength (out, 0, c.rising), c.expectedSamples);
        EXPECT_EQ (access().lastNote(), a);
    }

    EXPECT_EQ (busyVoices(), 1); // the fade has ended: one voice plays on
}

INSTANTIATE_TEST_SUITE_P (
    Rates, FadeLengths,
    ::testing::Values (FadeLengthCase { "LegatoOut44k", 44100.0, false, false, 573 },
                       FadeLengthCase { "LegatoIn44k", 44100.0, true, false, 573 },
                       FadeLengthCase { "LegatoOut48k", 48000.0, false, false, 624 },
                       FadeLengthCase { "LegatoIn48k", 48000.0, true, false, 624 },
                       FadeLengthCase { "ReturnOut44k", 44100.0, false, true, 573 },
                       FadeLengthCase { "ReturnIn44k", 44100.0, true, true, 573 },
                       FadeLengthCase { "ReturnOut48k", 48000.0, false, true, 573 },
                       FadeLengthCase { "ReturnIn48k", 48000.0, true, true, 573 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

class ReleaseLength : public EngineHarness, public ::testing::WithParamInterface<double> {};

TEST_P (ReleaseLength, IsFiftyMillisecondsOfFileFrames)
{
    setRate (GetParam());
    setSustain (60, levelEntry (1.0f));
    process (64, Midi().on (0, 60));

    const auto out = process (4096, Midi().off (100, 60));
    EXPECT_EQ (voice (0).gainStep, releaseStep);
    EXPECT_TRUE (allEqual (out, 0, 0, 100, 1.0f));
    EXPECT_EQ (fadeLength (out, 100, false), 2205);
    EXPECT_EQ (voice (0).state, Voice::free);
}

INSTANTIATE_TEST_SUITE_P (Rates, ReleaseLength, ::testing::Values (44100.0, 48000.0));

TEST_F (NoteHandling, ThreeHeldNotesReleasedMiddleThenNewest)
{
    const int a = 50, b = 52, c = 54;

    for (const int note : { a, b, c })
        setBoth (note, levelEntry ((float) note / 100.0f));

    process (4096, Midi().on (0, a).on (8, b).on (16, c));
    ASSERT_EQ (busyVoices(), 1);
    auto* voiceOfC = access().voiceForNote()[c];
    ASSERT_EQ (voiceOfC->state, Voice::playing);

    // Releasing B only forgets it.
    auto out = process (512, Midi().off (0, b));
    EXPECT_TRUE (allEqual (out, 0, 0, 512, 0.54f));
    EXPECT_EQ (busyVoices(), 1);
    EXPECT_EQ (access().lastNote(), c);
    ASSERT_EQ (access().heldNotes().size(), 2);
    EXPECT_EQ (access().heldNotes()[0], a);
    EXPECT_EQ (access().heldNotes()[1], c);

    // Releasing C returns to A's legato sample over C's crossfade time, in
    // 44,100ths of a second.
    const float returnSteps = crossfadeTime (c) * 44100.0f;
    process (1, Midi().off (0, c));
    auto* voiceOfA = access().voiceForNote()[a];
    EXPECT_EQ (voiceOfA->state, Voice::fadingIn);
    EXPECT_EQ (voiceOfA->sample, &access().legatoSamples()[a]);
    EXPECT_NEAR (voiceOfA->gainStep, 1.0f / returnSteps, 1.0e-9);
    EXPECT_EQ (voiceOfC->state, Voice::fadingOut);
    EXPECT_EQ (voiceOfC->gainStep, -voiceOfA->gainStep);
    EXPECT_EQ (access().lastNote(), a);
    EXPECT_EQ (access().heldNoteCount(), 1);

    // Releasing A, the last held note, fades it over 50 ms.
    process (1, Midi().off (0, a));
    EXPECT_EQ (voiceOfA->state, Voice::fadingOut);
    EXPECT_EQ (voiceOfA->gainStep, releaseStep);
    EXPECT_EQ (access().heldNoteCount(), 0);
    EXPECT_TRUE (access().heldNotes().isEmpty());
}

TEST_F (NoteHandling, EventsAtOneSampleApplyInBufferOrder)
{
    const int a = 50, b = 52;
    setBoth (a, levelEntry (1.0f));
    setBoth (b, levelEntry (1.0f));

    // Off then on: a 50 ms release and a fresh attack.
    process (64, Midi().on (0, a));
    process (64, Midi().off (10, a).on (10, b));
    EXPECT_EQ (voice (0).state, Voice::fadingOut);
    EXPECT_EQ (voice (0).gainStep, releaseStep);
    EXPECT_EQ (voice (1).state, Voice::playing);
    EXPECT_EQ (voice (1).sample, &access().sustainSamples()[b]);

    // On then off: a legato crossfade over B's time; A's fade is not re-timed.
    access().resetVoices();
    process (64, Midi().on (0, a));
    process (64, Midi().on (10, b).off (10, a));
    const auto legatoStep = (float) (1.0 / (double) crossfadeTime (b) / 44100.0);
    EXPECT_EQ (voice (0).state, Voice::fadingOut);
    EXPECT_EQ (voice (0).gainStep, -legatoStep);
    EXPECT_EQ (voice (1).state, Voice::fadingIn);
    EXPECT_EQ (voice (1).gainStep, legatoStep);
    EXPECT_EQ (voice (1).sample, &access().legatoSamples()[b]);
    EXPECT_EQ (access().lastNote(), b);
}

struct ControllerCase
{
    int number;
    bool setsBreath;
};

class Controllers : public EngineHarness, public ::testing::WithParamInterface<ControllerCase> {};

TEST_P (Controllers, ActAtTheirSampleOrNotAtAll)
{
    const auto c = GetParam();
    setSustain (60, constantEntry ({ 1.0f, 2.0f, 3.0f, 4.0f }));
    restBreath (64);
    process (64, Midi().on (0, 60));
    engine->airChanged.store (false);

    const auto out = process (512, Midi().cc (200, c.number, 90));
    const float rest = out.getSample (0, 0);

    EXPECT_TRUE (allEqual (out, 0, 0, 200, rest));
    EXPECT_EQ (engine->airValue.load(), c.setsBreath ? 90 : 64);
    EXPECT_EQ (engine->airChanged.load(), c.setsBreath);
    EXPECT_EQ (voice (0).state, Voice::playing);

    if (c.setsBreath)
        EXPECT_GT (out.getSample (0, 200), rest);
    else
        EXPECT_TRUE (allEqual (out, 0, 200, 512, rest));
}

INSTANTIATE_TEST_SUITE_P (Numbers, Controllers,
                          ::testing::Values (ControllerCase { 1, true }, ControllerCase { 11, true },
                                             ControllerCase { 2, false }, ControllerCase { 64, false },
                                             ControllerCase { 120, false }, ControllerCase { 123, false }));

struct WheelCase
{
    int value;
    float bend;
};

class PitchWheel : public EngineHarness, public ::testing::WithParamInterface<WheelCase> {};

TEST_P (PitchWheel, BendsFromItsSample)
{
    const auto c = GetParam();
    setSustain (lowNote, rampEntry());
    const auto out = process (512, Midi().on (0, lowNote).wheel (200, c.value));

    EXPECT_EQ (engine->pitchBend.load(), c.bend);

    // With layer 1 alone at weight 1 the output is the read position.
    const double ratio = std::pow (2.0, 2.0 * (double) c.bend / 12.0);
    EXPECT_EQ (out.getSample (0, 199), 199.0f);
    EXPECT_EQ (out.getSample (0, 200), 200.0f);
    EXPECT_NEAR (out.getSample (0, 201) - out.getSample (0, 200), ratio, 1.0e-4);
    EXPECT_NEAR (out.getSample (0, 511), 200.0 + 311.0 * ratio, 1.0e-3);
}

INSTANTIATE_TEST_SUITE_P (Values, PitchWheel,
                          ::testing::Values (WheelCase { 0, -1.0f }, WheelCase { 8192, 0.0f },
                                             WheelCase { 16383, 0.9998779296875f }));

class IgnoredMessages : public EngineHarness, public ::testing::WithParamInterface<std::vector<juce::uint8>> {};

TEST_P (IgnoredMessages, StillEndTheSpan)
{
    // Layers that differ, so the output follows the breath as it is smoothed
    // from 64 to 100. The ramp is planned afresh at each span: one whole span
    // settles at its 265th sample, a span cut at 100 settles 100 samples later.
    setSustain (60, constantEntry ({ 1.0f, 2.0f, 3.0f, 4.0f }));
    restBreath (64);
    process (64, Midi().on (0, 60));
    engine->airValue.store (100);

    const auto settledAt = [] (const juce::AudioBuffer<float>& out)
    {
        const float last = out.getSample (0, out.getNumSamples() - 1);
        int j = out.getNumSamples();

        while (j > 0 && out.getSample (0, j - 1) == last)
            --j;

        return j;
    };

    Midi midi;
    const auto& bytes = GetParam();

    if (bytes.front() == 0xF0)
        midi.add (juce::MidiMessage::createSysExMessage (bytes.data() + 1, (int) bytes.size() - 2), 100);
    else
        midi.add (juce::MidiMessage (bytes.data(), (int) bytes.size()), 100);

    const auto out = process (512, midi);
    EXPECT_EQ (settledAt (out), 364);
    EXPECT_EQ (engine->airValue.load(), 100);
    EXPECT_EQ (voice (0).state, Voice::playing);
    EXPECT_EQ (busyVoices(), 1);

    // The same block without the event settles at its 265th sample.
    restBreath (64);
    engine->airValue.store (100);
    EXPECT_EQ (settledAt (process (512)), 264);
}

INSTANTIATE_TEST_SUITE_P (Messages, IgnoredMessages,
                          ::testing::Values (std::vector<juce::uint8> { 0xA0, 60, 40 },       // aftertouch
                                             std::vector<juce::uint8> { 0xD3, 40 },           // channel pressure
                                             std::vector<juce::uint8> { 0xC0, 5 },            // program change
                                             std::vector<juce::uint8> { 0xF8 },               // clock
                                             std::vector<juce::uint8> { 0xF0, 1, 2, 3, 0xF7 } // system exclusive
                                             ));

TEST_F (NoteHandling, AllVoicesBusyStillRecordsTheNote)
{
    const int a = 50, b = 52;
    setSustain (a, levelEntry (1.0f));
    setLegato (b, levelEntry (1.0f));
    setSustain (60, levelEntry (1.0f));
    setSustain (highNote, levelEntry (0.0f));

    // A plays in voice 0; every other voice is taken by silent sounds.
    process (8, Midi().on (0, a));

    const auto occupy = [this] (int from)
    {
        for (int i = from; i < 100; ++i)
        {
            voice (i).state = Voice::playing;
            voice (i).sample = &access().sustainSamples()[highNote];
            voice (i).note = highNote;
        }
    };

    occupy (1);

    // Legato to B: A fades out, B finds no voice, yet B is the held note.
    const auto out = process (2048, Midi().on (0, b));
    EXPECT_EQ (access().lastNote(), b);
    EXPECT_TRUE (access().noteHeld()[b]);
    EXPECT_EQ (access().heldNoteCount(), 2);
    EXPECT_EQ (access().voiceForNote()[b], nullptr);
    EXPECT_EQ (voice (0).state, Voice::free); // A finished its fade and is free again
    EXPECT_TRUE (allEqual (out, 0, 1000, 2048, 0.0f));

    // A fresh note with the whole pool busy is held, silent. Its voice entry
    // still names the voice of its previous phrase, which now plays another
    // note: releasing it leaves that voice alone.
    process (4096, Midi().off (0, a).off (0, b).on (10, 60).off (20, 60));
    Voice* const earlier = access().voiceForNote()[60];
    ASSERT_NE (earlier, nullptr);
    occupy (0);

    process (8, Midi().on (0, 60));
    EXPECT_EQ (access().lastNote(), 60);
    EXPECT_TRUE (access().noteHeld()[60]);
    EXPECT_EQ (access().heldNoteCount(), 1);
    EXPECT_EQ (access().voiceForNote()[60], earlier);
    EXPECT_TRUE (allEqual (process (64), 0, 0, 64, 0.0f));

    process (8, Midi().off (0, 60));
    EXPECT_EQ (access().heldNoteCount(), 0);
    EXPECT_EQ (earlier->state, Voice::playing);
}

TEST_F (NoteHandling, ResetSilencesAndForgetsEverything)
{
    setBoth (50, levelEntry (1.0f));
    setBoth (52, levelEntry (1.0f));
    engine->airValue.store (70);
    access().setPitchWheel (12000);
    const float bend = engine->pitchBend.load();
    const int* const storage = access().heldNotes().getRawDataPointer(); // reserved up front
    ASSERT_NE (storage, nullptr);

    process (64, Midi().on (0, 50).on (32, 52)); // mid-crossfade
    auto* const voiceOf52 = access().voiceForNote()[52];

    access().resetVoices();

    auto t = access();
    EXPECT_EQ (t.lastNote(), -1);
    EXPECT_EQ (t.heldNoteCount(), 0);
    EXPECT_TRUE (t.heldNotes().isEmpty());
    EXPECT_EQ (t.heldNotes().getRawDataPointer(), storage);
    EXPECT_EQ (busyVoices(), 0);

    for (int note = 0; note < 128; ++note)
        EXPECT_FALSE (t.noteHeld()[note]) << note;

    EXPECT_EQ (t.voiceForNote()[52], voiceOf52);
    EXPECT_EQ (engine->airValue.load(), 70);
    EXPECT_EQ (engine->pitchBend.load(), bend);

    // Silent at once, without a fade; a note-off for a note pressed before
    // the reset is ignored.
    const auto out = process (64, Midi().off (0, 52).off (0, 50));
    EXPECT_TRUE (allEqual (out, 0, 0, 64, 0.0f));
    EXPECT_EQ (busyVoices(), 0);
    EXPECT_EQ (t.heldNoteCount(), 0);
}

TEST_F (NoteHandling, NothingHappensWhileNoInstrumentIsLoaded)
{
    setSustain (60, levelEntry (1.0f));
    engine->instrumentLoaded.store (false);
    access().randomInterval() = 0.05f;

    const auto out = process (4096, Midi().on (0, 60).cc (10, 1, 100).wheel (20, 0));
    EXPECT_TRUE (allEqual (out, 0, 0, 4096, 0.0f));
    EXPECT_EQ (busyVoices(), 0);
    EXPECT_EQ (access().heldNoteCount(), 0);
    EXPECT_EQ (engine->airValue.load(), 49);
    EXPECT_EQ (engine->pitchBend.load(), 0.0f);
    EXPECT_EQ (access().randomTime(), 0.0f);
    EXPECT_EQ (access().randomWalk(), 0.0f);
}

TEST_F (NoteHandling, EmptyBlockStillAppliesItsEvents)
{
    setSustain (60, levelEntry (1.0f));
    process (0, Midi().on (0, 60).cc (0, 11, 80));
    EXPECT_EQ (voice (0).state, Voice::playing);
    EXPECT_EQ (voice (0).position, 0.0);
    EXPECT_EQ (engine->airValue.load(), 80);
}

TEST_F (NoteHandling, MisplacedEventsNeverWriteOutsideTheBlock)
{
    setBoth (60, levelEntry (1.0f));
    setBoth (62, levelEntry (1.0f));

    // The block is a view into the middle of a larger buffer whose outer
    // thirds hold a sentinel.
    constexpr int n = 512;
    constexpr float sentinel = 9.0f;
    juce::AudioBuffer<float> storage (2, 3 * n);
    storage.clear();

    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < 3 * n; ++j)
            storage.setSample (ch, j, sentinel);

    float* channels[] = { storage.getWritePointer (0) + n, storage.getWritePointer (1) + n };
    juce::AudioBuffer<float> view (channels, 2, n);

    Midi midi;
    midi.on (-40, 60)                       // before the block
        .on (300, 62)                       // in order
        .appendRaw (100, { 0x80, 62, 0 })   // out of order: acts at 300
        .appendRaw (n + 100, { 0x90, 60, 0 }) // beyond the block: acts at its end
        .appendRaw (1 << 30, { 0xE0, 0, 0 })
        .appendRaw (-1000, { 0x90, 64, 1 });

    auto events = midi.buffer;
    engine->processBlock (view, events);

    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < 3 * n; ++j)
        {
            if (j < n || j >= 2 * n)
            {
                ASSERT_EQ (storage.getSample (ch, j), sentinel) << ch << " " << j;
            }
        }

    EXPECT_EQ (view.getSample (0, 0), 1.0f);
    EXPECT_NEAR (view.getSample (0, n - 1), 1.0f, 1.0e-4f); // mid-crossfade back to 60
    EXPECT_EQ (engine->pitchBend.load(), -1.0f);
}

// With the editor open the engine plays the keyboard's copy of each block's
// events; the same blocks must leave the line as they leave it without the
// editor, whatever order the host's block is in, and the keyboard must show
// the notes the engine holds.
enum class Bank { sustain, legato };

struct KeyboardCopyCase
{
    const char* name;
    std::vector<Midi> blocks; // 512 frames each
    std::vector<int> held;    // oldest first
    int lastNote;
    Bank bank;                // that the newest note's voice plays
};

void PrintTo (const KeyboardCopyCase& c, std::ostream* os) { *os << c.name; }

class KeyboardCopy : public EngineHarness, public ::testing::WithParamInterface<std::tuple<KeyboardCopyCase, bool>> {};

TEST_P (KeyboardCopy, LeavesTheLineAsTheBlockItself)
{
    const auto& [c, connected] = GetParam();

    for (const int note : { 60, 62, 64 })
        setBoth (note, levelEntry (0.5f));

    juce::MidiKeyboardState keyboard;

    if (connected)
        engine->setEditorKeyboardState (&keyboard);

    for (const auto& block : c.blocks)
        process (512, block);

    auto t = access();
    std::vector<int> held (t.heldNotes().begin(), t.heldNotes().end());
    EXPECT_EQ (held, c.held);
    EXPECT_EQ (t.heldNoteCount(), (int) c.held.size());
    EXPECT_EQ (t.lastNote(), c.lastNote);

    auto* voice = t.voiceForNote()[c.lastNote];
    ASSERT_NE (voice, nullptr);
    EXPECT_EQ (voice->sample, c.bank == Bank::sustain ? &t.sustainSamples()[c.lastNote] : &t.legatoSamples()[c.lastNote]);

    if (connected)
    {
        for (int note = 0; note < 128; ++note)
            EXPECT_EQ (keyboard.isNoteOnForChannels (0xffff, note), t.noteHeld()[note]) << note;

        engine->setEditorKeyboardState (nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Blocks, KeyboardCopy,
    ::testing::Combine (
        ::testing::Values (
            // Applied where the walk puts it: at 300, releasing 62 back to 60.
            KeyboardCopyCase { "NoteOffOutOfOrder", { Midi().on (0, 60).on (300, 62).appendRaw (100, { 0x80, 62, 0 }) }, { 60 }, 60, Bank::legato },
            // Before the block, after a later event: it acts at 200, after the note-on.
            KeyboardCopyCase { "NoteOffBeforeTheBlockAfterALaterNoteOn", { Midi().on (200, 60).appendRaw (-50, { 0x80, 60, 0 }) }, {}, 60, Bank::sustain },
            // Beyond the block, before an earlier event: both act at the block's end, in the block's order.
            KeyboardCopyCase { "NoteOnBeyondTheBlockBeforeAnEarlierOne", { Midi().appendRaw (612, { 0x90, 62, 100 }).appendRaw (10, { 0x90, 60, 100 }) }, { 62, 60 }, 60, Bank::legato },
            // A pair at one position keeps its order: released first, the
            // new note is a fresh attack; pressed first, a legato.
            KeyboardCopyCase { "NoteOffThenNoteOnAtOnePosition", { Midi().on (0, 60), Midi().off (100, 60).on (100, 62) }, { 62 }, 62, Bank::sustain },
            KeyboardCopyCase { "NoteOnThenNoteOffAtOnePosition", { Midi().on (0, 60), Midi().on (100, 62).off (100, 60) }, { 62 }, 62, Bank::legato }),
        ::testing::Bool()),
    [] (const auto& testInfo)
    {
        return std::string (std::get<0> (testInfo.param).name) + (std::get<1> (testInfo.param) ? "WithTheKeyboard" : "WithoutTheKeyboard");
    });
