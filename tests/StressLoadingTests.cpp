// SPDX-License-Identifier: GPL-3.0-or-later
// The audio thread keeps rendering while the message thread replaces what it
// plays: instruments loaded again and again behind the real loading window, and
// the editor's keyboard state connected and disconnected. Run under
// ThreadSanitizer as well (label "threaded"); needs a display (xvfb-run).
#include "tests/support/FilledEngine.h"
#include "tests/support/ModalDismisser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace
{
    // Both instruments of the fixture play these notes.
    constexpr int commonLowNote = 52;
    constexpr int commonHighNote = 84;
    constexpr int blockSize = 256;

    /** Small sample files: four layers just past the sustain loop's start. */
    juce::MemoryBlock smallSampleFile()
    {
        return encodeFlac (makeLayeredSample (22400), 44100.0, 16);
    }

    /** Spins the message loop in short slices until the condition holds or
        the time is up. */
    template <typename Condition>
    bool waitFor (Condition&& condition, std::chrono::milliseconds timeout = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }

        return true;
    }

    /** Plays the engine on its own thread like a device callback: one block
        after another, each with a few random notes, breath controllers and
        pitch-wheel moves. Asked to probe, it releases its notes, waits for a
        silent block, then starts a fresh note and reports once a block sounds. */
    class AudioThread
    {
    public:
        explicit AudioThread (OstrelAudioProcessor& e) : engine (e)
        {
            thread = std::thread ([this] { run(); });
        }

        ~AudioThread() { stop(); }

        void stop()
        {
            keepRunning.store (false);

            if (thread.joinable())
                thread.join();
        }

        /** Asks for a probe; answered through heardProbe(). */
        void requestProbe (int id) { probeRequested.store (id, std::memory_order_release); }
        int heardProbe() const { return probeHeard.load (std::memory_order_acquire); }

        /** 0 idle, 1 waiting for silence, 2 waiting for the probe note. */
        int probePhase() const { return phase.load (std::memory_order_acquire); }

        long blocksRendered() const { return blocks.load (std::memory_order_acquire); }
        long lastSoundingBlock() const { return lastSounding.load (std::memory_order_acquire); }

        void setPlaysNotes (bool shouldPlay) { playsNotes.store (shouldPlay); }

    private:
        void run()
        {
            juce::AudioBuffer<float> audio (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);
            juce::Random random (4321);
            std::vector<int> held;
            int probing = 0;
            bool silent = false;

            while (keepRunning.load())
            {
                midi.clear();

                const int requested = probeRequested.load (std::memory_order_acquire);
                if (requested != probing && requested != probeHeard.load (std::memory_order_relaxed))
                {
                    // Release what we hold (the engine forgot it at the load anyway).
                    for (const int note : held)
                        midi.addEvent (off (note), 0);
                    held.clear();
                    probing = requested;
                    phase.store (1, std::memory_order_release);
                }
                else if (probing != 0 && phase.load (std::memory_order_relaxed) == 1 && silent)
                {
                    midi.addEvent (breath (90), 0);
                    midi.addEvent (on (60), 1);
                    held.push_back (60);
                    phase.store (2, std::memory_order_release);
                }
                else if (probing == 0 && playsNotes.load())
                {
                    addRandomEvents (midi, random, held);
                }

                engine.processBlock (audio, midi);

                silent = peak (audio) == 0.0f;
                const long index = blocks.fetch_add (1, std::memory_order_acq_rel) + 1;

                if (! silent)
                    lastSounding.store (index, std::memory_order_release);

                if (probing != 0 && phase.load (std::memory_order_relaxed) == 2 && ! silent)
                {
                    probeHeard.store (probing, std::memory_order_release);
                    phase.store (0, std::memory_order_release);
                    probing = 0;
                }

                std::this_thread::sleep_for (300us);
            }
        }

        static void addRandomEvents (juce::MidiBuffer& midi, juce::Random& random, std::vector<int>& held)
        {
            // Positions only move forward, so that the engine sees the events
            // in the order in which `held` follows them.
            const int count = random.nextInt (4);
            int position = 0;

            for (int i = 0; i < count; ++i)
            {
                position += random.nextInt (blockSize - position);

                switch (random.nextInt (4))
                {
                    case 0:
                        if (held.size() < 4)
                        {
                            const int note = commonLowNote + random.nextInt (commonHighNote - commonLowNote + 1);
                            midi.addEvent (on (note), position);
                            held.push_back (note);
                        }
                        break;

                    case 1:
                        if (! held.empty())
                        {
                            const auto which = (size_t) random.nextInt ((int) held.size());
                            midi.addEvent (off (held[which]), position);
                            held.erase (held.begin() + (std::ptrdiff_t) which);
                        }
                        break;

                    case 2:
                        midi.addEvent (breath (30 + random.nextInt (98), random.nextBool() ? 1 : 11), position);
                        break;

                    default:
                        midi.addEvent (wheel (random.nextInt (16384)), position);
                        break;
                }
            }
        }

        OstrelAudioProcessor& engine;
        std::atomic<bool> keepRunning { true };
        std::atomic<bool> playsNotes { true };
        std::atomic<int> probeRequested { 0 };
        std::atomic<int> probeHeard { 0 };
        std::atomic<int> phase { 0 };
        std::atomic<long> blocks { 0 };
        std::atomic<long> lastSounding { 0 };
        std::thread thread;
    };

    //==============================================================================
    TEST (StressLoading, SoundResumesAfterEveryLoadWhileBlocksRender)
    {
        ScopedResources resources;
        {
            const auto sampleFile = smallSampleFile();
            const auto table = tarnwick::makeInstrumentTable();
            std::vector<tarnwick::ArchiveEntry> entries;

            for (const int instrument : { 1, 4 })
                for (auto& entry : instrumentEntries (table[(size_t) instrument], [&] (int, bool) { return sampleFile; }))
                    entries.push_back (std::move (entry));

            resources.writeArchive (entries);
        }

        ModalDismisser dismisser;
        auto engine = std::make_unique<OstrelAudioProcessor>();
        engine->stopTimer(); // the controller link's warning is tested on its own
        engine->setRateAndBufferSizeDetails (44100.0, blockSize);
        // Dry only, so a block falls silent as soon as the voices do (the
        // convolution still runs on every block).
        engine->setReverb (-100.0f);

        constexpr int numLoads = 24;
        int resumed = 0;
        {
            AudioThread audio (*engine);

            for (int load = 1; load <= numLoads; ++load)
            {
                engine->loadInstrument (load % 2 == 1 ? 1 : 4);
                ASSERT_TRUE (engine->instrumentLoaded.load()) << "load " << load;
                ASSERT_FALSE (engine->instrumentLoading.load()) << "load " << load;

                audio.requestProbe (load);

                if (waitFor ([&] { return audio.heardProbe() == load; }))
                    ++resumed;
                else
                    ADD_FAILURE() << "no sound after load " << load << " (probe phase " << audio.probePhase() << ")";

                // Let the random playing go on over the next load's start.
                const long until = audio.blocksRendered() + 5;
                waitFor ([&] { return audio.blocksRendered() >= until; });
            }

            audio.stop();
        }

        EXPECT_EQ (resumed, numLoads);

        for (const auto& window : dismisser.seen())
            EXPECT_EQ (window.title, "Loading the instrument") << window.message;

        EXPECT_EQ ((int) dismisser.seen().size(), numLoads);

        engine.reset();
    }

    //==============================================================================
    TEST (StressKeyboardState, ConnectAndDisconnectWhileBlocksRender)
    {
        FilledEngine engine (44100.0, blockSize);
        engine->setReverb (-100.0f); // silent as soon as the voices are
        AudioThread audio (*engine);
        audio.setPlaysNotes (false); // only the on-screen keyboard plays

        constexpr int cycles = 150;
        int sounded = 0;

        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            // A fresh keyboard state each time, destroyed right after it is
            // disconnected: a block still using it would touch freed memory.
            auto keyboard = std::make_unique<juce::MidiKeyboardState>();
            engine->setEditorKeyboardState (keyboard.get());
            // Disconnects before the keyboard goes, however this cycle ends.
            const juce::ScopeGuard disconnect { [&] { engine->setEditorKeyboardState (nullptr); } };

            // Start from silence, so that the sound below is this cycle's note.
            ASSERT_TRUE (waitFor ([&] { return audio.blocksRendered() >= audio.lastSoundingBlock() + 2; }));

            const int note = commonLowNote + cycle % (commonHighNote - commonLowNote + 1);
            const int channel = 1 + cycle % 16;
            const long pressedAt = audio.blocksRendered();
            keyboard->noteOn (channel, note, 0.8f);

            ASSERT_TRUE (waitFor ([&] { return audio.blocksRendered() >= pressedAt + 3; }));
            if (audio.lastSoundingBlock() > pressedAt)
                ++sounded;

            const long releasedAt = audio.blocksRendered();
            keyboard->noteOff (channel, note, 0.0f);
            ASSERT_TRUE (waitFor ([&] { return audio.blocksRendered() >= releasedAt + 2; }));
        }

        audio.stop();

        EXPECT_EQ (sounded, cycles);
    }
}
