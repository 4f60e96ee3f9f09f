// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the sounding voices into one span of the output.
#include "engine/OstrelAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // Frames before this play once from the voice's start; the rest of the
    // sample is the sustain loop.
    constexpr int loopStart = 22050;

    /** How a voice's fade gain takes part in a span. */
    enum class Fade
    {
        none, // playing: the gain is not applied
        out,  // the gain falls by its step and stops at 0
        in    // the gain rises by its step and stops at 1
    };

    /** What the sample loop of one voice needs. addVoice copies it into
        locals: the output might alias any memory the loop would otherwise
        have to read again after each write. */
    struct VoiceSpan
    {
        const float* layer[4];        // the bank entry's four dynamic layers
        int length;                   // its frame count
        double ratio;                 // read frames per output sample
        double instrumentGain;
        const double (*weights)[4];   // layer weights of each sample of the span
        float* out0;                  // first sample of the span in channel 0, or null
        float* out1;                  // the same in channel 1, or null (also when out0 is)
        int numSamples;
    };

    /** One layer at a fractional position: the frames i0 and i1 mixed by f
        (and by 1 - f, passed in as rest). */
    inline double interpolate (const float* layer, int i0, int i1, double f, double rest) noexcept
    {
        return (double) layer[i0] * rest + (double) layer[i1] * f;
    }

    /** Adds one voice into the span's first numOutputs channels (0 to 2) and
        moves its position and fade gain on. Each sample is worked step by
        step in the order and precision of the plain per-sample loop (widen,
        interpolate, weigh, fade, add), so the output is the same to the bit. */
    template <Fade fade, int numOutputs>
    void addVoice (Voice& voice, const VoiceSpan& span) noexcept
    {
        const float* const layer0 = span.layer[0];
        const float* const layer1 = span.layer[1];
        const float* const layer2 = span.layer[2];
        const float* const layer3 = span.layer[3];
        const int length = span.length;
        const double ratio = span.ratio;
        const double instrumentGain = span.instrumentGain;
        const double (*const weights)[4] = span.weights;
        float* const out0 = span.out0;
        float* const out1 = span.out1;
        const int numSamples = span.numSamples;
        const float gainStep = voice.gainStep;

        double pos = voice.position;
        int i0 = (int) pos;
        float gain = voice.gain;

        for (int j = 0; j < numSamples; ++j)
        {
            const int i1 = i0 + 1 == length ? loopStart : i0 + 1;
            const double f = pos - (double) i0;
            const double rest = 1.0 - f;

            const double l0 = interpolate (layer0, i0, i1, f, rest);
            const double l1 = interpolate (layer1, i0, i1, f, rest);
            const double l2 = interpolate (layer2, i0, i1, f, rest);
            const double l3 = interpolate (layer3, i0, i1, f, rest);

            // The terms are added in layer order.
            const double* const w = weights[j];
            double s = (w[0] * l0 + w[1] * l1 + w[2] * l2 + w[3] * l3) * instrumentGain;

            // The factor applied is the gain before this sample's step.
            if constexpr (fade == Fade::out)
            {
                s = s * (double) gain;
                gain = gain + gainStep;

                if (gain < 0.0f)
                    gain = 0.0f;
            }
            else if constexpr (fade == Fade::in)
            {
                s = s * (double) gain;
                gain = gain + gainStep;

                if (gain > 1.0f)
                    gain = 1.0f;
            }

            if constexpr (numOutputs > 0)
                out0[j] = (float) ((double) out0[j] + s);

            if constexpr (numOutputs > 1)
                out1[j] = (float) ((double) out1[j] + s);

            // Past the end the overshoot carries into the loop. A step longer
            // than the loop wraps more than once, so the read stays inside.
            pos = pos + ratio;
            i0 = (int) pos;

            while (i0 >= length)
            {
                pos = pos - (double) length + (double) loopStart;
                i0 = (int) pos;
            }
        }

        voice.position = pos;
        voice.gain = gain;
    }

    /** addVoice for the voice's state and the span's outputs. */
    template <Fade fade>
    void addVoiceTo (Voice& voice, const VoiceSpan& span) noexcept
    {
        if (span.out1 != nullptr)
            addVoice<fade, 2> (voice, span);
        else if (span.out0 != nullptr)
            addVoice<fade, 1> (voice, span);
        else
            addVoice<fade, 0> (voice, span);
    }

    /** Ends a fade whose gain has arrived. */
    void finishFade (Voice& voice) noexcept
    {
        if (voice.state == Voice::fadingOut && voice.gain <= 0.0f)
            voice.state = Voice::free;
        else if (voice.state == Voice::fadingIn && voice.gain >= 1.0f)
            voice.state = Voice::playing;
    }
}

void OstrelAudioProcessor::renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    jassert (numSamples <= maxSpanLength);
    jassert (numSamples <= 0 || (startSample >= 0 && startSample + numSamples <= buffer.getNumSamples()));
    numSamples = juce::jlimit (0, maxSpanLength, numSamples);

    updateAirTarget();
    smoothBreath (numSamples);
    updateSpanWeights (numSamples);

    vibratoChanged.store (true, std::memory_order_release); // after pitchBend: see the flags in the header

    pitchOffset = pitchJitterDepth * randomWalk + bendRange * pitchBend.load (std::memory_order_relaxed);
    const double ratio = std::pow (2.0, (double) pitchOffset / 12.0) * ((double) fileSampleRate / getSampleRate());

    const int numChannels = buffer.getNumChannels();
    float* const out0 = numChannels > 0 ? buffer.getWritePointer (0) + startSample : nullptr;
    float* const out1 = numChannels > 1 ? buffer.getWritePointer (1) + startSample : nullptr;

    // Both channels receive the same voices in the same order, so when they
    // hold the same samples beforehand (processBlock clears them) channel 1
    // ends as an exact copy of channel 0: render one, copy it to the other.
    const bool copyToChannel1 = out1 != nullptr && std::memcmp (out0, out1, sizeof (float) * (size_t) numSamples) == 0;

    VoiceSpan span {};
    span.instrumentGain = (double) currentGain;
    span.weights = spanWeights;
    span.out0 = out0;
    span.out1 = copyToChannel1 ? nullptr : out1;
    span.numSamples = numSamples;

    for (auto& voice : voices)
    {
        if (voice.state <= Voice::free)
            continue;

        // The loader refuses such entries; never read past one anyway.
        if (voice.sample == nullptr || ! isPlayable (*voice.sample))
            continue;

        // The two notes of a pair share the lower note's recording.
        span.ratio = ((voice.note - currentLowNote) % 2 != 0) ? std::pow (2.0, 1.0 / 12.0) * ratio : ratio;
        span.length = voice.sample->getNumSamples();

        for (int k = 0; k < 4; ++k)
            span.layer[k] = voice.sample->getReadPointer (k);

        if (voice.state == Voice::fadingOut)
            addVoiceTo<Fade::out> (voice, span);
        else if (voice.state == Voice::fadingIn)
            addVoiceTo<Fade::in> (voice, span);
        else
            addVoiceTo<Fade::none> (voice, span);

        finishFade (voice);
    }

    if (copyToChannel1)
        std::copy (out0, out0 + numSamples, out1);
}

void OstrelAudioProcessor::updateAirTarget()
{
    const float drive = randomToAirDepth * randomWalk + bendToAirDepth * pitchBend.load (std::memory_order_relaxed);
    const auto breath = (float) airValue.load (std::memory_order_relaxed);
    const auto target = (float) ((double) drive * 64.0 + (double) breath);

    airTarget = juce::jlimit (0.0f, 127.0f, target);
    airStep = (float) ((double) (airTarget - airSmoothed) / ((double) airSmoothingTime * getSampleRate()));
}

void OstrelAudioProcessor::smoothBreath (int numSamples)
{
    // The step comes before the store: the first value already moved once.
    for (int j = 0; j < numSamples; ++j)
    {
        if (airStep != 0.0f)
        {
            airSmoothed = airSmoothed + airStep;

            if ((airStep > 0.0f && airSmoothed > airTarget) || (airStep < 0.0f && airSmoothed < airTarget))
            {
                airSmoothed = airTarget;
                airStep = 0.0f;
            }
        }

        airValues[j] = airSmoothed;
    }
}

void OstrelAudioProcessor::updateSpanWeights (int numSamples)
{
    // The weights depend on the breath alone, so every voice shares them.
    // They are kept as float, as the blend defines them, and widened here once.
    for (int j = 0; j < numSamples; ++j)
    {
        updateLayerWeights (airValues[j]);

        for (int k = 0; k < 4; ++k)
            spanWeights[j][k] = (double) layerWeights[k];
    }
}

void OstrelAudioProcessor::updateLayerWeights (float breath)
{
    const auto x = (double) breath;
    double w[4] { 0.0, 0.0, 0.0, 0.0 };

    // Each crossing's distance is rounded to float before it is scaled.
    const auto share = [x] (double from) { return (double) (float) (x - from) / 39.0; };

    if (breath <= 10.0f)
    {
        w[0] = x * 0.5 / 10.0;
    }
    else if (breath <= 49.0f)
    {
        const double a = share (10.0);
        w[0] = (1.0 - a) * 0.5;
        w[1] = a;
    }
    else if (breath <= 88.0f)
    {
        const double a = share (49.0);
        w[1] = 1.0 - a;
        w[2] = a;
    }
    else
    {
        const double a = share (88.0);
        w[2] = 1.0 - a;
        w[3] = a;
    }

    for (int k = 0; k < 4; ++k)
        layerWeights[k] = (float) w[k];
}
