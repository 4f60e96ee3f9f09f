// SPDX-License-Identifier: GPL-3.0-or-later
// The reverb: the room's impulse response convolved with the output, mixed
// with the dry signal by the reverb amount.
#include "engine/OstrelAudioProcessor.h"
#include "resources/EmbeddedResources.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
    // The non-uniform head: zero latency, short partitions for the response's
    // first frames, long ones (computed every few blocks) for the rest.
    constexpr int reverbHeadSize = 4096;
}

void OstrelAudioProcessor::setUpReverb()
{
    reverb = std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { reverbHeadSize });
    // Decoded later on the convolution's own thread; nothing is reported back.
    reverb->loadImpulseResponse (BinaryData::Virtual_Space_Room_flac,
                                 (size_t) BinaryData::Virtual_Space_Room_flacSize,
                                 juce::dsp::Convolution::Stereo::yes,
                                 juce::dsp::Convolution::Trim::no,
                                 0,
                                 juce::dsp::Convolution::Normalise::yes);
    reverb->prepare ({ 44100.0, (juce::uint32) reverbBlockSize, 2 });
}

void OstrelAudioProcessor::prepareReverbForRate (double sampleRate)
{
    // A NaN rate compares unequal, so it counts as a new rate.
    if (sampleRate == (double) reverbPreparedRate)
        return;

    // But no convolution can be prepared for a rate that is not a positive
    // number (at 0 Hz JUCE's resampling of the response never returns): the
    // reverb then stays as it was prepared last.
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0))
        return;

    reverb->prepare ({ sampleRate, (juce::uint32) reverbBlockSize, 2 });
    reverbPreparedRate = (float) sampleRate;
}

void OstrelAudioProcessor::setReverb (float amount)
{
    // A non-finite amount would put NaN or infinity on every output sample.
    if (! std::isfinite (amount))
        amount = -50.0f;

    const double value = amount;

    if (value < 0.0)
    {
        wetGain.store ((float) ((value + 100.0) / 100.0), std::memory_order_relaxed);
        dryGain.store (1.0f, std::memory_order_relaxed);
    }
    else
    {
        wetGain.store (1.0f, std::memory_order_relaxed);
        dryGain.store ((float) ((100.0 - value) / 100.0), std::memory_order_relaxed);
    }

    reverbAmount.store (amount, std::memory_order_relaxed);
}

void OstrelAudioProcessor::applyReverb (juce::AudioBuffer<float>& buffer) noexcept
{
    // The output bus is mono or stereo; the dry copy holds two channels.
    const int numChannels = juce::jmin (buffer.getNumChannels(), dryBuffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    if (numChannels == 0)
        return;

    // Read once, so that every slice of the block mixes alike.
    const float wetFactor = wetBoost * wetGain.load (std::memory_order_relaxed);
    const float dry = dryGain.load (std::memory_order_relaxed);

    // The convolution takes at most reverbBlockSize frames per call, so a
    // longer block goes through in slices; each slice is copied, convolved,
    // scaled and mixed before the next, which gives the same result as the
    // same audio in blocks of that size.
    for (int start = 0; start < numSamples; start += reverbBlockSize)
    {
        const int length = juce::jmin (reverbBlockSize, numSamples - start);

        for (int channel = 0; channel < numChannels; ++channel)
            dryBuffer.copyFrom (channel, 0, buffer, channel, start, length);

        juce::dsp::AudioBlock<float> slice (buffer.getArrayOfWritePointers(), (size_t) numChannels,
                                            (size_t) start, (size_t) length);
        reverb->process (juce::dsp::ProcessContextReplacing<float> (slice));

        for (int channel = 0; channel < numChannels; ++channel)
        {
            buffer.applyGain (channel, start, length, wetFactor);
            dryBuffer.applyGain (channel, 0, length, dry);
            buffer.addFrom (channel, start, dryBuffer, channel, 0, length);
        }
    }
}
