// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of a film-strip knob: draws the strip's frame for the slider's
    value over the whole slider, and no labels (so the value box is invisible).

    A film strip is one tall picture holding `numFrames` frames of equal height
    stacked from top to bottom; the top frame shows the minimum and the bottom
    one the maximum. Message thread only. */
class ImageSliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Decodes the strip through the framework's image cache (shared with any
        earlier knob on the same data). Undecodable or null data leaves a null
        strip, and the knob then draws "No Image". */
    ImageSliderLookAndFeel (const void* imageData, int dataSize, int numFrames);
    ~ImageSliderLookAndFeel() override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

    /** The frame shown for a value: the ceiling of the value's linear position
        in the range times (numFrames - 1), so only the exact minimum shows frame
        0. Kept inside the strip whatever it is given: a frame count below 1
        counts as 1, an empty or reversed range (maximum <= minimum) and a value
        that is not a number show frame 0, and values outside the range show the
        nearer end. */
    static int frameForValue (double value, double minimum, double maximum, int numFrames) noexcept;

    /** Where "No Image" is written for a rotary area of this size, measured
        from the slider's top-left corner. */
    static juce::Rectangle<int> noImageArea (int width, int height) noexcept;

    const juce::Image& getFilmStrip() const noexcept { return filmStrip; }
    int getNumFrames() const noexcept { return numFrames; }

private:
    juce::Image filmStrip;
    int numFrames = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageSliderLookAndFeel)
};
