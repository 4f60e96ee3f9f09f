// SPDX-License-Identifier: GPL-3.0-or-later
// The editor opened and closed again and again while an audio thread renders
// and plays from the on-screen keyboard's state. Run under ThreadSanitizer as
// well (label "threaded"); needs a display (xvfb-run).
#include <gtest/gtest.h>

#include "tests/support/FilledEngine.h"
#include "ui/OstrelAudioProcessorEditor.h"

#include <atomic>
#include <thread>

namespace
{
using namespace tarnwick::test;

TEST (EditorWhileRendering, OpeningAndClosingNeverLeavesTheAudioThreadAStaleKeyboard)
{
    constexpr int blockSize = 256;
    FilledEngine engine (44100.0, blockSize, 0);

    std::atomic<bool> keepRunning { true };
    std::atomic<long> blocks { 0 };
    std::atomic<float> loudest { 0.0f };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int wheel = 0;

        while (keepRunning.load (std::memory_order_acquire))
        {
            midi.clear();
            // Moves the pitch wheel and the breath now and then, as a player
            // would, so the editor's flags keep being raised.
            wheel = (wheel + 611) % 16384;
            midi.addEvent (juce::MidiMessage::pitchWheel (1, wheel), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 11, wheel % 128), 10);
            engine->processBlock (buffer, midi);
            loudest.store (juce::jmax (loudest.load (std::memory_order_relaxed), peak (buffer)), std::memory_order_relaxed);
            blocks.fetch_add (1, std::memory_order_release);
            std::this_thread::yield();
        }
    });

    for (int round = 0; round < 25; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (engine->createEditor());
        auto* state = engine->editorKeyboardState.load();
        ASSERT_NE (state, nullptr);

        // A few ticks, with a key held on the on-screen keyboard.
        state->noteOn (1, 60 + round % 12, 1.0f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (45);
        state->noteOff (1, 60 + round % 12, 0.0f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        editor.reset();
        EXPECT_EQ (engine->editorKeyboardState.load(), nullptr);
    }

    keepRunning.store (false, std::memory_order_release);
    audio.join();

    EXPECT_GT (blocks.load(), 25);
    EXPECT_GT (loudest.load(), 0.0f) << "no key from the on-screen keyboard sounded";
}
}
