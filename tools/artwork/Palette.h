// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The colours every picture is painted with. Ground and text are shared; each
    instrument has one accent, used for its pool of light and its selected
    label; the knobs share one warm accent, since their strips are the same
    for every instrument. */
namespace tarnwick::artwork::palette
{
    inline const juce::Colour groundTop    { 0xff15171c };
    inline const juce::Colour groundBottom { 0xff0b0c0f };
    inline const juce::Colour barTop       { 0xff1a1c21 };
    inline const juce::Colour barBottom    { 0xff141519 };
    inline const juce::Colour ink          { 0xffe8e2d6 }; // text and lines, at full or reduced alpha
    /** The quieter text: the unselected instrument labels and the knobs'
        names. Over 4.5:1 against the bar and the ground (WCAG contrast). */
    inline const juce::Colour quietInk     { ink.withAlpha (0.6f) };
    inline const juce::Colour warmLight    { 0xffc8965a }; // the stage light's warm core
    inline const juce::Colour wellShadow   { 0xff050607 };
    inline const juce::Colour outline      { 0xff0d0d0f }; // the illustrations' thin outline (with alpha)
    inline const juce::Colour knobAccent   { 0xffe2b66c };

    /** One accent per instrument, in instrument order: house voice teal, tenor
        saxophone amber-brass, trumpet bright brass-gold, flute silver-blue,
        viola varnish red-brown. Each is over 4.5:1 against the bar, since
        it also draws the selected label. */
    inline const std::array<juce::Colour, 5> accents {
        juce::Colour (0xff4fb8ac),
        juce::Colour (0xffd99a3e),
        juce::Colour (0xffe8c25a),
        juce::Colour (0xff9cbcd8),
        juce::Colour (0xffcc7452),
    };

    /** Metal and wood tones for the illustrations. */
    inline const juce::Colour brass        { 0xffc99a45 };
    inline const juce::Colour lacquerBrass { 0xffd4a04c };
    inline const juce::Colour goldBrass    { 0xffdcb458 };
    inline const juce::Colour silver       { 0xffb9c0c8 };
    inline const juce::Colour nickel       { 0xffa9b4b2 };
    inline const juce::Colour pearl        { 0xfff0e6d2 };
    inline const juce::Colour ebony        { 0xff1a1513 };
    inline const juce::Colour varnish      { 0xff8a3a1c };
    inline const juce::Colour varnishLight { 0xffc8692f };
    inline const juce::Colour spruce       { 0xffd9b27a };
}
