// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ImageSlider.h"

ImageSlider::ImageSlider (const void* imageData, int dataSize, int numFrames)
    : knobLookAndFeel (imageData, dataSize, numFrames)
{
    // The member is fully built before this body runs, so it can be installed here. It is set only
    // when the slider is not already using it.
    if (&getLookAndFeel() != &knobLookAndFeel)
        setLookAndFeel (&knobLookAndFeel);
}

ImageSlider::~ImageSlider()
{
    // Nothing may refer to knobLookAndFeel once it starts to go.
    setLookAndFeel (nullptr);
}

void ImageSlider::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider::mouseDown (e);
    // The base handles the press first. The screen position is then stored so that mouseUp can
    // return the pointer there.
    setMouseCursor (juce::MouseCursor::NoCursor);
    mouseDownScreenPos = juce::Desktop::getMousePosition();
}

void ImageSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    // The pointer goes back to the press point before it is shown again.
    juce::Desktop::setMousePosition (mouseDownScreenPos);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}
