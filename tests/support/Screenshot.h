// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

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
}
