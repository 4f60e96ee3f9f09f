// SPDX-License-Identifier: GPL-3.0-or-later
// tarnwick-artwork: draws the window's pictures and the knobs' film strips.
//
//   tarnwick-artwork <output folder>
//
// Writes back@2x.png ... back5@2x.png, airKnob@2x.png, reverb@2x.png and
// vibratoBip@2x.png into the folder. The type is read from TARNWICK_FONT_DIR
// (set by the build); nothing depends on the clock or on chance, so the same
// sources and packages always give the same bytes.
#include "tools/artwork/Background.h"
#include "tools/artwork/PngWriter.h"
#include "tools/artwork/Strips.h"
#include "tools/artwork/Type.h"

#include <iostream>

#ifndef TARNWICK_FONT_DIR
 #error "TARNWICK_FONT_DIR must name the folder of the Lato font files"
#endif

namespace
{
    using namespace tarnwick::artwork;

    bool writeAll (const juce::File& folder, const TypeFamily& type)
    {
        const auto rgb = juce::Image::RGB;
        return writeTrueColourPng (drawBackground (0, type, pictureWidth, pictureHeight, rgb), folder.getChildFile ("back@2x.png"))
            && writeTrueColourPng (drawBackground (1, type, 640, 427, juce::Image::ARGB), folder.getChildFile ("back2@2x.png"))
            && writeTrueColourPng (drawBackground (2, type, pictureWidth, pictureHeight, rgb), folder.getChildFile ("back3@2x.png"))
            && writeTrueColourPng (drawBackground (3, type, pictureWidth, pictureHeight, rgb), folder.getChildFile ("back4@2x.png"))
            && writeTrueColourPng (drawBackground (4, type, pictureWidth, pictureHeight, rgb), folder.getChildFile ("back5@2x.png"))
            && writeTwoInkPalettePng (drawStrip (wellOf (WellKind::air), 128), stripInkA(), stripInkB(),
                                      folder.getChildFile ("airKnob@2x.png"))
            && writeTwoInkPalettePng (drawStrip (wellOf (WellKind::reverb), 51), stripInkA(), stripInkB(),
                                      folder.getChildFile ("reverb@2x.png"))
            && writeTwoInkPalettePng (drawStrip (wellOf (WellKind::vibrato), 51), stripInkA(), stripInkB(),
                                      folder.getChildFile ("vibratoBip@2x.png"));
    }

    int run (const char* folderArgument)
    {
        TypeFamily type;
        juce::String error;
        if (! loadTypeFamily (juce::File (TARNWICK_FONT_DIR), type, error))
        {
            std::cerr << "tarnwick-artwork: " << error << "\n";
            return 1;
        }

        const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (folderArgument));
        folder.createDirectory();
        if (! writeAll (folder, type))
        {
            std::cerr << "tarnwick-artwork: cannot write into " << folder.getFullPathName() << "\n";
            return 1;
        }
        return 0;
    }
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "Usage: tarnwick-artwork <output folder>\n";
        return 1;
    }

    const int result = run (argv[1]);
    // The typefaces are gone; free the framework's font caches before exit.
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
