// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/OstrelAudioProcessorEditor.h"

#include "resources/EmbeddedResources.h"

namespace
{
    const char* const buttonNames[tarnwick::numInstruments] { "Ostrel", "TenorSax", "Trumpet", "Oboe", "Viola" };

    bool isInstrumentIndex (int index) noexcept { return index >= 0 && index < tarnwick::numInstruments; }
}

OstrelAudioProcessorEditor::OstrelAudioProcessorEditor (OstrelAudioProcessor& p)
    : juce::AudioProcessorEditor (p), engine (p)
{
    // The engine takes on-screen notes from here on; no child exists yet.
    engine.setEditorKeyboardState (&keyboardState);

    keyboardComponent = std::make_unique<CustomMidiKeyboardComponent> (keyboardState);
    addAndMakeVisible (*keyboardComponent);
    keyboardComponent->setName ("keyboardComponent");
    keyboardComponent->setAvailableRange (21, 108);
    keyboardComponent->setOctaveForMiddleC (3);

    // Instrument 0's picture, whatever the engine has: the first tick that
    // finds instrumentChanged raised shows the engine's instrument.
    backgroundImage = juce::ImageCache::getFromMemory (BinaryData::back2x_png, BinaryData::back2x_pngSize);

    setSize (720, 580);

    reverbKnob = std::make_unique<ImageSlider> (BinaryData::reverb2x_png, BinaryData::reverb2x_pngSize, 51);
    addKnob (*reverbKnob, { 538, 283, 91, 95 });
    reverbKnob->setRange (-100.0, 100.0, 0.01);
    reverbKnob->setValue ((double) engine.reverbAmount.load (std::memory_order_relaxed), juce::dontSendNotification);

    vibratoKnob = std::make_unique<ImageSlider> (BinaryData::vibratoBip2x_png, BinaryData::vibratoBip2x_pngSize, 51);
    reverbKnob->onValueChange = [this] { onReverbKnobChange(); };
    addKnob (*vibratoKnob, { 93, 283, 91, 95 });
    vibratoKnob->setRange (-1.0, 1.0, 0.0);

    airKnob = std::make_unique<ImageSlider> (BinaryData::airKnob2x_png, BinaryData::airKnob2x_pngSize, 128);
    airKnob->onValueChange = [this] { onAirKnobChange(); };
    addKnob (*airKnob, { 296, 257, 133, 130 });
    airKnob->setRange (0.0, 127.0, 0.01);

    for (int i = 0; i < tarnwick::numInstruments; ++i)
    {
        auto& button = instrumentButtons[(size_t) i];
        button = std::make_unique<juce::TextButton> (buttonNames[i]);
        addAndMakeVisible (*button);
        button->setButtonText (juce::translate (""));
        button->addListener (this);
        button->setAlpha (0.0f);
        button->setOpaque (false);
        // Invisible, yet it shows it can be clicked.
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // A hot-spot is for the mouse only, and its click moves the keyboard
        // focus nowhere: with the focus, Return would click it again and start
        // another load.
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        button->setBounds (buttonX[i] / 2, buttonY / 2, buttonWidth[i] / 2, buttonHeight / 2);
    }

    keyboardComponent->setBounds (5, getHeight() - 100, getWidth() - 10, 100);

    // The first tick shows the engine's pitch bend and breath.
    engine.vibratoChanged.store (true, std::memory_order_relaxed);
    engine.airChanged.store (true, std::memory_order_relaxed);

    startTimer (timerPeriodMs);
}

OstrelAudioProcessorEditor::~OstrelAudioProcessorEditor()
{
    // The keyboard listens to keyboardState, so it goes first.
    keyboardComponent.reset();
    // Returns only once no audio block can still be using keyboardState.
    engine.setEditorKeyboardState (nullptr);
    // The members then go in reverse order; the Timer base stops the timer.
}

void OstrelAudioProcessorEditor::addKnob (ImageSlider& knob, juce::Rectangle<int> bounds)
{
    addAndMakeVisible (knob);
    knob.setBounds (bounds);
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 45, 20);
    knob.setTextValueSuffix (" s");
    knob.setNumDecimalPlacesToDisplay (0);
    knob.setTextBoxIsEditable (false);
}

void OstrelAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colours::black);

    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, 0, 0, getWidth(), getHeight() - 100,
                     0, 0, backgroundImage.getWidth(), backgroundImage.getHeight());
}

void OstrelAudioProcessorEditor::resized()
{
    // Fixed layout: the children's bounds are set once, in the constructor.
}

void OstrelAudioProcessorEditor::timerCallback()
{
    // Each flag is consumed (read and cleared in one step) before its value is
    // read, so a raise that arrives meanwhile is kept for the next tick.
    if (engine.vibratoChanged.exchange (false, std::memory_order_acquire))
    {
        const float semitones = engine.pitchBend.load (std::memory_order_relaxed) * engine.bendRange;
        vibratoKnob->setValue ((double) semitones, juce::dontSendNotification);
    }

    if (engine.airChanged.exchange (false, std::memory_order_acquire))
        airKnob->setValue ((double) engine.airValue.load (std::memory_order_relaxed), juce::dontSendNotification);

    if (engine.reverbChanged.exchange (false, std::memory_order_acquire))
        reverbKnob->setValue ((double) engine.reverbAmount.load (std::memory_order_relaxed), juce::dontSendNotification);

    if (engine.instrumentChanged.exchange (false, std::memory_order_acquire))
    {
        loadBackgroundForInstrument (engine.currentInstrument);
        applyKeyboardRangeForInstrument (engine.currentInstrument);
    }
}

void OstrelAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    for (int i = 0; i < tarnwick::numInstruments; ++i)
    {
        if (button == instrumentButtons[(size_t) i].get())
        {
            // The picture and the marking change before the (modal) load starts.
            loadBackgroundForInstrument (i);
            applyKeyboardRangeForInstrument (i);
            engine.loadInstrument (i);
            return;
        }
    }
}

void OstrelAudioProcessorEditor::loadBackgroundForInstrument (int instrumentIndex)
{
    if (! isInstrumentIndex (instrumentIndex))
        return;

    const auto& name = engine.instruments[(size_t) instrumentIndex].backgroundImageName;
    int size = 0;
    const char* data = findEmbeddedResource (name.toRawUTF8(), size);

    backgroundImage = data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
    repaint();
}

void OstrelAudioProcessorEditor::applyKeyboardRangeForInstrument (int instrumentIndex)
{
    if (! isInstrumentIndex (instrumentIndex))
        return;

    const auto& info = engine.instruments[(size_t) instrumentIndex];
    keyboardComponent->lowestNote = info.lowNote;
    keyboardComponent->highestNote = info.highNote;
    keyboardComponent->repaint();
}

void OstrelAudioProcessorEditor::onReverbKnobChange()
{
    engine.setReverb ((float) reverbKnob->getValue());
}

void OstrelAudioProcessorEditor::onAirKnobChange()
{
    // 63.99 gives 63: narrowed to float, then truncated toward zero.
    engine.airValue.store ((int) (float) airKnob->getValue(), std::memory_order_relaxed);
}
