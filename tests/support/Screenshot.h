// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "resources/EmbeddedResources.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tarnwick::test
{
    /** The whole X screen as a picture. */
    inline juce::Image takeScreenshot()
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return {};

        const auto root = DefaultRootWindow (display);
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, root, &attributes);
        auto* x = XGetImage (display, root, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
        juce::Image image;

        if (x != nullptr)
        {
            image = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

            for (int py = 0; py < attributes.height; ++py)
                for (int px = 0; px < attributes.width; ++px)
                {
                    const auto p = XGetPixel (x, px, py);
                    pixels.setPixelColour (px, py, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                                 (juce::uint8) (p & 0xff)));
                }

            XDestroyImage (x);
        }

        XCloseDisplay (display);
        return image;
    }

    /** Mean difference per colour channel between the screen and an embedded
        picture scaled as the editor (720 x 580, its picture 480 high) shows
        it, over points no child covers (above the knobs), with the editor's
        top-left corner at `editor` on the screen. */
    inline double pictureDistance (const juce::Image& screen, juce::Point<int> editor, const char* pictureName)
    {
        int size = 0;
        const auto* data = findEmbeddedResource (pictureName, size);
        const auto picture = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        double total = 0.0;
        int count = 0;

        for (int y = 10; y < 250; y += 16)
            for (int x = 10; x < 720 - 10; x += 16)
            {
                const auto a = screen.getPixelAt (editor.x + x, editor.y + y);
                const auto b = picture.getPixelAt (x * picture.getWidth() / 720, y * picture.getHeight() / 480);
                total += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                       + std::abs (a.getBlue() - b.getBlue());
                count += 3;
            }

        return total / count;
    }
}
