// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The shapes the instrument illustrations are built from: tubes along a
    centre line (straight, curved, conical or flared) shaded as polished metal
    lit from above, key cups, and small helpers for outlines and gradients.
    Everything is drawn in picture pixels. */
namespace tarnwick::artwork::kit
{
    using Point = juce::Point<float>;

    /** A tube: a centre line and the tube's radius at each of its points. */
    struct Tube
    {
        std::vector<Point> centre;
        std::vector<float> radius;

        void append (const Tube& other); // continues this tube with another (its first point is dropped)
        Point end() const { return centre.back(); }
        Point direction (size_t index) const; // unit direction of travel at a point
    };

    /** How a tube's radius runs from its start to its end. */
    enum class Taper { linear, flare };

    Tube straightTube (Point from, Point to, float startRadius, float endRadius, int steps = 24);
    Tube curvedTube (Point p0, Point c1, Point c2, Point p3, float startRadius, float endRadius,
                     Taper taper = Taper::linear, int steps = 48);

    /** The band of a tube between two sides, each from -1 (the left of its
        direction of travel) to +1 (its right). The whole tube is -1..1. */
    juce::Path tubeBand (const Tube& tube, float fromSide, float toSide);

    struct Metal
    {
        juce::Colour base;
        float shine = 1.0f; // strength of the highlight
    };

    /** Fills a tube as polished metal lit from its left side (of its direction
        of travel), with a thin dark outline. */
    void paintTube (juce::Graphics& g, const Tube& tube, const Metal& metal, bool litOnLeft = true);

    /** A tube's open end: the rim seen at an angle, as an ellipse across the
        tube's end with a dark inside. `depth` is the ellipse's short half-axis
        as a fraction of the radius. */
    void paintOpening (juce::Graphics& g, const Tube& tube, const Metal& metal, float depth, juce::Colour inside);

    /** A round key cup seen from the side at a slant, with an optional pearl touch. */
    void paintKeyCup (juce::Graphics& g, Point centre, float radius, float slant, const Metal& metal, bool pearl);

    /** A thin rod from one point to another. */
    void paintRod (juce::Graphics& g, Point from, Point to, float width, const Metal& metal);

    /** Fills a path with a linear metal gradient across a direction. */
    void fillMetal (juce::Graphics& g, const juce::Path& path, const Metal& metal, Point lit, Point shaded);

    void outlinePath (juce::Graphics& g, const juce::Path& path, float width = 1.6f, float alpha = 0.75f);

    /** A soft shadow on the stage floor under an instrument. */
    void paintFloorShadow (juce::Graphics& g, juce::Rectangle<float> area, float alpha);

    /** A tinted glow: a radial fall-off from `colour` at `alpha` to nothing. */
    void paintGlow (juce::Graphics& g, Point centre, float radiusX, float radiusY, juce::Colour colour, float alpha);
}
