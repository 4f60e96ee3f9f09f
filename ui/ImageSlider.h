// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/ImageSliderLookAndFeel.h"

/** A rotary knob drawn from a film strip (see ImageSliderLookAndFeel). The
    pointer is hidden while the knob is pressed and put back where the press
    began on release. Everything else is juce::Slider's own. Message thread only. */
class ImageSlider : public juce::Slider
{
public:
    ImageSlider (const void* imageData, int dataSize, int numFrames);
    ~ImageSlider() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    const ImageSliderLookAndFeel& getKnobLookAndFeel() const noexcept { return knobLookAndFeel; }

    /** Where the pointer was on the desktop at the last press. */
    juce::Point<int> getMouseDownScreenPosition() const noexcept { return mouseDownScreenPos; }

private:
    ImageSliderLookAndFeel knobLookAndFeel;
    juce::Point<int> mouseDownScreenPos;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageSlider)
};
