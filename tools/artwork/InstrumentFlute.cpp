// SPDX-License-Identifier: GPL-3.0-or-later
// The flute, rising gently from left to right: crown and head joint with its
// embouchure plate, the long body with its key line, the foot joint.
#include "tools/artwork/DrawingKit.h"
#include "tools/artwork/Instruments.h"
#include "tools/artwork/Palette.h"

namespace tarnwick::artwork
{
using namespace kit;

namespace
{
    const Metal silver { palette::silver, 1.0f };
    const Metal darkSilver { palette::silver.darker (0.3f), 0.8f };
    constexpr float tubeRadius = 15.0f;

    void paintOpenHoleKey (juce::Graphics& g, Point centre, float radius)
    {
        paintKeyCup (g, centre, radius, 0.58f, silver, false);
        const float r = radius * 0.36f;
        juce::Path hole;
        hole.addEllipse (centre.x - r, centre.y - r * 0.58f, 2.0f * r, 2.0f * r * 0.58f);
        g.setColour (juce::Colour (0xff101318));
        g.fillPath (hole);
        outlinePath (g, hole, 1.4f, 0.5f);
    }
}

void drawFlute (juce::Graphics& g)
{
    paintFloorShadow (g, { 260.0f, 400.0f, 940.0f, 70.0f }, 0.5f);

    juce::Graphics::ScopedSaveState state (g);
    // Local frame: the tube's axis along x from the crown (0) to the foot's end.
    g.addTransform (juce::AffineTransform::rotation (juce::degreesToRadians (-8.5f)).translated (214.0f, 400.0f));

    // Rods and posts behind the keys, along the near lower side.
    paintRod (g, { 300.0f, 12.0f }, { 700.0f, 12.0f }, 4.0f, darkSilver);
    paintRod (g, { 846.0f, 12.0f }, { 1000.0f, 12.0f }, 4.0f, darkSilver);

    paintTube (g, straightTube ({ 22.0f, 0.0f }, { 252.0f, 0.0f }, 14.0f, tubeRadius, 8), silver);   // head joint
    paintTube (g, straightTube ({ 264.0f, 0.0f }, { 822.0f, 0.0f }, tubeRadius, tubeRadius, 8), silver); // body
    paintTube (g, straightTube ({ 834.0f, 0.0f }, { 1012.0f, 0.0f }, tubeRadius, tubeRadius, 8), silver); // foot
    for (float x : { 250.0f, 820.0f })
        paintTube (g, straightTube ({ x, 0.0f }, { x + 16.0f, 0.0f }, tubeRadius + 1.6f, tubeRadius + 1.6f, 2), darkSilver);
    paintTube (g, straightTube ({ 1008.0f, 0.0f }, { 1020.0f, 0.0f }, tubeRadius + 1.6f, tubeRadius + 1.2f, 2), darkSilver);
    // Crown.
    paintTube (g, straightTube ({ 0.0f, 0.0f }, { 24.0f, 0.0f }, 13.0f, tubeRadius + 1.8f, 4), darkSilver);

    // Embouchure plate with its hole.
    juce::Path plate;
    plate.addRoundedRectangle (80.0f, -20.0f, 76.0f, 34.0f, 15.0f);
    fillMetal (g, plate, silver, { 100.0f, -20.0f }, { 130.0f, 14.0f });
    outlinePath (g, plate, 1.4f, 0.6f);
    juce::Path hole;
    hole.addEllipse (106.0f, -9.0f, 25.0f, 12.0f);
    g.setColour (juce::Colour (0xff0e1014));
    g.fillPath (hole);
    outlinePath (g, hole, 1.2f, 0.4f);

    // The keys on the top of the body: closed and open-hole, two small trill
    // keys, then the foot's keys.
    for (float x : { 330.0f, 470.0f })
        paintKeyCup (g, { x, -6.0f }, 12.5f, 0.58f, silver, false);
    for (float x : { 380.0f, 424.0f, 528.0f, 574.0f, 620.0f })
        paintOpenHoleKey (g, { x, -6.0f }, 13.0f);
    for (float x : { 676.0f, 708.0f })
        paintKeyCup (g, { x, -7.0f }, 7.5f, 0.58f, silver, false);
    for (float x : { 872.0f, 920.0f, 966.0f })
        paintKeyCup (g, { x, -6.0f }, 12.5f, 0.58f, silver, false);
    // Foot rollers.
    paintRod (g, { 940.0f, 13.0f }, { 990.0f, 13.0f }, 7.0f, silver);
}
}
