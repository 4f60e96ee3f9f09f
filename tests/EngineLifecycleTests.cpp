// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/support/EngineTestAccess.h"
#include "tests/support/LoadFixtures.h"
#include "tests/support/ModalDismisser.h"

namespace
{
using namespace tarnwick::test;

struct EngineTest : ::testing::Test
{
    // The archive is written before the engine is made because construction reads its index; the
    // first test checks the path and offsets that this read leaves behind.
    EngineTest()
    {
        resources.writeArchive (taggedInstruments ({ 0 }));
        engine = std::make_unique<OstrelAudioProcessor>();
    }

    // Gives a fresh test-only view of the engine on each call; it holds the engine by reference,
    // so it must not outlive the fixture's engine.
    OstrelEngineTestAccess access() { return { *engine }; }

    // Declared before the engine, so it is destroyed after the engine: the archive files stay in
    // place for as long as the engine lives.
    ScopedResources resources;
    std::unique_ptr<OstrelAudioProcessor> engine;
};

TEST_F (EngineTest, ConstructionReadsTheIndexAndStartsTheTimer)
{
    EXPECT_TRUE (access().timerRunning());
    EXPECT_EQ (engine->getTimerInterval(), 1000);
    EXPECT_EQ (access().archivePath(), resources.archiveFile().getFullPathName());
    EXPECT_EQ (access().archiveOffsets().size(), 46); // 23 files in each bank
    EXPECT_EQ (access().archiveKey().length(), 70);

    // Right after construction, instrument 0 is selected but nothing is loaded or loading: loading
    // only begins at the first prepareToPlay.
    EXPECT_EQ (engine->currentInstrument, 0);
    EXPECT_FALSE (engine->instrumentLoaded.load());
    EXPECT_FALSE (engine->instrumentLoading.load());
    EXPECT_EQ (engine->airValue.load(), 64);
    EXPECT_EQ (engine->pitchBend.load(), 0.0f);
    EXPECT_EQ (engine->editorKeyboardState.load(), nullptr);

    // No change flag is raised at construction; the first prepare raises instrumentChanged.
    for (auto* flag : { &engine->vibratoChanged, &engine->airChanged, &engine->reverbChanged, &engine->instrumentChanged })
        EXPECT_FALSE (flag->load());

    // The bus layout has no input bus and one stereo output bus, named "Output".
    EXPECT_EQ (engine->getTotalNumInputChannels(), 0);
    EXPECT_EQ (engine->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (engine->getBus (false, 0)->getName(), "Output");
}

TEST_F (EngineTest, HostCallbacksAnswerAsAnInstrumentWithOneEmptyProgram)
{
    EXPECT_EQ (engine->getName(), "Tarnwick");
    EXPECT_EQ (engine->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (engine->acceptsMidi());
    EXPECT_FALSE (engine->producesMidi());
    EXPECT_FALSE (engine->isMidiEffect());
    EXPECT_TRUE (engine->hasEditor());
    EXPECT_EQ (engine->getNumPrograms(), 1);

    // An out-of-range program index is ignored, and the single program 0 stays current.
    engine->setCurrentProgram (3);
    EXPECT_EQ (engine->getCurrentProgram(), 0);

    // Negative indices and indices past the single program give an empty name too, rather than
    // failing.
    for (const int index : { -1, 0, 1, 7 })
        EXPECT_TRUE (engine->getProgramName (index).isEmpty());
}

TEST_F (EngineTest, OnlyMonoAndStereoOutputsAreSupported)
{
    using Set = juce::AudioChannelSet;

    // Only the output bus decides: mono and stereo pass, while 5.1, a disabled set or no output
    // bus at all fail, whatever the inputs are.
    const struct { juce::Array<Set> inputs, outputs; bool supported; } cases[] = {
        { {}, { Set::stereo() }, true },
        { {}, { Set::mono() }, true },
        { { Set::create5point1() }, { Set::stereo() }, true }, // inputs are not looked at
        { {}, { Set::create5point1() }, false },
        { {}, { Set::disabled() }, false },
        { { Set::stereo() }, {}, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        // The streamed bus counts tell a failing case apart in the test log.
        EXPECT_EQ (engine->isBusesLayoutSupported (layout), c.supported)
            << c.outputs.size() << " outputs, " << c.inputs.size() << " inputs";
    }
}

TEST_F (EngineTest, FirstPrepareLoadsTheCurrentInstrumentAndLaterOnesDoNot)
{
    engine->prepareToPlay (44100.0, 512);

    EXPECT_TRUE (engine->instrumentLoaded.load());
    EXPECT_TRUE (engine->instrumentChanged.load());

    // A second prepare, even with the archive gone, neither loads nor warns.
    engine->instrumentChanged = false;
    // With the archive gone, any later read would raise the missing-archive warning seen in the
    // test below. An empty window list therefore shows that later prepares never go back to the
    // archive.
    resources.archiveFile().deleteFile();
    ModalDismisser dismisser;

    engine->prepareToPlay (44100.0, 512);
    engine->prepareToPlay (48000.0, 256);

    EXPECT_TRUE (dismisser.seen().empty());
    // instrumentChanged was cleared by hand above and stays false, so the later prepares started
    // no load.
    EXPECT_FALSE (engine->instrumentChanged.load());
    EXPECT_TRUE (engine->instrumentLoaded.load());
}

TEST_F (EngineTest, PrepareWhileALoadIsRunningStartsNothing)
{
    // Set by hand to stand for a load in progress; prepare then skips the load and even the
    // archive check, so no warning appears.
    engine->instrumentLoading = true;
    resources.archiveFile().deleteFile();
    ModalDismisser dismisser;

    engine->prepareToPlay (44100.0, 512);

    EXPECT_TRUE (dismisser.seen().empty());
    EXPECT_FALSE (engine->instrumentChanged.load());
}

TEST_F (EngineTest, AnArchiveRemovedAfterStartWarnsAtEveryPrepareAndTheProgramGoesOn)
{
    // The index was read at construction, but the file is gone by the time of the first prepare.
    // Since nothing ever loads, each prepare tries again and warns again, while instrumentChanged
    // is still raised.
    resources.archiveFile().deleteFile();
    ModalDismisser dismisser;

    engine->prepareToPlay (44100.0, 512);
    EXPECT_TRUE (engine->instrumentChanged.load());
    engine->prepareToPlay (44100.0, 512);

    ASSERT_EQ (dismisser.seen().size(), 2u);
    for (const auto& window : dismisser.seen())
    {
        EXPECT_EQ (window.title, "Warning");
        EXPECT_EQ (window.message, "Cannot find resources file. Please reinstall the application");
    }

    EXPECT_FALSE (engine->instrumentLoaded.load());
}

TEST_F (EngineTest, TheEditorConnectsItsKeyboardForItsLifetime)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (engine->createEditor());

    ASSERT_NE (editor, nullptr);
    // A live editor publishes its keyboard state through this atomic pointer, and destroying the
    // editor clears it back to null.
    EXPECT_NE (engine->editorKeyboardState.load(), nullptr);
    EXPECT_EQ (editor->getWidth(), 720);
    EXPECT_EQ (editor->getHeight(), 580);

    editor.reset();
    EXPECT_EQ (engine->editorKeyboardState.load(), nullptr);
}

TEST_F (EngineTest, WithoutAnInstrumentABlockIsSilentAndItsMidiIsDropped)
{
    // Sets the rate without prepareToPlay, so no instrument load starts and the block runs with
    // nothing loaded.
    engine->setRateAndBufferSizeDetails (44100.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    // A new AudioBuffer's samples are not initialised, so they are zeroed here. The single 1.0
    // sample then shows that the engine cleared the block instead of passing its input through.
    block.applyGain (0.0f);
    block.setSample (0, 3, 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 90), 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 20);

    engine->processBlock (block, midi);

    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);
    // The controller event leaves airValue at 64 and airChanged unset, so with no instrument
    // loaded the block's MIDI is not acted on.
    EXPECT_EQ (engine->airValue.load(), 64);
    EXPECT_FALSE (engine->airChanged.load());
}
}
