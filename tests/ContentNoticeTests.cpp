// SPDX-License-Identifier: GPL-3.0-or-later
// The recordings' licence: the SoundFont they come from is MIT-licensed, so
// its copyright and permission notice sits beside every archive the build
// makes, as the repository holds it.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

TEST (GeneratedArchive, TheSoundFontsLicenceNoticeSitsBesideIt)
{
    const juce::File archive (TARNWICK_CONTENT_ARCHIVE);
    const juce::File kept (TARNWICK_SOUNDFONT_NOTICE_SOURCE);
    const auto notice = archive.getSiblingFile ("FluidR3_GM.txt");

    ASSERT_TRUE (archive.existsAsFile());
    ASSERT_TRUE (notice.existsAsFile()) << notice.getFullPathName();

    const auto text = notice.loadFileAsString();
    EXPECT_EQ (text, kept.loadFileAsString());

    for (const auto* words : { "Copyright © 2000-2002, 2008 Frank Wen", "MIT license",
                               "Permission is hereby granted, free of charge",
                               "The above copyright notice and this permission notice shall be",
                               "THE SOFTWARE IS PROVIDED \"AS IS\"" })
        EXPECT_TRUE (text.contains (juce::CharPointer_UTF8 (words))) << words;
}
