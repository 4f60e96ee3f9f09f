// SPDX-License-Identifier: GPL-3.0-or-later
// The audio callback: cuts each block into spans at its MIDI events.
#include "engine/OstrelAudioProcessor.h"

namespace
{
    /** Where the walk applies an event: events are meant to arrive in order
        inside the block; one that does not is applied at the nearest position
        that keeps the spans inside the block and in order, that is at or after
        the previous event's and no later than the block's end. */
    int positionInWalk (int previous, int numSamples, int samplePosition) noexcept
    {
        return juce::jlimit (previous, numSamples, samplePosition);
    }
}

void OstrelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();

    for (int channel = 0; channel < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);

    // Everything between enter() and leave() may use voices, banks and the
    // editor's keyboard state; a load waits for this stretch to end.
    renderGuard.enter();

    if (instrumentLoaded.load (std::memory_order_seq_cst) && getSampleRate() > 0.0)
    {
        // The events to play: the block's own, or, with the editor's keyboard
        // connected, their copy that the keyboard state has seen and added
        // its own notes to. The keyboard state copies each message it is
        // given, to the heap when the message is long, so it gets only the
        // copy. A block with more events than that copy has room for (some
        // thousands) is played as it came; the keyboard then shows none of
        // its notes, and its own notes wait for the next block.
        const juce::MidiBuffer* events = &midi;

        if (auto* keyboard = editorKeyboardState.load (std::memory_order_seq_cst))
        {
            if (copyEventsForKeyboard (midi, numSamples))
            {
                keyboard->processNextMidiBuffer (keyboardMidi, 0, numSamples, true);
                events = &keyboardMidi;
            }
        }

        int spanStart = 0;

        for (const auto event : *events)
        {
            const int position = positionInWalk (spanStart, numSamples, event.samplePosition);

            if (position != spanStart)
            {
                renderSpan (buffer, spanStart, position - spanStart);
                spanStart = position;
            }

            if (event.numBytes < 3)
                continue; // none of the messages we play is shorter

            const auto status = event.data[0] & 0xF0;
            const int data1 = event.data[1];
            const int data2 = event.data[2];

            // A data byte never has its top bit set. Such a message is
            // malformed; read with the bit masked off it would become another
            // note or value, so it is dropped (its span has ended above).
            if (data1 > 0x7F || data2 > 0x7F)
                continue;

            if (status == 0x90 && data2 != 0)
                noteOn (data1);
            else if (status == 0x80 || status == 0x90)
                noteOff (data1);
            else if (status == 0xB0)
                handleController (data1, data2);
            else if (status == 0xE0)
                setPitchWheel (data2 * 128 + data1);
        }

        renderSpan (buffer, spanStart, numSamples - spanStart);

        // Drift clock: the walk steps at the end of the block that takes the
        // accumulated time past the interval; the remainder is dropped.
        randomTime = (float) ((double) randomTime + (double) numSamples / getSampleRate());

        if (randomTime > randomInterval)
        {
            randomWalk = nextRandomWalk();
            randomTime = 0.0f;
        }
    }

    renderGuard.leave();

    // Loaded or not: the tail of the last notes rings out.
    applyReverb (buffer);
}

void OstrelAudioProcessor::renderSpan (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // The renderer's per-sample breath buffer holds maxSpanLength values, so a
    // longer span is rendered in pieces. An empty span still runs once: the
    // renderer has per-call work (breath target, fade ends).
    do
    {
        const int piece = juce::jmin (numSamples, maxSpanLength);
        renderVoices (buffer, startSample, piece);
        startSample += piece;
        numSamples -= piece;
    }
    while (numSamples > 0);
}

bool OstrelAudioProcessor::copyEventsForKeyboard (const juce::MidiBuffer& midi, int numSamples) noexcept
{
    // What one event takes in a MidiBuffer: its position, its length, its bytes.
    constexpr int eventOverhead = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
    // (The constructor reserved keyboardMidiBytes; clearing keeps the storage.)
    constexpr int room = keyboardMidiBytes - keyboardMidiRoomForOwnEvents;
    int used = 0;
    int position = 0;

    keyboardMidi.clear();

    for (const auto event : midi)
    {
        // A message longer than three bytes (system exclusive) is entered by
        // its status byte alone: nothing reads further into it, it still ends
        // its span in the walk, and the keyboard state would copy a long
        // message to the heap.
        const int length = event.numBytes <= 3 ? event.numBytes : 1;
        used += eventOverhead + length;

        if (used > room)
            return false;

        // Each event goes where the walk would apply it. Those positions never
        // fall, and addEvent puts an event after every one at or before its
        // position, so the copy keeps the block's order: the walk over the
        // copy, and the keyboard state, see the events as the walk over the
        // block would (a host's block out of order included).
        position = positionInWalk (position, numSamples, event.samplePosition);
        keyboardMidi.addEvent (event.data, length, position);
    }

    return true;
}
