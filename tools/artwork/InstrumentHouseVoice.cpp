// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/artwork/DrawingKit.h"
#include "tools/artwork/Instruments.h"
#include "tools/artwork/Palette.h"

namespace tarnwick::artwork
{
void drawHouseVoice (juce::Graphics&) {}
}
