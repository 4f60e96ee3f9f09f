// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/artwork/WellGeometry.h"

#include <juce_graphics/juce_graphics.h>

namespace tarnwick::artwork
{
    /** The two inks the strips are drawn with: the track and symbol in `ink`,
        the arc and its glow in `knobAccent` (so each strip fits a palette PNG). */
    juce::Colour stripInkA();
    juce::Colour stripInkB();

    /** The film strip of a well's knob: `numFrames` frames of the well's size
        stacked from top (minimum) to bottom (maximum), transparent around the
        drawing. The vibrato strip is bipolar around its middle frame. */
    juce::Image drawStrip (const Well& well, int numFrames);
}
