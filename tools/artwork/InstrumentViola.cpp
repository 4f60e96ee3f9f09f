// SPDX-License-Identifier: GPL-3.0-or-later
// The viola, lying on its back with the scroll to the left, in a viola's own
// proportions: the body three fifths of the whole length, its upper and lower
// bouts joined by the C-bouts at four pointed corners; f-holes with their
// eyes, wings and nicks either side of the bridge; the fingerboard reaching a
// little under a third of the way over the body; the tailpiece, chin rest
// and end button at the tail; the pegbox with its four pegs and the scroll.
#include "tools/artwork/DrawingKit.h"
#include "tools/artwork/Instruments.h"
#include "tools/artwork/Palette.h"

#include <array>
#include <cmath>

namespace tarnwick::artwork
{
using namespace kit;

namespace
{
    // The local frame: the body's centre line along x, the neck end of the
    // body at x 0 and its tail end at `bodyLength`; one unit is one picture
    // pixel. The stations follow a 16-inch viola: upper bout 46 %, waist 32 %
    // and lower bout 57 % of the body's length wide; neck (body to nut) 37 %,
    // bridge 54 % of the way down the body.
    constexpr float bodyLength = 560.0f;
    constexpr float nutX = -207.0f;
    constexpr float fingerboardEndX = 166.0f;
    constexpr float bridgeX = 304.0f;
    constexpr float pegboxEndX = -316.0f;
    constexpr float tailpieceStartX = 338.0f, tailpieceEndX = 496.0f;

    const juce::Colour holeInk { 0xff1a0a05 };

    /** A point of the body's outline (upper half), and where it moves when
        the outline is drawn inset (for the purfling): the bouts' points
        towards their bout's middle, the C-bouts' straight towards the centre
        line, the corners back along their tips. */
    struct OutlinePoint
    {
        Point at;
        Point insetDirection; // unit length; zero means "towards `towards`"
        Point towards;
    };

    struct Segment { OutlinePoint c1, c2, end; };

    constexpr Point upperBoutMiddle { 118.0f, 0.0f }, lowerBoutMiddle { 430.0f, 0.0f };

    OutlinePoint inUpperBout (Point p) { return { p, {}, upperBoutMiddle }; }
    OutlinePoint inLowerBout (Point p) { return { p, {}, lowerBoutMiddle }; }
    OutlinePoint inCBout (Point p)     { return { p, { 0.0f, 1.0f }, {} }; }
    OutlinePoint corner (Point p, float tipDirection) { return { p, Point (-tipDirection * 0.83f, 0.55f), {} }; }

    const std::array<Segment, 6> upperHalf {
        // Neck end round to the upper bout's widest point.
        Segment { inUpperBout ({ 0.0f, -78.0f }), inUpperBout ({ 52.0f, -130.0f }), inUpperBout ({ 118.0f, -130.0f }) },
        // Into the upper corner, its tip pointing towards the tail.
        Segment { inUpperBout ({ 170.0f, -130.0f }), inUpperBout ({ 206.0f, -118.0f }), corner ({ 224.0f, -108.0f }, 1.0f) },
        // The C-bout: back from the tip, in to the waist ...
        Segment { inCBout ({ 214.0f, -100.0f }), inCBout ({ 236.0f, -89.0f }), inCBout ({ 274.0f, -89.0f }) },
        // ... and out to the lower corner, its tip pointing towards the neck.
        Segment { inCBout ({ 312.0f, -89.0f }), inCBout ({ 336.0f, -101.0f }), corner ({ 326.0f, -114.0f }, -1.0f) },
        // The lower bout, round to the tail.
        Segment { inLowerBout ({ 352.0f, -134.0f }), inLowerBout ({ 380.0f, -160.0f }), inLowerBout ({ 430.0f, -160.0f }) },
        Segment { inLowerBout ({ 505.0f, -160.0f }), inLowerBout ({ bodyLength, -100.0f }), inLowerBout ({ bodyLength, 0.0f }) },
    };

    /** `p` on the upper (side -1) or lower (side +1) half, moved `by` pixels inwards. */
    Point inset (const OutlinePoint& p, float by, float side)
    {
        const Point at (p.at.x, -p.at.y * side);
        if (p.insetDirection != Point())
            return at + Point (p.insetDirection.x, -p.insetDirection.y * side) * by;

        const auto towards = p.towards - at;
        const float length = towards.getDistanceFromOrigin();
        return length > by ? at + towards * (by / length) : p.towards;
    }

    /** The body's outline, drawn `insetBy` pixels inside the edge. */
    juce::Path bodyOutline (float insetBy = 0.0f)
    {
        juce::Path body;
        body.startNewSubPath (insetBy, 0.0f);
        for (const auto& s : upperHalf)
            body.cubicTo (inset (s.c1, insetBy, -1.0f), inset (s.c2, insetBy, -1.0f), inset (s.end, insetBy, -1.0f));

        // The lower half: the same segments mirrored, walked back to the neck end.
        for (size_t i = upperHalf.size(); i-- > 0;)
        {
            const auto& s = upperHalf[i];
            const auto start = i > 0 ? inset (upperHalf[i - 1].end, insetBy, 1.0f) : Point (insetBy, 0.0f);
            body.cubicTo (inset (s.c2, insetBy, 1.0f), inset (s.c1, insetBy, 1.0f), start);
        }
        body.closeSubPath();
        return body;
    }

    void paintBody (juce::Graphics& g)
    {
        const auto body = bodyOutline();

        // The ribs, seen just below the top's edge.
        g.setColour (palette::varnish.darker (0.75f));
        g.fillPath (body, juce::AffineTransform::translation (3.0f, 8.0f));
        g.setColour (palette::outline.withAlpha (0.7f));
        g.strokePath (body, juce::PathStrokeType (1.6f), juce::AffineTransform::translation (3.0f, 8.0f));

        juce::ColourGradient wood (palette::varnishLight, 300.0f, -40.0f, palette::varnish.darker (0.4f), 300.0f, 190.0f, true);
        wood.addColour (0.5, palette::varnish.brighter (0.1f));
        g.setGradientFill (wood);
        g.fillPath (body);

        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (body);

            // The spruce's grain runs the length of the top, finer near the middle.
            for (int i = -18; i <= 18; ++i)
            {
                const float y = (float) i * (8.0f + 0.06f * (float) (i * i)) + 0.4f * (float) (i % 3);
                juce::Path grain;
                grain.startNewSubPath (-10.0f, y);
                grain.cubicTo (160.0f, y + 1.5f, 380.0f, y - 1.5f, bodyLength + 10.0f, y + 0.8f);
                g.setColour (palette::varnish.darker (0.6f).withAlpha (i % 2 == 0 ? 0.12f : 0.07f));
                g.strokePath (grain, juce::PathStrokeType (1.1f));
            }

            // Light on the arching of both bouts, falling away to the edges;
            // a soft ridge along the middle of the top.
            paintGlow (g, { 122.0f, -34.0f }, 104.0f, 84.0f, palette::spruce, 0.2f);
            paintGlow (g, { 424.0f, -42.0f }, 126.0f, 100.0f, palette::spruce, 0.22f);
            paintGlow (g, { 280.0f, -12.0f }, 260.0f, 40.0f, palette::spruce, 0.08f);
            g.setColour (juce::Colours::black.withAlpha (0.3f));
            g.strokePath (body, juce::PathStrokeType (28.0f));
            g.setColour (juce::Colours::black.withAlpha (0.18f));
            g.strokePath (body, juce::PathStrokeType (54.0f));
        }

        // The edge's rounding catches the light.
        g.setColour (palette::spruce.withAlpha (0.22f));
        g.strokePath (bodyOutline (3.0f), juce::PathStrokeType (1.2f));

        // Purfling: a black-white-black inlay just inside the edge, into the corners.
        const auto purfling = bodyOutline (10.0f);
        g.setColour (palette::ebony.withAlpha (0.7f));
        g.strokePath (purfling, juce::PathStrokeType (3.2f));
        g.setColour (palette::spruce.withAlpha (0.5f));
        g.strokePath (purfling, juce::PathStrokeType (0.9f));

        outlinePath (g, body, 2.0f, 0.85f);
    }

    /** One f-hole. `side` is -1 for the upper one, +1 for the lower one (the
        centre line is at y 0): its small upper eye lies near the centre line,
        its stem runs towards the tail and out to the larger lower eye; the
        upper wing flares on the outer side, the lower wing on the inner side,
        and the nicks mark the bridge's line. */
    void paintFHole (juce::Graphics& g, float side)
    {
        const Point upperEye { bridgeX - 54.0f, side * 31.0f };
        const Point lowerEye { bridgeX + 58.0f, side * 76.0f };
        const Point c1 { bridgeX - 24.0f, side * 27.0f }, c2 { bridgeX + 26.0f, side * 82.0f };

        const auto pointAt = [&] (float t)
        {
            const float u = 1.0f - t;
            return upperEye * (u * u * u) + c1 * (3.0f * u * u * t) + c2 * (3.0f * u * t * t) + lowerEye * (t * t * t);
        };
        const auto outwards = [&] (float t)
        {
            const auto ahead = pointAt (juce::jmin (1.0f, t + 0.01f)) - pointAt (juce::jmax (0.0f, t - 0.01f));
            auto normal = Point (-ahead.y, ahead.x) / ahead.getDistanceFromOrigin();
            return normal.y * side < 0.0f ? -normal : normal; // away from the centre line
        };

        // The stem's half-width, and each wing's extra width: it grows from
        // the stem towards its eye and ends in a sharp cut.
        const auto stem = [] (float t) { return 1.2f + 1.8f * std::sin (t * juce::MathConstants<float>::pi); };
        const auto wing = [] (float t, float start, float peak, float cut)
        {
            const float fromStart = (t - start) / (peak - start);
            const float toCut = (cut - t) / (cut - peak);
            if (fromStart <= 0.0f || toCut <= 0.0f)
                return 0.0f;
            return 5.5f * (fromStart <= 1.0f ? fromStart : toCut);
        };

        constexpr int steps = 64;
        juce::Path hole;
        for (int i = 0; i <= steps; ++i)
        {
            const float t = (float) i / (float) steps;
            const auto p = pointAt (t) + outwards (t) * (stem (t) + wing (t, 0.38f, 0.14f, 0.1f));
            if (i == 0)
                hole.startNewSubPath (p);
            else
                hole.lineTo (p);
        }
        for (int i = steps; i >= 0; --i)
        {
            const float t = (float) i / (float) steps;
            hole.lineTo (pointAt (t) - outwards (t) * (stem (t) + wing (t, 0.62f, 0.86f, 0.9f)));
        }
        hole.closeSubPath();
        hole.addEllipse (upperEye.x - 5.0f, upperEye.y - 5.0f, 10.0f, 10.0f);
        hole.addEllipse (lowerEye.x - 6.5f, lowerEye.y - 6.5f, 13.0f, 13.0f);
        hole.setUsingNonZeroWinding (true);

        // The cut's far wall catches a little light; the hole itself is dark.
        g.setColour (palette::spruce.withAlpha (0.35f));
        g.fillPath (hole, juce::AffineTransform::translation (0.8f, 1.6f));
        g.setColour (holeInk);
        g.fillPath (hole);

        // The nicks, across the stem where the bridge's feet stand.
        const float tNick = 0.5f;
        const auto p = pointAt (tNick);
        const auto across = outwards (tNick) * (stem (tNick) + 4.5f);
        g.drawLine ({ p - across, p + across }, 1.6f);
    }

    void paintFingerboard (juce::Graphics& g)
    {
        juce::Path board;
        board.startNewSubPath (nutX, -16.0f);
        board.lineTo (fingerboardEndX, -29.0f);
        board.quadraticTo (fingerboardEndX + 7.0f, 0.0f, fingerboardEndX, 29.0f);
        board.lineTo (nutX, 16.0f);
        board.closeSubPath();

        // Its shadow on the top, where it stands clear of the body.
        g.setColour (juce::Colours::black.withAlpha (0.32f));
        g.fillPath (board, juce::AffineTransform::translation (5.0f, 10.0f));

        g.setGradientFill (juce::ColourGradient (palette::ebony.brighter (0.5f), 0.0f, -26.0f, palette::ebony, 0.0f, 26.0f, false));
        g.fillPath (board);
        outlinePath (g, board, 1.6f, 0.9f);

        // The nut.
        juce::Path nut;
        nut.addRoundedRectangle (nutX - 6.0f, -17.0f, 7.0f, 34.0f, 2.0f);
        g.setColour (palette::ebony.brighter (0.25f));
        g.fillPath (nut);
        outlinePath (g, nut, 1.0f, 0.8f);
    }

    void paintTailpieceAndChinRest (juce::Graphics& g)
    {
        // The chin rest, over the lower bout's edge beside the tailpiece.
        juce::Path chinRest;
        chinRest.addRoundedRectangle (458.0f, 44.0f, 84.0f, 70.0f, 32.0f);
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.fillPath (chinRest, juce::AffineTransform::translation (4.0f, 9.0f));
        g.setGradientFill (juce::ColourGradient (palette::ebony.brighter (0.35f), 468.0f, 46.0f, palette::ebony, 520.0f, 120.0f, false));
        g.fillPath (chinRest);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillEllipse (474.0f, 56.0f, 50.0f, 34.0f);
        outlinePath (g, chinRest, 1.4f, 0.8f);

        // Tail gut over the saddle to the end button.
        g.setColour (palette::ebony.brighter (0.1f));
        g.drawLine (tailpieceEndX - 4.0f, 0.0f, bodyLength + 2.0f, 0.0f, 4.0f);
        juce::Path saddle;
        saddle.addRoundedRectangle (bodyLength - 12.0f, -14.0f, 9.0f, 28.0f, 2.5f);
        g.setColour (palette::ebony);
        g.fillPath (saddle);
        outlinePath (g, saddle, 1.0f, 0.7f);
        juce::Path button;
        button.addEllipse (bodyLength - 2.0f, -9.0f, 16.0f, 18.0f);
        g.setGradientFill (juce::ColourGradient (palette::ebony.brighter (0.45f), bodyLength + 2.0f, -8.0f,
                                                 palette::ebony, bodyLength + 12.0f, 8.0f, false));
        g.fillPath (button);
        outlinePath (g, button, 1.0f, 0.8f);

        // The tailpiece: wide and rounded where the strings end, narrowing to the tail gut.
        juce::Path tail;
        tail.startNewSubPath (tailpieceStartX + 10.0f, -31.0f);
        tail.quadraticTo (tailpieceStartX - 6.0f, 0.0f, tailpieceStartX + 10.0f, 31.0f);
        tail.lineTo (tailpieceEndX - 6.0f, 13.0f);
        tail.quadraticTo (tailpieceEndX + 4.0f, 0.0f, tailpieceEndX - 6.0f, -13.0f);
        tail.closeSubPath();
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.fillPath (tail, juce::AffineTransform::translation (4.0f, 8.0f));
        g.setGradientFill (juce::ColourGradient (palette::ebony.brighter (0.45f), 400.0f, -30.0f, palette::ebony, 400.0f, 30.0f, false));
        g.fillPath (tail);
        g.setColour (palette::pearl.withAlpha (0.5f));
        g.fillEllipse (tailpieceEndX - 42.0f, -4.0f, 8.0f, 8.0f); // the inlaid eye
        outlinePath (g, tail, 1.4f, 0.85f);

        // A fine tuner on the A string.
        g.setColour (palette::nickel.darker (0.5f));
        g.fillRoundedRectangle (tailpieceStartX + 10.0f, -20.0f, 14.0f, 8.0f, 2.5f);
        g.setColour (palette::nickel.darker (0.15f));
        g.fillEllipse (tailpieceStartX + 18.0f, -19.5f, 7.0f, 7.0f);
    }

    void paintBridge (juce::Graphics& g)
    {
        juce::Path bridge;
        bridge.startNewSubPath (bridgeX - 4.0f, -33.0f);
        bridge.quadraticTo (bridgeX + 1.0f, -36.0f, bridgeX + 5.0f, -33.0f);
        bridge.lineTo (bridgeX + 4.0f, 33.0f);
        bridge.quadraticTo (bridgeX + 1.0f, 36.0f, bridgeX - 3.0f, 33.0f);
        bridge.closeSubPath();

        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.fillPath (bridge, juce::AffineTransform::translation (8.0f, 10.0f));
        g.setGradientFill (juce::ColourGradient (palette::spruce.brighter (0.35f), bridgeX - 4.0f, 0.0f,
                                                 palette::spruce.darker (0.25f), bridgeX + 5.0f, 0.0f, false));
        g.fillPath (bridge);
        outlinePath (g, bridge, 1.0f, 0.75f);
        // Its feet on the top.
        g.setColour (palette::spruce.darker (0.4f));
        g.fillRect (bridgeX - 5.0f, -33.0f, 11.0f, 5.0f);
        g.fillRect (bridgeX - 5.0f, 28.0f, 11.0f, 5.0f);
    }

    struct Peg { float x, side; };
    constexpr std::array<Peg, 4> pegs { Peg { -230.0f, -1.0f }, Peg { -254.0f, 1.0f }, Peg { -279.0f, -1.0f }, Peg { -302.0f, 1.0f } };

    void paintPegboxAndScroll (juce::Graphics& g)
    {
        // The pegbox: two varnished cheeks around the open box the strings wind into.
        juce::Path box;
        box.startNewSubPath (nutX - 4.0f, -17.0f);
        box.lineTo (pegboxEndX, -14.0f);
        box.lineTo (pegboxEndX, 14.0f);
        box.lineTo (nutX - 4.0f, 17.0f);
        box.closeSubPath();
        g.setGradientFill (juce::ColourGradient (palette::varnishLight, -260.0f, -17.0f, palette::varnish.darker (0.45f), -260.0f, 17.0f, false));
        g.fillPath (box);
        outlinePath (g, box, 1.6f, 0.85f);
        g.setColour (juce::Colour (0xff180a05));
        g.fillRoundedRectangle (pegboxEndX + 8.0f, -8.0f, nutX - pegboxEndX - 12.0f, 16.0f, 6.0f);

        // The scroll: the volute turning in to its eye, with the fluting's
        // groove and the ridge beside it.
        const Point eye { pegboxEndX - 24.0f, 0.0f };
        juce::Path volute;
        volute.addEllipse (eye.x - 28.0f, eye.y - 27.0f, 56.0f, 54.0f);
        g.setGradientFill (juce::ColourGradient (palette::varnishLight.brighter (0.12f), eye.x - 16.0f, eye.y - 22.0f,
                                                 palette::varnish.darker (0.5f), eye.x + 20.0f, eye.y + 26.0f, false));
        g.fillPath (volute);
        juce::Path spiral;
        for (int i = 0; i <= 160; ++i)
        {
            const float t = (float) i / 160.0f;
            const float angle = juce::MathConstants<float>::pi * 0.6f + t * juce::MathConstants<float>::twoPi * 2.5f;
            const auto p = eye.getPointOnCircumference (25.0f * (1.0f - 0.82f * t), angle);
            if (i == 0)
                spiral.startNewSubPath (p);
            else
                spiral.lineTo (p);
        }
        g.setColour (juce::Colour (0xff2a1006).withAlpha (0.9f));
        g.strokePath (spiral, juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (palette::spruce.withAlpha (0.35f));
        g.strokePath (spiral, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (-1.4f, -1.8f));
        g.setColour (palette::varnish.darker (0.6f));
        g.fillEllipse (eye.x - 3.5f, eye.y - 3.5f, 7.0f, 7.0f);
        outlinePath (g, volute, 1.6f, 0.85f);
    }

    void paintPegs (juce::Graphics& g)
    {
        for (const auto& peg : pegs)
        {
            // The shaft through both cheeks, the collar, and the thumb piece outside.
            g.setColour (palette::ebony.brighter (0.2f));
            g.drawLine (peg.x, -peg.side * 19.0f, peg.x, peg.side * 26.0f, 6.0f);
            g.setColour (palette::ebony.brighter (0.1f));
            g.fillEllipse (peg.x - 6.0f, peg.side * 22.0f - 4.0f, 12.0f, 8.0f);

            const float headY = peg.side * 40.0f;
            juce::Path head;
            head.addEllipse (peg.x - 13.0f, headY - 14.0f, 26.0f, 28.0f);
            g.setGradientFill (juce::ColourGradient (palette::ebony.brighter (0.5f), peg.x - 8.0f, headY - 10.0f,
                                                     palette::ebony, peg.x + 10.0f, headY + 12.0f, false));
            g.fillPath (head);
            outlinePath (g, head, 1.2f, 0.85f);
            g.setColour (palette::pearl.withAlpha (0.75f));
            g.fillEllipse (peg.x - 2.5f, headY - 2.5f, 5.0f, 5.0f);
        }
    }

    void paintStrings (juce::Graphics& g)
    {
        // C, G, D, A from the lower side up, thick to thin; each from its peg
        // (wound on beside the cheek its peg turns in) over the nut and the
        // bridge to the tailpiece.
        struct String { float width, atNut, atBridge, atTail; size_t peg; };
        const std::array<String, 4> strings {
            String { 3.0f,  10.5f,  24.0f,  16.0f, 3 },
            String { 2.5f,   3.5f,   8.0f,   5.3f, 1 },
            String { 2.0f,  -3.5f,  -8.0f,  -5.3f, 2 },
            String { 1.6f, -10.5f, -24.0f, -16.0f, 0 },
        };

        for (const auto& s : strings)
        {
            juce::Path string;
            string.startNewSubPath (pegs[s.peg].x, -pegs[s.peg].side * 4.0f);
            string.lineTo (nutX - 3.0f, s.atNut);
            string.lineTo (bridgeX, s.atBridge);
            string.lineTo (tailpieceStartX + 6.0f, s.atTail);
            g.setColour (juce::Colours::black.withAlpha (0.32f));
            g.strokePath (string, juce::PathStrokeType (s.width), juce::AffineTransform::translation (2.0f, 3.5f));
            g.setColour (palette::silver.withAlpha (0.9f));
            g.strokePath (string, juce::PathStrokeType (s.width));
            g.setColour (juce::Colours::white.withAlpha (0.25f));
            g.strokePath (string, juce::PathStrokeType (s.width * 0.35f), juce::AffineTransform::translation (0.0f, -s.width * 0.25f));
        }
    }
}

void drawViola (juce::Graphics& g)
{
    paintFloorShadow (g, { 260.0f, 426.0f, 940.0f, 80.0f }, 0.55f);

    juce::Graphics::ScopedSaveState state (g);
    // From the local frame to the picture: the whole viola (scroll to end
    // button) centred on the stage, rising a little to the right.
    g.addTransform (juce::AffineTransform::translation (-102.0f, 0.0f)
                        .rotated (juce::degreesToRadians (-5.0f))
                        .translated (716.0f, 306.0f));

    paintBody (g);
    paintFHole (g, -1.0f);
    paintFHole (g, 1.0f);
    paintTailpieceAndChinRest (g);
    paintFingerboard (g);
    paintBridge (g);
    paintPegboxAndScroll (g);
    paintPegs (g);
    paintStrings (g);
}
}
