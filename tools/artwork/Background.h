// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/artwork/Type.h"

#include <juce_graphics/juce_graphics.h>

namespace tarnwick::artwork
{
    constexpr int pictureWidth = 1440;
    constexpr int pictureHeight = 960;

    /** Instrument `instrument`'s background: the ground and its pool of light,
        the title, the instrument, the three wells and the label bar with that
        instrument selected. Drawn at 1440 x 960 and scaled to the image's size,
        in the image's pixel format (an ARGB image comes out fully opaque). */
    juce::Image drawBackground (int instrument, const TypeFamily& type, int width, int height,
                                juce::Image::PixelFormat format);
}
