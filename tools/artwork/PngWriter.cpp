// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/artwork/PngWriter.h"

#include <png.h>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace tarnwick::artwork
{
namespace
{
    // Five mixtures times 51 alpha levels, plus the transparent entry 0, make 1 + 5 * 51 = 256
    // palette entries, the most an 8-bit palette holds; mix 0 is pure ink A and mix 4 pure ink B.
    constexpr int mixLevels   = 5;  // 0, 1/4, 1/2, 3/4, 1 of the way from ink A to ink B
    // Levels 1 to 51 times the step of 5 give alphas 5 to 255; level 0 is left to the transparent
    // entry.
    constexpr int alphaLevels = 51; // alpha 5, 10, ... 255
    constexpr int alphaStep   = 5;

    // Lets the unique_ptr close the file on every return from writePng, the libpng error branch
    // included.
    struct FileCloser { void operator() (std::FILE* f) const noexcept { std::fclose (f); } };

    /** Writes rows of `bytesPerRow` bytes given by `rowAt (y, buffer)`. */
    template <typename RowFunction>
    bool writePng (const juce::File& file, int width, int height, int colourType, int bytesPerRow,
                   RowFunction&& rowAt, const std::vector<png_color>* palette = nullptr,
                   const std::vector<png_byte>* paletteAlpha = nullptr)
    {
        // The old file is removed before opening, so a failed open leaves nothing stale at the
        // path.
        file.deleteFile();
        std::unique_ptr<std::FILE, FileCloser> out (std::fopen (file.getFullPathName().toRawUTF8(), "wb"));
        if (out == nullptr)
            return false;

        // No error callbacks are given, so libpng reports errors by jumping back to the setjmp
        // point below.
        png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        // When png is null, info stays null too, so the one check below covers both failed
        // creations.
        png_infop info = png != nullptr ? png_create_info_struct (png) : nullptr;
        if (info == nullptr)
        {
            png_destroy_write_struct (&png, nullptr);
            return false;
        }

        // One buffer is reused for every row; rowAt must fill exactly bytesPerRow bytes of it each
        // time.
        std::vector<png_byte> row ((size_t) bytesPerRow);

        // A libpng error returns here a second time with a nonzero value; the structures are freed
        // and FileCloser still closes the file.
        if (setjmp (png_jmpbuf (png)))
        {
            png_destroy_write_struct (&png, &info);
            return false;
        }

        png_init_io (png, out.get());
        // Level 9 is zlib's strongest compression.
        png_set_compression_level (png, 9);
        // Every picture uses 8 bits per sample; the caller picks RGB, RGBA or palette through
        // colourType.
        png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, 8, colourType,
                      PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

        // Whenever a palette is given, paletteAlpha is read too, so callers must pass both.
        if (palette != nullptr)
        {
            // Palette pictures compress best unfiltered.
            png_set_filter (png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
            png_set_PLTE (png, info, palette->data(), (int) palette->size());
            // One alpha per palette entry, in the same order, so entry 0 is the transparent one.
            png_set_tRNS (png, info, paletteAlpha->data(), (int) paletteAlpha->size(), nullptr);
        }

        // The header chunks go out before any row; rows then follow from top to bottom.
        png_write_info (png, info);
        for (int y = 0; y < height; ++y)
        {
            rowAt (y, row.data());
            png_write_row (png, row.data());
        }
        png_write_end (png, info);
        png_destroy_write_struct (&png, &info);
        // Success also needs the buffered bytes to reach the file, so the flush result decides the
        // return value.
        return std::fflush (out.get()) == 0;
    }
}

bool writeTrueColourPng (const juce::Image& image, const juce::File& file)
{
    // An image with alpha becomes 4 bytes per pixel (RGBA), one without becomes 3 (RGB).
    const bool withAlpha = image.hasAlphaChannel();
    const int channels = withAlpha ? 4 : 3;
    // The read-only view lives for the whole write, since the row lambda reads from it once per
    // row.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    return writePng (file, image.getWidth(), image.getHeight(),
                     withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                     image.getWidth() * channels,
                     [&] (int y, png_byte* row)
                     {
                         for (int x = 0; x < image.getWidth(); ++x, row += channels)
                         {
                             const auto c = pixels.getPixelColour (x, y); // unpremultiplied
                             row[0] = c.getRed();
                             row[1] = c.getGreen();
                             row[2] = c.getBlue();
                             if (withAlpha)
                                 row[3] = c.getAlpha();
                         }
                     });
}

bool writeTwoInkPalettePng (const juce::Image& image, juce::Colour inkA, juce::Colour inkB, const juce::File& file)
{
    // Entry 0 is black at alpha 0, the fully transparent entry that faint pixels map to.
    std::vector<png_color> palette { png_color { 0, 0, 0 } };
    std::vector<png_byte> paletteAlpha { 0 };

    // Entries are laid out mix by mix, so index = 1 + mix * 51 + (level - 1); mix 2 at level 26 is
    // entry 1 + 102 + 25 = 128.
    for (int mix = 0; mix < mixLevels; ++mix)
    {
        const auto c = inkA.interpolatedWith (inkB, (float) mix / (float) (mixLevels - 1));
        for (int level = 1; level <= alphaLevels; ++level)
        {
            palette.push_back ({ c.getRed(), c.getGreen(), c.getBlue() });
            paletteAlpha.push_back ((png_byte) (level * alphaStep));
        }
    }

    const float ax = inkA.getRed(), ay = inkA.getGreen(), az = inkA.getBlue();
    const float dx = (float) inkB.getRed() - ax, dy = (float) inkB.getGreen() - ay, dz = (float) inkB.getBlue() - az;
    // The squared length of the line from A to B; the clamp to 1 avoids dividing by zero when both
    // inks are the same.
    const float lengthSquared = juce::jmax (1.0f, dx * dx + dy * dy + dz * dz);

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    return writePng (file, image.getWidth(), image.getHeight(), PNG_COLOR_TYPE_PALETTE, image.getWidth(),
                     [&] (int y, png_byte* row)
                     {
                         for (int x = 0; x < image.getWidth(); ++x)
                         {
                             const auto c = pixels.getPixelColour (x, y);
                             // Rounds alpha to the nearest multiple of 5: alpha 2 gives (2 + 2) /
                             // 5 = 0, transparent; alpha 3 gives 1, alpha 5; alpha 255 gives 51.
                             const int level = (c.getAlpha() + alphaStep / 2) / alphaStep;
                             if (level == 0)
                             {
                                 row[x] = 0;
                                 continue;
                             }

                             // The pixel's place on the line from ink A to ink B.
                             const float t = ((float) c.getRed() - ax) * dx + ((float) c.getGreen() - ay) * dy
                                           + ((float) c.getBlue() - az) * dz;
                             // t / lengthSquared is 0 at ink A and 1 at ink B; times 4 and
                             // rounded, a pixel halfway gives mix 2, and colours beyond either end
                             // clamp to 0 or 4.
                             const int mix = juce::jlimit (0, mixLevels - 1,
                                                           juce::roundToInt (t / lengthSquared * (float) (mixLevels - 1)));
                             row[x] = (png_byte) (1 + mix * alphaLevels + (level - 1));
                         }
                     },
                     &palette, &paletteAlpha);
}
}
