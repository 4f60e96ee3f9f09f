// SPDX-License-Identifier: GPL-3.0-or-later
// The viola, lying on its back with the scroll to the left: the varnished
// body with purfling and f-holes, bridge, tailpiece and chin rest, the ebony
// fingerboard and strings, the pegbox with its pegs and the scroll.
#include "tools/artwork/DrawingKit.h"
#include "tools/artwork/Instruments.h"
#include "tools/artwork/Palette.h"

#include <cmath>

namespace tarnwick::artwork
{
using namespace kit;

namespace
{
    /** The body's outline: the upper bout at the neck end (x 0), the waist,
        the wider lower bout at the tail (x 533). */
    juce::Path bodyOutline()
    {
        juce::Path body;
        body.startNewSubPath (0.0f, 0.0f);
        body.cubicTo (0.0f, -62.0f, 42.0f, -118.0f, 100.0f, -118.0f);
        body.cubicTo (150.0f, -118.0f, 184.0f, -112.0f, 196.0f, -110.0f);
        body.cubicTo (198.0f, -92.0f, 226.0f, -80.0f, 258.0f, -80.0f);
        body.cubicTo (290.0f, -80.0f, 314.0f, -96.0f, 318.0f, -116.0f);
        body.cubicTo (340.0f, -148.0f, 380.0f, -150.0f, 420.0f, -150.0f);
        body.cubicTo (486.0f, -150.0f, 533.0f, -104.0f, 533.0f, 0.0f);
        body.cubicTo (533.0f, 104.0f, 486.0f, 150.0f, 420.0f, 150.0f);
        body.cubicTo (380.0f, 150.0f, 340.0f, 148.0f, 318.0f, 116.0f);
        body.cubicTo (314.0f, 96.0f, 290.0f, 80.0f, 258.0f, 80.0f);
        body.cubicTo (226.0f, 80.0f, 198.0f, 92.0f, 196.0f, 110.0f);
        body.cubicTo (184.0f, 112.0f, 150.0f, 118.0f, 100.0f, 118.0f);
        body.cubicTo (42.0f, 118.0f, 0.0f, 62.0f, 0.0f, 0.0f);
        body.closeSubPath();
        return body;
    }

    void paintBody (juce::Graphics& g)
    {
        const auto body = bodyOutline();

        // The ribs' edge, seen just below the top.
        juce::Path ribs (body);
        ribs.applyTransform (juce::AffineTransform::translation (3.0f, 7.0f));
        g.setColour (palette::varnish.darker (0.7f));
        g.fillPath (ribs);

        juce::ColourGradient wood (palette::varnishLight, 300.0f, -20.0f, palette::varnish.darker (0.35f), 300.0f, 170.0f, true);
        wood.addColour (0.45, palette::varnish.brighter (0.15f));
        g.setGradientFill (wood);
        g.fillPath (body);

        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (body);

            // The spruce's grain runs the length of the top.
            for (int i = -16; i <= 16; ++i)
            {
                juce::Path grain;
                const float y = (float) i * 9.5f + 0.3f * (float) (i % 3);
                grain.startNewSubPath (-10.0f, y);
                grain.cubicTo (150.0f, y + 1.5f, 380.0f, y - 1.5f, 545.0f, y + 0.8f);
                g.setColour (palette::varnish.darker (0.6f).withAlpha (i % 2 == 0 ? 0.12f : 0.07f));
                g.strokePath (grain, juce::PathStrokeType (1.2f));
            }

            // Soft light on the arching of both bouts, darker edges.
            paintGlow (g, { 110.0f, -30.0f }, 90.0f, 70.0f, palette::spruce, 0.18f);
            paintGlow (g, { 420.0f, -40.0f }, 110.0f, 85.0f, palette::spruce, 0.20f);
            g.setColour (juce::Colours::black.withAlpha (0.28f));
            g.strokePath (body, juce::PathStrokeType (26.0f));
        }

        // Purfling, just inside the edge.
        juce::Path purfling (body);
        purfling.applyTransform (juce::AffineTransform::translation (-266.5f, 0.0f)
                                     .scaled (1.0f - 18.0f / 533.0f, 1.0f - 18.0f / 300.0f)
                                     .translated (266.5f, 0.0f));
        g.setColour (palette::ebony.withAlpha (0.55f));
        g.strokePath (purfling, juce::PathStrokeType (2.2f));
        g.setColour (palette::spruce.withAlpha (0.25f));
        g.strokePath (purfling, juce::PathStrokeType (0.8f), juce::AffineTransform::translation (0.0f, 2.2f));

        outlinePath (g, body, 2.0f, 0.8f);
    }

    void paintFHoles (juce::Graphics& g)
    {
        for (float side : { -1.0f, 1.0f })
        {
            juce::Path stem;
            stem.startNewSubPath (252.0f, side * 50.0f);
            stem.cubicTo (282.0f, side * 48.0f, 298.0f, side * 78.0f, 330.0f, side * 76.0f);
            g.setColour (juce::Colour (0xff1c0c06));
            g.strokePath (stem, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            g.fillEllipse (244.0f, side * 50.0f - 5.5f, 11.0f, 11.0f);
            g.fillEllipse (326.0f, side * 76.0f - 6.0f, 12.0f, 12.0f);
            // The nicks at the waist of each f.
            g.drawLine (291.0f, side * 56.0f, 291.0f, side * 70.0f, 2.0f);
        }
    }

    void paintTailpieceAndChinRest (juce::Graphics& g)
    {
        juce::Path chinRest;
        chinRest.addRoundedRectangle (448.0f, 48.0f, 70.0f, 58.0f, 26.0f);
        g.setGradientFill (juce::ColourGradient (palette::ebony.brighter (0.3f), 462.0f, 52.0f, palette::ebony, 500.0f, 106.0f, false));
        g.fillPath (chinRest);
        outlinePath (g, chinRest, 1.4f, 0.7f);

        juce::Path tail;
        tail.startNewSubPath (346.0f, -30.0f);
        tail.quadraticTo (330.0f, 0.0f, 346.0f, 30.0f);
        tail.lineTo (478.0f, 15.0f);
        tail.quadraticTo (488.0f, 0.0f, 478.0f, -15.0f);
        tail.closeSubPath();
        g.setGradientFill (juce::ColourGradient (palette::ebony.brighter (0.35f), 380.0f, -30.0f, palette::ebony, 380.0f, 30.0f, false));
        g.fillPath (tail);
        outlinePath (g, tail, 1.4f, 0.8f);
        // Tail gut to the end button.
        g.setColour (palette::ebony);
        g.drawLine (478.0f, 0.0f, 530.0f, 0.0f, 4.0f);
        g.fillEllipse (526.0f, -7.0f, 14.0f, 14.0f);
        // A fine tuner on the A string.
        g.setColour (palette::silver);
        g.fillEllipse (352.0f, -23.0f, 9.0f, 9.0f);
    }

    void paintNeckAndHead (juce::Graphics& g)
    {
        // Pegbox: wooden cheeks around a dark hollow.
        juce::Path pegbox;
        pegbox.addRoundedRectangle (-334.0f, -17.0f, 116.0f, 34.0f, 10.0f);
        g.setGradientFill (juce::ColourGradient (palette::varnishLight, -280.0f, -17.0f, palette::varnish.darker (0.4f), -280.0f, 17.0f, false));
        g.fillPath (pegbox);
        outlinePath (g, pegbox, 1.6f, 0.8f);
        g.setColour (juce::Colour (0xff1a0d08));
        g.fillRoundedRectangle (-322.0f, -8.0f, 96.0f, 16.0f, 6.0f);

        // Pegs: shafts across the box, heads outside it.
        struct Peg { float x; float side; };
        for (const Peg& peg : { Peg { -246.0f, -1.0f }, Peg { -298.0f, -1.0f }, Peg { -272.0f, 1.0f }, Peg { -318.0f, 1.0f } })
        {
            g.setColour (palette::ebony.brighter (0.15f));
            g.drawLine (peg.x, -peg.side * 12.0f, peg.x, peg.side * 38.0f, 7.0f);
            juce::Path head;
            head.addRoundedRectangle (peg.x - 15.0f, peg.side * 38.0f - 14.0f, 30.0f, 28.0f, 11.0f);
            g.setGradientFill (juce::ColourGradient (palette::ebony.brighter (0.4f), peg.x - 10.0f, peg.side * 38.0f - 12.0f,
                                                     palette::ebony, peg.x + 12.0f, peg.side * 38.0f + 12.0f, false));
            g.fillPath (head);
            outlinePath (g, head, 1.2f, 0.8f);
            g.setColour (palette::pearl.withAlpha (0.8f));
            g.fillEllipse (peg.x - 3.0f, peg.side * 38.0f - 3.0f, 6.0f, 6.0f);
        }

        // The scroll: its volute turning in to the eye.
        const Point eye { -366.0f, 0.0f };
        juce::Path volute;
        volute.addEllipse (eye.x - 34.0f, eye.y - 32.0f, 68.0f, 64.0f);
        g.setGradientFill (juce::ColourGradient (palette::varnishLight.brighter (0.1f), eye.x - 20.0f, eye.y - 26.0f,
                                                 palette::varnish.darker (0.45f), eye.x + 24.0f, eye.y + 30.0f, false));
        g.fillPath (volute);
        juce::Path spiral;
        for (int i = 0; i <= 120; ++i)
        {
            const float t = (float) i / 120.0f;
            const float angle = t * juce::MathConstants<float>::twoPi * 2.2f;
            const float r = 30.0f * (1.0f - 0.85f * t);
            const auto p = eye.getPointOnCircumference (r, angle);
            if (i == 0)
                spiral.startNewSubPath (p);
            else
                spiral.lineTo (p);
        }
        g.setColour (juce::Colour (0xff2a1208).withAlpha (0.85f));
        g.strokePath (spiral, juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (palette::spruce.withAlpha (0.3f));
        g.strokePath (spiral, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (-1.2f, -1.6f));
        outlinePath (g, volute, 1.6f, 0.8f);
    }

    void paintFingerboardAndStrings (juce::Graphics& g)
    {
        juce::Path board;
        board.startNewSubPath (-226.0f, -15.0f);
        board.lineTo (212.0f, -27.0f);
        board.quadraticTo (222.0f, 0.0f, 212.0f, 27.0f);
        board.lineTo (-226.0f, 15.0f);
        board.closeSubPath();
        g.setGradientFill (juce::ColourGradient (palette::ebony.brighter (0.45f), 0.0f, -24.0f, palette::ebony, 0.0f, 24.0f, false));
        g.fillPath (board);
        outlinePath (g, board, 1.6f, 0.9f);

        // Nut.
        g.setColour (palette::pearl.darker (0.35f));
        g.fillRoundedRectangle (-230.0f, -16.0f, 7.0f, 32.0f, 2.0f);

        // Bridge, with its shadow on the top.
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRoundedRectangle (292.0f, -44.0f, 12.0f, 92.0f, 3.0f);
        juce::Path bridge;
        bridge.addRoundedRectangle (284.0f, -46.0f, 10.0f, 92.0f, 3.0f);
        g.setGradientFill (juce::ColourGradient (palette::spruce.brighter (0.25f), 284.0f, 0.0f, palette::spruce.darker (0.3f), 294.0f, 0.0f, false));
        g.fillPath (bridge);
        outlinePath (g, bridge, 1.2f, 0.7f);

        // Strings: C, G, D, A from the lower side up, thick to thin.
        const float widths[] = { 2.8f, 2.3f, 1.9f, 1.5f };
        for (int i = 0; i < 4; ++i)
        {
            const float atNut = 9.6f - 6.4f * (float) i;
            const float atBridge = 24.0f - 16.0f * (float) i;
            const float atTail = 19.5f - 13.0f * (float) i;
            juce::Path string;
            string.startNewSubPath (-226.0f, atNut);
            string.lineTo (289.0f, atBridge);
            string.lineTo (352.0f, atTail);
            g.setColour (juce::Colours::black.withAlpha (0.3f));
            g.strokePath (string, juce::PathStrokeType (widths[i]), juce::AffineTransform::translation (1.5f, 2.5f));
            g.setColour (palette::silver.withAlpha (0.85f));
            g.strokePath (string, juce::PathStrokeType (widths[i]));
        }
    }
}

void drawViola (juce::Graphics& g)
{
    paintFloorShadow (g, { 300.0f, 420.0f, 860.0f, 80.0f }, 0.55f);

    juce::Graphics::ScopedSaveState state (g);
    // Local frame: the body's centre line along x, the neck end of the body at 0.
    g.addTransform (juce::AffineTransform::translation (-80.0f, 0.0f)
                        .scaled (0.97f)
                        .rotated (juce::degreesToRadians (-5.0f))
                        .translated (716.0f, 304.0f));

    paintBody (g);
    paintFHoles (g);
    paintTailpieceAndChinRest (g);
    paintNeckAndHead (g);
    paintFingerboardAndStrings (g);
}
}
