// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the real standalone program under the test's X display.
#include <gtest/gtest.h>

#include "engine/OstrelAudioProcessor.h"
#include "engine/StateBlock.h"
#include "tests/support/LoadFixtures.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/WindowManager.h"

#include "ArchiveKey.h"

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xlib.h>

// Last: X11's headers define names that others use.
#include "tests/support/Screenshot.h"

// Every test runs the program under a window manager, as on a user's desktop.
const auto* const windowManager = ::testing::AddGlobalTestEnvironment (new tarnwick::test::WindowManagerEnvironment());

namespace
{
using namespace std::chrono_literals;
using namespace tarnwick::test;

/** Dismisses the warning with the keyboard and returns the program's exit
    status (-1 if it did not end). A key sent before the window takes input
    is lost, so it keeps pressing until the program has gone. */
int closeWarningAndWaitForExit (RunningProgram& program)
{
    int status = -1;

    for (int attempt = 0; attempt < 40 && status < 0; ++attempt)
    {
        RunningProgram::pressReturn();
        status = program.waitForExit (500ms);
    }

    return status;
}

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

    EXPECT_EQ (closeWarningAndWaitForExit (program), 1);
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

/** An archive that is there but is not this program's (one made under
    another key) is met like a missing one, on a running audio server as on a
    desktop: a warning, no load, and the end with a failure status. */
TEST (Standalone, AnArchiveUnderAnotherKeyWarnsThenEndsWithFailureStatus)
{
    DummyJackServer jack;
    ASSERT_TRUE (jack.isRunning()) << jack.whyNotRunning();

    ProgramFolder folder (TARNWICK_STANDALONE_PATH);
    folder.resources().createDirectory();
    ASSERT_TRUE (tarnwick::writeArchive (folder.resources().getChildFile (OstrelAudioProcessor::archiveFileName),
                                         tarnwick::test::taggedInstruments ({ 0 }),
                                         juce::String (tarnwick::archiveKeyText).replaceSection (0, 1, "Q")));

    RunningProgram program (folder.program(), { folder.homeVariable(), jack.variable() });
    ASSERT_TRUE (program.started);

    ASSERT_FALSE (program.waitForWindow ("Warning", 30s).isEmpty()) << "no warning window appeared";
    juce::Thread::sleep (300);
    EXPECT_TRUE (program.isRunning());
    EXPECT_TRUE (program.findWindows ("Loading the instrument").isEmpty());

    EXPECT_EQ (closeWarningAndWaitForExit (program), 1) << program.howItEnded();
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
    ASSERT_TRUE (jack.isRunning()) << jack.whyNotRunning();

    ProgramFolder folder (TARNWICK_STANDALONE_PATH);
    writeFixtureArchive (folder);

    RunningProgram program (folder.program(), { folder.homeVariable(), jack.variable() });
    ASSERT_TRUE (program.started);

    // The device starts, the host prepares the engine, and the engine loads
    // instrument 0 behind its loading window. The fixture's files load in a
    // few milliseconds, so that window can come and go between two looks:
    // the load is seen by what follows it, the controller link's warning
    // (no MIDI controller here), which comes only once an instrument has loaded.
    EXPECT_FALSE (program.waitForWindow ("Tarnwick", 30s).isEmpty());
    EXPECT_FALSE (program.waitForWindow ("Warning", 30s).isEmpty()) << "no instrument was loaded";
    // A busy machine slows the load (and the reverb's set-up before it): wait
    // for the window to go rather than a fixed time.
    for (int i = 0; i < 300 && ! program.findWindows ("Loading the instrument").isEmpty(); ++i)
        juce::Thread::sleep (100);
    EXPECT_TRUE (program.findWindows ("Loading the instrument").isEmpty()) << "the load did not end";
    // At most the controller link's warning (no MIDI controller here), never a missing-archive one.
    EXPECT_LE (program.findWindows ("Warning").size(), 1);
    EXPECT_TRUE (program.isRunning());

    program.interrupt();
    EXPECT_EQ (program.waitForExit (20s), 0);
}

/** One of the house voice's sustain files, in the middle of the archive, is
    random bytes (a reader that ran on past them would find the next file):
    the load at start-up fails, and once its window has closed the program
    says so in a warning, then goes on running. */
TEST (Standalone, ADamagedSampleFileAtStartUpWarnsAndTheProgramGoesOn)
{
    DummyJackServer jack;
    ASSERT_TRUE (jack.isRunning()) << jack.whyNotRunning();

    ProgramFolder folder (TARNWICK_STANDALONE_PATH);
    folder.resources().createDirectory();
    auto entries = tarnwick::test::taggedInstruments ({ 0 });
    auto& damaged = entries[entries.size() - 3];
    ASSERT_TRUE (damaged.name.startsWith ("setAlder-vels_"));
    juce::Random random (22);
    juce::MemoryBlock noise (4096);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);
    damaged.data = noise;
    ASSERT_TRUE (tarnwick::writeArchive (folder.resources().getChildFile (OstrelAudioProcessor::archiveFileName),
                                         entries, tarnwick::archiveKeyText));

    RunningProgram program (folder.program(), { folder.homeVariable(), jack.variable() });
    ASSERT_TRUE (program.started);

    ASSERT_FALSE (program.waitForWindow ("Warning", 30s).isEmpty()) << "no warning window appeared";
    EXPECT_TRUE (program.findWindows ("Loading the instrument").isEmpty());
    juce::Thread::sleep (300);
    EXPECT_TRUE (program.isRunning());
    EXPECT_TRUE (program.closeWarningWithReturn()) << "the warning did not close";

    // The program goes on; with no instrument loaded, the controller link
    // has nothing to warn about.
    juce::Thread::sleep (2500);
    EXPECT_TRUE (program.isRunning()) << program.howItEnded();
    EXPECT_TRUE (program.findWindows ("Warning").isEmpty());
    EXPECT_FALSE (program.findWindows ("Tarnwick").isEmpty());

    program.interrupt();
    EXPECT_EQ (program.waitForExit (20s), 0) << program.howItEnded();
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

/** Where a hot-spot of the editor lies on the screen, in the main window
    (its own title bar above the editor, a one-pixel border around both). */
juce::Point<int> hotSpotOnScreen (juce::Rectangle<int> mainWindow, juce::Rectangle<int> hotSpot)
{
    const int border = (mainWindow.getWidth() - 720) / 2;
    return juce::Point<int> (mainWindow.getX() + border, mainWindow.getBottom() - border - 580) + hotSpot.getCentre();
}

/** Clicks the trumpet's hot-spot, as a user would, and waits for its load to
    end. A click can be lost on a busy desktop (to a window still closing, or
    to a window the window manager is still placing), so the click counts
    only once the editor shows the trumpet's picture, and is made again, at
    the window where it is then, until it does (five times at most). False
    when it never did or the load did not end. */
bool chooseTheTrumpet (const RunningProgram& program, const juce::String& mainWindow)
{
    const auto trumpet = tarnwick::makeInstrumentTable()[2].backgroundImageName;

    for (int attempt = 1; attempt <= 5; ++attempt)
    {
        const auto bounds = windowBounds (mainWindow);
        RunningProgram::click (hotSpotOnScreen (bounds, { 334, 425, 133, 55 }));
        juce::Thread::sleep (1000);

        for (int i = 0; i < 300 && ! program.findWindows ("Loading the instrument").isEmpty(); ++i)
            juce::Thread::sleep (100);

        if (! program.findWindows ("Loading the instrument").isEmpty())
            return false;

        // The editor shows its own picture within a few units; another
        // picture lies far from it.
        const auto distance = pictureDistance (takeScreenshot(), hotSpotOnScreen (bounds, {}), trumpet.toRawUTF8());
        std::cout << "click " << attempt << " on the trumpet's hot-spot: the picture lies " << distance
                  << " from the trumpet's (window at " << bounds.toString() << ")" << std::endl;

        if (distance < 12.0)
            return true;
    }

    return false;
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

/** The values a state block holds, for a failure message. (A block's
    toString() ends at the zero bytes of its length field, so comparing those
    strings compares only the first five bytes.) */
std::string savedValues (const juce::MemoryBlock& block)
{
    const auto state = tarnwick::readStateBlock (block.getData(), (int) block.getSize());

    if (! state.has_value())
        return "an unreadable state";

    return "reverb " + std::to_string (state->reverbAmount) + ", instrument " + std::to_string (state->instrument);
}

/** Runs the program until its instrument is loaded, then closes the main
    window as a user would. With `checkWarning`, also checks that the
    controller warning comes exactly once and closes it first. */
void runUntilLoadedThenClose (const ProgramFolder& folder, bool checkWarning)
{
    DummyJackServer jack;
    ASSERT_TRUE (jack.isRunning()) << jack.whyNotRunning();

    RunningProgram program (folder.program(), { folder.homeVariable(), jack.variable() });
    ASSERT_TRUE (program.started);

    const auto mainWindow = program.waitForWindow ("Tarnwick", 30s);
    ASSERT_FALSE (mainWindow.isEmpty()) << "the main window did not appear";
    // No MIDI controller on this machine: the first tick after the load warns
    // (the load itself is over too soon for its window to be sure to be seen).
    const auto warning = program.waitForWindow ("Warning", 30s);
    ASSERT_FALSE (warning.isEmpty()) << "no instrument was loaded (no controller warning)";

    if (checkWarning)
    {
        juce::Thread::sleep (2500); // two more ticks
        EXPECT_EQ (program.findWindows ("Warning").size(), 1);

        EXPECT_TRUE (program.closeWarningWithReturn()) << "the warning did not close";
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
    EXPECT_EQ (*saved, stateBlock (20.0f, 3)) << "saved: " << savedValues (*saved);

    // The host's own settings file passed the screen both times.
    EXPECT_FALSE (settingsFile (folder).getSiblingFile ("Tarnwick.settings.damaged").exists());
}

//==============================================================================
/** Runs the program from its folder on the JACK server: its window shows, the
    first instrument loads (the controller link's warning follows it), and an
    interrupt ends it with status 0. */
void startsLoadsTheFirstInstrumentAndEndsCleanly (const ProgramFolder& folder, const DummyJackServer& jack)
{
    RunningProgram program (folder.program(), { folder.homeVariable(), jack.variable() });
    ASSERT_TRUE (program.started);

    EXPECT_FALSE (program.waitForWindow ("Tarnwick", 30s).isEmpty()) << "the main window did not appear";
    // The first instrument loads, and the link's warning follows it.
    EXPECT_FALSE (program.waitForWindow ("Warning", 15s).isEmpty()) << "no instrument was loaded";
    EXPECT_TRUE (program.isRunning());

    program.interrupt();
    EXPECT_EQ (program.waitForExit (20s), 0);
}

//==============================================================================
/** A settings file the host cannot read safely (it crashed or hung every
    start) is moved aside before the host opens it: the program starts with
    its defaults, loads the first instrument, and ends cleanly. */
enum class DamagedSettings { deepNesting, deepNestingInTheDeviceSetUp, fifo, oversized, folder };

class DamagedSettingsFile : public ::testing::TestWithParam<DamagedSettings> {};

TEST_P (DamagedSettingsFile, IsMovedAsideAndTheProgramStartsWithDefaults)
{
    DummyJackServer jack;
    ASSERT_TRUE (jack.isRunning()) << jack.whyNotRunning();

    ProgramFolder folder (TARNWICK_STANDALONE_PATH);
    writeFixtureArchive (folder, { 0 });
    folder.homeVariable(); // makes the home folder
    const auto file = settingsFile (folder);
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());

    std::string nested;
    for (int i = 0; i < 100000; ++i)
        nested += GetParam() == DamagedSettings::deepNesting ? "<a>" : "&lt;a&gt;";

    switch (GetParam())
    {
        case DamagedSettings::deepNesting:
            ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES>" + nested + "</PROPERTIES>\n"));
            break;
        case DamagedSettings::deepNestingInTheDeviceSetUp:
            ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"audioSetup\" val=\""
                                               + nested + "\"/>\n</PROPERTIES>\n"));
            break;
        case DamagedSettings::fifo:
            ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
            break;
        case DamagedSettings::oversized: // a hole: no disk is used
            ASSERT_TRUE (file.create().wasOk());
            ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 64 << 20), 0);
            break;
        case DamagedSettings::folder:
            ASSERT_TRUE (file.createDirectory().wasOk());
            break;
    }

    startsLoadsTheFirstInstrumentAndEndsCleanly (folder, jack);

    // Moved aside, and a new settings file written in its place.
    EXPECT_TRUE (file.getSiblingFile ("Tarnwick.settings.damaged").exists());
    EXPECT_TRUE (file.existsAsFile());
}

std::string damagedSettingsName (const ::testing::TestParamInfo<DamagedSettings>& info)
{
    const char* names[] = { "DeepNesting", "DeepNestingInTheDeviceSetUp", "Fifo", "Oversized", "Folder" };
    return names[(int) info.param];
}

INSTANTIATE_TEST_SUITE_P (Standalone, DamagedSettingsFile,
                          ::testing::Values (DamagedSettings::deepNesting, DamagedSettings::deepNestingInTheDeviceSetUp,
                                             DamagedSettings::fifo, DamagedSettings::oversized, DamagedSettings::folder),
                          damagedSettingsName);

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
    ASSERT_TRUE (jack.isRunning()) << jack.whyNotRunning();

    ProgramFolder folder (TARNWICK_STANDALONE_PATH);
    writeFixtureArchive (folder, { 0 });
    putSavedState (folder, block.getMemoryBlock());

    startsLoadsTheFirstInstrumentAndEndsCleanly (folder, jack);
}

std::string damageName (const ::testing::TestParamInfo<int>& info)
{
    const char* names[] = { "InvalidUtf8", "ProcessingInstructionInAnElement", "DeepNesting" };
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P (Standalone, DamagedSavedState, ::testing::Values (0, 1, 2), damageName);

/** A settings file kept in a folder of one's own and linked into ~/.config:
    the program reads it through the link and, as it ends, writes the new
    settings into the linked file; the link stays. */
TEST (Standalone, WritesItsSettingsThroughALinkToARegularFile)
{
    DummyJackServer jack;
    ASSERT_TRUE (jack.isRunning()) << jack.whyNotRunning();

    ProgramFolder folder (TARNWICK_STANDALONE_PATH);
    writeFixtureArchive (folder, { 0 });
    folder.homeVariable(); // makes the home folder
    const auto link = settingsFile (folder);
    const auto target = folder.dir.getChildFile ("home/dotfiles/tarnwick.xml");
    ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (link.getParentDirectory().createDirectory().wasOk());
    {
        juce::PropertiesFile file (target, settingsOptions());
        file.setValue ("filterState", stateBlock (20.0f, 0).toBase64Encoding());
        ASSERT_TRUE (file.saveIfNeeded());
    }
    ASSERT_TRUE (target.createSymbolicLink (link, true));

    startsLoadsTheFirstInstrumentAndEndsCleanly (folder, jack);

    EXPECT_TRUE (link.isSymbolicLink()) << "the link was replaced";
    juce::PropertiesFile saved (target, settingsOptions());
    EXPECT_TRUE (saved.containsKey ("audioSetup")) << "the linked file did not get the new settings";
    EXPECT_EQ (saved.getValue ("filterState"), stateBlock (20.0f, 0).toBase64Encoding()); // read and saved again
}

//==============================================================================
// A quit that must write the settings: the program runs on the fixture archive
// of the house voice and the trumpet, with the trumpet chosen, which only the
// quit can write to the settings file.

struct ProgramWithTheTrumpetChosen
{
    /** Starts the program, closes its controller warning (it follows the
        first load, which a sanitizer build on a busy machine slows) and
        chooses the trumpet with its hot-spot. */
    void start()
    {
        ASSERT_TRUE (jack.isRunning()) << jack.whyNotRunning();
        writeFixtureArchive (folder, { 0, 2 });

        program = std::make_unique<RunningProgram> (folder.program(),
                                                    juce::StringArray { folder.homeVariable(), jack.variable() });
        ASSERT_TRUE (program->started);

        const auto mainWindow = program->waitForWindow ("Tarnwick", 30s);
        ASSERT_FALSE (mainWindow.isEmpty()) << "the main window did not appear";
        ASSERT_TRUE (program->closeWarningWithReturn (30s)) << "the controller warning did not come or did not close";
        ASSERT_TRUE (chooseTheTrumpet (*program, mainWindow)) << "the trumpet was not chosen, or its load did not end";
    }

    /** Once the quit has been asked for: the program ends within 5 s, with
        status 0, and the trumpet is in its settings. */
    void expectItEndsKeepingTheTrumpet()
    {
        const auto quitAt = std::chrono::steady_clock::now();
        const int status = program->waitForExit (10s);
        const auto took = std::chrono::duration<double> (std::chrono::steady_clock::now() - quitAt).count();
        std::cout << "the program ended " << took << " s after the quit: " << program->howItEnded() << std::endl;

        EXPECT_EQ (status, 0) << "the program did not end normally: " << program->howItEnded();
        EXPECT_LT (took, 5.0);

        const auto saved = savedState (folder);
        ASSERT_TRUE (saved.has_value()) << "no filterState in the settings file";
        EXPECT_EQ (*saved, stateBlock (-50.0f, 2)) << "saved: " << savedValues (*saved);
    }

    // A stall can leave the JACK server waiting on the stalled client for
    // good, so that it dies as it stops and keeps its registry entry; the
    // pool's next server of that name reclaims it.
    DummyJackServer jack;
    ProgramFolder folder { TARNWICK_STANDALONE_PATH };
    std::unique_ptr<RunningProgram> program;
};

//==============================================================================
// Quitting after the whole program was stalled (Ctrl+Z and fg, a debugger, a
// machine swapping hard). The JACK server goes on without the stalled client,
// and the stall can leave its connection to the server unanswered: the quit
// must still end the program within seconds, with its usual status, and write
// the instrument chosen before the stall. Under AddressSanitizer a report
// ends the program with another status, so the same case catches an audio
// callback into a freed device.

struct StallCase
{
    double seconds;
    bool quitDuringTheStall; // SIGINT while stopped, then SIGCONT; else SIGCONT, then SIGINT
};

void PrintTo (const StallCase& c, std::ostream* os)
{
    *os << c.seconds << " s, quit " << (c.quitDuringTheStall ? "during" : "after") << " the stall";
}

class QuitAfterAStall : public ::testing::TestWithParam<StallCase> {};

TEST_P (QuitAfterAStall, EndsWithinSecondsAndKeepsTheInstrumentChosenBefore)
{
    const auto& c = GetParam();

    ProgramWithTheTrumpetChosen quitting;
    ASSERT_NO_FATAL_FAILURE (quitting.start());
    auto& program = *quitting.program;

    program.stall();
    juce::Thread::sleep ((int) (c.seconds * 1000));

    if (c.quitDuringTheStall)
    {
        program.interrupt();
        juce::Thread::sleep (50);
        program.resume();
    }
    else
    {
        program.resume();
        juce::Thread::sleep (300);
        program.interrupt();
    }

    quitting.expectItEndsKeepingTheTrumpet();
}

INSTANTIATE_TEST_SUITE_P (Standalone, QuitAfterAStall,
                          ::testing::Values (StallCase { 0.5, false }, StallCase { 1.5, false }, StallCase { 3.0, false },
                                             StallCase { 0.5, true }, StallCase { 1.5, true }, StallCase { 3.0, true }),
                          [] (const auto& testInfo)
                          {
                              return std::string (testInfo.param.quitDuringTheStall ? "During" : "After")
                                     + std::to_string ((int) (testInfo.param.seconds * 1000)) + "msStall";
                          });

//==============================================================================
// Quitting by a signal: Ctrl+C in the terminal (SIGINT), a logout, a shutdown
// or `kill` (SIGTERM), the terminal closed under the program (SIGHUP). Each
// ends the program as a quit does: within seconds, with status 0, and with the
// instrument chosen just before in the settings file.

struct QuitSignal
{
    int number;
    const char* name;
};

void PrintTo (const QuitSignal& s, std::ostream* os) { *os << s.name; }

class QuitBySignal : public ::testing::TestWithParam<QuitSignal> {};

TEST_P (QuitBySignal, EndsWithStatusZeroAndKeepsTheInstrumentChosenBefore)
{
    ProgramWithTheTrumpetChosen quitting;
    ASSERT_NO_FATAL_FAILURE (quitting.start());

    quitting.program->sendSignal (GetParam().number);
    quitting.expectItEndsKeepingTheTrumpet();
}

INSTANTIATE_TEST_SUITE_P (Standalone, QuitBySignal,
                          ::testing::Values (QuitSignal { SIGINT, "Sigint" }, QuitSignal { SIGTERM, "Sigterm" },
                                             QuitSignal { SIGHUP, "Sighup" }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
}

#ifdef TARNWICK_CONTENT_ARCHIVE
namespace
{
using namespace std::chrono_literals;
using namespace tarnwick::test;

/** Mean square level, in dB, of the frames [start, start + length) of both channels. */
double levelDb (const juce::AudioBuffer<float>& audio, int start, int length)
{
    double sum = 0.0;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = start; i < start + length; ++i)
            sum += (double) audio.getSample (channel, i) * audio.getSample (channel, i);

    return 10.0 * std::log10 (sum / (length * audio.getNumChannels()) + 1.0e-20);
}

//==============================================================================
// Quitting while an instrument loads: the close button or SIGINT, each sent
// just after a hot-spot, and SIGINT during the start-up load. The program
// ends within a couple of seconds and its settings file is written as at any
// close. The generated archive makes a load last long enough (over a tenth
// of a second) for the test to see its window and send the quit while it runs.

enum class QuitDuringLoad { closeAfterHotSpot, interruptAfterHotSpot, interruptAtStartUp, interruptAtFirstStart };

struct QuitCase
{
    const char* name;
    QuitDuringLoad how;
    std::optional<juce::MemoryBlock> savedBefore; // the settings file's state at the start
    std::optional<juce::MemoryBlock> savedAfter;  // the state it must hold after the quit
};

void PrintTo (const QuitCase& c, std::ostream* os) { *os << c.name; }

class QuitDuringALoad : public ::testing::TestWithParam<QuitCase> {};

TEST_P (QuitDuringALoad, EndsTheLoadAndTheProgramWithinTwoSecondsAndWritesTheSettings)
{
    const auto& c = GetParam();
    constexpr int attempts = 3;

    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        SCOPED_TRACE (attempt);
        DummyJackServer jack;
        ASSERT_TRUE (jack.isRunning()) << jack.whyNotRunning();

        ProgramFolder folder (TARNWICK_STANDALONE_PATH);
        folder.resources().createDirectory();
        ASSERT_TRUE (juce::File (TARNWICK_CONTENT_ARCHIVE)
                         .createSymbolicLink (folder.resources().getChildFile (OstrelAudioProcessor::archiveFileName), true));
        if (c.savedBefore.has_value())
            putSavedState (folder, *c.savedBefore);

        RunningProgram program (folder.program(), { folder.homeVariable(), jack.variable() });
        ASSERT_TRUE (program.started);

        juce::String mainWindow;
        const bool afterHotSpot = c.how == QuitDuringLoad::closeAfterHotSpot || c.how == QuitDuringLoad::interruptAfterHotSpot;

        if (afterHotSpot)
        {
            ASSERT_FALSE (program.waitForWindow ("Loading the instrument", 30s).isEmpty()) << "the first load did not start";
            for (int i = 0; i < 300 && ! program.findWindows ("Loading the instrument").isEmpty(); ++i)
                juce::Thread::sleep (100);
            mainWindow = program.waitForWindow ("Tarnwick", 30s);
            ASSERT_FALSE (mainWindow.isEmpty()) << "the main window did not appear";
            ASSERT_TRUE (program.closeWarningWithReturn()) << "the controller warning did not come or did not close";

            // The flute's hot-spot, then the quit as soon as its load shows.
            const auto p = hotSpotOnScreen (windowBounds (mainWindow), { 467, 425, 105, 55 });
            runTool ({ "xdotool", "mousemove", juce::String (p.x), juce::String (p.y), "click", "1" });
            // (Looked for often: the load stands little more than a tenth of a second.)
            for (int i = 0; i < 200 && program.findWindows ("Loading the instrument").isEmpty(); ++i)
                juce::Thread::sleep (5);
        }
        else
        {
            ASSERT_FALSE (program.waitForWindow ("Loading the instrument", 30s).isEmpty()) << "the first load did not start";
        }

        if (program.findWindows ("Loading the instrument").isEmpty())
        {
            // The load had ended already: nothing to see in this run.
            std::cout << "attempt " << attempt << ": the load ended before the quit" << std::endl;
            continue;
        }

        // At once, while the load runs (it lasts hundreds of milliseconds).
        if (c.how == QuitDuringLoad::closeAfterHotSpot)
            askToClose (mainWindow);
        else
            program.interrupt();

        const auto quitAt = std::chrono::steady_clock::now();
        const int status = program.waitForExit (10s);
        const auto took = std::chrono::duration<double> (std::chrono::steady_clock::now() - quitAt).count();
        std::cout << c.name << ": the program ended " << took << " s after the quit" << std::endl;

        EXPECT_EQ (status, 0) << "the program did not end normally after the quit: " << program.howItEnded();
        EXPECT_LT (took, 2.5);

        // The host writes its audio set-up into the file only as it shuts down.
        juce::PropertiesFile settings (settingsFile (folder), settingsOptions());
        EXPECT_TRUE (settings.containsKey ("audioSetup")) << "the settings file was not written";

        if (c.savedAfter.has_value())
        {
            const auto saved = savedState (folder);
            ASSERT_TRUE (saved.has_value()) << "no filterState in the settings file";
            EXPECT_EQ (*saved, *c.savedAfter) << "saved: " << savedValues (*saved);
        }

        return;
    }

    FAIL() << "every load ended before the quit could be sent";
}

INSTANTIATE_TEST_SUITE_P (Standalone, QuitDuringALoad,
    ::testing::Values (
        // The close button saves the state: the instrument just chosen and the reverb.
        QuitCase { "CloseButtonAfterAHotSpot", QuitDuringLoad::closeAfterHotSpot, stateBlock (20.0f, 0), stateBlock (20.0f, 3) },
        // SIGINT saves it too: the instrument just chosen (only the
        // application's own save at shutdown writes it), the restored one, or
        // the defaults at a first start.
        QuitCase { "InterruptAfterAHotSpot", QuitDuringLoad::interruptAfterHotSpot, stateBlock (20.0f, 0), stateBlock (20.0f, 3) },
        QuitCase { "InterruptDuringTheRestoredLoad", QuitDuringLoad::interruptAtStartUp, stateBlock (20.0f, 3), stateBlock (20.0f, 3) },
        QuitCase { "InterruptDuringTheFirstLoad", QuitDuringLoad::interruptAtFirstStart, std::nullopt, stateBlock (-50.0f, 0) }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The real program with the generated archive on JACK's dummy back end: a key
// of the on-screen keyboard is held for a second with the mouse, while jack_rec
// records the program's output. After the release the room rings out: the
// level falls by 60 dB over about two seconds, not at once.
TEST (Standalone, NoteRingsOutInTheRoomAfterItsRelease)
{
    DummyJackServer jack;
    ASSERT_TRUE (jack.isRunning()) << jack.whyNotRunning();

    ProgramFolder folder (TARNWICK_STANDALONE_PATH);
    folder.resources().createDirectory();
    ASSERT_TRUE (juce::File (TARNWICK_CONTENT_ARCHIVE)
                     .createSymbolicLink (folder.resources().getChildFile (OstrelAudioProcessor::archiveFileName), true));

    RunningProgram program (folder.program(), { folder.homeVariable(), jack.variable() });
    ASSERT_TRUE (program.started);

    ASSERT_FALSE (program.waitForWindow ("Loading the instrument", 30s).isEmpty());
    for (int i = 0; i < 600 && ! program.findWindows ("Loading the instrument").isEmpty(); ++i)
        juce::Thread::sleep (100);
    ASSERT_TRUE (program.findWindows ("Loading the instrument").isEmpty()) << "the load did not end";

    const auto window = program.waitForWindow ("Tarnwick", 30s);
    ASSERT_FALSE (window.isEmpty());
    juce::Thread::sleep (500);

    // The editor's keyboard fills the bottom of the window.
    const auto bounds = windowBounds (window);
    const int left = bounds.getX(), top = bounds.getY(), widthValue = bounds.getWidth(), height = bounds.getHeight();
    ASSERT_GT (widthValue, 100);
    ASSERT_GT (height, 100);

    // No wind controller here: close the link's warning before playing.
    ASSERT_TRUE (program.closeWarningWithReturn()) << "the controller warning did not come or did not close";

    const auto recording = folder.dir.getChildFile ("out.wav");
    RunningProgram recorder (juce::File ("/usr/bin/jack_rec"), { jack.variable() },
                             { "-f", recording.getFullPathName(), "-d", "6", "Tarnwick:out_1", "Tarnwick:out_2" });
    ASSERT_TRUE (recorder.started);
    juce::Thread::sleep (700);

    // A key in the middle of the keyboard, in the lower half of a white key.
    runTool ({ "xdotool", "windowraise", window });
    runTool ({ "xdotool", "mousemove", juce::String (left + widthValue / 2), juce::String (top + height - 20) });
    runTool ({ "xdotool", "mousedown", "1" });
    juce::Thread::sleep (1000);
    runTool ({ "xdotool", "mouseup", "1" });
    runTool ({ "xdotool", "mousemove", "1270", "1010" });

    EXPECT_EQ (recorder.waitForExit (20s), 0);
    program.interrupt();
    EXPECT_EQ (program.waitForExit (20s), 0);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (recording), true));
    ASSERT_NE (reader, nullptr) << "jack_rec wrote no recording";
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

    // Levels of 50 ms windows; the note sounds where the level is within
    // 10 dB of its loudest, and its release is the end of that stretch.
    const int window50 = 2205;
    std::vector<double> levels;
    for (int start = 0; start + window50 <= audio.getNumSamples(); start += window50)
        levels.push_back (levelDb (audio, start, window50));

    const double loudest = *std::max_element (levels.begin(), levels.end());
    ASSERT_GT (loudest, -40.0) << "the note did not sound";

    size_t release = 0;
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i] > loudest - 10.0)
            release = i;

    // The tail past the voice's 50 ms fade, 0.1 to 0.25 s after the release.
    const size_t tailStart = release + 2;
    ASSERT_LT (tailStart + 50, levels.size()) << "the recording ends too soon after the release";
    const double tail = levelDb (audio, (int) tailStart * window50, 3 * window50);

    // Still ringing half a second on: the room, not the voice's fade.
    EXPECT_GT (levels[release + 10], tail - 25.0);

    // 60 dB down (and staying there) after about two seconds.
    double sixtyDown = -1.0;
    for (size_t i = tailStart; i + 4 < levels.size(); ++i)
        if (levels[i] < tail - 60.0 && levels[i + 1] < tail - 60.0 && levels[i + 2] < tail - 60.0 && levels[i + 3] < tail - 60.0)
        {
            sixtyDown = (double) (i - release) * 0.05;
            break;
        }

    EXPECT_GT (sixtyDown, 1.3) << "the tail died too soon";
    EXPECT_LT (sixtyDown, 2.6) << "the tail lasted too long (or never fell 60 dB)";
}
}
#endif
