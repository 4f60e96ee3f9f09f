// SPDX-License-Identifier: GPL-3.0-or-later
// The build's generators, run as child processes: each makes the folder of
// what it writes. Ninja makes a custom command's output folder by itself, but
// the Makefiles generator does not, and it runs the generators side by side.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <vector>

namespace
{
struct GeneratorCase
{
    const char* name;
    const char* tool;
    const char* output;  // the tool's argument, below a folder that does not exist yet
    const char* written; // a file the tool must have written, relative to that folder
    bool takesInput;     // followed by one input file (the embedder)
};

void PrintTo (const GeneratorCase& c, std::ostream* os) { *os << c.name; }

class Generator : public ::testing::TestWithParam<GeneratorCase> {};

TEST_P (Generator, MakesTheFolderOfItsOutput)
{
    const auto& c = GetParam();
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("tarnwick-generator-" + juce::String (c.name) + "-"
                                                        + juce::String::toHexString (juce::Random().nextInt64()),
                                                    "", false);
    const auto folder = root.getChildFile ("two levels").getChildFile ("deep");
    const auto input = root.getChildFile ("input.bin");

    juce::StringArray command { c.tool, folder.getChildFile (c.output).getFullPathName() };

    if (c.takesInput)
    {
        ASSERT_TRUE (root.createDirectory().wasOk());
        ASSERT_TRUE (input.replaceWithText ("abc"));
        command.add (input.getFullPathName());
    }

    ASSERT_FALSE (folder.exists());

    juce::ChildProcess process;
    ASSERT_TRUE (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto text = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (120000)) << text;

    EXPECT_EQ (process.getExitCode(), 0u) << text;
    EXPECT_GT (folder.getChildFile (c.written).getSize(), 0) << text;
    root.deleteRecursively();
}

std::vector<GeneratorCase> generators()
{
    std::vector<GeneratorCase> cases {
        { "artwork", TARNWICK_ARTWORK_TOOL, ".", "back@2x.png", false },
        { "impulse", TARNWICK_IMPULSE_TOOL, "Virtual Space Room.flac", "Virtual Space Room.flac", false },
        { "embed", TARNWICK_EMBED_TOOL, "EmbeddedResourceData.cpp", "EmbeddedResourceData.cpp", true },
    };
   #ifdef TARNWICK_CONTENT_TOOL
    cases.push_back ({ "content", TARNWICK_CONTENT_TOOL, "Brevisto", "Brevisto", false });
   #endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Tools, Generator, ::testing::ValuesIn (generators()),
                          [] (const ::testing::TestParamInfo<GeneratorCase>& tool) { return std::string (tool.param.name); });
}
