// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/artwork/Background.h"

#include "engine/InstrumentInfo.h"

#include "tools/artwork/DrawingKit.h"
#include "tools/artwork/Instruments.h"
#include "tools/artwork/Palette.h"
#include "tools/artwork/WellGeometry.h"

#include <array>

namespace tarnwick::artwork
{
namespace
{
    // The bar runs from picture row 850 to the bottom, so it is 110 pixels tall; the ground and
    // its vignette stop here.
    constexpr float barTop = 850.0f;

    /** The label cells under the editor's hot-spots: left edges and widths. */
    constexpr std::array<float, 5> cellX { 120.0f, 358.0f, 668.0f, 934.0f, 1144.0f };
    // The cells abut (120 + 238 = 358) and span 120 to 1320, leaving a 120-pixel margin each side
    // of the 1440-wide picture.
    constexpr std::array<float, 5> cellWidth { 238.0f, 310.0f, 266.0f, 210.0f, 176.0f };

    /** The knobs' names share one baseline, below the lowest ring and above the bar. */
    constexpr float knobNameBaseline = 762.0f;

    // instrument must be a valid index into palette::accents; all drawing here is in 1440 x 960
    // picture coordinates whatever the image size.
    void drawGround (juce::Graphics& g, int instrument)
    {
        g.setGradientFill (juce::ColourGradient (palette::groundTop, 0.0f, 0.0f, palette::groundBottom, 0.0f, barTop, false));
        g.fillRect (0.0f, 0.0f, (float) pictureWidth, barTop);

        // The stage light behind the instrument: warm, tinted by the accent.
        const auto accent = palette::accents[(size_t) instrument];
        kit::paintGlow (g, { 720.0f, 330.0f }, 700.0f, 360.0f, palette::warmLight.interpolatedWith (accent, 0.3f), 0.16f);
        kit::paintGlow (g, { 720.0f, 320.0f }, 430.0f, 210.0f, accent, 0.07f);

        // A gentle fall-off towards the corners.
        juce::ColourGradient vignette (juce::Colours::transparentBlack, 720.0f, 420.0f,
                                       palette::wellShadow.withAlpha (0.5f), 0.0f, -120.0f, true);
        // The radial gradient runs from (720, 420) out to a radius of 900, the distance to (0,
        // -120); the corners lie about 834 to 839 away, so even they stay just short of the full
        // 0.5 alpha.
        g.setGradientFill (vignette);
        g.fillRect (0.0f, 0.0f, (float) pictureWidth, barTop);
    }

    void drawTitle (juce::Graphics& g, const TypeFamily& type)
    {
        const juce::String title ("Tarnwick");
        const auto font = type.lightFont (44.0f).withExtraKerningFactor (0.42f);

        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, title, 0.0f, 0.0f);
        // The kerning adds space after the last letter too: centre on the ink.
        const auto ink = glyphs.getBoundingBox (0, -1, true);
        // Moves the text so its ink, not its advance box, is centred on x 720, with the baseline
        // at 78.
        glyphs.moveRangeOfGlyphs (0, -1, 720.0f - ink.getCentreX(), 78.0f);

        g.setColour (palette::ink.withAlpha (0.86f));
        glyphs.draw (g);

        // Reads the box again after the move; the two 92-pixel rules each sit 32 pixels clear of
        // the ink, one pixel below its middle.
        const auto placed = glyphs.getBoundingBox (0, -1, true);
        const float lineY = placed.getCentreY() + 1.0f;
        g.setColour (palette::ink.withAlpha (0.22f));
        g.fillRect (placed.getX() - 124.0f, lineY, 92.0f, 1.5f);
        g.fillRect (placed.getRight() + 32.0f, lineY, 92.0f, 1.5f);
    }

    void drawWell (juce::Graphics& g, const Well& well)
    {
        const auto& ring = well.ring;
        const auto centre = well.origin() + ring.centre;
        const auto toPicture = juce::AffineTransform::translation (well.origin());

        // The recess: a soft shadow under the whole ring.
        kit::paintGlow (g, centre, ring.radius + 46.0f, ring.radius + 46.0f, palette::wellShadow, 0.55f);

        auto groove = ringBand (ring, ringStartAngle, ringEndAngle, ring.grooveWidth());
        groove.applyTransform (toPicture);

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff07080a), centre.x, centre.y - ring.radius,
                                                 juce::Colour (0xff101216), centre.x, centre.y + ring.radius, false));
        g.fillPath (groove);

        {
            // Inner shadow along the groove's upper edges.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (groove);
            g.setColour (juce::Colours::black.withAlpha (0.55f));
            // The stroke is shifted 3 pixels down and clipped to the groove, so only the part
            // along its upper edges lands inside it; the saved state drops the clip before the rim
            // is stroked.
            g.strokePath (groove, juce::PathStrokeType (5.0f), juce::AffineTransform::translation (0.0f, 3.0f));
        }

        // Faint rim light, strongest where the light from above meets the lower edges.
        juce::ColourGradient rim (palette::ink.withAlpha (0.05f), centre.x, centre.y - ring.radius - 20.0f,
                                  palette::ink.withAlpha (0.24f), centre.x, centre.y + ring.radius, false);
        g.setGradientFill (rim);
        // The 1-pixel drop and the gradient brightening downwards put most of the rim light on the
        // lower edges.
        g.strokePath (groove, juce::PathStrokeType (1.3f), juce::AffineTransform::translation (0.0f, 1.0f));

        // A darker face inside the ring for the knob's symbol.
        kit::paintGlow (g, centre, ring.radius - ring.thickness, ring.radius - ring.thickness, palette::wellShadow, 0.35f);
    }

    const char* knobName (WellKind kind)
    {
        switch (kind)
        {
            case WellKind::vibrato: return "VIBRATO";
            case WellKind::air:     return "AIR";
            case WellKind::reverb:  return "REVERB";
        }
        return "";
    }

    /** The knob's name, centred under its ring in the labels' lettering. */
    void drawKnobName (juce::Graphics& g, const TypeFamily& type, const Well& well)
    {
        const auto font = type.semiboldFont (21.0f).withExtraKerningFactor (0.22f);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, knobName (well.kind), 0.0f, 0.0f);
        const auto ink = glyphs.getBoundingBox (0, -1, true);
        // Centres the name's ink on the ring's centre in picture coordinates; every name shares
        // knobNameBaseline whatever its ring's height.
        glyphs.moveRangeOfGlyphs (0, -1, well.origin().x + well.ring.centre.x - ink.getCentreX(), knobNameBaseline);
        g.setColour (palette::quietInk);
        glyphs.draw (g);
    }

    void drawBar (juce::Graphics& g, const TypeFamily& type, int selected)
    {
        // Fills rows 850 to 960, then adds a light line on the bar's top edge and a 2-pixel dark
        // line just above it, on the ground.
        g.setGradientFill (juce::ColourGradient (palette::barTop, 0.0f, barTop, palette::barBottom, 0.0f, (float) pictureHeight, false));
        g.fillRect (0.0f, barTop, (float) pictureWidth, (float) pictureHeight - barTop);
        g.setColour (palette::ink.withAlpha (0.13f));
        g.fillRect (0.0f, barTop, (float) pictureWidth, 1.5f);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRect (0.0f, barTop - 2.0f, (float) pictureWidth, 2.0f);

        // Starts at 1 because the cells abut: each divider marks the edge shared with the previous
        // cell, from 880 to 932, and none is drawn left of the first cell.
        for (size_t i = 1; i < cellX.size(); ++i)
        {
            g.setColour (palette::ink.withAlpha (0.14f));
            g.fillRect (cellX[i] - 0.75f, barTop + 30.0f, 1.5f, 52.0f);
        }

        const auto instruments = makeInstrumentTable();
        const float textBaseline = barTop + 64.0f;
        const auto accent = palette::accents[(size_t) selected];

        // i indexes cellX and cellWidth, so the instrument table must have at most five entries.
        for (size_t i = 0; i < instruments.size(); ++i)
        {
            const bool isSelected = (int) i == selected;
            const auto font = type.semiboldFont (25.0f).withExtraKerningFactor (0.16f);

            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (font, instruments[i].name.toUpperCase(), 0.0f, 0.0f);
            const auto ink = glyphs.getBoundingBox (0, -1, true);
            const float cellCentre = cellX[i] + cellWidth[i] * 0.5f;
            glyphs.moveRangeOfGlyphs (0, -1, cellCentre - ink.getCentreX(), textBaseline);

            if (isSelected)
            {
                // The selected name gets an accent glow centred at 902 and an underline 13 below
                // the baseline at 914; its 1.25 corner radius, half its 2.5 height, makes it a
                // pill.
                kit::paintGlow (g, { cellCentre, barTop + 52.0f }, cellWidth[i] * 0.55f, 46.0f, accent, 0.12f);
                g.setColour (accent);
                glyphs.draw (g);
                const auto placed = glyphs.getBoundingBox (0, -1, true);
                g.fillRoundedRectangle (placed.getX(), textBaseline + 13.0f, placed.getWidth(), 2.5f, 1.25f);
            }
            else
            {
                g.setColour (palette::quietInk);
                glyphs.draw (g);
            }
        }
    }
}

// Order matters: each layer paints over the earlier ones, so the bar covers anything reaching
// below 850 and the wells sit over the instrument.
juce::Image drawBackground (int instrument, const TypeFamily& type, int width, int height, juce::Image::PixelFormat format)
{
    juce::Image image (format, width, height, true);
    juce::Graphics g (image);
    // Filled before the scale is applied, so every pixel, even edges the scaled drawing only
    // partly covers, starts opaque.
    g.fillAll (palette::groundBottom);
    // x and y scale separately: 640 x 427 gives 0.444 and about 0.445, so the aspect is only
    // nearly kept.
    g.addTransform (juce::AffineTransform::scale ((float) width / (float) pictureWidth, (float) height / (float) pictureHeight));

    drawGround (g, instrument);
    drawTitle (g, type);
    drawInstrument (g, instrument);
    for (const auto& well : wells)
    {
        drawWell (g, well);
        drawKnobName (g, type, well);
    }
    drawBar (g, type, instrument);
    return image;
}
}
