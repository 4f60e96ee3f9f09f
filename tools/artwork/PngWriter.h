// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

/** Writes pictures as PNG files through libpng, with no time stamp or other
    varying chunk, so the same pixels always give the same bytes. */
namespace tarnwick::artwork
{
    /** 8-bit RGB from an RGB image, or 8-bit RGBA from an ARGB image
        (unpremultiplied). */
    bool writeTrueColourPng (const juce::Image& image, const juce::File& file);

    /** An 8-bit palette PNG with transparency (a tRNS chunk). Every pixel of the
        ARGB image is mapped to the nearest of 256 palette entries lying between
        two inks: entry 0 is fully transparent, the others hold five mixtures of
        `inkA` and `inkB` at 51 levels of alpha. Suits film strips drawn with
        those two inks only (at any alpha, one over the other). */
    bool writeTwoInkPalettePng (const juce::Image& image, juce::Colour inkA, juce::Colour inkB, const juce::File& file);
}
