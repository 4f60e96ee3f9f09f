// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

/*  The tests' own pitch measure, in the time domain: the waveform's period,
    which is what the ear follows when a tone's partials do not quite agree.

    The waveform is first smoothed by a short binomial (zero-phase) filter,
    which leaves its period as it is but takes away the partials near the
    top of the band, so that the peaks below are round enough, at whole
    lags, for a parabola to find their tops; then it is divided by its level
    over the whole periods nearest 5 ms, so that within a frame the louder
    part of a swell does not outweigh the rest (a level that swells as the
    pitch rises would otherwise pull every frame towards its sharp side).

    In each frame of 40 ms the normalised correlation of the waveform with
    itself a lag later peaks where the lag is a whole number of periods. The
    peak near one period (within two semitones of the expected one) gives a
    first estimate; the peak near the multiple of it that is at least 512
    frames long, refined by a parabola through it and its two neighbours,
    gives the frame's period to a small fraction of a frame even for a high
    note.

    The measure is of a loop, which the player repeats: it is read endlessly
    (its end runs on into its start), and its pitch is the mean of the
    pitches in cents of frames spread evenly, about 20 ms apart, over exactly
    one pass, weighted alike (not by their level): the loop's own mean,
    wherever it starts and whatever its vibrato does at the wrap. */
namespace tarnwick::test
{
    namespace period_pitch
    {
        /** Normalised correlation of x[from ...] with x[from + lag ...] over `width` frames. */
        inline double similarity (const double* x, int from, int width, int lag)
        {
            double xy = 0.0, xx = 0.0, yy = 0.0;

            for (int n = from; n < from + width; ++n)
            {
                const double a = x[n], b = x[n + lag];
                xy += a * b;
                xx += a * a;
                yy += b * b;
            }

            return xx > 0.0 && yy > 0.0 ? xy / std::sqrt (xx * yy) : 0.0;
        }

        /** The lag in [low, high] where the similarity peaks, refined by a
            parabola through the peak and its neighbours. */
        inline double peakLag (const double* x, int from, int width, int low, int high)
        {
            std::vector<double> r;

            for (int lag = low - 1; lag <= high + 1; ++lag)
                r.push_back (similarity (x, from, width, lag));

            size_t best = 1;

            for (size_t i = 1; i + 1 < r.size(); ++i)
                if (r[i] > r[best])
                    best = i;

            const double before = r[best - 1], at = r[best], after = r[best + 1];
            const double curvature = before - 2.0 * at + after;
            const double shift = curvature < 0.0 ? std::clamp (0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0;
            return (double) (low - 1 + (int) best) + shift;
        }

        struct Lags
        {
            int width, lowest, highest, multiple, longest;
            double expected;

            Lags (double frequency, double sampleRate)
                : width ((int) std::lround (0.040 * sampleRate)),
                  expected (sampleRate / frequency)
            {
                const double twoSemitones = std::exp2 (2.0 / 12.0);
                lowest = std::max (2, (int) std::floor (expected / twoSemitones));
                highest = (int) std::ceil (expected * twoSemitones);
                multiple = std::max (1, (int) std::ceil (512.0 / expected));
                longest = (int) std::ceil ((multiple + 0.25) * (highest + 1)) + 4; // the farthest lag either search reaches
            }

            /** Frames a frame and its lags read past its start. */
            int reach() const { return width + longest; }
        };

        /** `raw` smoothed and divided by its level, as described above. */
        inline std::vector<double> levelled (const std::vector<double>& raw, double expected, double sampleRate)
        {
            // [1 6 15 20 15 6 1] / 64: its response is cos^6 (pi f / rate), an
            // eighth at a quarter of the rate and nothing at half of it.
            constexpr double binomial[] { 1.0, 6.0, 15.0, 20.0, 15.0, 6.0, 1.0 };
            const int length = (int) raw.size();
            std::vector<double> smooth ((size_t) length), sums ((size_t) length + 1, 0.0);

            for (int n = 0; n < length; ++n)
            {
                double sum = 0.0;

                for (int k = -3; k <= 3; ++k)
                    sum += binomial[k + 3] * raw[(size_t) std::clamp (n + k, 0, length - 1)];

                smooth[(size_t) n] = sum / 64.0;
                sums[(size_t) n + 1] = sums[(size_t) n] + smooth[(size_t) n] * smooth[(size_t) n];
            }

            const int span = std::clamp ((int) std::lround (expected * std::max (1.0, std::round (0.005 * sampleRate / expected))), 1, length);
            std::vector<double> flat ((size_t) length, 0.0);

            for (int n = 0; n < length; ++n)
            {
                const int from = std::clamp (n - span / 2, 0, length - span);
                const double level = std::sqrt ((sums[(size_t) (from + span)] - sums[(size_t) from]) / span);
                flat[(size_t) n] = level > 0.0 ? smooth[(size_t) n] / level : 0.0;
            }

            return flat;
        }

        /** The pitch in cents of the frame of `y` from `from`. */
        inline double frameCents (const std::vector<double>& y, int from, const Lags& lags)
        {
            double period = peakLag (y.data(), from, lags.width, lags.lowest, lags.highest);

            if (lags.multiple > 1)
            {
                // The neighbouring peaks lie a period either side: search a
                // quarter of one around the guess.
                const double guess = lags.multiple * period;
                const int reach = std::max (2, (int) std::ceil (0.25 * period));
                period = peakLag (y.data(), from, lags.width, (int) std::floor (guess) - reach, (int) std::ceil (guess) + reach)
                       / lags.multiple;
            }

            return 1200.0 * std::log2 (lags.expected / period);
        }
    }

    /** The mean pitch of the loop [loopStart, end) of `x`, played endlessly,
        in cents against `frequency`; 0 when the loop is shorter than a frame. */
    inline double loopPitchCents (const float* x, int loopStart, int end, double frequency, double sampleRate = 44100.0)
    {
        using namespace period_pitch;
        const Lags lags (frequency, sampleRate);
        const int length = end - loopStart;

        if (length < lags.width)
            return 0.0;

        // One pass with a lead-in from the loop's end (for the filters) and
        // a run-on into its start (for the last frames' lags).
        const int lead = (int) std::ceil (0.005 * sampleRate + lags.expected) + 8;
        std::vector<double> endless;

        for (int n = -lead; n < length + lags.reach() + 4; ++n)
            endless.push_back (x[loopStart + ((n % length) + length) % length]);

        const auto y = levelled (endless, lags.expected, sampleRate);
        const int frames = std::max (1, length / (lags.width / 2));
        double sum = 0.0;

        for (int i = 0; i < frames; ++i)
            sum += frameCents (y, lead + (int) ((long long) i * length / frames), lags);

        return sum / frames;
    }
}
