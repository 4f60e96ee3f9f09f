// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The one geometry of the three wells and their rings. The backgrounds cut
    each well around its ring and the knob strips draw their arcs on the same
    ring, so a knob's frame, laid over its well, lines up with it exactly.

    A ring is open at the bottom: it runs clockwise from `ringStartAngle`
    (lower left) over the top to `ringEndAngle` (lower right), leaving a gap of
    90 degrees. Angles are JUCE's: radians clockwise from twelve o'clock. */
namespace tarnwick::artwork
{
    constexpr float ringGapAngle   = juce::MathConstants<float>::halfPi;
    constexpr float ringStartAngle = -juce::MathConstants<float>::pi + ringGapAngle * 0.5f;
    constexpr float ringEndAngle   =  juce::MathConstants<float>::pi - ringGapAngle * 0.5f;
    constexpr float ringSweep      = ringEndAngle - ringStartAngle;

    /** A ring in the coordinates of its knob's frame (0, 0 at the frame's top left). */
    struct Ring
    {
        juce::Point<float> centre;
        float radius;    // of the ring's centre line
        float thickness; // of the knob's arc and track

        /** The width of the groove the backgrounds cut for the ring: the arc
            with a margin on either side. Its edges catch the rim light. */
        float grooveWidth() const noexcept { return thickness + 12.0f; }

        juce::Point<float> pointAt (float angle) const noexcept
        {
            return centre.getPointOnCircumference (radius, angle);
        }
    };

    enum class WellKind { vibrato, air, reverb };

    struct Well
    {
        WellKind kind;
        juce::Rectangle<int> area; // in picture pixels of the 1440 x 960 backgrounds; also the knob frame's size
        Ring ring;                 // in frame coordinates

        juce::Point<float> origin() const noexcept { return area.getPosition().toFloat(); }
    };

    /** The rings are centred a little above the middle of their frames, since the
        knob's lowest strip lies over the value box and the ring's gap opens there. */
    constexpr Ring smallRing { { 91.0f, 92.0f }, 64.0f, 11.0f };
    constexpr Ring largeRing { { 133.0f, 127.0f }, 96.0f, 14.0f };

    inline const std::array<Well, 3> wells {
        Well { WellKind::vibrato, { 186, 566, 182, 190 }, smallRing },
        Well { WellKind::air,     { 592, 514, 266, 260 }, largeRing },
        Well { WellKind::reverb,  { 1076, 566, 182, 190 }, smallRing },
    };

    inline const Well& wellOf (WellKind kind) noexcept
    {
        for (const auto& well : wells)
            if (well.kind == kind)
                return well;
        return wells[1];
    }

    /** The arc of a ring from one angle to another (clockwise), as a centre line. */
    inline juce::Path ringArc (const Ring& ring, float fromAngle, float toAngle)
    {
        juce::Path arc;
        arc.addCentredArc (ring.centre.x, ring.centre.y, ring.radius, ring.radius, 0.0f, fromAngle, toAngle, true);
        return arc;
    }

    /** The same arc as a filled band of the given width with round ends. */
    inline juce::Path ringBand (const Ring& ring, float fromAngle, float toAngle, float width)
    {
        juce::Path band;
        juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (band, ringArc (ring, fromAngle, toAngle));
        return band;
    }
}
