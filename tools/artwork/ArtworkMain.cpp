// SPDX-License-Identifier: GPL-3.0-or-later
// tarnwick-artwork: draws the window's pictures and the knobs' film strips.
//
//   tarnwick-artwork <output folder>
//
// Writes back@2x.png ... back5@2x.png, airKnob@2x.png, reverb@2x.png and
// vibratoBip@2x.png into the folder.
#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }

    juce::Image drawBackground (int width, int height, juce::Image::PixelFormat format)
    {
        juce::Image image (format, width, height, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff15171c));
        return image;
    }

    juce::Image drawStrip (int frameWidth, int frameHeight, int numFrames)
    {
        juce::Image image (juce::Image::ARGB, frameWidth, frameHeight * numFrames, true);
        juce::Graphics g (image);
        for (int frame = 0; frame < numFrames; ++frame)
        {
            const auto area = juce::Rectangle<float> (0.0f, (float) (frame * frameHeight), (float) frameWidth, (float) frameHeight)
                                  .reduced (20.0f);
            g.setColour (juce::Colour (0xffe8e2d6));
            g.drawEllipse (area, 4.0f);
        }
        return image;
    }
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "Usage: tarnwick-artwork <output folder>\n";
        return 1;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    const bool ok = writePng (drawBackground (1440, 960, juce::Image::RGB), folder.getChildFile ("back@2x.png"))
                 && writePng (drawBackground (640, 427, juce::Image::ARGB), folder.getChildFile ("back2@2x.png"))
                 && writePng (drawBackground (1440, 960, juce::Image::RGB), folder.getChildFile ("back3@2x.png"))
                 && writePng (drawBackground (1440, 960, juce::Image::RGB), folder.getChildFile ("back4@2x.png"))
                 && writePng (drawBackground (1440, 960, juce::Image::RGB), folder.getChildFile ("back5@2x.png"))
                 && writePng (drawStrip (266, 260, 128), folder.getChildFile ("airKnob@2x.png"))
                 && writePng (drawStrip (182, 190, 51), folder.getChildFile ("reverb@2x.png"))
                 && writePng (drawStrip (182, 190, 51), folder.getChildFile ("vibratoBip@2x.png"));

    if (! ok)
    {
        std::cerr << "tarnwick-artwork: cannot write into " << folder.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
