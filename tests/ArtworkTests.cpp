// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures and film strips the build drew: PNG formats and sizes, the
// frames of each strip, transparent frame corners, arcs that grow with the
// frame (the vibrato's from its middle frame both ways), the selected label
// of each background, readable labels and knob names, and the same bytes
// when drawn again.
#include <gtest/gtest.h>

#include "tools/artwork/WellGeometry.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
juce::File resourceFile (const char* name) { return juce::File (TARNWICK_RESOURCE_FILES_DIR).getChildFile (name); }

struct PngHeader
{
    int width = 0, height = 0, bitDepth = 0, colourType = -1, interlace = -1;
    bool hasTransparencyChunk = false;
};

int bigEndian (const juce::uint8* p) { return (int) ((juce::uint32) p[0] << 24 | (juce::uint32) p[1] << 16 | (juce::uint32) p[2] << 8 | p[3]); }

/** The IHDR fields, and whether a tRNS chunk comes before the image data. */
PngHeader readHeader (const juce::File& file)
{
    juce::MemoryBlock data;
    PngHeader header;
    if (! file.loadFileAsData (data) || data.getSize() < 33)
        return header;

    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    header.width = bigEndian (bytes + 16);
    header.height = bigEndian (bytes + 20);
    header.bitDepth = bytes[24];
    header.colourType = bytes[25];
    header.interlace = bytes[28];

    for (size_t pos = 8; pos + 8 <= data.getSize();)
    {
        const auto length = (size_t) bigEndian (bytes + pos);
        const juce::String type (reinterpret_cast<const char*> (bytes + pos + 4), 4);
        if (type == "tRNS")
            header.hasTransparencyChunk = true;
        if (type == "IDAT")
            break;
        pos += length + 12;
    }
    return header;
}

juce::Image load (const char* name)
{
    return juce::ImageFileFormat::loadFrom (resourceFile (name));
}

constexpr int rgb = 2, palette = 3, rgba = 6;

struct PictureCase
{
    const char* file;
    int width, height, colourType;
};

const PictureCase pictures[] = {
    { "back@2x.png",       1440, 960,   rgb },
    { "back2@2x.png",      640,  427,   rgba },
    { "back3@2x.png",      1440, 960,   rgb },
    { "back4@2x.png",      1440, 960,   rgb },
    { "back5@2x.png",      1440, 960,   rgb },
    { "airKnob@2x.png",    266,  33280, palette },
    { "reverb@2x.png",     182,  9690,  palette },
    { "vibratoBip@2x.png", 182,  9690,  palette },
};

TEST (ArtworkTest, EveryPictureHasItsSizeAndFormat)
{
    for (const auto& c : pictures)
    {
        SCOPED_TRACE (c.file);
        const auto header = readHeader (resourceFile (c.file));
        EXPECT_EQ (header.width, c.width);
        EXPECT_EQ (header.height, c.height);
        EXPECT_EQ (header.bitDepth, 8);
        EXPECT_EQ (header.colourType, c.colourType);
        EXPECT_EQ (header.interlace, 0);
        EXPECT_EQ (header.hasTransparencyChunk, c.colourType == palette);

        const auto image = load (c.file);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
    }
}

TEST (ArtworkTest, TheSmallerBackgroundIsOpaqueEverywhere)
{
    const auto image = load ("back2@2x.png");
    ASSERT_TRUE (image.hasAlphaChannel());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int translucent = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            translucent += pixels.getPixelColour (x, y).getAlpha() != 255 ? 1 : 0;
    EXPECT_EQ (translucent, 0);
}

/** Pixels of a frame drawn in the knobs' warm accent (the arc and the
    vibrato's mark; the track and symbols are a pale neutral). */
struct FrameStats
{
    int accentPixels = 0;
    double accentCentreX = 0.0;
    bool cornersClear = true;
};

FrameStats frameStats (const juce::Image::BitmapData& pixels, int width, int frameHeight, int frame)
{
    FrameStats stats;
    double sumX = 0.0;
    const int top = frame * frameHeight;
    for (int y = 0; y < frameHeight; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto c = pixels.getPixelColour (x, top + y);
            const bool corner = (x < 6 || x >= width - 6) && (y < 6 || y >= frameHeight - 6);
            if (corner && c.getAlpha() != 0)
                stats.cornersClear = false;
            if (c.getAlpha() >= 200 && (int) c.getRed() - (int) c.getBlue() > 60)
            {
                ++stats.accentPixels;
                sumX += x;
            }
        }
    }
    stats.accentCentreX = stats.accentPixels > 0 ? sumX / stats.accentPixels : 0.0;
    return stats;
}

struct StripCase
{
    const char* file;
    int frameWidth, frameHeight, frames;
    bool bipolar;
};

const StripCase strips[] = {
    { "airKnob@2x.png",    266, 260, 128, false },
    { "reverb@2x.png",     182, 190, 51,  false },
    { "vibratoBip@2x.png", 182, 190, 51,  true },
};

TEST (ArtworkTest, StripFramesAreClearAtTheCornersAndTheirArcsGrowWithTheValue)
{
    for (const auto& c : strips)
    {
        SCOPED_TRACE (c.file);
        const auto image = load (c.file);
        ASSERT_EQ (image.getWidth(), c.frameWidth);
        ASSERT_EQ (image.getHeight(), c.frameHeight * c.frames);
        ASSERT_TRUE (image.hasAlphaChannel());

        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        std::vector<FrameStats> stats;
        for (int f = 0; f < c.frames; ++f)
        {
            stats.push_back (frameStats (pixels, c.frameWidth, c.frameHeight, f));
            EXPECT_TRUE (stats.back().cornersClear) << "frame " << f;
        }

        if (! c.bipolar)
        {
            // From the minimum (no arc) to the maximum (the whole ring), never shrinking.
            EXPECT_EQ (stats.front().accentPixels, 0);
            EXPECT_GT (stats.back().accentPixels, 0);
            for (int f = 1; f < c.frames; ++f)
                EXPECT_GE (stats[(size_t) f].accentPixels, stats[(size_t) f - 1].accentPixels) << "frame " << f;
            // It starts at the lower left.
            EXPECT_LT (stats[(size_t) c.frames / 8].accentCentreX, c.frameWidth / 2.0);
            continue;
        }

        // Bipolar: the middle frame shows only the mark at the top, centred;
        // the arc grows both ways from it, to the left before and to the right after.
        const int middle = c.frames / 2;
        ASSERT_EQ (middle, 25);
        const auto& rest = stats[(size_t) middle];
        EXPECT_GT (rest.accentPixels, 0);
        EXPECT_NEAR (rest.accentCentreX, c.frameWidth / 2.0, 1.5);
        for (int k = 1; k <= middle; ++k)
        {
            const auto& before = stats[(size_t) (middle - k)];
            const auto& after = stats[(size_t) (middle + k)];
            EXPECT_GT (before.accentPixels, rest.accentPixels) << "frame " << middle - k;
            EXPECT_GE (before.accentPixels, stats[(size_t) (middle - k + 1)].accentPixels) << "frame " << middle - k;
            EXPECT_NEAR (before.accentPixels, after.accentPixels, 0.03 * after.accentPixels + 4) << "frames +-" << k;
            EXPECT_LT (before.accentCentreX, rest.accentCentreX) << "frame " << middle - k;
            EXPECT_GT (after.accentCentreX, rest.accentCentreX) << "frame " << middle + k;
        }
    }
}

TEST (ArtworkTest, EachBackgroundShowsItsOwnInstrumentsLabelSelected)
{
    // The label cells of the bar, in picture pixels of the 1440 x 960 layout.
    const float cellLeft[] = { 120.0f, 358.0f, 668.0f, 934.0f, 1144.0f };
    const float cellRight[] = { 358.0f, 668.0f, 934.0f, 1144.0f, 1320.0f };
    const char* files[] = { "back@2x.png", "back2@2x.png", "back3@2x.png", "back4@2x.png", "back5@2x.png" };

    for (int instrument = 0; instrument < 5; ++instrument)
    {
        SCOPED_TRACE (files[instrument]);
        const auto image = load (files[instrument]);
        ASSERT_TRUE (image.isValid());
        const float scale = (float) image.getWidth() / 1440.0f;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        // The selected label is the only coloured one: count each cell's strongly coloured pixels.
        double colour[5] {};
        for (int cell = 0; cell < 5; ++cell)
            for (int y = (int) (860.0f * scale); y < (int) (950.0f * scale); ++y)
                for (int x = (int) (cellLeft[cell] * scale) + 2; x < (int) (cellRight[cell] * scale) - 2; ++x)
                {
                    const auto c = pixels.getPixelColour (x, y);
                    const int saturation = juce::jmax (c.getRed(), c.getGreen(), c.getBlue())
                                         - juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
                    colour[cell] += saturation > 40 ? 1.0 : 0.0;
                }

        for (int cell = 0; cell < 5; ++cell)
        {
            if (cell != instrument)
            {
                EXPECT_GT (colour[instrument], 10.0 * colour[cell] + 20.0) << "cell " << cell;
            }
        }
    }
}

/** WCAG 2 relative luminance of an opaque colour. */
double relativeLuminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 v)
    {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

/** WCAG 2 contrast ratio, 1 to 21. */
double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

/** A line of text drawn in a picture: its ink (the brightest pixel of the
    area), its ground (the area's median) and where its ink lies. */
struct DrawnText
{
    juce::Colour ink, ground;
    juce::Rectangle<int> inkBounds; // pixels at least 3:1 against the ground
};

DrawnText findText (const juce::Image& image, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::vector<std::pair<double, juce::Colour>> colours;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            colours.emplace_back (relativeLuminance (c), c);
        }
    const auto byLuminance = [] (const auto& a, const auto& b) { return a.first < b.first; };
    std::nth_element (colours.begin(), colours.begin() + (long) colours.size() / 2, colours.end(), byLuminance);

    DrawnText text;
    text.ground = colours[colours.size() / 2].second;
    text.ink = std::max_element (colours.begin(), colours.end(), byLuminance)->second;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (contrast (pixels.getPixelColour (x, y), text.ground) >= 3.0)
                text.inkBounds = text.inkBounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                          : text.inkBounds.getUnion ({ x, y, 1, 1 });
    return text;
}

TEST (ArtworkTest, EveryLabelAndKnobNameIsReadableOnItsGround)
{
    using namespace tarnwick::artwork;

    // Where the texts lie, in picture pixels of the 1440 x 960 layout: the
    // five label cells of the bar (their letters' rows), and under each well
    // the band between its ring and the bar, across the well's width.
    struct Text { juce::String what; juce::Rectangle<float> area; float centreX; };
    std::vector<Text> texts;
    const float cellLeft[] = { 120.0f, 358.0f, 668.0f, 934.0f, 1144.0f };
    const float cellRight[] = { 358.0f, 668.0f, 934.0f, 1144.0f, 1320.0f };
    for (int cell = 0; cell < 5; ++cell)
        texts.push_back ({ "label " + juce::String (cell), { cellLeft[cell] + 4.0f, 880.0f, cellRight[cell] - cellLeft[cell] - 8.0f, 55.0f },
                           (cellLeft[cell] + cellRight[cell]) * 0.5f });
    for (const auto& well : wells)
        texts.push_back ({ "name under the well at x " + juce::String (well.area.getX()),
                           { (float) well.area.getX(), 736.0f, (float) well.area.getWidth(), 100.0f },
                           well.origin().x + well.ring.centre.x });

    const char* files[] = { "back@2x.png", "back2@2x.png", "back3@2x.png", "back4@2x.png", "back5@2x.png" };
    for (const auto* file : files)
    {
        const auto image = load (file);
        ASSERT_TRUE (image.isValid());
        const float scale = (float) image.getWidth() / 1440.0f;

        for (const auto& t : texts)
        {
            SCOPED_TRACE (juce::String (file) + ", " + t.what);
            const auto drawn = findText (image, (t.area * scale).toNearestInt());
            EXPECT_GE (contrast (drawn.ink, drawn.ground), 4.5)
                << drawn.ink.toDisplayString (false) << " on " << drawn.ground.toDisplayString (false);
            // Centred in its cell or under its ring.
            EXPECT_NEAR (drawn.inkBounds.toFloat().getCentreX(), t.centreX * scale, 4.0f);
        }
    }
}

TEST (ArtworkTest, DrawingAgainGivesTheSameBytes)
{
    const auto folder = juce::File::createTempFile ("artwork");
    ASSERT_TRUE (folder.createDirectory());
    const juce::String command = juce::String ("\"") + TARNWICK_ARTWORK_TOOL + "\" \"" + folder.getFullPathName() + "\"";
    ASSERT_EQ (std::system (command.toRawUTF8()), 0);

    for (const auto& c : pictures)
    {
        SCOPED_TRACE (c.file);
        juce::MemoryBlock built, again;
        ASSERT_TRUE (resourceFile (c.file).loadFileAsData (built));
        ASSERT_TRUE (folder.getChildFile (c.file).loadFileAsData (again));
        EXPECT_TRUE (built == again);
    }
    folder.deleteRecursively();
}
}
