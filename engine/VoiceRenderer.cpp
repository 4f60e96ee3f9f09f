// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the sounding voices into one span of the output.
#include "engine/OstrelAudioProcessor.h"

#include <cmath>

namespace
{
    // Frames before this play once from the voice's start; the rest of the
    // sample is the sustain loop.
    constexpr int loopStart = 22050;
}

void OstrelAudioProcessor::renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    jassert (numSamples <= maxSpanLength);
    jassert (numSamples <= 0 || (startSample >= 0 && startSample + numSamples <= buffer.getNumSamples()));
    numSamples = juce::jmin (numSamples, maxSpanLength);

    updateAirTarget();

    // Smoothed breath, one value per sample of the span, shared by all voices.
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

    vibratoChanged.store (true, std::memory_order_release); // after pitchBend: see the flags in the header

    pitchOffset = pitchJitterDepth * randomWalk + bendRange * pitchBend.load (std::memory_order_relaxed);
    const double ratio = std::pow (2.0, (double) pitchOffset / 12.0) * ((double) fileSampleRate / getSampleRate());

    const int numChannels = buffer.getNumChannels();
    float* const out0 = numChannels > 0 ? buffer.getWritePointer (0) : nullptr;
    float* const out1 = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    for (auto& voice : voices)
    {
        if (voice.state <= Voice::free)
            continue;

        // The loader refuses such entries; never read past one anyway.
        if (voice.sample == nullptr || ! isPlayable (*voice.sample))
            continue;

        // The two notes of a pair share the lower note's recording.
        const double voiceRatio = ((voice.note - currentLowNote) % 2 != 0) ? std::pow (2.0, 1.0 / 12.0) * ratio
                                                                          : ratio;

        const int length = voice.sample->getNumSamples();
        const float* const layer0 = voice.sample->getReadPointer (0);
        const float* const layer1 = voice.sample->getReadPointer (1);
        const float* const layer2 = voice.sample->getReadPointer (2);
        const float* const layer3 = voice.sample->getReadPointer (3);
        double pos = voice.position;

        for (int j = 0; j < numSamples; ++j)
        {
            const int i0 = (int) pos;
            const int i1 = i0 + 1 == length ? loopStart : i0 + 1;
            const double f = pos - (double) i0;

            const double l0 = (double) layer0[i0] * (1.0 - f) + (double) layer0[i1] * f;
            const double l1 = (double) layer1[i0] * (1.0 - f) + (double) layer1[i1] * f;
            const double l2 = (double) layer2[i0] * (1.0 - f) + (double) layer2[i1] * f;
            const double l3 = (double) layer3[i0] * (1.0 - f) + (double) layer3[i1] * f;

            updateLayerWeights (airValues[j]);

            double s = ((double) layerWeights[0] * l0 + (double) layerWeights[1] * l1
                        + (double) layerWeights[2] * l2 + (double) layerWeights[3] * l3)
                       * (double) currentGain;

            if (voice.state == Voice::fadingOut)
            {
                s = s * (double) voice.gain;
                voice.gain = voice.gain + voice.gainStep;

                if (voice.gain < 0.0f)
                    voice.gain = 0.0f;
            }
            else if (voice.state == Voice::fadingIn)
            {
                s = s * (double) voice.gain;
                voice.gain = voice.gain + voice.gainStep;

                if (voice.gain > 1.0f)
                    voice.gain = 1.0f;
            }

            if (out0 != nullptr)
                out0[startSample + j] = (float) ((double) out0[startSample + j] + s);

            if (out1 != nullptr)
                out1[startSample + j] = (float) ((double) out1[startSample + j] + s);

            // Past the end the overshoot carries into the loop. A step longer
            // than the loop wraps more than once, so the read stays inside.
            pos = pos + voiceRatio;

            while ((int) pos >= length)
                pos = pos - (double) length + (double) loopStart;
        }

        voice.position = pos;

        if (voice.state == Voice::fadingOut && voice.gain <= 0.0f)
            voice.state = Voice::free;
        else if (voice.state == Voice::fadingIn && voice.gain >= 1.0f)
            voice.state = Voice::playing;
    }
}

void OstrelAudioProcessor::updateAirTarget()
{
    const float drive = randomToAirDepth * randomWalk + bendToAirDepth * pitchBend.load (std::memory_order_relaxed);
    const auto breath = (float) airValue.load (std::memory_order_relaxed);
    const auto target = (float) ((double) drive * 64.0 + (double) breath);

    airTarget = juce::jlimit (0.0f, 127.0f, target);
    airStep = (float) ((double) (airTarget - airSmoothed) / ((double) airSmoothingTime * getSampleRate()));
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
