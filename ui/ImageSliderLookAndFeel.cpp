// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ImageSliderLookAndFeel.h"

#include <cmath>

ImageSliderLookAndFeel::ImageSliderLookAndFeel (const void* imageData, int dataSize, int frames)
{
    // Null or empty data skips the cache and leaves filmStrip null, which drawRotarySlider shows
    // as "No Image".
    if (imageData != nullptr && dataSize > 0)
        filmStrip = juce::ImageCache::getFromMemory (imageData, dataSize);

    // Stored as given; both readers clamp it with jmax (1, ...).
    numFrames = frames;
}

ImageSliderLookAndFeel::~ImageSliderLookAndFeel() = default;

void ImageSliderLookAndFeel::drawLabel (juce::Graphics&, juce::Label&)
{
    // The value box stays in place and takes its clicks, but shows nothing.
}

int ImageSliderLookAndFeel::frameForValue (double value, double minimum, double maximum, int frames) noexcept
{
    const int count = juce::jmax (1, frames);
    const double span = maximum - minimum;

    // Written as a negation so that a NaN span also gives frame 0.
    if (! (span > 0.0))
        return 0;

    const double position = (value - minimum) / span;
    // Worked example with 51 frames over -100..100: the value 0 gives 0.5 × 50 = 25, so frame 25.
    // The value -99.99 gives 0.0025, which rounds up to frame 1.
    const double frame = std::ceil (position * ((double) count - 1.0));

    if (! (frame > 0.0)) // also catches a value that is not a number
        return 0;

    // A value above the maximum is clamped to the last frame.
    return frame >= (double) (count - 1) ? count - 1 : (int) frame;
}

juce::Rectangle<int> ImageSliderLookAndFeel::noImageArea (int width, int height) noexcept
{
    const auto w = (float) width;
    const auto h = (float) height;
    // Worked example for 91 × 95: the rectangle is (30.575, 47.5, 31.85, 47.5), which rounds out
    // to (30, 47, 33, 48).
    const juce::Rectangle<float> area ((w * 0.65f) * 0.5f + 1.0f, h * 0.5f, w * 0.35f, h * 0.5f);
    return area.getSmallestIntegerContainer();
}

void ImageSliderLookAndFeel::drawRotarySlider (juce::Graphics& g, int /*x*/, int /*y*/, int width, int height,
                                               float /*sliderPosProportional*/, float /*rotaryStartAngle*/,
                                               float /*rotaryEndAngle*/, juce::Slider& slider)
{
    if (filmStrip.isNull())
    {
        g.setColour (juce::Colours::white);
        g.drawFittedText ("No Image", noImageArea (width, height), juce::Justification::centred, 1);
        return;
    }

    // The frame follows the value itself, not the slider's (possibly skewed)
    // proportional position.
    const int frames = juce::jmax (1, numFrames);
    const int frame = frameForValue (slider.getValue(), slider.getMinimum(), slider.getMaximum(), frames);
    // Integer division: a 5000-pixel strip with 51 frames gives 98 rows per frame, and the bottom
    // 2 rows are never shown.
    const int frameHeight = filmStrip.getHeight() / frames;

    // The chosen frame is stretched over the slider's whole bounds, whatever x, y, width and
    // height were passed in.
    g.drawImage (filmStrip,
                 0, 0, slider.getWidth(), slider.getHeight(),
                 0, frame * frameHeight, filmStrip.getWidth(), frameHeight);
}
