// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/artwork/Instruments.h"

namespace tarnwick::artwork
{
// Any number outside 1 to 4, including 0 and negative values, falls to the default and draws the
// house voice.
void drawInstrument (juce::Graphics& g, int instrument)
{
    switch (instrument)
    {
        case 1:  drawTenorSaxophone (g); break;
        case 2:  drawTrumpet (g); break;
        case 3:  drawFlute (g); break;
        case 4:  drawViola (g); break;
        default: drawHouseVoice (g); break;
    }
}
}
