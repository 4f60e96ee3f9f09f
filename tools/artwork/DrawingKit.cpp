// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/artwork/DrawingKit.h"

#include "tools/artwork/Palette.h"

#include <cmath>

namespace tarnwick::artwork::kit
{
namespace
{
    // Cubic Bezier in Bernstein form: t = 0 gives p0, t = 1 gives p3, and the control points only
    // pull the curve between them.
    Point bezierAt (Point p0, Point c1, Point c2, Point p3, float t)
    {
        const float u = 1.0f - t;
        return p0 * (u * u * u) + c1 * (3.0f * u * u * t) + c2 * (3.0f * u * t * t) + p3 * (t * t * t);
    }

    // Turns a direction a quarter turn; with y pointing down, travel to the right (1, 0) gives (0,
    // -1), which is up, the left of travel on screen.
    Point leftNormal (Point direction) { return { direction.y, -direction.x }; }
}

// Drops other's first point, so a tube that starts at this one's end does not add its joint twice.
void Tube::append (const Tube& other)
{
    for (size_t i = 1; i < other.centre.size(); ++i)
    {
        centre.push_back (other.centre[i]);
        radius.push_back (other.radius[i]);
    }
}

Point Tube::direction (size_t index) const
{
    // Central difference between neighbours, one-sided at the ends; centre must not be empty, and
    // a single point or coincident neighbours give a zero step and fall back to (1, 0).
    const size_t a = index == 0 ? 0 : index - 1;
    const size_t b = juce::jmin (centre.size() - 1, index + 1);
    const auto d = centre[b] - centre[a];
    const float length = d.getDistanceFromOrigin();
    return length > 0.0f ? d / length : Point (1.0f, 0.0f);
}

Tube straightTube (Point from, Point to, float startRadius, float endRadius, int steps)
{
    Tube tube;
    // steps + 1 points, both ends included; steps must be at least 1, as t divides by it: steps 2
    // gives t = 0, 0.5 and 1.
    for (int i = 0; i <= steps; ++i)
    {
        const float t = (float) i / (float) steps;
        tube.centre.push_back (from + (to - from) * t);
        tube.radius.push_back (startRadius + (endRadius - startRadius) * t);
    }
    return tube;
}

Tube curvedTube (Point p0, Point c1, Point c2, Point p3, float startRadius, float endRadius, Taper taper, int steps)
{
    Tube tube;
    for (int i = 0; i <= steps; ++i)
    {
        const float t = (float) i / (float) steps;
        // A bell's flare: the radius grows slowly, then very fast at the rim.
        const float shape = taper == Taper::flare ? std::pow (t, 3.2f) : t;
        tube.centre.push_back (bezierAt (p0, c1, c2, p3, t));
        // At t = 0.5 the flare's shape is about 0.11, so halfway along the radius has made only
        // 11% of its change where linear would give 50%.
        tube.radius.push_back (startRadius + (endRadius - startRadius) * shape);
    }
    return tube;
}

juce::Path tubeBand (const Tube& tube, float fromSide, float toSide)
{
    juce::Path path;
    const size_t n = tube.centre.size();
    for (size_t i = 0; i < n; ++i)
    {
        // Side s sits at -s times this point's radius along the left normal, so -1 lands on the
        // left edge and +1 on the right.
        const auto p = tube.centre[i] + leftNormal (tube.direction (i)) * (-fromSide * tube.radius[i]);
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    for (size_t i = n; i-- > 0;)
        path.lineTo (tube.centre[i] + leftNormal (tube.direction (i)) * (-toSide * tube.radius[i]));
    path.closeSubPath();
    return path;
}

void paintTube (juce::Graphics& g, const Tube& tube, const Metal& metal, bool litOnLeft)
{
    const float s = litOnLeft ? 1.0f : -1.0f; // maps "towards the light" to a side
    // Bands are given as towards the light (positive) or away (negative); s flips them, so with
    // litOnLeft band (0.32, 0.58) is tubeBand (-0.32, -0.58).
    auto band = [&] (float a, float b) { return tubeBand (tube, -s * a, -s * b); };

    const auto outline = tubeBand (tube, -1.0f, 1.0f);
    g.setColour (metal.base);
    g.fillPath (outline);

    // Shade, from the side away from the light.
    g.setColour (metal.base.darker (0.55f).withAlpha (0.45f));
    g.fillPath (band (-0.15f, -1.0f));
    g.setColour (metal.base.darker (0.9f).withAlpha (0.55f));
    g.fillPath (band (-0.62f, -1.0f));
    // Reflected light along the shaded edge.
    g.setColour (metal.base.brighter (0.2f).withAlpha (0.22f));
    g.fillPath (band (-0.80f, -0.92f));
    // Light, towards the lit side.
    g.setColour (metal.base.brighter (0.35f).withAlpha (0.55f * metal.shine));
    // The three highlight bands nest, each narrower and brighter than the last, and their alpha
    // scales with shine, so shine 0 leaves the shading but no highlight.
    g.fillPath (band (0.05f, 0.78f));
    g.setColour (metal.base.brighter (0.9f).withAlpha (0.55f * metal.shine));
    g.fillPath (band (0.32f, 0.58f));
    g.setColour (palette::ink.withAlpha (0.55f * metal.shine));
    g.fillPath (band (0.40f, 0.50f));

    outlinePath (g, outline);
}

void paintOpening (juce::Graphics& g, const Tube& tube, const Metal& metal, float depth, juce::Colour inside)
{
    const size_t last = tube.centre.size() - 1;
    const auto centre = tube.centre[last];
    const auto direction = tube.direction (last);
    const float radius = tube.radius[last];

    juce::Path rim;
    rim.addEllipse (-radius * depth, -radius, 2.0f * radius * depth, 2.0f * radius);
    // Built at the origin with its short axis, radius times depth, along x, then turned to the
    // direction of travel and moved to the tube's last point, so the tube must not be empty.
    rim.applyTransform (juce::AffineTransform::rotation (std::atan2 (direction.y, direction.x)).translated (centre));

    fillMetal (g, rim, { metal.base.darker (0.25f), metal.shine }, centre + leftNormal (direction) * radius,
               centre - leftNormal (direction) * radius);

    juce::Path hole;
    const float inner = radius * 0.86f;
    hole.addEllipse (-inner * depth, -inner, 2.0f * inner * depth, 2.0f * inner);
    // The hole is 86% of the rim's size, nudged forward by 8% of the short half-axis; its gradient
    // runs opposite to the rim's, darkest on the left-normal side.
    hole.applyTransform (juce::AffineTransform::rotation (std::atan2 (direction.y, direction.x))
                             .translated (centre + direction * (radius * depth * 0.08f)));
    g.setGradientFill (juce::ColourGradient (inside, centre + leftNormal (direction) * inner,
                                             inside.brighter (0.35f), centre - leftNormal (direction) * inner, false));
    g.fillPath (hole);
    outlinePath (g, rim, 1.4f, 0.6f);
}

void paintKeyCup (juce::Graphics& g, Point centre, float radius, float slant, const Metal& metal, bool pearl)
{
    juce::Path cup;
    cup.addEllipse (centre.x - radius, centre.y - radius * slant, 2.0f * radius, 2.0f * radius * slant);
    // The cup's side wall, seen below its top.
    juce::Path wall;
    // The wall is the same ellipse dropped by 0.28 of the radius and painted first, so the cup
    // covers all of it except a crescent below.
    wall.addEllipse (centre.x - radius, centre.y - radius * slant + radius * 0.28f, 2.0f * radius, 2.0f * radius * slant);
    fillMetal (g, wall, { metal.base.darker (0.45f), metal.shine }, { centre.x, centre.y - radius }, { centre.x, centre.y + radius });
    outlinePath (g, wall, 1.2f, 0.6f);
    fillMetal (g, cup, metal, { centre.x - radius * 0.6f, centre.y - radius * slant }, { centre.x + radius * 0.5f, centre.y + radius * slant });
    outlinePath (g, cup, 1.2f, 0.6f);

    if (pearl)
    {
        const float r = radius * 0.52f;
        juce::Path touch;
        touch.addEllipse (centre.x - r, centre.y - r * slant, 2.0f * r, 2.0f * r * slant);
        g.setGradientFill (juce::ColourGradient (palette::pearl, centre.x - r * 0.4f, centre.y - r * slant * 0.6f,
                                                 palette::pearl.darker (0.45f), centre.x + r, centre.y + r * slant, true));
        g.fillPath (touch);
        outlinePath (g, touch, 1.0f, 0.35f);
    }
}

void paintRod (juce::Graphics& g, Point from, Point to, float width, const Metal& metal)
{
    // Two steps give three points, enough for a straight tube; the highlight is cut to 60% of the
    // metal's shine.
    paintTube (g, straightTube (from, to, width * 0.5f, width * 0.5f, 2), { metal.base, metal.shine * 0.6f });
}

void fillMetal (juce::Graphics& g, const juce::Path& path, const Metal& metal, Point lit, Point shaded)
{
    juce::ColourGradient gradient (metal.base.brighter (0.6f), lit, metal.base.darker (0.7f), shaded, false);
    gradient.addColour (0.3, metal.base.brighter (0.25f));
    gradient.addColour (0.6, metal.base);
    g.setGradientFill (gradient);
    g.fillPath (path);
}

void outlinePath (juce::Graphics& g, const juce::Path& path, float width, float alpha)
{
    g.setColour (palette::outline.withAlpha (alpha));
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void paintFloorShadow (juce::Graphics& g, juce::Rectangle<float> area, float alpha)
{
    paintGlow (g, area.getCentre(), area.getWidth() * 0.5f, area.getHeight() * 0.5f, palette::wellShadow, alpha);
}

void paintGlow (juce::Graphics& g, Point centre, float radiusX, float radiusY, juce::Colour colour, float alpha)
{
    juce::Graphics::ScopedSaveState state (g);
    // Scaling y by radiusY / radiusX squashes a circle of radius radiusX into the wanted ellipse:
    // radii 700 and 360 give about 0.51; radiusX must not be zero.
    g.addTransform (juce::AffineTransform::scale (1.0f, radiusY / radiusX).translated (centre));
    juce::ColourGradient gradient (colour.withAlpha (alpha), 0.0f, 0.0f, colour.withAlpha (0.0f), radiusX, 0.0f, true);
    // Alpha falls from full at the centre to 62% at 0.35 of the radius, 18% at 0.7 and none at the
    // rim.
    gradient.addColour (0.35, colour.withAlpha (alpha * 0.62f));
    gradient.addColour (0.7, colour.withAlpha (alpha * 0.18f));
    g.setGradientFill (gradient);
    g.fillEllipse (-radiusX, -radiusX, 2.0f * radiusX, 2.0f * radiusX);
}
}
