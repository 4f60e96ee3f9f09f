// SPDX-License-Identifier: GPL-3.0-or-later
// Note on/off with legato voice allocation, controllers and the pitch wheel.
#include "engine/OstrelAudioProcessor.h"

namespace
{
    // Release time of the last held note, in milliseconds.
    constexpr float releaseMilliseconds = 50.0f;

    // Note-off fades are timed against the sample files' rate, not the host's.
    constexpr double noteOffStepRate = 44100.0;

    bool isSounding (const Voice* voice) noexcept
    {
        return voice != nullptr && (voice->state == Voice::playing || voice->state == Voice::fadingIn);
    }
}

void OstrelAudioProcessor::noteOn (int note)
{
    if (note < currentLowNote || note > currentHighNote || noteHeld[note])
        return;

    if (heldNoteCount <= 0)
    {
        // Fresh attack on the sustain bank.
        const int index = findFreeVoice();

        if (index >= 0 && isPlayable (sustainSamples[note]))
        {
            auto& voice = voices[index];
            voice.state = Voice::playing;
            voice.gain = 1.0f;
            voice.sample = &sustainSamples[note];
            voice.note = note;
            voice.position = 0.0;
            voiceForNote[note] = &voice;
        }
    }
    else
    {
        // Legato: cross from the line's current voice to the new note's
        // legato sample over the new note's crossfade time, at the host rate.
        const double fadeSeconds = (double) currentCrossfadeTimes[note - currentLowNote];
        const double step = -1.0 / fadeSeconds / getSampleRate();

        if (juce::isPositiveAndBelow (lastNote, 128))
        {
            auto* previous = voiceForNote[lastNote];

            if (isSounding (previous))
            {
                previous->state = Voice::fadingOut;
                previous->gainStep = (float) step;
            }
        }

        const int index = findFreeVoice();

        if (index >= 0 && isPlayable (legatoSamples[note]))
        {
            auto& voice = voices[index];
            voice.state = Voice::fadingIn;
            voice.gain = 0.0f;
            voice.gainStep = (float) -step;
            voice.sample = &legatoSamples[note];
            voice.note = note;
            voice.position = 0.0;
            voiceForNote[note] = &voice;
        }
    }

    heldNotes.add (note);
    heldNoteCount += 1;
    lastNote = note;
    noteHeld[note] = true;
}

void OstrelAudioProcessor::noteOff (int note)
{
    if (note < currentLowNote || note > currentHighNote || ! noteHeld[note])
        return;

    heldNotes.removeAllInstancesOf (note); // scans from the last element; never reallocates

    float fadeMilliseconds = releaseMilliseconds;

    if (heldNoteCount > 1 && note == lastNote && ! heldNotes.isEmpty())
    {
        // Releasing the newest of several held notes returns to the newest
        // one still held, over the released note's crossfade time.
        const int previousNote = heldNotes.getLast();
        fadeMilliseconds = (float) ((double) currentCrossfadeTimes[note - currentLowNote] * 1000.0);

        const int index = findFreeVoice();

        if (index >= 0 && isPlayable (legatoSamples[previousNote]))
        {
            auto& voice = voices[index];
            voice.state = Voice::fadingIn;
            voice.gain = 0.0f;
            voice.note = previousNote;
            voice.sample = &legatoSamples[previousNote];
            voice.position = 0.0;
            voice.gainStep = (float) (1000.0 / (double) fadeMilliseconds / noteOffStepRate);
            voiceForNote[previousNote] = &voice;
        }

        lastNote = previousNote;
    }

    // The entry may be stale: act only on a voice that still plays this note.
    auto* voice = voiceForNote[note];

    if (isSounding (voice) && voice->note == note)
    {
        voice->state = Voice::fadingOut;
        voice->gainStep = (float) (-1000.0 / (double) fadeMilliseconds / noteOffStepRate);
    }

    heldNoteCount = juce::jmax (0, heldNoteCount - 1);
    noteHeld[note] = false;
}

void OstrelAudioProcessor::handleController (int controllerNumber, int value)
{
    // Breath arrives as modulation wheel (1) or expression (11).
    if (controllerNumber == 1 || controllerNumber == 11)
    {
        airValue.store (value, std::memory_order_relaxed);
        airChanged.store (true, std::memory_order_release); // after the value: see the flags in the header
    }
}

void OstrelAudioProcessor::setPitchWheel (int wheelValue)
{
    // wheel / 8192 - 1, exact for every 14-bit value.
    pitchBend.store ((float) ((double) (float) wheelValue * 0.0001220703125 - 1.0), std::memory_order_relaxed);
}

int OstrelAudioProcessor::findFreeVoice() const noexcept
{
    for (int i = 0; i < (int) std::size (voices); ++i)
        if (voices[i].state == Voice::free)
            return i;

    return -1;
}

void OstrelAudioProcessor::resetVoices()
{
    lastNote = -1;
    heldNoteCount = 0;

    for (auto& held : noteHeld)
        held = false;

    for (auto& voice : voices)
        voice.state = Voice::free;

    heldNotes.clearQuick();
}
