// SPDX-License-Identifier: GPL-3.0-or-later
// The house voice: a wind instrument of the saxophone's family, our own
// design. A straight, slender conical body in nickel silver from a curved
// neck to an upturned bell, pearl keys along its front, brass bands at the
// joints.
#include "tools/artwork/DrawingKit.h"
#include "tools/artwork/Instruments.h"
#include "tools/artwork/Palette.h"

namespace tarnwick::artwork
{
using namespace kit;

void drawHouseVoice (juce::Graphics& g)
{
    const Metal body { palette::nickel, 1.0f };
    const Metal keyMetal { palette::nickel.darker (0.15f), 0.8f };
    const Metal band { palette::brass, 0.9f };

    paintFloorShadow (g, { 300.0f, 420.0f, 840.0f, 64.0f }, 0.55f);

    const Point top { 410.0f, 368.0f }, bottom { 1010.0f, 340.0f };
    auto axisAt = [&] (float x) { return top + (bottom - top) * ((x - top.x) / (bottom.x - top.x)); };
    auto radiusAt = [&] (float x) { return 12.0f + 16.0f * ((x - top.x) / (bottom.x - top.x)); };

    // Rod along the near lower side.
    paintRod (g, axisAt (460.0f) + Point (0.0f, radiusAt (460.0f) + 4.0f), axisAt (960.0f) + Point (0.0f, radiusAt (960.0f) + 4.0f), 4.0f, keyMetal);

    // The upturned bell.
    auto bell = curvedTube (bottom, { 1080.0f, 337.0f }, { 1130.0f, 312.0f }, { 1166.0f, 214.0f }, radiusAt (bottom.x), 80.0f, Taper::flare);
    paintTube (g, bell, body, true);
    paintOpening (g, bell, body, 0.36f, juce::Colour (0xff182222));

    paintTube (g, straightTube (top, bottom, radiusAt (top.x), radiusAt (bottom.x)), body, true);

    // Neck and mouthpiece.
    auto neck = curvedTube ({ 300.0f, 346.0f }, { 340.0f, 346.0f }, { 372.0f, 368.0f }, top, 8.0f, radiusAt (top.x) - 1.0f);
    paintTube (g, neck, body, true);
    paintTube (g, straightTube ({ 226.0f, 343.0f }, { 304.0f, 346.0f }, 7.0f, 9.5f, 6), { palette::ebony.brighter (0.35f), 0.7f }, true);
    paintTube (g, straightTube ({ 276.0f, 345.0f }, { 290.0f, 345.5f }, 11.0f, 11.0f, 2), { palette::silver, 0.9f }, true);

    // Brass bands at the joints.
    for (float x : { 410.0f, 700.0f, 1000.0f })
        paintTube (g, straightTube (axisAt (x - 8.0f), axisAt (x + 8.0f), radiusAt (x) + 2.5f, radiusAt (x) + 2.5f, 2), band, true);

    // Pearl keys along the front, larger plain cups towards the bell.
    struct Key { float x; float size; bool pearl; };
    const Key keys[] = { { 460.0f, 10.0f, true }, { 500.0f, 10.5f, true }, { 540.0f, 11.0f, true },
                         { 590.0f, 13.0f, false }, { 640.0f, 11.5f, true }, { 680.0f, 12.0f, true },
                         { 740.0f, 12.5f, true }, { 800.0f, 15.0f, false }, { 860.0f, 17.0f, false },
                         { 920.0f, 19.0f, false } };
    for (const auto& key : keys)
        paintKeyCup (g, axisAt (key.x) - Point (0.0f, radiusAt (key.x) * 0.75f), key.size, 0.55f, keyMetal, key.pearl);

    juce::Path guard;
    guard.startNewSubPath (axisAt (880.0f) + Point (0.0f, radiusAt (880.0f)));
    guard.quadraticTo (axisAt (925.0f) + Point (0.0f, radiusAt (925.0f) + 24.0f), axisAt (970.0f) + Point (0.0f, radiusAt (970.0f)));
    g.setColour (keyMetal.base.darker (0.1f));
    g.strokePath (guard, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
}
