// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the real standalone program under the test's X display.
#include <gtest/gtest.h>

#include "engine/OstrelAudioProcessor.h"
#include "engine/StateBlock.h"
#include "tests/support/LoadFixtures.h"
#include "tests/support/RunningProgram.h"

#include "ArchiveKey.h"

#include <optional>

#include <X11/Xlib.h>

namespace
{
using namespace std::chrono_literals;
using namespace tarnwick::test;

enum class ArchiveSetup { none, folderInstead };

class MissingArchive : public ::testing::TestWithParam<ArchiveSetup> {};

TEST_P (MissingArchive, WarnsThenEndsWithFailureStatus)
{
    ProgramFolder folder (TARNWICK_STANDALONE_PATH);

    if (GetParam() == ArchiveSetup::folderInstead)
    {
        ASSERT_TRUE (folder.resources().getChildFile (OstrelAudioProcessor::archiveFileName).createDirectory());
    }

    RunningProgram program (folder.program(), { folder.homeVariable() });
    ASSERT_TRUE (program.started);

    const auto window = program.waitForWindow ("Warning", 30s);
    ASSERT_FALSE (window.isEmpty()) << "no warning window appeared";

    // The program waits for the user: it is still there with the warning up.
    juce::Thread::sleep (300);
    EXPECT_TRUE (program.isRunning());

    // Dismiss it with the keyboard; a key sent before the window takes input
    // is lost, so keep pressing until the program has gone.
    int status = -1;

    for (int attempt = 0; attempt < 40 && status < 0; ++attempt)
    {
        RunningProgram::pressReturn (window);
        status = program.waitForExit (500ms);
    }

    EXPECT_EQ (status, 1);
}

INSTANTIATE_TEST_SUITE_P (Standalone, MissingArchive,
                          ::testing::Values (ArchiveSetup::none, ArchiveSetup::folderInstead),
                          [] (const auto& testInfo)
                          {
                              return std::string (testInfo.param == ArchiveSetup::none ? "NoArchive"
                                                                                   : "FolderNamedLikeTheArchive");
                          });

void writeFixtureArchive (const ProgramFolder& folder)
{
    folder.resources().createDirectory();
    tarnwick::writeArchive (folder.resources().getChildFile (OstrelAudioProcessor::archiveFileName),
                            tarnwick::test::taggedInstruments ({ 0 }), tarnwick::archiveKeyText);
}

TEST (Standalone, StartsAndKeepsRunningWithAnArchive)
{
    ProgramFolder folder (TARNWICK_STANDALONE_PATH);
    writeFixtureArchive (folder);

    RunningProgram program (folder.program(), { folder.homeVariable() });
    ASSERT_TRUE (program.started);

    EXPECT_FALSE (program.waitForWindow ("Tarnwick", 30s).isEmpty()) << "the main window did not appear";
    juce::Thread::sleep (2000);
    EXPECT_TRUE (program.findWindows ("Warning").isEmpty());
    EXPECT_TRUE (program.isRunning());

    // Closed as from the terminal: the host quits cleanly.
    program.interrupt();
    EXPECT_EQ (program.waitForExit (20s), 0);
}

TEST (Standalone, LoadsTheFirstInstrumentOnceTheAudioDeviceRuns)
{
    DummyJackServer jack;
    juce::Thread::sleep (500);
    ASSERT_TRUE (jack.isRunning()) << "jackd did not start";

    ProgramFolder folder (TARNWICK_STANDALONE_PATH);
    writeFixtureArchive (folder);

    RunningProgram program (folder.program(), { folder.homeVariable(), jack.variable() });
    ASSERT_TRUE (program.started);

    // The device starts, the host prepares the engine, and the engine loads
    // instrument 0 behind its loading window.
    EXPECT_FALSE (program.waitForWindow ("Loading the instrument", 30s).isEmpty());
    EXPECT_FALSE (program.waitForWindow ("Tarnwick", 30s).isEmpty());
    juce::Thread::sleep (1500);
    EXPECT_TRUE (program.findWindows ("Loading the instrument").isEmpty()) << "the load did not end";
    // At most the controller link's warning (no MIDI controller here), never a missing-archive one.
    EXPECT_LE (program.findWindows ("Warning").size(), 1);
    EXPECT_TRUE (program.isRunning());

    program.interrupt();
    EXPECT_EQ (program.waitForExit (20s), 0);
}

//==============================================================================
// Saved state and the controller link, end to end.

/** The standalone host's settings file in the program's private home. */
juce::File settingsFile (const ProgramFolder& folder)
{
    return folder.dir.getChildFile ("home/.config/Tarnwick.settings");
}

/** Asks the window to close, as a window manager's close button does (a
    WM_DELETE_WINDOW message). One connection for the whole run, like the
    test main's. */
void askToClose (const juce::String& windowId)
{
    static auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    const auto window = (::Window) windowId.getLargeIntValue();
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

void writeFixtureArchive (const ProgramFolder& folder, std::initializer_list<int> instruments)
{
    folder.resources().createDirectory();
    tarnwick::writeArchive (folder.resources().getChildFile (OstrelAudioProcessor::archiveFileName),
                            tarnwick::test::taggedInstruments (instruments), tarnwick::archiveKeyText);
}

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tarnwick";
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    return options;
}

/** The state block the host keeps under "filterState", or nothing. */
std::optional<juce::MemoryBlock> savedState (const ProgramFolder& folder)
{
    juce::PropertiesFile file (settingsFile (folder), settingsOptions());

    if (! file.containsKey ("filterState"))
        return {};

    juce::MemoryBlock block;
    block.fromBase64Encoding (file.getValue ("filterState"));
    return block;
}

void putSavedState (const ProgramFolder& folder, const juce::MemoryBlock& block)
{
    settingsFile (folder).getParentDirectory().createDirectory();
    juce::PropertiesFile file (settingsFile (folder), settingsOptions());
    file.setValue ("filterState", block.toBase64Encoding());
    ASSERT_TRUE (file.saveIfNeeded());
}

juce::MemoryBlock stateBlock (float reverb, int instrument)
{
    juce::MemoryBlock block;
    tarnwick::writeStateBlock ({ reverb, instrument }, block);
    return block;
}

/** Runs the program until its instrument is loaded, then closes the main
    window as a user would. With `checkWarning`, also checks that the
    controller warning comes exactly once and closes it first. */
void runUntilLoadedThenClose (const ProgramFolder& folder, bool checkWarning)
{
    DummyJackServer jack;
    juce::Thread::sleep (500);
    ASSERT_TRUE (jack.isRunning()) << "jackd did not start";

    RunningProgram program (folder.program(), { folder.homeVariable(), jack.variable() });
    ASSERT_TRUE (program.started);

    EXPECT_FALSE (program.waitForWindow ("Loading the instrument", 30s).isEmpty());
    const auto mainWindow = program.waitForWindow ("Tarnwick", 30s);
    ASSERT_FALSE (mainWindow.isEmpty()) << "the main window did not appear";

    if (checkWarning)
    {
        // No MIDI controller on this machine: the first tick after the load warns.
        const auto warning = program.waitForWindow ("Warning", 10s);
        ASSERT_FALSE (warning.isEmpty()) << "no controller warning";
        juce::Thread::sleep (2500); // two more ticks
        EXPECT_EQ (program.findWindows ("Warning").size(), 1);

        for (int attempt = 0; attempt < 40 && ! program.findWindows ("Warning").isEmpty(); ++attempt)
        {
            RunningProgram::pressReturn (warning);
            juce::Thread::sleep (250);
        }

        EXPECT_TRUE (program.findWindows ("Warning").isEmpty()) << "the warning did not close";
        juce::Thread::sleep (2500);
        EXPECT_TRUE (program.findWindows ("Warning").isEmpty()) << "the warning came again";
    }
    else
    {
        juce::Thread::sleep (3000);
        EXPECT_TRUE (program.findWindows ("Loading the instrument").isEmpty()) << "the load did not end";
    }

    // Closing the main window saves the state and ends the program.
    int status = -1;

    for (int attempt = 0; attempt < 20 && status < 0; ++attempt)
    {
        askToClose (mainWindow);
        status = program.waitForExit (1s);
    }

    EXPECT_EQ (status, 0);
}

TEST (Standalone, RemembersInstrumentAndReverbAcrossStartsAndWarnsOnceAboutTheController)
{
    ProgramFolder folder (TARNWICK_STANDALONE_PATH);
    writeFixtureArchive (folder, { 0, 3 });

    // First start: instrument 0, the default reverb.
    runUntilLoadedThenClose (folder, true);
    auto saved = savedState (folder);
    ASSERT_TRUE (saved.has_value()) << "no filterState in the settings file";
    EXPECT_EQ (*saved, stateBlock (-50.0f, 0));
    EXPECT_EQ (saved->getSize(), 92u);

    // The saved state changed to instrument 3 and reverb 20: the next start
    // restores both, and saves them again at the end.
    putSavedState (folder, stateBlock (20.0f, 3));
    runUntilLoadedThenClose (folder, false);
    saved = savedState (folder);
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (saved->toString(), stateBlock (20.0f, 3).toString());
}

/** A settings file whose saved state would crash or hang JUCE's XML reader
    does not keep the program from starting: the state is ignored and the
    first instrument loads as on a first run. */
class DamagedSavedState : public ::testing::TestWithParam<int> {};

TEST_P (DamagedSavedState, DoesNotStopTheProgramFromStarting)
{
    std::string text;

    switch (GetParam())
    {
        case 0: text = "<Root Reverberation=\"\xF4"; break;              // invalid UTF-8 at the end
        case 1: text = "<c><?x?>b</c>"; break;                            // endless loop
        default: for (int i = 0; i < 200000; ++i) text += "<a>"; break;   // stack overflow
    }

    juce::MemoryOutputStream block;
    block.write ("VC2!", 4);
    block.writeInt (GetParam() == 0 ? 1000 : (int) text.size()); // the first one's length runs past the end
    block.write (text.data(), text.size());

    DummyJackServer jack;
    juce::Thread::sleep (500);
    ASSERT_TRUE (jack.isRunning()) << "jackd did not start";

    ProgramFolder folder (TARNWICK_STANDALONE_PATH);
    writeFixtureArchive (folder, { 0 });
    putSavedState (folder, block.getMemoryBlock());

    RunningProgram program (folder.program(), { folder.homeVariable(), jack.variable() });
    ASSERT_TRUE (program.started);

    EXPECT_FALSE (program.waitForWindow ("Tarnwick", 30s).isEmpty()) << "the main window did not appear";
    // The first instrument loads, and the link's warning follows it.
    EXPECT_FALSE (program.waitForWindow ("Warning", 15s).isEmpty()) << "no instrument was loaded";
    EXPECT_TRUE (program.isRunning());

    program.interrupt();
    EXPECT_EQ (program.waitForExit (20s), 0);
}

std::string damageName (const ::testing::TestParamInfo<int>& info)
{
    const char* names[] = { "InvalidUtf8", "ProcessingInstructionInAnElement", "DeepNesting" };
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P (Standalone, DamagedSavedState, ::testing::Values (0, 1, 2), damageName);
}
