// SPDX-License-Identifier: GPL-3.0-or-later
// Lookup of the embedded resources by name: the hash over signed bytes, the
// nine names, and names that are not (or only hash like) one of them.
#include "resources/EmbeddedResources.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    using tarnwick::embeddedResourceHash;

    struct Named
    {
        const char* name;
        const char* data;
        int size;
    };

    TEST (EmbeddedResourceLookup, EveryNameGivesItsArrayAndSize)
    {
        const Named table[] {
            { "back2x_png", BinaryData::back2x_png, BinaryData::back2x_pngSize },
            { "back22x_png", BinaryData::back22x_png, BinaryData::back22x_pngSize },
            { "back32x_png", BinaryData::back32x_png, BinaryData::back32x_pngSize },
            { "back42x_png", BinaryData::back42x_png, BinaryData::back42x_pngSize },
            { "back52x_png", BinaryData::back52x_png, BinaryData::back52x_pngSize },
            { "airKnob2x_png", BinaryData::airKnob2x_png, BinaryData::airKnob2x_pngSize },
            { "reverb2x_png", BinaryData::reverb2x_png, BinaryData::reverb2x_pngSize },
            { "vibratoBip2x_png", BinaryData::vibratoBip2x_png, BinaryData::vibratoBip2x_pngSize },
            { "Virtual_Space_Room_flac", BinaryData::Virtual_Space_Room_flac, BinaryData::Virtual_Space_Room_flacSize },
        };

        for (const auto& entry : table)
        {
            int size = -1;
            EXPECT_EQ (findEmbeddedResource (entry.name, size), entry.data) << entry.name;
            EXPECT_EQ (size, entry.size) << entry.name;
            EXPECT_GT (size, 0) << entry.name;
        }
    }

    // "\xC3" then "1ogocAi": with the byte 0xC3 taken as -61 this hashes to
    // the reverb film strip's hash; taken as 195 it would not.
    constexpr const char* signedByteAlias = "\xC3" "1ogocAi";

    TEST (EmbeddedResourceLookup, NamesThatFindNothingWriteSizeZero)
    {
        const char* const cases[] {
            nullptr,
            "",
            "BACK2X_PNG",   // the first picture's name in capitals: another hash
            "back2x_PNG",
            "back2x_png ",
            "Virtual Space Room.flac",
        };

        for (const char* name : cases)
        {
            int size = 12345; // written on every call
            EXPECT_EQ (findEmbeddedResource (name, size), nullptr) << (name != nullptr ? name : "(null)");
            EXPECT_EQ (size, 0) << (name != nullptr ? name : "(null)");
        }
    }

    TEST (EmbeddedResourceLookup, AnyStringWithAResourcesHashFindsIt)
    {
        // Different text, same hash: "ve" and "wF" add the same at their step.
        constexpr const char* sameLengthAlias = "rewFrb2x_png";
        static_assert (embeddedResourceHash (sameLengthAlias) == 582154562);
        static_assert (embeddedResourceHash (signedByteAlias) == 582154562);

        for (const char* alias : { sameLengthAlias, signedByteAlias })
        {
            int size = 0;
            EXPECT_EQ (findEmbeddedResource (alias, size), BinaryData::reverb2x_png) << alias;
            EXPECT_EQ (size, BinaryData::reverb2x_pngSize) << alias;
        }
    }

    TEST (EmbeddedResourceLookup, BytesFrom0x80UpCountAsNegative)
    {
        // 0xC3 adds -61 at its step, not 195.
        EXPECT_EQ (embeddedResourceHash ("\xC3"), -61);
        EXPECT_EQ (embeddedResourceHash ("a\xC3"), 97 * 31 - 61);
        EXPECT_EQ (embeddedResourceHash ("\xC3" "a"), -61 * 31 + 97);
        EXPECT_EQ (embeddedResourceHash ("\xFF\x80"), -1 * 31 - 128);

        // And the lookup uses that same hash at run time, whatever the sign
        // of char: a name built in a runtime buffer still finds the strip.
        std::string runtimeName (signedByteAlias);
        int size = 0;
        EXPECT_EQ (findEmbeddedResource (runtimeName.c_str(), size), BinaryData::reverb2x_png);
        EXPECT_EQ (size, BinaryData::reverb2x_pngSize);
    }
}
