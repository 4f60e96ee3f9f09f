// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/support/CapturingLogger.h"
#include "tests/support/EngineTestAccess.h"
#include "tests/support/LoadFixtures.h"
#include "tests/support/ModalDismisser.h"

#include "engine/InstrumentLoading.h"
#include "engine/StateBlock.h"
#include "ui/OstrelAudioProcessorEditor.h"

#include "tools/archive/ArchiveWriter.h"

#include "ArchiveKey.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <thread>

namespace
{
using namespace tarnwick::test;

constexpr auto missingArchiveText = "Cannot find resources file. Please reinstall the application";
constexpr auto damagedText = "The instrument could not be loaded: the resources file is damaged. Please reinstall the application";
constexpr auto incompleteText = "The resources file is incomplete: some notes of the instrument are missing and stay silent. "
                                "Please reinstall the application";
constexpr auto unusableText = "The resources file is damaged: some notes of the instrument cannot be played and stay silent. "
                              "Please reinstall the application";
constexpr auto outOfMemoryText = "The instrument could not be loaded: there is not enough memory. "
                                 "Please close other applications and choose the instrument again";
constexpr auto noThreadText = "The instrument could not be loaded: the system cannot start another task. "
                              "Please close other applications and choose the instrument again";

juce::String expectedName (const char* set, const char* tag, int fileNumber)
{
    return juce::String (set) + tag + juce::String (fileNumber) + "aligned-adjusted.flac";
}

float tagOf (const juce::AudioBuffer<float>& entry)
{
    return entry.getNumChannels() > 0 && entry.getNumSamples() > 0 ? entry.getSample (0, 100) : -1.0f;
}

juce::int64 bankBytes (OstrelEngineTestAccess& access)
{
    juce::int64 total = 0;

    for (auto* bank : { access.legatoSamples(), access.sustainSamples() })
        for (int note = 0; note < 128; ++note)
            total += (juce::int64) bank[note].getNumChannels() * bank[note].getNumSamples() * (juce::int64) sizeof (float);

    return total;
}

/** Holds every load back at its first bank entry until released (or until
    the loader is asked to stop). */
struct HeldLoad
{
    HeldLoad()
    {
        tarnwick::setLoaderHookForTesting ([this] (const juce::String&)
        {
            while (! released.wait (10))
                if (juce::Thread::currentThreadShouldExit())
                    return;
        });
    }

    ~HeldLoad() { tarnwick::setLoaderHookForTesting ({}); }

    juce::WaitableEvent released { true };
};

struct LoadingTest : ::testing::Test
{
    void makeEngine (const std::vector<tarnwick::ArchiveEntry>& entries)
    {
        resources.writeArchive (entries);
        engine = std::make_unique<OstrelAudioProcessor>();
        // The controller link's timer would show its own warning once an
        // instrument has loaded, among the windows these tests count.
        engine->stopTimer();
        access = std::make_unique<OstrelEngineTestAccess> (OstrelEngineTestAccess { *engine });
    }

    bool fill (int index, std::vector<double>* progress = nullptr)
    {
        return access->fillSampleBanks (index, [progress] (double value)
        {
            if (progress != nullptr)
                progress->push_back (value);
        });
    }

    ScopedResources resources;
    std::unique_ptr<OstrelAudioProcessor> engine;
    std::unique_ptr<OstrelEngineTestAccess> access;
};

TEST_F (LoadingTest, AsksForEachNotesFileInPairsInBothBanks)
{
    makeEngine (placeholderArchive (1)); // none of instrument 0's files
    CapturingLogger log;

    EXPECT_TRUE (fill (0));

    // Each file once, though both notes of its pair ask for it.
    juce::StringArray expected;
    for (const auto* tag : { "-realleg-vels_", "-vels_" })
        for (int fileNumber = 10; fileNumber <= 54; fileNumber += 2)
            expected.add ("Could not find track file " + expectedName ("setAlder", tag, fileNumber));

    EXPECT_EQ (log.lines, expected);
    EXPECT_TRUE (expected[0].endsWith ("setAlder-realleg-vels_10aligned-adjusted.flac"));
    EXPECT_TRUE (expected[22].endsWith ("setAlder-realleg-vels_54aligned-adjusted.flac"));

    // Missing files are skipped, and the load still completes.
    EXPECT_TRUE (engine->instrumentLoaded.load());
}

TEST_F (LoadingTest, ProgressRunsFromZeroToOneAcrossBothPasses)
{
    makeEngine (taggedInstruments ({ 0 }));
    std::vector<double> progress;

    ASSERT_TRUE (fill (0, &progress));

    ASSERT_EQ (progress.size(), 90u);
    EXPECT_EQ (progress[0], 0.0);   // first legato note
    EXPECT_EQ (progress[44], 0.5);  // last legato note
    EXPECT_EQ (progress[45], 0.5);  // first sustain note
    EXPECT_EQ (progress[89], 1.0);  // last sustain note, set before it is read
    EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end()));
}

TEST_F (LoadingTest, SwitchingInstrumentsRefillsOnlyTheNewRange)
{
    makeEngine (taggedInstruments ({ 0, 1 }));

    ASSERT_TRUE (fill (0));
    ASSERT_TRUE (fill (1));

    for (auto* bank : { access->legatoSamples(), access->sustainSamples() })
    {
        for (int note = 44; note <= 84; ++note)
            EXPECT_NEAR (tagOf (bank[note]), fixtureTag (1, ((note - 44 + 10) / 2) * 2), 1e-5) << note;

        for (int note = 85; note <= 94; ++note)
            EXPECT_NEAR (tagOf (bank[note]), fixtureTag (0, ((note - 50 + 10) / 2) * 2), 1e-5) << note;

        EXPECT_EQ (bank[43].getNumChannels(), 0); // never loaded
    }

    EXPECT_EQ (access->currentLowNote(), 44);
    EXPECT_EQ (access->currentHighNote(), 84);
    EXPECT_EQ (access->currentGain(), 1.0f);
}

TEST_F (LoadingTest, ReloadingTheSameInstrumentReusesEachEntrysStorage)
{
    makeEngine (taggedInstruments ({ 2 }));
    ASSERT_TRUE (fill (2));
    const float* before = access->sustainSamples()[60].getReadPointer (3);

    ASSERT_TRUE (fill (2));

    EXPECT_EQ (access->sustainSamples()[60].getReadPointer (3), before);
    EXPECT_NEAR (access->sustainSamples()[60].getSample (3, 0), fixtureTag (2, 18) + 0.0003f, 1e-5);
    EXPECT_EQ (access->currentGain(), 5.6f);
}

// The tenor saxophone's archive lacks two of its files, whose notes the
// house voice, loaded before, filled: those notes are silent after the
// switch (never the house voice's), the rest plays, and the player hears once
// that the archive is incomplete.
TEST_F (LoadingTest, FilesMissingFromTheIndexLeaveTheirNotesSilentAndWarnOnce)
{
    const auto missingLegato = expectedName ("setBirch", "-realleg-vels_", 40); // notes 74 and 75
    const auto missingSustain = expectedName ("setBirch", "-vels_", 26);        // notes 60 and 61
    auto entries = taggedInstruments ({ 0, 1 });
    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [&] (const auto& e) { return e.name == missingLegato || e.name == missingSustain; }),
                   entries.end());
    makeEngine (entries);
    engine->loadInstrument (0);
    ASSERT_TRUE (engine->instrumentLoaded.load());
    ASSERT_NEAR (tagOf (access->sustainSamples()[60]), fixtureTag (0, 20), 1e-5);

    ModalDismisser dismisser;
    CapturingLogger log;
    engine->loadInstrument (1);

    EXPECT_EQ (log.lines, juce::StringArray ("Could not find track file " + missingLegato,
                                             "Could not find track file " + missingSustain));
    ASSERT_EQ (dismisser.seen().size(), 2u);
    EXPECT_EQ (dismisser.seen()[0].title, "Loading the instrument");
    EXPECT_EQ (dismisser.seen()[1].title, "Warning");
    EXPECT_EQ (dismisser.seen()[1].message, incompleteText);

    EXPECT_TRUE (engine->instrumentLoaded.load());
    EXPECT_FALSE (engine->instrumentLoading.load());

    for (const int note : { 74, 75 })
        EXPECT_EQ (access->legatoSamples()[note].getNumChannels(), 0) << note;
    for (const int note : { 60, 61 })
        EXPECT_EQ (access->sustainSamples()[note].getNumChannels(), 0) << note;

    EXPECT_NEAR (tagOf (access->sustainSamples()[74]), fixtureTag (1, 40), 1e-5);
    EXPECT_NEAR (tagOf (access->legatoSamples()[60]), fixtureTag (1, 26), 1e-5);
}

/** The file's samples as a reader given its bytes alone decodes them. */
juce::AudioBuffer<float> decodedAlone (const juce::MemoryBlock& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (file, false)));
    jassert (reader != nullptr);
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (! std::equal (a.getReadPointer (channel), a.getReadPointer (channel) + a.getNumSamples(), b.getReadPointer (channel)))
            return false;

    return true;
}

// A load goes by the archive as it is when the load reads it: one rebuilt in
// another order (an upgrade, a reinstall) holds every file at another place.
// Every entry then holds, whole, what its file decodes to on its own.
TEST_F (LoadingTest, ALoadGoesByTheIndexOfTheArchiveItReads)
{
    auto entries = taggedInstruments ({ 0 });
    makeEngine (entries);
    engine->loadInstrument (0);
    ASSERT_TRUE (engine->instrumentLoaded.load());

    std::reverse (entries.begin(), entries.end());
    resources.writeArchive (entries);

    ModalDismisser dismisser;
    CapturingLogger log;
    engine->loadInstrument (0);

    EXPECT_TRUE (log.lines.isEmpty()) << log.lines.joinIntoString ("\n");
    ASSERT_EQ (dismisser.seen().size(), 1u); // the loading window alone
    EXPECT_TRUE (engine->instrumentLoaded.load());

    for (auto* bank : { access->legatoSamples(), access->sustainSamples() })
        for (int note = 50; note <= 94; ++note)
            EXPECT_NEAR (tagOf (bank[note]), fixtureTag (0, tarnwick::sampleFileNumber (note, 50)), 1e-5) << note;

    for (const auto& file : entries)
    {
        const auto alone = decodedAlone (file.data);
        const bool legato = file.name.contains ("-realleg-");
        const int fileNumber = file.name.fromLastOccurrenceOf ("vels_", false, false).getIntValue();
        const int firstNote = 50 + fileNumber - 10;

        for (const int note : { firstNote, firstNote + 1 })
            if (note <= 94)
                EXPECT_TRUE (sameSamples ((legato ? access->legatoSamples() : access->sustainSamples())[note], alone))
                    << file.name << " at note " << note;
    }
}

TEST_F (LoadingTest, AFileNoFormatReadsFailsTheLoad)
{
    // The broken file is the archive's last: a reader scanning onwards for a
    // stream marker finds nothing after it.
    auto entries = taggedInstruments ({ 0 });
    const auto broken = expectedName ("setAlder", "-vels_", 54);
    ASSERT_EQ (entries.back().name, broken);
    entries.back().data = juce::MemoryBlock ("not audio at all", 16);

    makeEngine (entries);
    CapturingLogger log;
    ModalDismisser dismisser; // the warning (its text: FailedLoad below)

    // Through the real loading window, so the flags are handled as in use.
    access->runLoadingTask (0);

    EXPECT_EQ (log.lines, juce::StringArray ("Could not load track from file " + broken));
    EXPECT_FALSE (engine->instrumentLoaded.load());
    EXPECT_TRUE (engine->instrumentLoading.load());                              // the failed state
    EXPECT_NEAR (tagOf (access->sustainSamples()[92]), fixtureTag (0, 52), 1e-5); // read before the failure
    EXPECT_EQ (access->sustainSamples()[94].getNumChannels(), 0);                // not filled
}

// Gone between loadInstrument's look and the worker's read: met as a missing
// archive, with nothing taken away.
TEST_F (LoadingTest, AnArchiveGoneWhenTheWorkerStartsTakesNothingAway)
{
    makeEngine (taggedInstruments ({ 0 }));
    ASSERT_TRUE (fill (0));
    resources.archiveFile().deleteFile();

    EXPECT_FALSE (fill (3));

    EXPECT_TRUE (engine->instrumentLoaded.load());
    EXPECT_FALSE (engine->instrumentLoading.load());
    EXPECT_EQ (access->currentLowNote(), 50);
    EXPECT_EQ (access->currentHighNote(), 94);
    EXPECT_EQ (access->currentGain(), 0.7f);
    EXPECT_NEAR (tagOf (access->sustainSamples()[50]), fixtureTag (0, 10), 1e-5); // banks untouched
}

TEST_F (LoadingTest, EntriesTheRendererCannotUseAreLoggedAndNeverPlayed)
{
    auto entries = taggedInstruments ({ 0 });
    juce::AudioBuffer<float> twoLayers (2, 30000), shortFile (4, 22050);
    twoLayers.clear();
    shortFile.clear();

    for (auto& entry : entries)
    {
        if (entry.name == expectedName ("setAlder", "-vels_", 20))
            entry.data = encodeFlac (twoLayers);
        if (entry.name == expectedName ("setAlder", "-vels_", 22))
            entry.data = encodeFlac (shortFile);
    }

    makeEngine (entries);
    CapturingLogger log;
    engine->setRateAndBufferSizeDetails (44100.0, 512);

    {
        ModalDismisser dismisser;
        engine->loadInstrument (0);

        // The load completes, then says once that the archive is damaged.
        ASSERT_TRUE (engine->instrumentLoaded.load());
        ASSERT_EQ (dismisser.seen().size(), 2u);
        EXPECT_EQ (dismisser.seen()[1].title, "Warning");
        EXPECT_EQ (dismisser.seen()[1].message, unusableText);
    }

    for (const int fileNumber : { 20, 22 })
        EXPECT_EQ (log.lines.indexOf ("Unusable track in file " + expectedName ("setAlder", "-vels_", fileNumber)) >= 0,
                   true) << fileNumber;

    // Notes 60 (two layers) and 62 (too short) start nothing; note 64 sounds.
    for (const auto& [note, audible] : { std::pair { 60, false }, { 62, false }, { 64, true } })
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        engine->processBlock (block, midi);
        EXPECT_EQ (block.getMagnitude (0, 0, 512) > 0.0f, audible) << note;

        juce::MidiBuffer release;
        release.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        juce::AudioBuffer<float> tail (2, 4096);
        engine->processBlock (tail, release);
    }
}

TEST_F (LoadingTest, TheLoadingWindowIsBlackWithoutButtonsAndIgnoresEscape)
{
    makeEngine (taggedInstruments ({ 0 }));
    HeldLoad held;

    // Presses Escape on the loading window, then watches it at every tick
    // while the load is held back, long enough for the window's own timer to
    // have looked several times; then lets the load go on.
    struct Inspector : juce::Timer
    {
        explicit Inspector (HeldLoad& h) : held (h) {}

        void timerCallback() override
        {
            auto* modal = juce::Component::getCurrentlyModalComponent();

            if (window == nullptr && ! pressed)
            {
                auto* alert = dynamic_cast<juce::AlertWindow*> (modal);

                if (alert == nullptr)
                    return;

                pressed = true;
                window = alert;
                title = alert->getName();
                buttons = alert->getNumButtons();
                background = alert->findColour (juce::AlertWindow::backgroundColourId);
                pressedAt = juce::Time::getMillisecondCounter();
                static_cast<juce::Component*> (alert)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
                return;
            }

            if (! pressed || held.released.wait (0))
                return;

            ++checks;
            stayedModal = stayedModal && window != nullptr && modal == window.getComponent() && window->isShowing();

            // However seldom the ticks come on a busy machine.
            if (checks >= 5 && juce::Time::getMillisecondCounter() - pressedAt > 400)
                held.released.signal();
        }

        HeldLoad& held;
        bool pressed = false;
        juce::Component::SafePointer<juce::AlertWindow> window;
        juce::String title;
        int buttons = -1;
        juce::Colour background;
        juce::uint32 pressedAt = 0;
        int checks = 0;
        bool stayedModal = true;
    } inspector { held };

    inspector.startTimer (5);
    engine->loadInstrument (0);
    inspector.stopTimer();

    ASSERT_TRUE (inspector.pressed);
    EXPECT_EQ (inspector.title, "Loading the instrument");
    EXPECT_EQ (inspector.buttons, 0);
    EXPECT_EQ (inspector.background, juce::Colour (0xff000000));
    // Escape did not close it: it stayed up and modal while the load ran on...
    EXPECT_GE (inspector.checks, 5);
    EXPECT_TRUE (inspector.stayedModal);
    // ...and the load ran to the end.
    EXPECT_TRUE (engine->instrumentLoaded.load());
    EXPECT_FALSE (engine->instrumentLoading.load());
}

TEST_F (LoadingTest, AMissingArchiveAtALoadWarnsAndKeepsThePreviousInstrumentPlaying)
{
    makeEngine (taggedInstruments ({ 0 }));
    engine->loadInstrument (0);
    ASSERT_TRUE (engine->instrumentLoaded.load());
    resources.archiveFile().deleteFile();

    ModalDismisser dismisser;
    engine->loadInstrument (2);

    ASSERT_EQ (dismisser.seen().size(), 1u);
    EXPECT_EQ (dismisser.seen()[0].title, "Warning");
    EXPECT_EQ (dismisser.seen()[0].message, missingArchiveText);
    EXPECT_EQ (engine->currentInstrument, 2);
    EXPECT_TRUE (engine->instrumentLoaded.load());
    EXPECT_EQ (access->currentLowNote(), 50);
    EXPECT_EQ (access->currentCrossfadeTimes(), access->crossfadeTimes().data());
}

TEST_F (LoadingTest, EachLoadSelectsItsInstrumentsCrossfadeSlice)
{
    makeEngine (taggedInstruments ({ 0, 1, 2, 3, 4 }));

    for (const auto& [index, sliceStart] : { std::pair { 1, 45 }, { 2, 163 }, { 3, 86 }, { 4, 126 }, { 0, 0 } })
    {
        engine->loadInstrument (index);
        EXPECT_EQ (engine->currentInstrument, index);
        EXPECT_EQ (access->currentCrossfadeTimes() - access->crossfadeTimes().data(), sliceStart) << index;
        EXPECT_TRUE (engine->instrumentLoaded.load());
    }
}

//==============================================================================
TEST_F (LoadingTest, EntriesSharingOneHugeHeaderStayWithinTheLoadsBudget)
{
    auto flac8 = [] (int frames)
    {
        juce::AudioBuffer<float> audio (8, frames);
        audio.clear();
        return encodeFlac (audio, 44100.0, 16);
    };

    struct Case { const char* label; juce::MemoryBlock file; };
    const Case cases[] = {
        // 64 channels x 60 s claimed (677 MB an entry, 61 GB for all 90)
        { "WAV header of 64 channels x 60 s", wavHeaderClaiming (64, 44100 * 60) },
        // 8 channels x 60 s claimed over 4,096 real frames (85 MB an entry)
        { "FLAC header of 8 channels x 60 s", withFlacLength (flac8 (4096), 44100 * 60) },
        // no length: the reader counts 1,000,000 frames of silence (32 MB an entry)
        { "FLAC header of length 0", withFlacLength (flac8 (1000000), 0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ASSERT_LT (c.file.getSize(), 64u * 1024u);
        makeEngine (entriesSharingOneFile (0, c.file));
        CapturingLogger log;
        const auto start = std::chrono::steady_clock::now();

        EXPECT_TRUE (fill (0));

        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        EXPECT_LT (seconds, 30.0);
        EXPECT_LE (bankBytes (*access), tarnwick::maxBankBytes);
        EXPECT_GT (bankBytes (*access), 0);
        EXPECT_GE (log.lines.size(), 1); // the entries past the budget

        for (const auto& line : log.lines)
            EXPECT_TRUE (line.startsWith ("Unusable track in file ")) << line;

        EXPECT_EQ (access->loadWarning(), tarnwick::LoadWarning::unusableSampleFiles);
        engine.reset();
    }

    // The whole test never held much more than one load's budget.
    rusage usage {};
    ASSERT_EQ (getrusage (RUSAGE_SELF, &usage), 0);
    EXPECT_LT ((juce::int64) usage.ru_maxrss * 1024, 3 * tarnwick::maxBankBytes);
}

// Entries outside a new instrument's range keep what earlier loads put there,
// so the budget has to cover what the banks hold, not one load's share. Every
// entry of all five instruments points at one header claiming 64 channels x
// 60 s (677 MB): in this order each new range leaves the entries filled before
// outside it, so a budget per load would let the banks grow by an entry with
// every switch.
TEST_F (LoadingTest, SwitchingThroughEveryInstrumentKeepsBothBanksWithinTheBudget)
{
    const auto header = wavHeaderClaiming (64, 44100 * 60);
    std::vector<tarnwick::ArchiveEntry> entries;

    for (int instrument = 0; instrument < tarnwick::numInstruments; ++instrument)
        for (auto& entry : entriesSharingOneFile (instrument, header))
            entries.push_back (std::move (entry));

    makeEngine (entries);
    CapturingLogger log;

    for (const int index : { 1, 0, 2, 3, 4 })
    {
        SCOPED_TRACE (index);
        EXPECT_TRUE (fill (index));
        EXPECT_LE (bankBytes (*access), tarnwick::maxBankBytes);
        EXPECT_GT (bankBytes (*access), 0);
    }

    for (const auto& line : log.lines)
        EXPECT_TRUE (line.startsWith ("Unusable track in file ")) << line;
}

// An entry found unusable once its samples are read is emptied, and what it
// held is free for the files after it in the same load. Notes 50 and 51 read
// a float file claiming 64 channels x 60 s (677 MB) that starts with a NaN;
// notes 52 and 53 a sound file of the same claim. Two such entries never fit
// the budget together, so note 51 fits only once note 50 has been emptied,
// and note 52 once note 51 has.
TEST_F (LoadingTest, AnEntryEmptiedAfterItsReadGivesItsBytesBackToTheNextFiles)
{
    const juce::int64 frames = 44100 * 60;
    const int channels = 64;
    ASSERT_GT (2 * channels * frames * (juce::int64) sizeof (float), tarnwick::maxBankBytes);

    const auto nanFile = expectedName ("setAlder", "-realleg-vels_", 10);
    const auto soundFile = expectedName ("setAlder", "-realleg-vels_", 12);
    auto entries = taggedInstruments ({ 0 });

    for (auto& entry : entries)
    {
        if (entry.name == nanFile)
            entry.data = wavHeaderClaiming (channels, frames, ClaimedSamples::float32NaN);
        if (entry.name == soundFile)
            entry.data = wavHeaderClaiming (channels, frames);
    }

    makeEngine (entries);
    CapturingLogger log;

    ASSERT_TRUE (fill (0));

    juce::StringArray expected;
    expected.add ("Unusable track in file " + nanFile);   // note 50
    expected.add ("Unusable track in file " + nanFile);   // note 51
    expected.add ("Unusable track in file " + soundFile); // note 53: over the budget
    EXPECT_EQ (log.lines, expected);
    const auto* legato = access->legatoSamples();
    EXPECT_EQ (legato[50].getNumChannels(), 0);
    EXPECT_EQ (legato[51].getNumChannels(), 0);
    EXPECT_EQ (legato[52].getNumChannels(), channels);
    EXPECT_EQ (legato[52].getNumSamples(), frames);
    EXPECT_EQ (legato[53].getNumChannels(), 0);
    EXPECT_NEAR (tagOf (legato[54]), fixtureTag (0, 14), 1e-5);
    EXPECT_LE (bankBytes (*access), tarnwick::maxBankBytes);
}

// Every kind of outcome in one load, logged in the order of the files
// whichever thread read them: missing from the index, unusable samples
// (emptied), too few layers (kept, never played).
TEST_F (LoadingTest, EachFilesOutcomeIsLoggedInFileOrder)
{
    juce::AudioBuffer<float> twoLayers (2, 30000);
    twoLayers.clear();

    struct Change { const char* tag; int fileNumber; enum { remove, nan, twoLayer } kind; };
    const Change changes[] = {
        { "-realleg-vels_", 12, Change::nan },
        { "-realleg-vels_", 14, Change::remove },  // found missing before the file above is read
        { "-realleg-vels_", 18, Change::twoLayer },
        { "-realleg-vels_", 52, Change::nan },     // the last legato pair
        { "-vels_", 10, Change::twoLayer },        // the first sustain pair
        { "-vels_", 12, Change::remove },
        { "-vels_", 40, Change::remove },
        { "-vels_", 54, Change::nan },             // the last file
    };

    std::vector<tarnwick::ArchiveEntry> entries;
    juce::StringArray expected;

    for (auto& entry : taggedInstruments ({ 0 }))
    {
        bool keep = true;

        for (const auto& change : changes)
        {
            if (entry.name != expectedName ("setAlder", change.tag, change.fileNumber))
                continue;

            if (change.kind == Change::remove)
                keep = false;
            else if (change.kind == Change::nan)
                entry.data = floatWavWithOneSample (std::numeric_limits<float>::quiet_NaN());
            else
                entry.data = encodeFlac (twoLayers);
        }

        if (keep)
            entries.push_back (std::move (entry));
    }

    // The file order: the legato bank, then the sustain bank, note by note
    // (a missing file once, for the first note of its pair).
    for (const auto* tag : { "-realleg-vels_", "-vels_" })
        for (int note = 50; note <= 94; ++note)
            for (const auto& change : changes)
                if (juce::String (tag) == change.tag && change.fileNumber == ((note - 50 + 10) / 2) * 2
                     && (change.kind != Change::remove || (note - 50) % 2 == 0))
                    expected.add ((change.kind == Change::remove ? "Could not find track file " : "Unusable track in file ")
                                  + expectedName ("setAlder", tag, change.fileNumber));

    makeEngine (entries);
    CapturingLogger log;
    ModalDismisser dismisser;

    engine->loadInstrument (0);

    EXPECT_EQ (log.lines, expected);
    EXPECT_TRUE (engine->instrumentLoaded.load());

    // Files both missing and unusable: one warning, that the archive is damaged.
    ASSERT_EQ (dismisser.seen().size(), 2u);
    EXPECT_EQ (dismisser.seen()[1].message, unusableText);
    EXPECT_EQ (access->legatoSamples()[52].getNumChannels(), 0);  // unusable samples: emptied
    EXPECT_EQ (access->sustainSamples()[50].getNumChannels(), 2); // two layers: kept
    EXPECT_NEAR (tagOf (access->sustainSamples()[92]), fixtureTag (0, 52), 1e-5);
}

TEST_F (LoadingTest, EntriesWithSamplesNoRecordingHoldsAreUnusable)
{
    const auto odd = expectedName ("setAlder", "-vels_", 30); // notes 70 and 71

    struct Case { float sample; bool usable; };
    const Case cases[] = {
        { std::numeric_limits<float>::quiet_NaN(), false },
        { std::numeric_limits<float>::infinity(), false },
        { -std::numeric_limits<float>::infinity(), false },
        { 3e38f, false },
        { -3e38f, false },
        { 16.5f, false },
        { 16.0f, true },  // +24 dB over full scale: the bound itself
        { -2.0f, true },  // past full scale, as a float recording may be
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sample);
        auto entries = taggedInstruments ({ 0 });
        for (auto& entry : entries)
            if (entry.name == odd)
                entry.data = floatWavWithOneSample (c.sample);

        makeEngine (entries);
        CapturingLogger log;
        ModalDismisser dismisser;

        engine->loadInstrument (0);

        ASSERT_TRUE (engine->instrumentLoaded.load());
        ASSERT_EQ (dismisser.seen().size(), c.usable ? 1u : 2u); // the loading window, then any warning
        if (! c.usable)
            EXPECT_EQ (dismisser.seen()[1].message, unusableText);

        EXPECT_EQ (log.lines.contains ("Unusable track in file " + odd), ! c.usable);
        EXPECT_EQ (log.lines.size(), c.usable ? 0 : 2); // both notes of the pair

        for (const int note : { 70, 71 })
        {
            const auto& entry = access->sustainSamples()[note];
            EXPECT_EQ (entry.getNumChannels(), c.usable ? 4 : 0) << note;

            if (c.usable)
            {
                EXPECT_EQ (entry.getSample (2, 22100 / 2), c.sample);
            }
        }

        EXPECT_NEAR (tagOf (access->sustainSamples()[72]), fixtureTag (0, 32), 1e-5); // the rest loaded
        engine.reset();
    }
}

TEST_F (LoadingTest, RunningOutOfMemoryInALoadIsLoggedAndFailsIt)
{
    makeEngine (taggedInstruments ({ 0 }));
    const auto victim = expectedName ("setAlder", "-vels_", 30);

    tarnwick::setLoaderHookForTesting ([&victim] (const juce::String& name)
    {
        if (name == victim)
            throw std::bad_alloc();
    });

    CapturingLogger log;
    {
        ModalDismisser dismisser; // the warning (its text: FailedLoad below)
        access->runLoadingTask (0); // through the real window: the worker thread catches it
    }
    tarnwick::setLoaderHookForTesting ({});

    EXPECT_EQ (log.lines, juce::StringArray ("Out of memory loading file " + victim));
    EXPECT_FALSE (engine->instrumentLoaded.load());
    EXPECT_TRUE (engine->instrumentLoading.load());                        // the failed state
    EXPECT_EQ (access->sustainSamples()[70].getNumChannels(), 0);         // the entry it was filling
    EXPECT_NEAR (tagOf (access->sustainSamples()[68]), fixtureTag (0, 28), 1e-5); // read before

    // The next load goes through.
    access->runLoadingTask (0);
    EXPECT_TRUE (engine->instrumentLoaded.load());
    EXPECT_NEAR (tagOf (access->sustainSamples()[70]), fixtureTag (0, 30), 1e-5);
}

//==============================================================================
// Loads that cannot finish: each leaves the instrument silent until the next
// load (the failed state) and, once the loading window has closed, tells the
// player why in one warning; the program goes on, and the next load plays.

/** While it lives, no new thread can start in this process: every thread
    created with the default attributes (JUCE's threads among them) asks for a
    stack larger than any address space, as when the process's thread limit
    is reached. (That limit does not bind root, whom the tests may run as.) */
struct NoThreadToSpare
{
    NoThreadToSpare()
    {
        pthread_getattr_default_np (&saved);
        pthread_attr_t huge;
        pthread_attr_init (&huge);
        pthread_attr_setstacksize (&huge, (size_t) 1 << 60);
        set = pthread_setattr_default_np (&huge) == 0;
        pthread_attr_destroy (&huge);
    }

    ~NoThreadToSpare()
    {
        pthread_setattr_default_np (&saved);
        pthread_attr_destroy (&saved);
    }

    pthread_attr_t saved;
    bool set = false;
};

/** The house voice's archive, enciphered, with one entry's position moved
    past the end of the file. */
juce::MemoryBlock withAnOffsetPastTheEnd (const std::vector<tarnwick::ArchiveEntry>& entries, const juce::String& name)
{
    auto container = tarnwick::buildContainer (entries);
    const auto* bytes = static_cast<const char*> (container.getData());
    const std::string key = name.toStdString() + '\0';
    const auto at = std::search (bytes, bytes + container.getSize(), key.begin(), key.end()) - bytes;
    jassert ((size_t) at < container.getSize());
    const auto pastTheEnd = juce::ByteOrder::swapIfBigEndian ((juce::uint64) 0x10000000);
    container.copyFrom (&pastTheEnd, (int) (at + (juce::int64) key.size()), 8);
    tarnwick::encipherArchive (container, tarnwick::archiveKeyText);
    return container;
}

enum class Failure { damagedArchive, outOfMemory, noThread };

struct FailedLoadCase
{
    const char* name;
    Failure how;
    std::function<juce::MemoryBlock()> archive; // the file (for damagedArchive; else the house voice's)
    const char* says;
};

void PrintTo (const FailedLoadCase& c, std::ostream* os) { *os << c.name; }

juce::MemoryBlock enciphered (const std::vector<tarnwick::ArchiveEntry>& entries)
{
    auto container = tarnwick::buildContainer (entries);
    tarnwick::encipherArchive (container, tarnwick::archiveKeyText);
    return container;
}

juce::MemoryBlock randomBytes (size_t size)
{
    juce::Random random (22);
    juce::MemoryBlock noise (size);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);
    return noise;
}

class FailedLoad : public LoadingTest, public ::testing::WithParamInterface<FailedLoadCase> {};

TEST_P (FailedLoad, LeavesTheInstrumentSilentAndSaysWhyOnceTheWindowHasClosed)
{
    const auto& c = GetParam();
    makeEngine (taggedInstruments ({ 0 }));
    const auto file = c.archive();
    ASSERT_TRUE (resources.archiveFile().replaceWithData (file.getData(), file.getSize()));

    if (c.how == Failure::outOfMemory)
        tarnwick::setLoaderHookForTesting ([] (const juce::String& name)
        {
            if (name == expectedName ("setAlder", "-vels_", 30))
                throw std::bad_alloc();
        });

    {
        ModalDismisser dismisser;

        // The timers' own thread starts in the first message loop after the
        // first timer: it must run before threads run short.
        struct FirstTick : juce::Timer
        {
            void timerCallback() override { ticked = true; }
            bool ticked = false;
        } firstTick;
        firstTick.startTimer (1);
        for (int i = 0; i < 500 && ! firstTick.ticked; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        firstTick.stopTimer();
        ASSERT_TRUE (firstTick.ticked);

        {
            std::optional<NoThreadToSpare> noThread;

            if (c.how == Failure::noThread)
            {
                noThread.emplace();
                ASSERT_TRUE (noThread->set);
            }

            engine->loadInstrument (0);
        }

        tarnwick::setLoaderHookForTesting ({});

        // The loading window (made, if never shown when no thread started),
        // then one warning.
        ASSERT_EQ (dismisser.seen().size(), 2u);
        EXPECT_EQ (dismisser.seen()[0].title, "Loading the instrument");
        EXPECT_EQ (dismisser.seen()[1].title, "Warning");
        EXPECT_EQ (dismisser.seen()[1].message, c.says);
    }

    EXPECT_FALSE (engine->instrumentLoaded.load());
    EXPECT_TRUE (engine->instrumentLoading.load());
    EXPECT_EQ (engine->currentInstrument, 0);

    // The program goes on: the next load, from a sound archive, plays.
    resources.writeArchive (taggedInstruments ({ 0 }));
    ModalDismisser dismisser;
    engine->loadInstrument (0);
    EXPECT_EQ (dismisser.seen().size(), 1u);
    EXPECT_TRUE (engine->instrumentLoaded.load());
    EXPECT_NEAR (tagOf (access->sustainSamples()[94]), fixtureTag (0, 54), 1e-5);
}

INSTANTIATE_TEST_SUITE_P (Loading, FailedLoad,
    ::testing::Values (
        // The archive's last file, and one in its middle: a reader that scans
        // on past damaged bytes for a stream's start must not find the next
        // file's and play it for this note.
        FailedLoadCase { "RandomBytesInASustainFile", Failure::damagedArchive, []
        {
            auto entries = taggedInstruments ({ 0 });
            entries.back().data = randomBytes (4096);
            return enciphered (entries);
        }, damagedText },
        FailedLoadCase { "RandomBytesInASustainFileInTheMiddle", Failure::damagedArchive, []
        {
            auto entries = taggedInstruments ({ 0 });
            const auto middle = std::find_if (entries.begin(), entries.end(),
                                              [] (const auto& e) { return e.name == expectedName ("setAlder", "-vels_", 30); });
            jassert (middle != entries.end() && middle + 1 != entries.end());
            middle->data = randomBytes (4096);
            return enciphered (entries);
        }, damagedText },
        FailedLoadCase { "SampleDataNoFormatReads", Failure::damagedArchive, []
        {
            return enciphered (instrumentEntries (tarnwick::makeInstrumentTable()[0],
                                                  [] (int, bool) { return juce::MemoryBlock ("not audio at all", 16); }));
        }, damagedText },
        FailedLoadCase { "AnOffsetPastTheEnd", Failure::damagedArchive, []
        {
            return withAnOffsetPastTheEnd (taggedInstruments ({ 0 }), expectedName ("setAlder", "-realleg-vels_", 20));
        }, damagedText },
        FailedLoadCase { "OutOfMemory", Failure::outOfMemory, [] { return enciphered (taggedInstruments ({ 0 })); },
                         outOfMemoryText },
        FailedLoadCase { "NoThreadForTheLoader", Failure::noThread, [] { return enciphered (taggedInstruments ({ 0 })); },
                         noThreadText }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// Loads asked for while a load runs: the loading window's modal loop still
// dispatches messages (a hot-spot's click re-sent from the keyboard, a state
// restore reported by the host's timer).

/** Watches the loader threads at each file: how many are there at once, and
    the order of the files they reach. Every worker is held at its files until
    released. */
struct WatchedLoads
{
    WatchedLoads()
    {
        tarnwick::setLoaderHookForTesting ([this] (const juce::String& name)
        {
            const int now = ++inside;
            for (int most = mostInside.load(); now > most && ! mostInside.compare_exchange_weak (most, now);) {}

            {
                const juce::ScopedLock sl (lock);
                files.add (name);
            }

            while (! released.wait (10))
                if (juce::Thread::currentThreadShouldExit())
                    break;

            --inside;
        });
    }

    ~WatchedLoads() { tarnwick::setLoaderHookForTesting ({}); }

    juce::StringArray filesSoFar() const
    {
        const juce::ScopedLock sl (lock);
        return files;
    }

    std::atomic<int> inside { 0 }, mostInside { 0 };
    juce::WaitableEvent released { true };
    juce::CriticalSection lock;
    juce::StringArray files;
};

/** Runs a function at each tick of a message-thread timer. */
struct Ticker : juce::Timer
{
    std::function<void()> tick;
    void timerCallback() override { tick(); }
};

juce::MemoryBlock stateBlock (float reverb, int instrument)
{
    juce::MemoryBlock block;
    tarnwick::writeStateBlock ({ reverb, instrument }, block);
    return block;
}

enum class Request { hotSpot1, hotSpot3, restore3 };

struct RequestCase
{
    const char* name;
    std::vector<Request> requests; // posted one after the other, all during the first load
    int last;                      // the instrument that must end up loaded
};

void PrintTo (const RequestCase& c, std::ostream* os) { *os << c.name; }

class LoadAskedForDuringALoad : public LoadingTest, public ::testing::WithParamInterface<RequestCase> {};

// Instrument 4 (notes 48..84) is loading when the requests arrive; instrument
// 3 covers 47..86, so its load alone decides every entry it may touch.
TEST_P (LoadAskedForDuringALoad, RunsAfterTheRunningLoadAloneAndLeavesOnlyTheNewestInstrument)
{
    const auto& c = GetParam();
    makeEngine (taggedInstruments ({ 1, 3, 4 }));
    std::unique_ptr<OstrelAudioProcessorEditor> editor (dynamic_cast<OstrelAudioProcessorEditor*> (engine->createEditor()));
    ASSERT_NE (editor, nullptr);
    editor->stopTimer();

    WatchedLoads watched;
    Ticker ticker;
    int step = 0;
    const auto startedAt = juce::Time::getMillisecondCounter();
    juce::uint32 handledAt = 0;

    // Sends the requests once the first worker is held, then lets the workers
    // go once they have been handled and a second worker (if one starts
    // beside the first) has had time to show itself.
    ticker.tick = [&]
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (step == 0 && watched.inside.load() > 0)
        {
            step = 1;

            for (const auto request : c.requests)
            {
                switch (request)
                {
                    // The click a focused button's Return key posts.
                    case Request::hotSpot1: editor->getInstrumentButton (1).triggerClick(); break;
                    case Request::hotSpot3: editor->getInstrumentButton (3).triggerClick(); break;
                    // What the host's timer posts when its state chooser reports back.
                    case Request::restore3:
                        juce::MessageManager::callAsync ([&engine = engine]
                        {
                            const auto block = stateBlock (20.0f, 3);
                            engine->setStateInformation (block.getData(), (int) block.getSize());
                        });
                        break;
                }
            }
        }
        else if (step == 1 && engine->currentInstrument == c.last)
        {
            step = 2;
            handledAt = now;
        }
        else if (step == 2 && (watched.inside.load() > 1 || now - handledAt > 300))
        {
            step = 3;
            watched.released.signal();
        }

        // Never hold a load for ever: a test that got stuck fails below.
        if (now - startedAt > 20000)
            watched.released.signal();
    };
    ticker.startTimer (5);

    engine->loadInstrument (4);
    ticker.stopTimer();
    editor.reset();

    ASSERT_EQ (step, 3) << "the requests were not all made and handled during the load";
    EXPECT_EQ (watched.mostInside.load(), 1) << "two workers ran at once";

    // Instrument 4's files (37 notes, both banks), then the newest request's.
    const auto files = watched.filesSoFar();
    ASSERT_EQ (files.size(), 74 + 80);
    for (int i = 0; i < files.size(); ++i)
        EXPECT_TRUE (files[i].startsWith (i < 74 ? "setElmwood" : "setDogwood")) << i << ": " << files[i];

    for (auto* bank : { access->legatoSamples(), access->sustainSamples() })
        for (int note = 0; note < 128; ++note)
        {
            if (note >= 47 && note <= 86)
            {
                EXPECT_NEAR (tagOf (bank[note]), fixtureTag (3, tarnwick::sampleFileNumber (note, 47)), 1e-5) << note;
            }
            else
            {
                EXPECT_EQ (bank[note].getNumChannels(), 0) << note;
            }
        }

    EXPECT_EQ (engine->currentInstrument, 3);
    EXPECT_TRUE (engine->instrumentLoaded.load());
    EXPECT_FALSE (engine->instrumentLoading.load());
    EXPECT_EQ (access->currentLowNote(), 47);
    EXPECT_EQ (access->currentHighNote(), 86);
    EXPECT_EQ (access->currentCrossfadeTimes() - access->crossfadeTimes().data(), 86);

    const bool restored = std::find (c.requests.begin(), c.requests.end(), Request::restore3) != c.requests.end();
    EXPECT_EQ (engine->reverbAmount.load(), restored ? 20.0f : -50.0f);
    EXPECT_EQ (engine->instrumentChanged.load(), restored);
    EXPECT_EQ (engine->reverbChanged.load(), restored);
}

INSTANTIATE_TEST_SUITE_P (Loading, LoadAskedForDuringALoad,
    ::testing::Values (RequestCase { "HotSpot", { Request::hotSpot3 }, 3 },
                       RequestCase { "StateRestore", { Request::restore3 }, 3 },
                       RequestCase { "HotSpotThenStateRestore", { Request::hotSpot1, Request::restore3 }, 3 },
                       RequestCase { "StateRestoreThenHotSpot", { Request::restore3, Request::hotSpot1, Request::hotSpot3 }, 3 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
/** A quit asked for during a load (the window's close button, or SIGINT, in
    the real program): the worker stops between two files, the load counts as
    failed and loadInstrument returns promptly; no later load starts. It posts
    the application's quit, which no message loop of this process survives, so
    it runs in a child process of its own. */
void quitDuringALoad (OstrelAudioProcessor& engine, OstrelEngineTestAccess& access)
{
    std::atomic<int> files { 0 };
    juce::WaitableEvent held;
    juce::String failures;

    tarnwick::setLoaderHookForTesting ([&] (const juce::String&)
    {
        // Held at the tenth file until the thread is asked to stop.
        if (++files == 10)
        {
            held.signal();
            while (! juce::Thread::currentThreadShouldExit())
                juce::Thread::sleep (5);
        }
    });

    Ticker quitter;
    juce::uint32 quitAt = 0;
    quitter.tick = [&]
    {
        if (quitAt == 0 && held.wait (0))
        {
            quitAt = juce::Time::getMillisecondCounter();
            juce::MessageManager::getInstance()->stopDispatchLoop(); // what JUCEApplication::quit does
        }
    };
    quitter.startTimer (5);

    // A load that never returns after the quit ends this process with a failure.
    std::thread ([]
    {
        std::this_thread::sleep_for (std::chrono::seconds (20));
        std::fprintf (stderr, "the load did not return after the quit\n");
        std::fflush (stderr);
        ::_exit (2);
    }).detach();

    engine.loadInstrument (0);
    const auto returnedAfter = juce::Time::getMillisecondCounter() - quitAt;
    quitter.stopTimer();

    if (quitAt == 0) failures << "the quit was never asked for; ";
    if (returnedAfter > 1000) failures << "the load returned " << (int) returnedAfter << " ms after the quit; ";
    if (files.load() != 10) failures << "the worker went on to file " << files.load() << "; ";
    if (engine.instrumentLoaded.load() || ! engine.instrumentLoading.load()) failures << "the flags are not those of a failed load; ";
    if (juce::Component::getCurrentlyModalComponent() != nullptr
        && juce::Component::getCurrentlyModalComponent()->isCurrentlyModal (false))
        failures << "a window is still modal; ";
    if (tagOf (access.legatoSamples()[55]) < 0.0f || access.sustainSamples()[50].getNumChannels() != 0)
        failures << "the entries are not those read before the quit; ";

    // Nothing more is loaded once the quit has been asked for.
    engine.loadInstrument (1);
    if (files.load() != 10 || engine.currentInstrument != 1) failures << "a load started after the quit; ";

    tarnwick::setLoaderHookForTesting ({});
    std::fprintf (stderr, "%s\n", failures.isEmpty() ? "the load stopped at the quit" : failures.toRawUTF8());
    std::fflush (stderr);
    ::_exit (failures.isEmpty() ? 0 : 1); // no tear-down: this process's message loop has ended
}

TEST_F (LoadingTest, AQuitDuringALoadStopsTheWorkerBetweenFilesAndFailsTheLoad)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    makeEngine (taggedInstruments ({ 0, 1 }));

    EXPECT_EXIT (quitDuringALoad (*engine, *access), ::testing::ExitedWithCode (0), "the load stopped at the quit");
}
}
