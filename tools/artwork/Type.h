// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

/** The one type family of the pictures, Lato, read from the files that
    scripts/install-deps.sh installs (Debian's fonts-lato). No font is ever
    looked up by name on the build machine. */
namespace tarnwick::artwork
{
    struct TypeFamily
    {
        juce::Typeface::Ptr light;    // the title
        juce::Typeface::Ptr semibold; // the labels

        juce::Font lightFont (float height) const    { return juce::Font (light).withHeight (height); }
        juce::Font semiboldFont (float height) const { return juce::Font (semibold).withHeight (height); }
    };

    /** Loads the family from `folder`. On a missing or unreadable file, writes
        what is missing to `error` and returns false. */
    bool loadTypeFamily (const juce::File& folder, TypeFamily& family, juce::String& error);
}
