// SPDX-License-Identifier: GPL-3.0-or-later
// The trumpet, seen from the side with its bell to the right: the mouthpiece
// and lead pipe at the left running forward to the main tuning slide, the
// three valves in the middle with their slides below, the bell bow at the
// back and the bell's long flare.
#include "tools/artwork/DrawingKit.h"
#include "tools/artwork/Instruments.h"
#include "tools/artwork/Palette.h"

namespace tarnwick::artwork
{
using namespace kit;

namespace
{
    const Metal brass { palette::goldBrass, 1.0f };
    const Metal darkBrass { palette::goldBrass.darker (0.25f), 0.8f };
    const Metal silver { palette::silver, 1.0f };

    constexpr float bellY = 258.0f;
    constexpr float valveX[] = { 640.0f, 697.0f, 754.0f };
    constexpr float casingTop = 222.0f, casingBottom = 390.0f, casingRadius = 20.0f;

    /** A slide: two parallel tubes joined by a U-bend at `bendX`. */
    void paintSlide (juce::Graphics& g, float fromX, float bendX, float upperY, float lowerY, float radius)
    {
        const float bulge = (bendX - fromX) > 0.0f ? (lowerY - upperY) * 0.7f : -(lowerY - upperY) * 0.7f;
        auto slide = straightTube ({ fromX, upperY }, { bendX, upperY }, radius, radius, 8);
        slide.append (curvedTube ({ bendX, upperY }, { bendX + bulge, upperY }, { bendX + bulge, lowerY }, { bendX, lowerY }, radius, radius));
        slide.append (straightTube ({ bendX, lowerY }, { fromX, lowerY }, radius, radius, 8));
        paintTube (g, slide, brass, bendX > fromX);
    }

    void paintValve (juce::Graphics& g, float x)
    {
        paintTube (g, straightTube ({ x, casingTop }, { x, casingBottom }, casingRadius, casingRadius, 4), brass, false);
        // Bottom cap and top cap.
        paintTube (g, straightTube ({ x, casingBottom - 2.0f }, { x, casingBottom + 14.0f }, casingRadius + 2.0f, casingRadius - 1.0f, 4),
                   darkBrass, false);
        paintTube (g, straightTube ({ x, casingTop - 12.0f }, { x, casingTop + 2.0f }, casingRadius + 3.0f, casingRadius + 3.0f, 4),
                   darkBrass, false);
        // Stem and finger button.
        paintTube (g, straightTube ({ x, casingTop - 52.0f }, { x, casingTop - 12.0f }, 4.0f, 4.0f, 4), silver, false);
        paintKeyCup (g, { x, casingTop - 58.0f }, 18.0f, 0.38f, darkBrass, true);
    }
}

void drawTrumpet (juce::Graphics& g)
{
    paintFloorShadow (g, { 300.0f, 440.0f, 860.0f, 64.0f }, 0.55f);

    // The bell bow at the back: from the first valve back, round and forward
    // into the bell pipe.
    auto bellTail = straightTube ({ valveX[0], 328.0f }, { 450.0f, 328.0f }, 10.0f, 10.0f, 8);
    bellTail.append (curvedTube ({ 450.0f, 328.0f }, { 398.0f, 328.0f }, { 398.0f, bellY }, { 450.0f, bellY }, 10.0f, 10.0f));
    bellTail.append (straightTube ({ 450.0f, bellY }, { 780.0f, bellY }, 10.0f, 11.0f, 12));
    paintTube (g, bellTail, brass, false);

    auto bell = curvedTube ({ 780.0f, bellY }, { 930.0f, bellY }, { 1080.0f, bellY }, { 1206.0f, bellY }, 11.0f, 104.0f,
                            Taper::flare, 64);
    paintTube (g, bell, brass, true);
    paintOpening (g, bell, brass, 0.22f, juce::Colour (0xff3a2810));
    // The bell's rim wire.
    juce::Path rim;
    rim.addEllipse (1206.0f - 104.0f * 0.22f, bellY - 104.0f, 2.0f * 104.0f * 0.22f, 208.0f);
    g.setColour (palette::goldBrass.brighter (0.3f).withAlpha (0.7f));
    g.strokePath (rim, juce::PathStrokeType (2.5f));

    // The valve slides: the first reaching back, the third forward.
    paintSlide (g, valveX[0], 560.0f, 352.0f, 382.0f, 8.0f);
    paintSlide (g, valveX[2], 862.0f, 372.0f, 400.0f, 8.0f);
    paintKeyCup (g, { 842.0f, 413.0f }, 8.0f, 0.7f, darkBrass, false); // third slide's finger ring

    // Main tuning slide, from the lead pipe round into the third valve.
    auto mainSlide = curvedTube ({ 905.0f, 312.0f }, { 956.0f, 312.0f }, { 956.0f, 348.0f }, { 905.0f, 348.0f }, 10.5f, 10.5f);
    mainSlide.append (straightTube ({ 905.0f, 348.0f }, { valveX[2], 348.0f }, 10.5f, 10.5f, 8));
    paintTube (g, mainSlide, brass, true);

    // The lead pipe, passing behind the valves.
    paintTube (g, straightTube ({ 300.0f, 302.0f }, { 905.0f, 312.0f }, 6.0f, 10.5f, 24), brass, true);

    for (float x : valveX)
        paintValve (g, x);

    // Braces between the pipes.
    paintRod (g, { 560.0f, bellY + 8.0f }, { 560.0f, 298.0f }, 6.0f, darkBrass);
    paintRod (g, { 880.0f, bellY + 11.0f }, { 880.0f, 305.0f }, 6.0f, darkBrass);

    // Receiver and mouthpiece.
    paintTube (g, straightTube ({ 292.0f, 301.8f }, { 332.0f, 302.5f }, 8.5f, 8.0f, 4), darkBrass, true);
    Tube mouthpiece;
    const float along[] = { 208.0f, 214.0f, 226.0f, 240.0f, 262.0f, 300.0f };
    const float radius[] = { 15.0f, 15.5f, 12.0f, 6.0f, 6.2f, 7.5f };
    for (size_t i = 0; i < 6; ++i)
    {
        mouthpiece.centre.push_back ({ along[i], 300.0f + (along[i] - 208.0f) * 0.02f });
        mouthpiece.radius.push_back (radius[i]);
    }
    paintTube (g, mouthpiece, silver, true);
}
}
