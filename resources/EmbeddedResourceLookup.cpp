// SPDX-License-Identifier: GPL-3.0-or-later
// Lookup of the embedded resources by name.
#include "resources/EmbeddedResources.h"

namespace
{
    using tarnwick::embeddedResourceHash;

    // The hashes the lookup matches; fixed, so a change to the hash shows here.
    static_assert (embeddedResourceHash ("back2x_png") == 1450487959);
    static_assert (embeddedResourceHash ("back22x_png") == 33997019);
    static_assert (embeddedResourceHash ("back32x_png") == 921500700);
    static_assert (embeddedResourceHash ("back42x_png") == 1809004381);
    static_assert (embeddedResourceHash ("back52x_png") == -1598459234);
    static_assert (embeddedResourceHash ("airKnob2x_png") == -1020980272);
    static_assert (embeddedResourceHash ("reverb2x_png") == 582154562);
    static_assert (embeddedResourceHash ("vibratoBip2x_png") == 622315968);
    static_assert (embeddedResourceHash ("Virtual_Space_Room_flac") == -877522241);
}

// Finds an embedded resource's bytes by name: the name is hashed once, and the switch compares
// that hash with each known name's hash, worked out at compile time because case labels must be
// constants; a match writes the entry's size to dataSize and returns its data.
const char* findEmbeddedResource (const char* resourceNameUTF8, int& dataSize) noexcept
{
    // dataSize is set to 0 first, so every path that returns null, an unknown name included,
    // leaves it at 0.
    dataSize = 0;

    // A null or empty name returns before any hashing.
    if (resourceNameUTF8 == nullptr || *resourceNameUTF8 == 0)
        return nullptr;

    // Only hashes are compared, never the names themselves, so any name whose hash equals a listed
    // one gets that entry; two known names with the same hash would make duplicate case labels,
    // which does not compile.
    switch (embeddedResourceHash (resourceNameUTF8))
    {
        case embeddedResourceHash ("back2x_png"):              dataSize = BinaryData::back2x_pngSize;              return BinaryData::back2x_png;
        case embeddedResourceHash ("back22x_png"):             dataSize = BinaryData::back22x_pngSize;             return BinaryData::back22x_png;
        case embeddedResourceHash ("back32x_png"):             dataSize = BinaryData::back32x_pngSize;             return BinaryData::back32x_png;
        case embeddedResourceHash ("back42x_png"):             dataSize = BinaryData::back42x_pngSize;             return BinaryData::back42x_png;
        case embeddedResourceHash ("back52x_png"):             dataSize = BinaryData::back52x_pngSize;             return BinaryData::back52x_png;
        case embeddedResourceHash ("airKnob2x_png"):           dataSize = BinaryData::airKnob2x_pngSize;           return BinaryData::airKnob2x_png;
        case embeddedResourceHash ("reverb2x_png"):            dataSize = BinaryData::reverb2x_pngSize;            return BinaryData::reverb2x_png;
        case embeddedResourceHash ("vibratoBip2x_png"):        dataSize = BinaryData::vibratoBip2x_pngSize;        return BinaryData::vibratoBip2x_png;
        case embeddedResourceHash ("Virtual_Space_Room_flac"): dataSize = BinaryData::Virtual_Space_Room_flacSize; return BinaryData::Virtual_Space_Room_flac;
        // Any other hash returns null, with dataSize still 0.
        default:                                               return nullptr;
    }
}
