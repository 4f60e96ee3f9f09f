// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An engine whose sample banks are filled directly, as a completed load would
// leave them, so that audio-thread code can be driven without the loading
// window or an archive full of samples. Header-only: used by tests and benchmarks.

#include "engine/OstrelAudioProcessor.h"
#include "tests/support/EngineTestAccess.h"
#include "tests/support/FixtureArchive.h"

#include <cmath>
#include <memory>
#include <vector>

namespace tarnwick::test
{
    /** Frames of the synthetic bank entries: the 22,050-frame attack plus a
        short sustain loop. */
    constexpr int filledSampleFrames = 26000;

    /** A playable four-layer sample: one sine per layer, louder with each layer,
        so that every breath value above 0 sounds. */
    inline juce::AudioBuffer<float> makeLayeredSample (int numFrames = filledSampleFrames)
    {
        juce::AudioBuffer<float> sample (4, numFrames);

        for (int layer = 0; layer < 4; ++layer)
        {
            auto* data = sample.getWritePointer (layer);
            const double amplitude = 0.1 * (layer + 1);
            const double frequency = 220.0 * (layer + 1);

            for (int i = 0; i < numFrames; ++i)
                data[i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / 44100.0));
        }

        return sample;
    }

    /** Puts the engine in the state a completed load of the instrument leaves:
        range, gain and crossfade slice of the instrument, every bank entry of
        its range a copy of the sample, then the loaded flag (release order, as
        the loader publishes). Message thread, while no audio block runs. */
    inline void fillBanks (OstrelAudioProcessor& engine, int instrumentIndex, const juce::AudioBuffer<float>& sample)
    {
        OstrelEngineTestAccess access { engine };
        const auto& info = engine.instruments[(size_t) instrumentIndex];

        engine.currentInstrument = instrumentIndex;
        access.currentLowNote() = info.lowNote;
        access.currentHighNote() = info.highNote;
        access.currentGain() = info.gain;
        access.currentCrossfadeTimes() = access.crossfadeTimes().data() + tarnwick::crossfadeSliceStart (instrumentIndex);

        for (int note = info.lowNote; note <= info.highNote; ++note)
        {
            access.legatoSamples()[note].makeCopyOf (sample);
            access.sustainSamples()[note].makeCopyOf (sample);
        }

        engine.instrumentLoaded.store (true, std::memory_order_release);
    }

    /** A resources folder with a placeholder archive (the engine's constructor
        needs one that names an instrument's file) and an engine on it, prepared for the rate and block size, banks
        filled for the instrument. The folder outlives the engine. */
    struct FilledEngine
    {
        FilledEngine (double sampleRate, int blockSize, int instrumentIndex = 0)
        {
            resources.writeArchive (tarnwick::test::placeholderArchive());
            engine = std::make_unique<OstrelAudioProcessor>();
            engine->setRateAndBufferSizeDetails (sampleRate, blockSize);
            fillBanks (*engine, instrumentIndex, makeLayeredSample());
            // As the host does once the device runs; with an instrument loaded
            // this starts no load.
            engine->prepareToPlay (sampleRate, blockSize);
        }

        /** A host's device restart at another rate, without releaseResources. */
        void changeRate (double sampleRate, int blockSize)
        {
            engine->setRateAndBufferSizeDetails (sampleRate, blockSize);
            engine->prepareToPlay (sampleRate, blockSize);
        }

        OstrelAudioProcessor& operator*() { return *engine; }
        OstrelAudioProcessor* operator->() { return engine.get(); }

        ScopedResources resources;
        std::unique_ptr<OstrelAudioProcessor> engine;
    };

    /** One MIDI event of a scripted block. */
    struct TimedMessage
    {
        int position;
        juce::MidiMessage message;
    };

    inline juce::MidiMessage on (int note, int channel = 1) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100); }
    inline juce::MidiMessage off (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }
    inline juce::MidiMessage breath (int value, int controller = 1) { return juce::MidiMessage::controllerEvent (1, controller, value); }
    inline juce::MidiMessage wheel (int value) { return juce::MidiMessage::pitchWheel (1, value); }

    inline juce::MidiBuffer makeMidi (const std::vector<TimedMessage>& events)
    {
        juce::MidiBuffer midi;

        for (const auto& e : events)
            midi.addEvent (e.message, e.position);

        return midi;
    }

    /** Largest absolute sample value in the first channels of the buffer. */
    inline float peak (const juce::AudioBuffer<float>& buffer, int numChannels = 2)
    {
        float result = 0.0f;

        for (int channel = 0; channel < juce::jmin (numChannels, buffer.getNumChannels()); ++channel)
            result = juce::jmax (result, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));

        return result;
    }
}
