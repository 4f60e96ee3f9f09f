// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/artwork/Type.h"

namespace tarnwick::artwork
{
namespace
{
    // Reads the whole file into memory and builds the typeface from those bytes; on either failure
    // it fills error and returns null.
    juce::Typeface::Ptr loadFace (const juce::File& file, juce::String& error)
    {
        juce::MemoryBlock data;
        if (! file.existsAsFile() || ! file.loadFileAsData (data) || data.isEmpty())
        {
            error = "cannot read the font " + file.getFullPathName()
                  + " (install it with scripts/install-deps.sh: Debian package fonts-lato)";
            return nullptr;
        }

        auto face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        // A face with an empty name is treated as unusable, just like a null one.
        if (face == nullptr || face->getName().isEmpty())
        {
            error = "cannot use the font " + file.getFullPathName();
            return nullptr;
        }
        return face;
    }
}

bool loadTypeFamily (const juce::File& folder, TypeFamily& family, juce::String& error)
{
    // On a light-face failure the semibold face is never tried and stays untouched; error holds
    // only the first failure.
    family.light = loadFace (folder.getChildFile ("Lato-Light.ttf"), error);
    if (family.light == nullptr)
        return false;
    family.semibold = loadFace (folder.getChildFile ("Lato-Semibold.ttf"), error);
    return family.semibold != nullptr;
}
}
