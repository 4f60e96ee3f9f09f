// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

/** The on-screen keyboard: the framework's keyboard, except that white keys
    outside the marked range (the current instrument's playable notes) are
    grey. Every key still plays. Message thread only (the keyboard state it
    shows is also updated by the audio thread; the framework guards it). */
class CustomMidiKeyboardComponent : public juce::MidiKeyboardComponent
{
public:
    explicit CustomMidiKeyboardComponent (juce::MidiKeyboardState& keyboardState);
    ~CustomMidiKeyboardComponent() override;

    /** The marked range, both ends inclusive. The editor writes them and then
        repaints; nothing checks them (a reversed range greys every white key). */
    int lowestNote = 50;
    int highestNote = 94;

    /** The framework's white-key drawing with the range marking added. */
    void drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                        bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour) override;

    static constexpr juce::uint32 outOfRangeColour = 0xFF808080;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomMidiKeyboardComponent)
};
