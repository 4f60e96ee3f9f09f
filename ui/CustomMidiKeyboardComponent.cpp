// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CustomMidiKeyboardComponent.h"

CustomMidiKeyboardComponent::CustomMidiKeyboardComponent (juce::MidiKeyboardState& keyboardState)
    : juce::MidiKeyboardComponent (keyboardState, juce::KeyboardComponentBase::horizontalKeyboard)
{
    // The same range as the members' defaults in the header; the editor overwrites both for each
    // instrument and then repaints.
    lowestNote = 50;
    highestNote = 94;
}

CustomMidiKeyboardComponent::~CustomMidiKeyboardComponent() = default;

// JUCE 7.0.5's MidiKeyboardComponent::drawWhiteNote, with the grey fill for
// notes outside [lowestNote, highestNote] as the only change.
void CustomMidiKeyboardComponent::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                                 bool isDown, bool isOver, juce::Colour lineColour,
                                                 juce::Colour textColour)
{
    // A key inside the range gets no fill of its own here.
    auto c = juce::Colours::transparentWhite;

    // Both ends count as inside: with 50 and 94, notes 49 and 95 are grey while 50 and 94 are not.
    if (midiNoteNumber < lowestNote || midiNoteNumber > highestNote)
        c = juce::Colour (outOfRangeColour);

    // A pressed key's overlay replaces the grey outright, so a held out-of-range key looks like
    // any held key; hover is then blended over whichever colour was chosen.
    if (isDown)  c = findColour (keyDownOverlayColourId);
    if (isOver)  c = c.overlaidWith (findColour (mouseOverKeyOverlayColourId));

    g.setColour (c);
    g.fillRect (area);

    const auto currentOrientation = getOrientation();
    const auto text = getWhiteNoteText (midiNoteNumber);

    // Only keys for which getWhiteNoteText returns a label get text.
    if (text.isNotEmpty())
    {
        // The font is at most 12 high and shrinks on narrow keys: a key width of 10 gives 9.
        const auto fontHeight = juce::jmin (12.0f, getKeyWidth() * 0.9f);

        g.setColour (textColour);
        g.setFont (juce::Font (fontHeight).withHorizontalScale (0.8f));

        switch (currentOrientation)
        {
            case horizontalKeyboard:          g.drawText (text, area.withTrimmedLeft (1.0f).withTrimmedBottom (2.0f), juce::Justification::centredBottom, false); break;
            case verticalKeyboardFacingLeft:  g.drawText (text, area.reduced (2.0f), juce::Justification::centredLeft, false); break;
            case verticalKeyboardFacingRight: g.drawText (text, area.reduced (2.0f), juce::Justification::centredRight, false); break;
            default: break;
        }
    }

    // Each key draws one separator line on its leading edge, chosen by orientation.
    if (! lineColour.isTransparent())
    {
        g.setColour (lineColour);

        switch (currentOrientation)
        {
            case horizontalKeyboard:          g.fillRect (area.withWidth (1.0f)); break;
            case verticalKeyboardFacingLeft:  g.fillRect (area.withHeight (1.0f)); break;
            case verticalKeyboardFacingRight: g.fillRect (area.removeFromBottom (1.0f)); break;
            default: break;
        }

        // The last key of the available range also closes the keyboard. The area is grown by one
        // unit, so this line falls just past the key's far edge.
        if (midiNoteNumber == getRangeEnd())
        {
            switch (currentOrientation)
            {
                case horizontalKeyboard:          g.fillRect (area.expanded (1.0f, 0).removeFromRight (1.0f)); break;
                case verticalKeyboardFacingLeft:  g.fillRect (area.expanded (0, 1.0f).removeFromBottom (1.0f)); break;
                case verticalKeyboardFacingRight: g.fillRect (area.expanded (0, 1.0f).removeFromTop (1.0f)); break;
                default: break;
            }
        }
    }
}
