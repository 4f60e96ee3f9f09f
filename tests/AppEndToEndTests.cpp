// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the real standalone program under the test's X display.
#include <gtest/gtest.h>

#include "engine/OstrelAudioProcessor.h"
#include "tests/support/LoadFixtures.h"
#include "tests/support/RunningProgram.h"

#include "ArchiveKey.h"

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
    EXPECT_TRUE (program.findWindows ("Warning").isEmpty());
    EXPECT_TRUE (program.isRunning());

    program.interrupt();
    EXPECT_EQ (program.waitForExit (20s), 0);
}
}
