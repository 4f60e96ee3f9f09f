// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/artwork/Strips.h"

#include "tools/artwork/Palette.h"

#include <cmath>

namespace tarnwick::artwork
{
namespace
{
    // Draws the whole open ring faintly in ink under every frame; each arc is drawn after it and
    // lies on top.
    void drawTrack (juce::Graphics& g, const Ring& ring)
    {
        g.setColour (palette::ink.withAlpha (0.09f));
        g.fillPath (ringBand (ring, ringStartAngle, ringEndAngle, ring.thickness));
    }

    /** The lit arc from one angle to another: a soft glow in layers, the
        accent core and a small bright tip at `tipAngle`. */
    void drawArc (juce::Graphics& g, const Ring& ring, float fromAngle, float toAngle, float tipAngle)
    {
        // Empty or reversed spans draw nothing, as in the first air or reverb frame (angle equals
        // the start) and the middle vibrato frame (angle 0).
        if (toAngle - fromAngle < 1.0e-4f)
            return;

        const auto centreLine = ringArc (ring, fromAngle, toAngle);
        const float t = ring.thickness;
        // The glow layers run widest and faintest first, so each narrower and brighter layer
        // stacks over the last before the 0.72-thickness core.
        const float glowWidths[] = { t * 2.6f, t * 2.0f, t * 1.5f };
        const float glowAlphas[] = { 0.05f, 0.08f, 0.14f };

        for (size_t i = 0; i < 3; ++i)
        {
            g.setColour (palette::knobAccent.withAlpha (glowAlphas[i]));
            g.strokePath (centreLine, juce::PathStrokeType (glowWidths[i], juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        g.setColour (palette::knobAccent);
        g.strokePath (centreLine, juce::PathStrokeType (t * 0.72f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        // The tip dot is 0.42 thickness across, in ink, at whichever end of the arc moves.
        const auto tip = ring.pointAt (tipAngle);
        g.setColour (palette::ink.withAlpha (0.9f));
        g.fillEllipse (juce::Rectangle<float> (t * 0.42f, t * 0.42f).withCentre (tip));
    }

    // The one stroke style of the three symbols: curved joins and round caps.
    juce::PathStrokeType symbolStroke (float width)
    {
        return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    }

    /** Air: three lines of moving breath, the middle one curling at its end. */
    void drawAirSymbol (juce::Graphics& g, juce::Point<float> c, float size)
    {
        juce::Path wind;
        // Coordinates are in tenths of the symbol size; on the large ring the size is 96 * 0.62 =
        // 59.52, so u is about 5.95 pixels.
        const float u = size / 10.0f;
        wind.startNewSubPath (c.x - 4.6f * u, c.y - 2.2f * u);
        wind.cubicTo (c.x - 2.0f * u, c.y - 2.2f * u, c.x + 1.6f * u, c.y - 2.2f * u, c.x + 2.6f * u, c.y - 2.9f * u);
        wind.cubicTo (c.x + 3.8f * u, c.y - 3.8f * u, c.x + 2.6f * u, c.y - 5.4f * u, c.x + 1.4f * u, c.y - 4.6f * u);

        wind.startNewSubPath (c.x - 5.6f * u, c.y);
        wind.cubicTo (c.x - 2.0f * u, c.y, c.x + 2.6f * u, c.y, c.x + 4.0f * u, c.y + 0.8f * u);
        wind.cubicTo (c.x + 5.5f * u, c.y + 1.8f * u, c.x + 4.6f * u, c.y + 4.0f * u, c.x + 3.0f * u, c.y + 3.4f * u);

        wind.startNewSubPath (c.x - 3.6f * u, c.y + 2.2f * u);
        wind.lineTo (c.x + 0.8f * u, c.y + 2.2f * u);

        // Every symbol uses ink at alpha 0.5, so a strip holds only the two inks that
        // writeTwoInkPalettePng maps.
        g.setColour (palette::ink.withAlpha (0.5f));
        g.strokePath (wind, symbolStroke (size * 0.075f));
    }

    /** Reverb: a room's vault, nested arcs over a floor. */
    void drawReverbSymbol (juce::Graphics& g, juce::Point<float> c, float size)
    {
        const float floorY = c.y + size * 0.28f;
        juce::Path room;
        // Three arcs of radius 0.17, 0.34 and 0.51 of the size, each clockwise from nine o'clock
        // over the top to three o'clock, each as its own subpath.
        for (int i = 1; i <= 3; ++i)
        {
            const float r = size * 0.17f * (float) i;
            room.addCentredArc (c.x, floorY, r, r, 0.0f, -juce::MathConstants<float>::halfPi,
                                juce::MathConstants<float>::halfPi, true);
        }
        // The floor lies just under the arcs and runs past the largest one (0.62 against 0.51 of
        // the size) on each side.
        room.startNewSubPath (c.x - size * 0.62f, floorY + size * 0.07f);
        room.lineTo (c.x + size * 0.62f, floorY + size * 0.07f);

        g.setColour (palette::ink.withAlpha (0.5f));
        g.strokePath (room, symbolStroke (size * 0.07f));
    }

    /** Vibrato: a small wave of two periods. */
    void drawVibratoSymbol (juce::Graphics& g, juce::Point<float> c, float size)
    {
        juce::Path wave;
        const float halfWidth = size * 0.55f;
        const float amplitude = size * 0.16f;
        // 65 points over two full sine periods; the minus sign makes the first half-period rise on
        // screen, where y grows downward.
        for (int i = 0; i <= 64; ++i)
        {
            const float t = (float) i / 64.0f;
            const float x = c.x - halfWidth + 2.0f * halfWidth * t;
            const float y = c.y - amplitude * std::sin (t * juce::MathConstants<float>::twoPi * 2.0f);
            if (i == 0)
                wave.startNewSubPath (x, y);
            else
                wave.lineTo (x, y);
        }
        g.setColour (palette::ink.withAlpha (0.5f));
        g.strokePath (wave, symbolStroke (size * 0.07f));
    }

    void drawFrame (juce::Graphics& g, const Well& well, int frame, int numFrames)
    {
        const auto& ring = well.ring;
        // p runs from 0 at the first frame to 1 at the last; 5 frames put frame 2 at 0.5, and a
        // single frame shows the maximum.
        const float p = numFrames > 1 ? (float) frame / (float) (numFrames - 1) : 1.0f;
        drawTrack (g, ring);

        // On the small ring the symbol is 64 * 0.62 = 39.68 pixels, on the large one 59.52; the
        // centre sits 4% of the radius below the ring's centre.
        const float symbolSize = ring.radius * 0.62f;
        const auto symbolCentre = ring.centre + juce::Point<float> (0.0f, ring.radius * 0.04f);

        switch (well.kind)
        {
            case WellKind::air:
            case WellKind::reverb:
            {
                // ringSweep is 270 degrees from -3pi/4, so p = 0.5 lands on angle 0, the top of
                // the ring.
                const float angle = ringStartAngle + ringSweep * p;
                drawArc (g, ring, ringStartAngle, angle, angle);
                if (well.kind == WellKind::air)
                    drawAirSymbol (g, symbolCentre, symbolSize);
                else
                    drawReverbSymbol (g, symbolCentre, symbolSize);
                break;
            }
            case WellKind::vibrato:
            {
                // Bipolar around the top: the middle frame shows only the mark.
                const float bend = 2.0f * p - 1.0f;
                // The angle runs from -3pi/4 to +3pi/4; the arc always goes from the smaller angle
                // to the larger to satisfy drawArc's order, with the tip at the moving end.
                const float angle = bend * ringEndAngle;
                if (angle < 0.0f)
                    drawArc (g, ring, angle, 0.0f, angle);
                else
                    drawArc (g, ring, 0.0f, angle, angle);

                // The centre mark is a radial line at the top, reaching 0.9 thickness to either
                // side of the ring, drawn over the arc.
                const auto inner = ring.centre.getPointOnCircumference (ring.radius - ring.thickness * 0.9f, 0.0f);
                const auto outer = ring.centre.getPointOnCircumference (ring.radius + ring.thickness * 0.9f, 0.0f);
                g.setColour (palette::knobAccent);
                g.drawLine ({ inner, outer }, ring.thickness * 0.42f);
                drawVibratoSymbol (g, symbolCentre, symbolSize);
                break;
            }
        }
    }
}

// These two inks are the ones to pass to writeTwoInkPalettePng for a strip.
juce::Colour stripInkA() { return palette::ink; }
juce::Colour stripInkB() { return palette::knobAccent; }

juce::Image drawStrip (const Well& well, int numFrames)
{
    const int width = well.area.getWidth();
    const int frameHeight = well.area.getHeight();
    // Cleared to transparent; an air strip's frames are 266 by 260 pixels, stacked one under
    // another.
    juce::Image image (juce::Image::ARGB, width, frameHeight * numFrames, true);
    juce::Graphics g (image);

    for (int frame = 0; frame < numFrames; ++frame)
    {
        // Restores the clip and origin after each frame, since setOrigin is relative and the
        // offsets would otherwise add up.
        juce::Graphics::ScopedSaveState state (g);
        // Keeps the wide glow inside its own frame so it cannot spill into the frames next to it.
        g.reduceClipRegion (0, frame * frameHeight, width, frameHeight);
        g.setOrigin (0, frame * frameHeight);
        drawFrame (g, well, frame, numFrames);
    }
    return image;
}
}
