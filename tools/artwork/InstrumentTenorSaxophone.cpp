// SPDX-License-Identifier: GPL-3.0-or-later
// The tenor saxophone, laid on its back: the neck and mouthpiece at the left,
// the conical body running right to the bow, the bell rising back over the
// body with its open rim turned to the left.
#include "tools/artwork/DrawingKit.h"
#include "tools/artwork/Instruments.h"
#include "tools/artwork/Palette.h"

namespace tarnwick::artwork
{
using namespace kit;

void drawTenorSaxophone (juce::Graphics& g)
{
    const Metal brass { palette::lacquerBrass, 1.0f };
    const Metal keyBrass { palette::brass.darker (0.1f), 0.8f };

    // The body's axis, from the neck socket to the bow.
    const Point top { 430.0f, 368.0f }, bottom { 905.0f, 394.0f };
    auto axisAt = [&] (float x) { return top + (bottom - top) * ((x - top.x) / (bottom.x - top.x)); };
    auto radiusAt = [&] (float x) { return 13.0f + 20.0f * ((x - top.x) / (bottom.x - top.x)); };

    paintFloorShadow (g, { 360.0f, 440.0f, 760.0f, 70.0f }, 0.55f);

    juce::Graphics::ScopedSaveState state (g);
    // Drawn around the middle of its own extent, then centred on the stage.
    g.addTransform (juce::AffineTransform::translation (-634.0f, -330.0f).scaled (1.08f).translated (716.0f, 340.0f));

    // Bell, behind the bow and the body.
    auto bell = curvedTube ({ 948.0f, 262.0f }, { 880.0f, 258.0f }, { 790.0f, 236.0f }, { 712.0f, 196.0f },
                            35.0f, 88.0f, Taper::flare);
    paintTube (g, bell, brass, false);

    auto bow = curvedTube (bottom, { 1000.0f, 398.0f }, { 1022.0f, 268.0f }, { 948.0f, 262.0f }, radiusAt (bottom.x), 35.0f);
    paintTube (g, bow, brass, true);

    auto body = straightTube (top, bottom, radiusAt (top.x), radiusAt (bottom.x));
    paintTube (g, body, brass, true);

    // Rings at the joints: body to bow, bow to bell.
    paintTube (g, straightTube (axisAt (893.0f), axisAt (913.0f), radiusAt (893.0f) + 3.0f, radiusAt (913.0f) + 3.0f, 2),
               keyBrass, true);
    paintTube (g, straightTube ({ 936.0f, 262.0f }, { 956.0f, 262.5f }, 38.0f, 38.0f, 2), keyBrass, false);

    // Body-to-bell brace.
    paintRod (g, axisAt (860.0f) - Point (0.0f, radiusAt (860.0f) - 2.0f), { 845.0f, 290.0f }, 7.0f, keyBrass);

    paintOpening (g, bell, brass, 0.34f, juce::Colour (0xff2a1a0c));

    // Neck and mouthpiece: the neck leaves the body, runs on and bends down.
    auto neck = curvedTube (top, { 372.0f, 364.0f }, { 318.0f, 362.0f }, { 282.0f, 402.0f }, radiusAt (top.x) - 1.0f, 8.5f);
    paintTube (g, neck, brass, true);
    paintRod (g, { 418.0f, 350.0f }, { 336.0f, 348.0f }, 5.0f, keyBrass); // octave key
    paintKeyCup (g, { 332.0f, 352.0f }, 7.0f, 0.8f, keyBrass, false);

    auto mouthpiece = straightTube ({ 284.0f, 400.0f }, { 246.0f, 446.0f }, 10.5f, 7.5f, 6);
    paintTube (g, mouthpiece, { palette::ebony.brighter (0.35f), 0.7f }, true);
    paintTube (g, straightTube ({ 270.0f, 417.0f }, { 262.0f, 427.0f }, 12.0f, 11.5f, 2), { palette::silver, 0.9f }, true); // ligature
    paintTube (g, straightTube ({ 290.0f, 393.0f }, { 283.0f, 401.0f }, 10.0f, 10.0f, 2), keyBrass, true); // cork ring

    // Key rods along the body's near side, with posts.
    const Point rodOffset { 0.0f, -2.0f };
    paintRod (g, axisAt (450.0f) + Point (0.0f, -radiusAt (450.0f) - 7.0f) + rodOffset,
              axisAt (880.0f) + Point (0.0f, -radiusAt (880.0f) - 7.0f) + rodOffset, 4.0f, keyBrass);

    // Tone holes and key cups on the front (upper) side of the body. The six
    // main keys carry pearl touches.
    struct Key { float x; float size; bool pearl; };
    const Key keys[] = { { 470.0f, 11.0f, true }, { 512.0f, 11.5f, true }, { 556.0f, 12.0f, true },
                         { 602.0f, 15.0f, false }, { 648.0f, 13.0f, true }, { 694.0f, 13.5f, true },
                         { 740.0f, 14.0f, true }, { 790.0f, 19.0f, false }, { 842.0f, 22.0f, false } };
    for (const auto& key : keys)
        paintKeyCup (g, axisAt (key.x) - Point (0.0f, radiusAt (key.x) * 0.78f), key.size, 0.55f, keyBrass, key.pearl);

    // Palm keys near the top, side keys below, and the low keys' guard by the bow.
    paintKeyCup (g, axisAt (448.0f) + Point (0.0f, radiusAt (448.0f) * 0.6f), 8.0f, 0.55f, keyBrass, false);
    paintKeyCup (g, axisAt (630.0f) + Point (0.0f, radiusAt (630.0f) * 0.82f), 10.0f, 0.5f, keyBrass, false);
    paintKeyCup (g, axisAt (672.0f) + Point (0.0f, radiusAt (672.0f) * 0.86f), 10.0f, 0.5f, keyBrass, false);

    juce::Path guard;
    guard.startNewSubPath (axisAt (800.0f) + Point (0.0f, radiusAt (800.0f) + 2.0f));
    guard.quadraticTo (axisAt (845.0f) + Point (0.0f, radiusAt (845.0f) + 26.0f), axisAt (890.0f) + Point (0.0f, radiusAt (890.0f) + 2.0f));
    g.setColour (keyBrass.base.darker (0.15f));
    g.strokePath (guard, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The bell keys along the bell's near side.
    paintKeyCup (g, { 880.0f, 236.0f }, 18.0f, 0.5f, keyBrass, false);
    paintKeyCup (g, { 835.0f, 228.0f }, 17.0f, 0.5f, keyBrass, false);
}
}
