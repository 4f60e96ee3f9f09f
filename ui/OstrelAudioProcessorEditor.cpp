// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/OstrelAudioProcessorEditor.h"

OstrelAudioProcessorEditor::OstrelAudioProcessorEditor (OstrelAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    // Connect the keyboard state before any child exists.
    processor.setEditorKeyboardState (&keyboardState);

    keyboard = std::make_unique<juce::MidiKeyboardComponent> (keyboardState,
                                                              juce::MidiKeyboardComponent::horizontalKeyboard);
    addAndMakeVisible (*keyboard);
    setSize (720, 580);
}

OstrelAudioProcessorEditor::~OstrelAudioProcessorEditor()
{
    keyboard.reset();
    // Returns only once no audio block can still be using keyboardState.
    processor.setEditorKeyboardState (nullptr);
}

void OstrelAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void OstrelAudioProcessorEditor::resized()
{
    keyboard->setBounds (getLocalBounds().removeFromBottom (100));
}
