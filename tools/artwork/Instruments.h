// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

/** The instrument illustrations, each drawn in picture pixels of the
    1440 x 960 backgrounds, in the band between the title and the wells. */
namespace tarnwick::artwork
{
    void drawHouseVoice (juce::Graphics& g);   // instrument 0: the house wind instrument
    void drawTenorSaxophone (juce::Graphics& g); // instrument 1
    void drawTrumpet (juce::Graphics& g);        // instrument 2
    void drawFlute (juce::Graphics& g);          // instrument 3
    void drawViola (juce::Graphics& g);          // instrument 4

    /** Draws the illustration of instrument 0..4. */
    void drawInstrument (juce::Graphics& g, int instrument);
}
