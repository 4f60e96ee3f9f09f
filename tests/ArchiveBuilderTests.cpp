// SPDX-License-Identifier: GPL-3.0-or-later
// The archive builder program, run as a child process.
#include <gtest/gtest.h>

#include "engine/ArchiveReader.h"
#include "engine/OstrelAudioProcessor.h"
#include "tests/ArchiveIndexMap.h"
#include "tests/support/EngineTestAccess.h"
#include "tests/support/FixtureArchive.h"
#include "tools/archive/ArchiveWriter.h"

#include "ArchiveKey.h"

#ifndef TARNWICK_ARCHIVE_TOOL
 #error "TARNWICK_ARCHIVE_TOOL must name the archive builder executable"
#endif

namespace
{
    // Exit code -1 stands both for a process that never started and for one that timed out, so
    // either counts as a failure wherever a test expects a zero exit.
    struct ToolRun
    {
        int exitCode = -1;
        juce::String output; // stdout and stderr together
    };

    // Runs the builder named by the macro with `arguments`, collects its output until the pipes
    // close, then waits up to 60 seconds; a run still going is killed and reported with -1 and
    // whatever output it gave.
    ToolRun runTool (const juce::StringArray& arguments)
    {
        juce::StringArray command { TARNWICK_ARCHIVE_TOOL };
        command.addArray (arguments);

        juce::ChildProcess process;

        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return { -1, "could not start " + command[0] };

        ToolRun run;
        // Output is drained before waiting, so a child that writes a lot is not left blocked on a
        // full pipe while this side waits for it to exit.
        run.output = process.readAllProcessOutput();

        if (! process.waitForProcessToFinish (60000))
        {
            process.kill();
            return { -1, "timed out: " + run.output };
        }

        run.exitCode = (int) process.getExitCode();
        return run;
    }

    // A new folder under the temp directory with a random 64-bit hex suffix, created on
    // construction and deleted with everything in it on destruction, including any archive a test
    // writes inside it.
    struct TempFolder
    {
        juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("tarnwick-archive-tool-"
                                                           + juce::String::toHexString (juce::Random().nextInt64()),
                                                       "", false);

        TempFolder() { dir.createDirectory(); }
        ~TempFolder() { dir.deleteRecursively(); }

        // Parent folders are created first, so nested paths such as "subfolder/not-packed.flac"
        // work; the file is returned so a test can pass its full path to the tool.
        juce::File write (const juce::String& relativePath, const juce::MemoryBlock& data) const
        {
            const auto file = dir.getChildFile (relativePath);
            file.getParentDirectory().createDirectory();
            // (replaceWithData would delete the file when given no bytes)
            if (data.isEmpty())
                file.create();
            else
                file.replaceWithData (data.getData(), data.getSize());

            return file;
        }
    };

    // The string's bytes without the terminating 0, so "dot" gives 3 bytes.
    juce::MemoryBlock text (const char* s)
    {
        return { s, std::strlen (s) };
    }

    juce::MemoryBlock decipheredFile (const juce::File& file, const juce::String& key)
    {
        juce::MemoryBlock block;
        tarnwick::readAndDecipherArchive (file, key, block);
        return block;
    }

    // Seventy ASCII letters and digits, the length the bad-argument cases show the tool accepts,
    // used to check that --key is honoured.
    const juce::String otherKey { "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567" };
}

// Writing the files in the reverse of their expected order means the archive's order has to come
// from sorting the names, not from the order the files were created.
TEST (ArchiveBuilder, PacksAFoldersFilesInNameOrderForTheEngine)
{
    TempFolder input;
    // Name order is by code point: '.' < upper case < lower case.
    const std::vector<tarnwick::ArchiveEntry> expected {
        { ".hidden", text ("dot") },
        { "B.flac", text ("upper-case b") },
        { "a.flac", text ("lower-case a") },
        { "b.flac", text ("lower-case b, longer than the others") },
        { "empty.flac", {} },
        { "setAlder-vels_10aligned-adjusted.flac", text ("an instrument's file, without which the engine does not start") },
    };

    for (auto it = expected.rbegin(); it != expected.rend(); ++it)
        input.write (it->name, it->data);

    // The subfolder's file is in no expected entry, and the index size check below would also
    // count it if it were packed.
    input.write ("subfolder/not-packed.flac", text ("inside a subfolder"));

    // The tool writes to the archive path that ScopedResources sets up, which is the path the
    // engine constructed below reads at start-up.
    tarnwick::test::ScopedResources resources;
    const auto run = runTool ({ "--output", resources.archiveFile().getFullPathName(),
                                "--folder", input.dir.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The whole container is what the writer makes of the files in name order.
    EXPECT_EQ (decipheredFile (resources.archiveFile(), tarnwick::archiveKeyText), tarnwick::buildContainer (expected));

    // And the engine finds every file by its name.
    OstrelAudioProcessor engine;
    OstrelEngineTestAccess access { engine };
    const auto index = tarnwick::test::toIndexMap (access.archiveOffsets());
    const auto container = tarnwick::buildContainer (expected);

    // Matching sizes show that nothing outside `expected` was indexed, such as the subfolder's
    // file.
    EXPECT_EQ (index.size(), expected.size());

    for (const auto& entry : expected)
    {
        ASSERT_EQ (index.count (entry.name), 1u) << entry.name;
        // Each offset is checked against a container rebuilt from `expected`, so it must point at
        // exactly that file's bytes.
        EXPECT_TRUE (tarnwick::test::holdsAt (container, index.at (entry.name), entry.data)) << entry.name;
    }
}

TEST (ArchiveBuilder, LeavesOutTheArchiveItWritesIntoTheFolder)
{
    TempFolder input;
    input.write ("one.flac", text ("1"));
    const auto archive = input.dir.getChildFile ("Brevisto");

    // On the second pass the folder already holds the first pass's "Brevisto"; the single-entry
    // index below shows it was left out.
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto run = runTool ({ "--output", archive.getFullPathName(), "--folder", input.dir.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }

    // 41 is the 16-byte count and data base, plus "one.flac" and its 0 (9 bytes), plus its 16
    // bytes of offset and size, so the data starts right after this one entry at offset 0.
    EXPECT_EQ (tarnwick::test::parseIndex (decipheredFile (archive, tarnwick::archiveKeyText)),
               (tarnwick::test::IndexMap { { "one.flac", 16 + 9 + 16 } }));
}

TEST (ArchiveBuilder, PacksNamedFilesUnderTheGivenKey)
{
    TempFolder input;
    const auto first = input.write ("x.bin", text ("first file"));
    const auto second = input.write ("y.bin", text ("second"));
    const auto output = input.dir.getChildFile ("out/archive");
    output.getParentDirectory().createDirectory();

    const auto run = runTool ({ "--output", output.getFullPathName(), "--key", otherKey,
                                "setBirch-vels_10aligned-adjusted.flac=" + first.getFullPathName(),
                                "Z=" + second.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // By code point 'Z' sorts before 's', yet "Z" comes second here: named pairs keep the order of
    // the arguments.
    const std::vector<tarnwick::ArchiveEntry> expected {
        { "setBirch-vels_10aligned-adjusted.flac", text ("first file") },
        { "Z", text ("second") },
    };

    EXPECT_EQ (decipheredFile (output, otherKey), tarnwick::buildContainer (expected));
}

TEST (ArchiveBuilder, RefusesBadArguments)
{
    TempFolder input;
    const auto file = input.write ("in.flac", text ("data")).getFullPathName();
    const auto output = input.dir.getChildFile ("archive-out").getFullPathName();
    const auto pair = "in.flac=" + file;
    const auto key70 = juce::String (tarnwick::archiveKeyText);

    struct Case { const char* label; juce::StringArray arguments; };
    // Every bad key is made from the program's 70-character key, so each one breaks exactly one
    // rule; the é case keeps 70 characters but takes 71 UTF-8 bytes.
    const Case cases[] = {
        { "key of 69 characters",      { "--output", output, "--key", key70.dropLastCharacters (1), pair } },
        { "key of 71 characters",      { "--output", output, "--key", key70 + "a", pair } },
        { "key with a dash",           { "--output", output, "--key", key70.replaceSection (3, 1, "-"), pair } },
        { "key with a non-ASCII letter", { "--output", output, "--key",
                                           key70.replaceSection (0, 1, juce::String::fromUTF8 ("\xc3\xa9")), pair } },
        { "key without a value",       { "--output", output, pair, "--key" } },
        { "no output",                 { pair } },
        { "nothing to pack",           { "--output", output } },
        { "folder and pairs together", { "--output", output, "--folder", input.dir.getFullPathName(), pair } },
        { "missing folder",            { "--output", output, "--folder", input.dir.getChildFile ("nope").getFullPathName() } },
        { "missing input file",        { "--output", output, "in.flac=" + input.dir.getChildFile ("nope").getFullPathName() } },
        { "folder as an input file",   { "--output", output, "in.flac=" + input.dir.getFullPathName() } },
        { "pair without a name",       { "--output", output, "=" + file } },
        { "argument without '='",      { "--output", output, file } },
        { "one name twice",            { "--output", output, pair, pair } },
        { "unknown option",            { "--output", output, "--compress", pair } },
    };

    // Each case must exit nonzero, print "error: ", and leave no file at `output`. All cases share
    // that path, so a file left by one case would also fail every case after it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto run = runTool (c.arguments);

        EXPECT_NE (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("error: ")) << run.output;
        EXPECT_FALSE (juce::File (output).exists());
    }
}

TEST (ArchiveBuilder, ReportsAnOutputItCannotWrite)
{
    TempFolder input;
    const auto pair = "in.flac=" + input.write ("in.flac", text ("data")).getFullPathName();

    // The output names an existing folder.
    const auto run = runTool ({ "--output", input.dir.getFullPathName(), pair });
    EXPECT_NE (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("cannot write")) << run.output;
}
