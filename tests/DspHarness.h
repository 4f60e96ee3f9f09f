// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Offline harness for the note handling and the voice renderer: a real engine
// driven block by block through processBlock, with no audio device. The sample
// banks are filled directly with small synthetic entries (constant layers,
// ramps), so every output sample can be predicted.

#include "tests/support/EngineTestAccess.h"
#include "tests/support/FixtureArchive.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace tarnwick::test
{
    constexpr int loopStart = 22050;
    constexpr int defaultFrames = loopStart + 1000;

    /** A four-layer bank entry; layer k at frame n holds value (k, n). */
    inline juce::AudioBuffer<float> makeEntry (int frames, const std::function<float (int, int)>& value, int channels = 4)
    {
        juce::AudioBuffer<float> entry (channels, frames);

        for (int k = 0; k < channels; ++k)
            for (int n = 0; n < frames; ++n)
                entry.setSample (k, n, value (k, n));

        return entry;
    }

    /** Every frame of layer k holds levels[k]. */
    inline juce::AudioBuffer<float> constantEntry (std::array<float, 4> levels, int frames = defaultFrames)
    {
        return makeEntry (frames, [levels] (int k, int) { return levels[(size_t) k]; });
    }

    /** All four layers hold the same level. */
    inline juce::AudioBuffer<float> levelEntry (float level, int frames = defaultFrames)
    {
        return constantEntry ({ level, level, level, level }, frames);
    }

    /** Every layer holds its frame index, so the output shows the read position. */
    inline juce::AudioBuffer<float> rampEntry (int frames = defaultFrames)
    {
        return makeEntry (frames, [] (int, int n) { return (float) n; });
    }

    /** MIDI for one block, built in event order. */
    struct Midi
    {
        juce::MidiBuffer buffer;

        Midi& add (const juce::MidiMessage& m, int position)
        {
            buffer.addEvent (m, position);
            return *this;
        }

        Midi& on (int position, int note, int velocity = 100, int channel = 1)
        {
            return add (juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity), position);
        }

        Midi& off (int position, int note, int channel = 1)
        {
            return add (juce::MidiMessage::noteOff (channel, note), position);
        }

        Midi& cc (int position, int number, int value)
        {
            return add (juce::MidiMessage::controllerEvent (1, number, value), position);
        }

        Midi& wheel (int position, int value)
        {
            return add (juce::MidiMessage::pitchWheel (1, value), position);
        }

        /** Appends an event after all others whatever its position, as a
            misbehaving host might deliver it. */
        Midi& appendRaw (int position, std::initializer_list<juce::uint8> bytes)
        {
            const auto p = (juce::int32) position;
            const auto size = (juce::uint16) bytes.size();
            buffer.data.addArray (reinterpret_cast<const juce::uint8*> (&p), (int) sizeof (p));
            buffer.data.addArray (reinterpret_cast<const juce::uint8*> (&size), (int) sizeof (size));

            for (auto b : bytes)
                buffer.data.add (b);

            return *this;
        }
    };

    /** A loaded engine at 44,100 Hz with instrument 0's range (50..94), its
        crossfade slice, gain 1, the drift frozen at 0 and the breath resting
        at 49, where layer 1 alone sounds at weight 1. Banks are empty. */
    class EngineHarness : public ::testing::Test
    {
    protected:
        static constexpr int lowNote = 50;
        static constexpr int highNote = 94;

        void SetUp() override
        {
            resources.writeArchive (tarnwick::test::placeholderArchive());
            engine = std::make_unique<OstrelAudioProcessor>();
            engine->setReverb (-100.0f); // dry only: the blocks show the voices exactly
            setRate (44100.0);

            auto t = access();
            t.currentLowNote() = lowNote;
            t.currentHighNote() = highNote;
            t.currentGain() = 1.0f;
            t.currentCrossfadeTimes() = t.crossfadeTimes().data();
            t.randomWalk() = 0.0f;
            t.randomInterval() = 1.0e9f; // no drift step unless a test wants one
            restBreath (49);
            engine->instrumentLoaded.store (true);
        }

        OstrelEngineTestAccess access() { return { *engine }; }

        void setRate (double rate, int blockSize = 512)
        {
            engine->setRateAndBufferSizeDetails (rate, blockSize);
        }

        /** Breath at rest: target and smoothed value both at value. */
        void restBreath (int value)
        {
            engine->airValue.store (value);
            access().airSmoothed() = (float) value;
            access().airTarget() = (float) value;
            access().airStep() = 0.0f;
        }

        void setSustain (int note, juce::AudioBuffer<float> entry) { access().sustainSamples()[note] = std::move (entry); }
        void setLegato (int note, juce::AudioBuffer<float> entry) { access().legatoSamples()[note] = std::move (entry); }

        void setBoth (int note, const juce::AudioBuffer<float>& entry)
        {
            setSustain (note, entry);
            setLegato (note, entry);
        }

        /** Runs one block of numSamples frames on channels channels. */
        juce::AudioBuffer<float> process (int numSamples, const Midi& midi = {}, int channels = 2)
        {
            juce::AudioBuffer<float> buffer (channels, numSamples);
            buffer.clear();
            auto events = midi.buffer;
            engine->processBlock (buffer, events);
            return buffer;
        }

        Voice& voice (int index) { return access().voices()[index]; }

        int busyVoices()
        {
            int n = 0;

            for (auto& v : access().voices())
                n += v.state != Voice::free ? 1 : 0;

            return n;
        }

        /** Crossfade time of a note of instrument 0, in seconds. */
        float crossfadeTime (int note) { return access().crossfadeTimes()[(size_t) (note - lowNote)]; }

        ScopedResources resources;
        std::unique_ptr<OstrelAudioProcessor> engine;
    };
}
