// SPDX-License-Identifier: GPL-3.0-or-later
// The saved state: the exact block a new engine writes, what a restore changes
// (every instrument, and the flags also after a failed load), and blocks that
// must change nothing (corrupt, or hostile to JUCE's XML reader).
#include <gtest/gtest.h>

#include "engine/StateBlock.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/EngineTestAccess.h"
#include "tests/support/LoadFixtures.h"
#include "tests/support/ModalDismisser.h"

#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace
{
using namespace tarnwick::test;
using namespace std::chrono_literals;

juce::MemoryBlock bytes (const std::string& s) { return { s.data(), s.size() }; }

/** A block in the host's wrapper around `text`, with the stored length given
    (by default the text's own) and a zero byte after the text. */
juce::MemoryBlock wrap (const std::string& text, std::optional<int> storedLength = {}, bool zeroByte = true)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt (storedLength.value_or ((int) text.size()));
    out.write (text.data(), text.size());

    if (zeroByte)
        out.writeByte (0);

    return out.getMemoryBlock();
}

std::string textOf (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

float tagOf (const juce::AudioBuffer<float>& entry)
{
    return entry.getNumChannels() > 0 && entry.getNumSamples() > 100 ? entry.getSample (0, 100) : -1.0f;
}

struct SavedStateTest : ::testing::Test
{
    SavedStateTest()
    {
        resources.writeArchive (taggedInstruments ({ 0, 3 }));
        engine = std::make_unique<OstrelAudioProcessor>();
        engine->stopTimer(); // the controller link is tested elsewhere
    }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        engine->getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block)
    {
        engine->setStateInformation (block.getData(), (int) block.getSize());
    }

    /** The engine as a new one is, with nothing restored: no load, no flag. */
    void expectUntouched()
    {
        EXPECT_EQ (engine->reverbAmount.load(), -50.0f);
        EXPECT_EQ (engine->currentInstrument, 0);
        EXPECT_FALSE (engine->instrumentLoaded.load());
        EXPECT_FALSE (engine->reverbChanged.load());
        EXPECT_FALSE (engine->instrumentChanged.load());
        EXPECT_TRUE (dismisser.seen().empty());
    }

    OstrelEngineTestAccess access() { return { *engine }; }

    ScopedResources resources;
    std::unique_ptr<OstrelAudioProcessor> engine;
    ModalDismisser dismisser;
};

TEST_F (SavedStateTest, NewEngineWritesThe92ByteBlock)
{
    const auto block = state();
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?> <Root Reverberation="-50.0" Instrument="0"/>)";

    ASSERT_EQ (block.getSize(), 92u);
    const auto* b = static_cast<const unsigned char*> (block.getData());
    const unsigned char head[] = { 0x56, 0x43, 0x32, 0x21, 0x53, 0x00, 0x00, 0x00 };
    EXPECT_TRUE (std::equal (head, head + 8, b));
    EXPECT_EQ (text.size(), 83u);
    EXPECT_EQ (textOf (block), text);
    EXPECT_EQ (b[91], 0);

    // The destination's previous content is replaced, not appended to.
    juce::MemoryBlock reused (500, true);
    engine->getStateInformation (reused);
    EXPECT_EQ (reused, block);
}

TEST_F (SavedStateTest, ReverbAmountIsWrittenAsJuceWritesDoubles)
{
    const struct { float amount; const char* text; } cases[] = {
        { 0.0f, "0.0" }, { 100.0f, "100.0" }, { -12.5f, "-12.5" }, { -100.0f, "-100.0" },
        { -12.34f, "-12.34000015258789" }, { 150.0f, "150.0" },
    };

    for (const auto& c : cases)
    {
        engine->setReverb (c.amount);
        const auto text = textOf (state());
        EXPECT_NE (text.find (std::string ("Reverberation=\"") + c.text + "\" Instrument=\"0\"/>"), std::string::npos)
            << c.amount << ": " << text;
    }
}

TEST_F (SavedStateTest, StateNamesTheChosenInstrumentEvenAfterAFailedLoad)
{
    engine->loadInstrument (0);
    ASSERT_TRUE (engine->instrumentLoaded.load());

    // With the archive gone the load of instrument 2 ends at the missing-archive
    // warning; the state still names instrument 2.
    resources.archiveFile().deleteFile();
    engine->loadInstrument (2);

    EXPECT_NE (textOf (state()).find ("Instrument=\"2\""), std::string::npos);
}

TEST_F (SavedStateTest, RestoreSetsReverbLoadsTheInstrumentAndRaisesBothFlags)
{
    struct Case { const char* name; std::string text; float amount; float wet, dry; int instrument; };
    const Case cases[] = {
        { "root without attributes", "<Root/>", -50.0f, 0.5f, 1.0f, 0 },
        { "another tag", R"(<Other Reverberation="20" Instrument="3"/>)", 20.0f, 1.0f, 0.8f, 3 },
        { "amount beyond the knob's range", R"(<Root Reverberation="150" Instrument="0"/>)", 100.0f, 1.0f, 0.0f, 0 },
        { "leading numbers", R"(<Root Reverberation="-25.5abc" Instrument="3.9"/>)", -25.5f, 0.745f, 1.0f, 3 },
        { "no number", R"(<Root Reverberation="loud" Instrument="x"/>)", 0.0f, 1.0f, 1.0f, 0 },
        // An exponent too long for JUCE's reader: as good as zero.
        { "huge negative exponent", R"(<Root Reverberation="5e-00099999999999" Instrument="0"/>)", 0.0f, 1.0f, 1.0f, 0 },
        { "own block", textOf (wrap (R"(<?xml version="1.0" encoding="UTF-8"?> <Root Reverberation="-12.5" Instrument="3"/>)")),
          -12.5f, 0.875f, 1.0f, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engine->reverbChanged = false;
        engine->instrumentChanged = false;
        engine->instrumentLoaded = false;

        restore (wrap (c.text));

        EXPECT_EQ (engine->reverbAmount.load(), c.amount);
        EXPECT_FLOAT_EQ (access().wetGain(), c.wet);
        EXPECT_FLOAT_EQ (access().dryGain(), c.dry);
        EXPECT_EQ (engine->currentInstrument, c.instrument);
        EXPECT_TRUE (engine->instrumentLoaded.load());
        EXPECT_EQ (access().currentLowNote(), engine->instruments[(size_t) c.instrument].lowNote);
        // The bank holds the restored instrument's files (fixture tag 0.1 * index + 0.010 at the low note).
        EXPECT_NEAR (tagOf (access().sustainSamples()[access().currentLowNote()]),
                     fixtureTag (c.instrument, 10), 1.0e-4f);
        EXPECT_TRUE (engine->reverbChanged.load());
        EXPECT_TRUE (engine->instrumentChanged.load());
    }

    for (const auto& window : dismisser.seen())
        EXPECT_EQ (window.title, "Loading the instrument");
}

TEST_F (SavedStateTest, SavedBlockRestoresIntoANewEngine)
{
    engine->setReverb (20.0f);
    engine->loadInstrument (3);
    const auto saved = state();

    engine.reset();
    engine = std::make_unique<OstrelAudioProcessor>();
    restore (saved);

    EXPECT_EQ (engine->reverbAmount.load(), 20.0f);
    EXPECT_EQ (engine->currentInstrument, 3);
    EXPECT_TRUE (engine->instrumentLoaded.load());
    EXPECT_EQ (state(), saved);
}

// Every instrument comes back from a saved block, into an engine whose archive
// holds only that instrument's files.
class RoundTrip : public SavedStateTest, public ::testing::WithParamInterface<int> {};

TEST_P (RoundTrip, EveryInstrumentComesBackFromItsSavedBlock)
{
    const int index = GetParam();
    engine.reset();
    resources.writeArchive (taggedInstruments ({ index }));
    engine = std::make_unique<OstrelAudioProcessor>();
    engine->stopTimer();

    engine->setReverb (20.0f);
    engine->loadInstrument (index);
    ASSERT_TRUE (engine->instrumentLoaded.load());
    const int lowNote = access().currentLowNote();
    const float loadedTag = tagOf (access().sustainSamples()[lowNote]);
    ASSERT_GT (loadedTag, 0.0f);
    const auto saved = state();

    engine.reset();
    engine = std::make_unique<OstrelAudioProcessor>();
    engine->stopTimer();
    restore (saved);

    EXPECT_EQ (engine->currentInstrument, index);
    EXPECT_TRUE (engine->instrumentLoaded.load());
    EXPECT_EQ (access().currentLowNote(), lowNote);
    EXPECT_EQ (tagOf (access().sustainSamples()[lowNote]), loadedTag);
    EXPECT_EQ (engine->reverbAmount.load(), 20.0f);
    EXPECT_TRUE (engine->reverbChanged.load());
    EXPECT_TRUE (engine->instrumentChanged.load());
    EXPECT_EQ (state(), saved);
}

INSTANTIATE_TEST_SUITE_P (Instruments, RoundTrip, ::testing::Range (0, 5));

// A restore whose load fails still restores both values and raises both
// flags, so the editor shows the restored amount and instrument.
TEST_F (SavedStateTest, FailedLoadAfterARestoreStillRaisesBothFlags)
{
    const struct { const char* name; bool archiveGone; } cases[] = {
        { "unreadable sample files", false },
        { "archive gone", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engine.reset();
        // Instrument 2's every file is one that no format reads.
        resources.writeArchive (instrumentEntries (tarnwick::makeInstrumentTable()[2],
                                                   [] (int, bool) { return juce::MemoryBlock ("not audio at all", 16); }));
        engine = std::make_unique<OstrelAudioProcessor>();
        engine->stopTimer();

        if (c.archiveGone)
            resources.archiveFile().deleteFile();

        {
            CapturingLogger log;
            restore (wrap (R"(<Root Reverberation="30" Instrument="2"/>)"));

            if (! c.archiveGone)
            {
                EXPECT_TRUE (log.lines.size() == 1 && log.lines[0].startsWith ("Could not load track from file "))
                    << log.lines.joinIntoString ("\n");
            }
        }

        EXPECT_EQ (engine->currentInstrument, 2);
        EXPECT_FALSE (engine->instrumentLoaded.load());
        EXPECT_EQ (engine->reverbAmount.load(), 30.0f);
        EXPECT_TRUE (engine->reverbChanged.load());
        EXPECT_TRUE (engine->instrumentChanged.load());
    }

    // The load of the unreadable files ran behind its window and said it
    // failed; the gone archive was reported instead.
    const auto& windows = dismisser.seen();
    ASSERT_EQ (windows.size(), 3u);
    EXPECT_EQ (windows[0].title, "Loading the instrument");
    EXPECT_TRUE (windows[1].message.startsWith ("The instrument could not be loaded")) << windows[1].message;
    EXPECT_EQ (windows[2].message, "Cannot find resources file. Please reinstall the application");
}

// An index that names no instrument is never used: the reverb is restored and
// the flags raised, but no load starts and the current instrument stays.
TEST_F (SavedStateTest, InstrumentOutsideTheTableKeepsTheCurrentOne)
{
    engine->loadInstrument (3);
    ASSERT_TRUE (engine->instrumentLoaded.load());

    for (const char* value : { "5", "-1", "2147483647", "-2147483648", "99999999999" })
    {
        SCOPED_TRACE (value);
        engine->reverbChanged = false;
        engine->instrumentChanged = false;

        restore (wrap (std::string (R"(<Root Reverberation="10" Instrument=")") + value + "\"/>"));

        EXPECT_EQ (engine->currentInstrument, 3);
        EXPECT_TRUE (engine->instrumentLoaded.load());
        EXPECT_EQ (engine->reverbAmount.load(), 10.0f);
        EXPECT_TRUE (engine->reverbChanged.load());
        EXPECT_TRUE (engine->instrumentChanged.load());
    }
}

TEST_F (SavedStateTest, CorruptBlocksChangeNothing)
{
    const std::string good = R"(<Root Reverberation="20" Instrument="3"/>)";
    auto wrongMagic = wrap (good);
    static_cast<char*> (wrongMagic.getData())[3] = '?';

    const struct { const char* name; juce::MemoryBlock block; } cases[] = {
        { "empty", {} },
        { "8 bytes", bytes (std::string ("VC2!\x05\0\0\0", 8)) },
        { "wrong magic", wrongMagic },
        { "zero length", wrap (good, 0) },
        { "negative length", wrap (good, -5) },
        // Cut inside a quoted value. (JUCE's reader takes a start tag cut after
        // a complete attribute, so a cut there would still restore.)
        { "length past the end, cut mid-value", wrap (good.substr (0, 22), 4000, false) },
        { "text that does not parse", wrap (R"(<Root Reverberation="20" Instrument/>)") },
        { "not XML at all", wrap ("hello") },
        { "element in another wrapper", bytes (good) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restore (c.block);
        expectUntouched();
    }

    // A null pointer with a size, as no host should pass, is refused too.
    engine->setStateInformation (nullptr, 100);
    expectUntouched();
}

/** The three texts that break JUCE 7.0.5's reader when handed to it directly:
    a read past the end of the text (a UTF-8 lead byte as the block's last
    byte), an endless loop (a processing instruction inside an element), and a
    stack overflow (200,000 nested elements). Each must be refused at once. */
std::vector<std::pair<const char*, juce::MemoryBlock>> hostileBlocks()
{
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";

    return {
        // The stored length runs past the end, so the text ends at the lead byte.
        { "invalid UTF-8 at the end", wrap ("<Root Reverberation=\"\xF4", 1000, false) },
        { "processing instruction inside an element", wrap ("<c><?x?>b</c>") },
        { "very deep nesting", wrap (deep) },
    };
}

TEST_F (SavedStateTest, TextsThatBreakJucesReaderAreRefusedWithinATimeLimit)
{
    for (auto& [name, block] : hostileBlocks())
    {
        SCOPED_TRACE (name);

        // Off the message thread so that a hang can be timed out; a refused
        // block touches nothing of the engine.
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        auto* target = engine.get();
        std::thread ([done, target, b = block]
        {
            target->setStateInformation (b.getData(), (int) b.getSize());
            done->set_value();
        }).detach();

        ASSERT_EQ (finished.wait_for (5s), std::future_status::ready) << "setStateInformation did not return";
        expectUntouched();
    }
}
}
