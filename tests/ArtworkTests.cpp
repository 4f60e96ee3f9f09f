// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures and film strips the build drew: PNG formats and sizes, the
// frames of each strip, transparent frame corners, arcs that grow with the
// frame (the vibrato's from its middle frame both ways), the selected label
// of each background, and the same bytes when drawn again.
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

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
