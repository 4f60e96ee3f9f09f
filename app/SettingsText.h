// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/*  The standalone host keeps its settings (the audio device set-up, the
    engine's saved state) in an XML file that JUCE 7.0.5 reads at every start,
    before any of the program's own code runs, and again parses each value that
    looks like XML ("audioSetup" when the devices start, every value when the
    file is saved). JUCE's XML reader recurses once per nesting level and has
    the other faults that StateTextCheck.h lists, so the text is looked at
    first, without a recursive parser.
*/
namespace tarnwick
{
    /** The deepest nesting of elements a settings text may hold, in the file
        and in the text of any attribute value (where the host keeps a value
        that is itself XML, such as "audioSetup"). The host's own file nests
        four deep (PROPERTIES, VALUE, DEVICESETUP, MIDIINPUT); 32 leaves room
        for any set-up and is a few kilobytes of stack to JUCE's reader. */
    constexpr int maxSettingsNesting = 32;

    /** Why the host must not read this settings text, or an empty string when
        it may. Refused: the binary forms of a properties file (the host writes
        only XML; a value inside them would escape the look below, and the
        compressed form can unpack to far more than the file's size); text that
        fails hasOnlySafeXmlConstructs; elements nested deeper than
        maxSettingsNesting in the text or in any attribute value's text (with
        its character and entity references replaced, as JUCE reads it).
        Message thread (or any); allocates. */
    juce::String findSettingsTextFault (const char* text, size_t numBytes);
}
