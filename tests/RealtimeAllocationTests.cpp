// SPDX-License-Identifier: GPL-3.0-or-later
// processBlock runs on the audio thread: it must neither allocate nor take a
// lock. The counting hooks (RealtimeHooks.cpp, compiled into this executable)
// watch every allocation and blocking call made on the test thread while a
// block is processed.
//
// The editor's on-screen keyboard is left disconnected in the scenarios: with a
// keyboard state connected, processBlock merges its notes through
// juce::MidiKeyboardState::processNextMidiBuffer, which takes the keyboard
// state's own CriticalSection by JUCE's design (the message thread holds it
// briefly while a key is pressed). That is the one lock on the audio path; the
// last test below shows it, and proves the lock hook sees it.
#include "tests/support/FilledEngine.h"
#include "tests/support/RealtimeHooks.h"

#include <gtest/gtest.h>

#include <mutex>
#include <semaphore.h>
#include <shared_mutex>

namespace rt = tarnwick::test::rt;
using namespace tarnwick::test;

namespace
{
    void* volatile sink = nullptr;

    //==============================================================================
    // The hooks themselves: a check that counts nothing proves nothing.
    TEST (RealtimeHooks, CountAllocationsOnlyWhileArmed)
    {
        sink = new int (1);
        delete static_cast<int*> (sink);

        rt::Counts counts;
        {
            rt::ScopedArm arm;
            sink = new int (2);
            delete static_cast<int*> (sink);
            sink = new float[17];
            delete[] static_cast<float*> (sink);
            struct alignas (64) Wide { char bytes[64]; };
            sink = new Wide;
            delete static_cast<Wide*> (sink);
            sink = new (std::nothrow) double;
            delete static_cast<double*> (sink);
            counts = arm.counts();
        }

        EXPECT_EQ (counts.operatorNew, 4) << counts.describe();
        EXPECT_EQ (counts.operatorDelete, 4) << counts.describe();

        // After disarming nothing is counted any more.
        rt::Counts after;
        {
            rt::ScopedArm arm;
            after = arm.counts();
        }
        sink = new int (3);
        delete static_cast<int*> (sink);
        EXPECT_EQ (after.total(), 0) << after.describe();
    }

    TEST (RealtimeHooks, CountJuceHeapAllocations)
    {
        if (! rt::mallocCounted())
            GTEST_SKIP() << "the C allocation functions are not observable in this build";

        juce::AudioBuffer<float> buffer (2, 16);
        rt::Counts counts;
        {
            rt::ScopedArm arm;
            buffer.setSize (2, 1 << 16); // juce::HeapBlock: malloc, then free of the old block
            sink = std::malloc (10);
            std::free (sink);
            counts = arm.counts();
        }

        EXPECT_GE (counts.mallocCalls, 2) << counts.describe();
        EXPECT_GE (counts.freeCalls, 2) << counts.describe();
    }

    TEST (RealtimeHooks, CountLocks)
    {
        std::mutex mutex;
        std::shared_mutex sharedMutex;
        juce::CriticalSection criticalSection;
        sem_t semaphore;
        sem_init (&semaphore, 0, 1);

        rt::Counts counts;
        {
            rt::ScopedArm arm;
            { std::lock_guard<std::mutex> lock (mutex); }
            { std::shared_lock<std::shared_mutex> lock (sharedMutex); }
            { const juce::ScopedLock lock (criticalSection); }
            (void) criticalSection.tryEnter();
            criticalSection.exit();
            sem_wait (&semaphore);
            counts = arm.counts();
        }
        sem_destroy (&semaphore);

        EXPECT_EQ (counts.locks, 5) << counts.describe();
    }

    //==============================================================================
    /** What one processBlock call allocates and locks. */
    template <typename Engine>
    rt::Counts countsOfOneBlock (Engine& engine, juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
    {
        rt::ScopedArm arm;
        engine->processBlock (audio, midi);
        return arm.counts();
    }

    struct Block
    {
        int numSamples;
        std::vector<TimedMessage> events;
    };

    struct Scenario
    {
        const char* name;
        std::vector<Block> blocks;
    };

    void PrintTo (const Scenario& scenario, std::ostream* os)
    {
        *os << scenario.name << " (" << scenario.blocks.size() << " blocks)";
    }

    void addQuiet (std::vector<Block>& blocks, int count, int numSamples = 512)
    {
        for (int i = 0; i < count; ++i)
            blocks.push_back ({ numSamples, {} });
    }

    // Instrument 0 plays notes 50..94.
    constexpr int lowNote = 50;
    constexpr int highNote = 94;

    Scenario freshAttackAndRelease()
    {
        Scenario s { "FreshAttackAndRelease", {} };
        s.blocks.push_back ({ 512, { { 0, on (60) } } });
        addQuiet (s.blocks, 10);
        s.blocks.push_back ({ 512, { { 100, off (60) } } });
        addQuiet (s.blocks, 10); // the 50 ms release ends and frees the voice
        // Release and fresh attack at one position, then legato at one position.
        s.blocks.push_back ({ 512, { { 0, on (62) }, { 200, off (62) }, { 200, on (63) }, { 300, on (65) }, { 300, off (63) } } });
        addQuiet (s.blocks, 10);
        return s;
    }

    Scenario legatoAndReturns()
    {
        Scenario s { "LegatoAndReturns", {} };
        s.blocks.push_back ({ 512, { { 0, on (60) }, { 128, on (64) }, { 256, on (67) } } });
        addQuiet (s.blocks, 3);
        s.blocks.push_back ({ 512, { { 10, off (67) } } }); // returns to 64
        addQuiet (s.blocks, 3);
        s.blocks.push_back ({ 512, { { 0, off (60) } } });   // forgets 60
        s.blocks.push_back ({ 512, { { 300, off (64) } } }); // last note: release
        addQuiet (s.blocks, 8);

        // A long legato line up and down the whole range, one note per block.
        for (int note = lowNote; note <= highNote; ++note)
            s.blocks.push_back ({ 256, { { 17, on (note) } } });
        for (int note = highNote; note >= lowNote; --note)
            s.blocks.push_back ({ 256, { { 33, off (note) } } });
        addQuiet (s.blocks, 10);
        return s;
    }

    Scenario controllersAndWheel()
    {
        Scenario s { "ControllersAndPitchWheel", {} };
        s.blocks.push_back ({ 512, { { 0, on (70) } } });

        for (int b = 0; b < 20; ++b)
        {
            Block block { 512, {} };
            for (int i = 0; i < 16; ++i)
            {
                const int position = i * 31 + b % 7;
                block.events.push_back ({ position, breath ((b * 16 + i) % 128, i % 2 == 0 ? 1 : 11) });
                block.events.push_back ({ position, wheel ((b * 16 + i) * 51 % 16384) });
                block.events.push_back ({ position + 1, breath (40, 7) });                  // ignored controller
                block.events.push_back ({ position + 1, juce::MidiMessage::controllerEvent (1, 64, 127) });
            }
            s.blocks.push_back (std::move (block));
        }

        s.blocks.push_back ({ 512, { { 0, wheel (0) }, { 1, wheel (16383) }, { 2, wheel (8192) }, { 3, breath (0) }, { 4, breath (127, 11) } } });
        s.blocks.push_back ({ 512, { { 511, off (70) } } });
        addQuiet (s.blocks, 10);
        return s;
    }

    Scenario longBlocks()
    {
        Scenario s { "BlocksOf4096AndLonger", {} };
        s.blocks.push_back ({ 4096, { { 0, on (60) } } });
        s.blocks.push_back ({ 4097, { { 4096, on (62) } } }); // legato on the very last frame
        s.blocks.push_back ({ 5000, { { 4500, wheel (12000) }, { 4501, breath (100) } } });
        s.blocks.push_back ({ 8192, { { 8000, off (62) }, { 8191, off (60) } } });
        s.blocks.push_back ({ 8192, { { 0, on (80) } } });
        s.blocks.push_back ({ 12345, {} });
        s.blocks.push_back ({ 16384, { { 9000, off (80) } } });
        return s;
    }

    Scenario everyVoiceBusy()
    {
        // All at one position near the end of the block, so no fade can end
        // before the pool runs out: presses start a voice each, releases of the
        // most recent note start a return voice each.
        Scenario s { "EveryVoiceBusy", {} };
        Block block { 512, {} };
        for (int round = 0; round < 2; ++round)
        {
            for (int note = lowNote; note <= highNote; ++note)
                block.events.push_back ({ 500, on (note) });
            for (int note = highNote; note > lowNote; --note)
                block.events.push_back ({ 500, off (note) });
        }
        s.blocks.push_back (std::move (block));
        s.blocks.push_back ({ 512, { { 0, off (lowNote) } } });
        addQuiet (s.blocks, 30);
        return s;
    }

    Scenario ignoredAndOddMessages()
    {
        Scenario s { "IgnoredAndOddMessages", {} };
        const juce::uint8 sysexData[] = { 0x7E, 0x7F, 0x06, 0x01 };
        s.blocks.push_back ({ 512, {
            { 0, on (20) }, { 1, on (120) }, { 2, off (61) },                          // outside the range, not held
            { 3, on (60) }, { 4, on (60) },                                           // repeated note-on
            { 5, juce::MidiMessage::noteOn (16, 64, (juce::uint8) 1) },               // channel 16, legato
            { 6, juce::MidiMessage::noteOn (3, 64, (juce::uint8) 0) },                // velocity 0: note off
            { 7, juce::MidiMessage::aftertouchChange (1, 60, 50) },
            { 8, juce::MidiMessage::channelPressureChange (1, 50) },
            { 9, juce::MidiMessage::programChange (1, 5) },
            { 10, juce::MidiMessage::createSysExMessage (sysexData, (int) sizeof (sysexData)) },
            { 11, juce::MidiMessage::midiClock() },
            { 12, juce::MidiMessage::allNotesOff (1) },
            { 700, off (60) },                                                         // past the block's end
        } });
        addQuiet (s.blocks, 10);
        return s;
    }

    Scenario smallAndOddBlocks()
    {
        Scenario s { "SmallAndOddBlocks", {} };
        s.blocks.push_back ({ 64, { { 0, on (55) } } });
        addQuiet (s.blocks, 300, 64); // the drift clock steps many times
        s.blocks.push_back ({ 0, { { 0, on (57) } } }); // an empty block with an event
        s.blocks.push_back ({ 0, {} });
        for (const int n : { 1, 7, 441, 4095, 3 })
            s.blocks.push_back ({ n, { { n / 2, wheel (n * 3) } } });
        s.blocks.push_back ({ 441, { { 440, off (57) }, { 440, off (55) } } });
        addQuiet (s.blocks, 10, 441);
        return s;
    }

    std::vector<Scenario> scenarios()
    {
        return { freshAttackAndRelease(), legatoAndReturns(), controllersAndWheel(), longBlocks(),
                 everyVoiceBusy(), ignoredAndOddMessages(), smallAndOddBlocks() };
    }

    //==============================================================================
    class ProcessBlockWithoutAllocationOrLock : public ::testing::TestWithParam<Scenario> {};

    TEST_P (ProcessBlockWithoutAllocationOrLock, OverTheWholeScenario)
    {
        const auto& scenario = GetParam();
        FilledEngine engine (48000.0, 512);

        // Everything the blocks need is made before any block runs.
        int longest = 0;
        std::vector<juce::MidiBuffer> midi;
        for (const auto& block : scenario.blocks)
        {
            longest = juce::jmax (longest, block.numSamples);
            midi.push_back (makeMidi (block.events));
        }
        juce::AudioBuffer<float> audio (2, longest);

        int blocksWithFindings = 0;
        for (size_t b = 0; b < scenario.blocks.size(); ++b)
        {
            audio.setSize (2, scenario.blocks[b].numSamples, false, false, true);

            const auto counts = countsOfOneBlock (engine, audio, midi[b]);

            if (counts.total() != 0 && ++blocksWithFindings <= 5)
                ADD_FAILURE() << "block " << b << " (" << scenario.blocks[b].numSamples << " frames): " << counts.describe();
        }

        EXPECT_EQ (blocksWithFindings, 0);
    }

    INSTANTIATE_TEST_SUITE_P (Scenarios, ProcessBlockWithoutAllocationOrLock, ::testing::ValuesIn (scenarios()),
                              [] (const auto& testInfo) { return std::string (testInfo.param.name); });

    // The premise of the pool scenario: its first block's events, applied at
    // one position as processBlock applies them (nothing rendered in between),
    // run out of voices.
    TEST (ProcessBlockWithoutAllocationOrLockPremise, EveryVoiceBusyScenarioRunsOutOfVoices)
    {
        FilledEngine engine (48000.0, 512);
        OstrelEngineTestAccess access { *engine };
        bool ranOut = false;
        const auto scenario = everyVoiceBusy();

        for (const auto& event : scenario.blocks.front().events)
        {
            if (event.message.isNoteOn())
                access.noteOn (event.message.getNoteNumber());
            else
                access.noteOff (event.message.getNoteNumber());

            ranOut = ranOut || access.findFreeVoice() == -1;
        }

        EXPECT_TRUE (ranOut);
        EXPECT_EQ (access.heldNoteCount(), 1);
    }

    //==============================================================================
    // With the editor's keyboard connected the merge takes JUCE's keyboard-state
    // lock (see the top of this file); disconnected, the same block takes none.
    TEST (ProcessBlockKeyboardMerge, TakesOnlyTheKeyboardStateLock)
    {
        FilledEngine engine (44100.0, 512);
        juce::MidiKeyboardState keyboard;
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        engine->setEditorKeyboardState (&keyboard);
        keyboard.noteOn (1, 60, 1.0f);

        const auto connected = countsOfOneBlock (engine, audio, midi);

        engine->setEditorKeyboardState (nullptr);
        midi.clear();

        const auto disconnected = countsOfOneBlock (engine, audio, midi);

        EXPECT_GE (connected.locks, 1) << connected.describe();
        EXPECT_EQ (disconnected.total(), 0) << disconnected.describe();
    }

    // System-exclusive messages of any length, with the editor's keyboard
    // connected: the keyboard state copies each message it sees, a long one
    // to the heap, so it must not see them whole. It still shows the block's
    // notes, and its own note still reaches the engine.
    TEST (ProcessBlockKeyboardMerge, SystemExclusiveOfAnyLengthAllocatesNothing)
    {
        for (const int payload : { 2, 6, 7, 100, 4000, 65000 })
        {
            SCOPED_TRACE (payload);
            FilledEngine engine (44100.0, 512);
            OstrelEngineTestAccess access { *engine };
            juce::MidiKeyboardState keyboard;
            engine->setEditorKeyboardState (&keyboard);
            keyboard.noteOn (1, 72, 1.0f); // played with the mouse, waiting for the next block

            std::vector<juce::uint8> bytes ((size_t) payload);
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = (juce::uint8) (i % 128);

            const auto sysex = juce::MidiMessage::createSysExMessage (bytes.data(), payload);
            auto midi = makeMidi ({ { 0, sysex }, { 10, on (60) }, { 300, sysex }, { 301, sysex } });
            juce::AudioBuffer<float> audio (2, 512);

            const auto counts = countsOfOneBlock (engine, audio, midi);

            EXPECT_EQ (counts.operatorNew + counts.operatorDelete + counts.mallocCalls + counts.freeCalls, 0)
                << counts.describe();
            EXPECT_TRUE (keyboard.isNoteOn (1, 60));
            EXPECT_TRUE (access.noteHeld()[72]);
            EXPECT_TRUE (access.noteHeld()[60]);
            EXPECT_EQ (access.lastNote(), 60); // the keyboard's note came first, at position 0

            engine->setEditorKeyboardState (nullptr);
        }
    }

    // The keyboard's copy lives in storage reserved up front. A block with
    // more events than it has room for is played as it came, and the
    // keyboard sees none of it; the keyboard's own note then waits for the
    // next block. Neither the fullest copy nor a block beyond it allocates.
    TEST (ProcessBlockKeyboardMerge, BlocksUpToAndBeyondTheCopysRoomAllocateNothing)
    {
        struct Case
        {
            const char* name;
            int events;             // three bytes each, the last a note-on
            bool keyboardSeesBlock;
        };

        // Each event takes 9 bytes of the copy, which leaves 4 KiB of its
        // 64 KiB to the keyboard's own notes: 6,826 events fit.
        for (const auto& c : { Case { "TheFullestCopy", 6826, true },
                               Case { "OneEventTooMany", 6827, false },
                               Case { "FarTooMany", 20000, false } })
        {
            SCOPED_TRACE (c.name);
            FilledEngine engine (44100.0, 512);
            OstrelEngineTestAccess access { *engine };
            juce::MidiKeyboardState keyboard;
            engine->setEditorKeyboardState (&keyboard);
            keyboard.noteOn (1, 72, 1.0f); // played with the mouse, waiting for the next block

            // Built in order by hand: addEvent would search the whole buffer for each event.
            juce::MidiBuffer midi;
            const auto append = [&midi] (int position, const juce::MidiMessage& m)
            {
                const auto p = (juce::int32) position;
                const auto size = (juce::uint16) m.getRawDataSize();
                midi.data.addArray (reinterpret_cast<const juce::uint8*> (&p), (int) sizeof (p));
                midi.data.addArray (reinterpret_cast<const juce::uint8*> (&size), (int) sizeof (size));
                midi.data.addArray (m.getRawData(), m.getRawDataSize());
            };

            for (int i = 0; i < c.events - 1; ++i)
                append (i * 500 / c.events, juce::MidiMessage::controllerEvent (1, 2, i % 128));

            append (500, on (60));
            ASSERT_EQ (midi.getNumEvents(), c.events);
            juce::AudioBuffer<float> audio (2, 512);

            const auto counts = countsOfOneBlock (engine, audio, midi);

            EXPECT_EQ (counts.operatorNew + counts.operatorDelete + counts.mallocCalls + counts.freeCalls, 0)
                << counts.describe();
            EXPECT_TRUE (access.noteHeld()[60]);
            EXPECT_EQ (keyboard.isNoteOn (1, 60), c.keyboardSeesBlock);
            EXPECT_EQ (access.noteHeld()[72], c.keyboardSeesBlock);

            midi.clear();
            engine->processBlock (audio, midi);
            EXPECT_TRUE (access.noteHeld()[72]);

            engine->setEditorKeyboardState (nullptr);
        }
    }
}
