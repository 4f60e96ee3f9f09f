// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/impulse/RoomModel.h"

#include <cmath>

namespace tarnwick::room
{
    namespace
    {
        constexpr double pi = 3.14159265358979323846;

        /** A second-order section in direct form I, double precision. */
        struct Biquad
        {
            double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

            static Biquad make (bool highPass, double frequency, double q)
            {
                const double w = 2.0 * pi * frequency / sampleRate;
                const double cosW = std::cos (w);
                const double alpha = std::sin (w) / (2.0 * q);
                const double a0 = 1.0 + alpha;

                Biquad f;
                f.b0 = (highPass ? (1.0 + cosW) : (1.0 - cosW)) / 2.0 / a0;
                f.b1 = (highPass ? -(1.0 + cosW) : (1.0 - cosW)) / a0;
                f.b2 = f.b0;
                f.a1 = -2.0 * cosW / a0;
                f.a2 = (1.0 - alpha) / a0;
                return f;
            }

            double process (double x)
            {
                const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1; x1 = x;
                y2 = y1; y1 = y;
                return y;
            }
        };

        /** Fourth-order Butterworth high- and/or low-pass: each edge is two
            sections, so neighbouring bands add up to a flat power spectrum. */
        struct BandFilter
        {
            std::vector<Biquad> sections;

            BandFilter (double lowEdge, double highEdge)
            {
                // Pole-pair Qs of a fourth-order Butterworth filter.
                for (const double q : { 0.54119610, 1.30656296 })
                {
                    if (lowEdge > 0.0)
                        sections.push_back (Biquad::make (true, lowEdge, q));
                    if (highEdge > 0.0)
                        sections.push_back (Biquad::make (false, highEdge, q));
                }
            }

            double process (double x)
            {
                for (auto& s : sections)
                    x = s.process (x);
                return x;
            }
        };

        struct Reflection
        {
            double milliseconds;
            double gain;
        };

        // Discrete early reflections, different for each ear: the walls, floor
        // and ceiling of a medium hall, weaker and later with each bounce.
        const std::vector<Reflection> earlyReflections[numChannels] {
            { { 4.9, 0.82 }, { 9.7, -0.61 }, { 14.2, 0.52 }, { 21.6, -0.44 }, { 27.9, 0.37 },
              { 36.5, -0.31 }, { 47.3, 0.26 }, { 61.8, -0.20 }, { 74.4, 0.16 } },
            { { 5.8, 0.78 }, { 11.9, -0.57 }, { 16.8, -0.49 }, { 23.3, 0.41 }, { 31.2, -0.35 },
              { 40.1, 0.30 }, { 52.6, -0.24 }, { 66.0, 0.19 }, { 78.5, -0.15 } },
        };

        constexpr double tailOnsetStart = 0.010;  // s: the diffuse tail begins to build
        constexpr double tailOnsetEnd = 0.100;    // s: and is fully dense from here
        constexpr double tailLevel = 0.15;
        constexpr double fadeOutSeconds = 0.1;    // to silence at the last frame
        constexpr double peakLevel = 0.9;

        /** Adds the early reflections of one channel. Each is a short smooth
            pulse, wider (duller) for later bounces, as the walls absorb highs. */
        void addEarlyReflections (float* out, int channel)
        {
            const auto& taps = earlyReflections[channel];

            for (size_t k = 0; k < taps.size(); ++k)
            {
                const int width = 3 + (int) k;
                const int centre = (int) std::lround (taps[k].milliseconds * 0.001 * sampleRate);

                for (int i = 0; i < width; ++i)
                {
                    const int frame = centre - width / 2 + i;
                    const double shape = std::pow (std::sin (pi * (i + 1) / (width + 1)), 2.0);
                    out[frame] = (float) (out[frame] + taps[k].gain * shape);
                }
            }
        }

        /** Adds the late tail of one channel: a sum of band-limited noises,
            each with its own decay, faded in smoothly over the tail's onset. */
        void addLateTail (float* out, int channel)
        {
            std::vector<double> tail ((size_t) numFrames, 0.0);
            const auto& bands = tailBands();

            for (size_t b = 0; b < bands.size(); ++b)
            {
                // Independent noise for every band and channel: the ears hear
                // decorrelated tails.
                juce::Random noise ((juce::int64) (0x7a11 + 97 * channel + 13 * (int) b));
                BandFilter filter (bands[b].lowEdge, bands[b].highEdge);
                const double decayPerFrame = std::exp (-std::log (1000.0) / (bands[b].rt60 * sampleRate));
                double envelope = bands[b].level;

                for (int i = 0; i < numFrames; ++i)
                {
                    const double white = noise.nextDouble() * 2.0 - 1.0;
                    tail[(size_t) i] += filter.process (white) * envelope;
                    envelope *= decayPerFrame;
                }
            }

            for (int i = 0; i < numFrames; ++i)
            {
                const double t = i / sampleRate;
                double onset = 1.0;

                if (t < tailOnsetStart)
                    onset = 0.0;
                else if (t < tailOnsetEnd)
                    onset = std::pow (std::sin (0.5 * pi * (t - tailOnsetStart) / (tailOnsetEnd - tailOnsetStart)), 2.0);

                out[i] = (float) (out[i] + tailLevel * onset * tail[(size_t) i]);
            }
        }
    }

    const std::vector<TailBand>& tailBands()
    {
        static const std::vector<TailBand> bands {
            { 0.0,    300.0,  2.4, 1.0 },
            { 300.0,  1200.0, 2.1, 1.0 },
            { 1200.0, 4000.0, 1.7, 0.9 },
            { 4000.0, 9000.0, 1.1, 0.7 },
            { 9000.0, 0.0,    0.6, 0.5 },
        };
        return bands;
    }

    juce::AudioBuffer<float> synthesiseRoom()
    {
        juce::AudioBuffer<float> room (numChannels, numFrames);
        room.clear();

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* out = room.getWritePointer (channel);
            addEarlyReflections (out, channel);
            addLateTail (out, channel);
        }

        // A gentle fade into the last frame, so the response ends without a click.
        const int fadeFrames = (int) (fadeOutSeconds * sampleRate);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* out = room.getWritePointer (channel);

            for (int i = 0; i < fadeFrames; ++i)
            {
                const double gain = std::pow (std::cos (0.5 * pi * (i + 1) / fadeFrames), 2.0);
                out[numFrames - fadeFrames + i] = (float) (out[numFrames - fadeFrames + i] * gain);
            }
        }

        // Scale to a fixed peak, leaving headroom for the 16-bit file.
        float peak = 0.0f;
        for (int channel = 0; channel < numChannels; ++channel)
            peak = juce::jmax (peak, room.getMagnitude (channel, 0, numFrames));

        room.applyGain ((float) (peakLevel / peak));
        return room;
    }
}
