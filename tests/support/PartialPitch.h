// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <iterator>
#include <vector>

/*  The tests' second pitch measure, in the frequency domain: each partial's
    own frequency, and the harmonic series that fits them all. It shares
    nothing with the time-domain measures (tests/support/PeriodPitch.h and
    the content tool's): no smoothing, no level division, no lag search.

    A frame is eight periods of the expected note under a window. Its
    spectrum is taken twice, through the window and through the window's
    derivative; at the bin where a partial peaks, the ratio of the two gives
    the partial's frequency to a small fraction of a bin (the rate at which
    its phase turns there: spectral reassignment), and the window's known
    shape gives its power from how far the peak lies off the bin. The
    partials are found from the lowest up, each where the series fitted to
    those below it puts it, so that a high partial of a note in vibrato is
    not taken for its neighbour.

    The frame's fundamental is the least-squares fit of the series h x f0 to
    the partials' frequencies, each weighted by its power: that is the mean
    of the partials' own pitches (frequency / h) weighted by power x h^2,
    which is where a waveform whose partials disagree by a little repeats
    itself from one period to the next (what the ear follows). A time-domain
    measure that smooths the waveform first weighs the upper partials less,
    and one that compares it with itself many periods later can read
    another pitch where the partials' levels and phases wander.
    Partials more than 40 dB below the frame's strongest do not count.

    As the time-domain measure, it reads a loop endlessly (its end running on
    into its start), in frames spread evenly over exactly one pass, weighted
    alike. */
namespace tarnwick::test
{
    namespace partial_pitch
    {
        constexpr double pi = 3.14159265358979323846;

        /** In-place radix-2 FFT of `z` (its size a power of two). */
        inline void transform (std::vector<std::complex<double>>& z)
        {
            const size_t size = z.size();

            for (size_t i = 1, j = 0; i < size; ++i)
            {
                size_t bit = size >> 1;

                for (; (j & bit) != 0; bit >>= 1)
                    j ^= bit;

                j ^= bit;

                if (i < j)
                    std::swap (z[i], z[j]);
            }

            for (size_t half = 1; half < size; half <<= 1)
            {
                const auto step = std::polar (1.0, -pi / (double) half);

                for (size_t from = 0; from < size; from += 2 * half)
                {
                    std::complex<double> twiddle (1.0, 0.0);

                    for (size_t k = 0; k < half; ++k)
                    {
                        const auto a = z[from + k], b = z[from + k + half] * twiddle;
                        z[from + k] = a + b;
                        z[from + k + half] = a - b;
                        twiddle *= step;
                    }
                }
            }
        }

        struct Partial
        {
            int harmonic;
            double hz, power;
        };

        /** One frame's partials, for a note expected near `frequency`. */
        class FrameAnalyser
        {
        public:
            // Eight periods under a four-term Blackman-Harris window: its side
            // lobes (and its derivative's) lie more than 90 dB down, so a
            // strong partial does not pull its weaker neighbours' readings,
            // and its main lobe (four of the frame's bins either side) ends
            // half way to the neighbouring partials.
            static constexpr double periodsPerFrame = 8.0;
            static constexpr double terms[] { 0.35875, 0.48829, 0.14128, 0.01168 };

            FrameAnalyser (double frequency, double rate)
                : expected (frequency), sampleRate (rate),
                  width (std::max (16, (int) std::lround (periodsPerFrame * rate / frequency)))
            {
                while (size < (size_t) width)
                    size <<= 1;

                for (int n = 0; n < width; ++n)
                {
                    const double phase = 2.0 * pi * (n + 0.5) / width;
                    double w = 0.0, d = 0.0;

                    for (size_t m = 0; m < std::size (terms); ++m)
                    {
                        const double sign = m % 2 == 0 ? 1.0 : -1.0;
                        w += sign * terms[m] * std::cos ((double) m * phase);
                        d -= sign * terms[m] * std::sin ((double) m * phase) * 2.0 * pi * (double) m / width;
                    }

                    window.push_back (w);
                    slope.push_back (d); // d window / dn
                }
            }

            /** The window's response `x` of the frame's own bins off its
                centre, over its response at the centre. */
            static double shapeAt (double x)
            {
                const auto sinc = [] (double y) { return std::abs (y) < 1.0e-9 ? 1.0 : std::sin (pi * y) / (pi * y); };
                double sum = terms[0] * sinc (x);

                for (size_t m = 1; m < std::size (terms); ++m)
                    sum += 0.5 * terms[m] * (sinc (x - (double) m) + sinc (x + (double) m));

                return sum / terms[0];
            }

            /** Frames the analysis reads from its start. */
            int frameWidth() const { return width; }

            /** The partials of the `width` frames from x[0]. */
            std::vector<Partial> partials (const double* x) const
            {
                // The two spectra in one transform: the windowed frame as the
                // real part, the frame through the slope as the imaginary.
                std::vector<std::complex<double>> z (size);

                for (int n = 0; n < width; ++n)
                    z[(size_t) n] = { window[(size_t) n] * x[n], slope[(size_t) n] * x[n] };

                transform (z);

                const auto spectra = [&] (size_t k)
                {
                    const auto a = z[k], b = std::conj (z[(size - k) % size]);
                    return std::pair { 0.5 * (a + b), std::complex<double> (0.0, -0.5) * (a - b) };
                };

                // Twice: first to find the strongest partial, then with only
                // the partials that count steering the series.
                const auto strongest = [] (const std::vector<Partial>& partials)
                {
                    double power = 0.0;

                    for (const auto& p : partials)
                        power = std::max (power, p.power);

                    return power;
                };

                auto found = follow (spectra, 0.0);
                const double least = 1.0e-4 * strongest (found);
                found = follow (spectra, least);
                found.erase (std::remove_if (found.begin(), found.end(), [&] (const Partial& p) { return p.power < least; }),
                             found.end());
                return found;
            }

        private:
            /** Every partial, from the lowest up, each looked for where the
                series fitted to those below it of at least `least` power
                puts it. */
            template <typename Spectra>
            std::vector<Partial> follow (const Spectra& spectra, double least) const
            {
                const double binHz = sampleRate / (double) size;
                std::vector<Partial> found;
                double fitted = expected, sumHf = 0.0, sumHh = 0.0;

                for (int h = 1; h * fitted < 0.45 * sampleRate; ++h)
                {
                    // The peak within four tenths of a harmonic spacing of
                    // where the series so far puts this partial.
                    const double centre = h * fitted / binHz, reach = 0.4 * fitted / binHz;
                    const auto low = (size_t) std::max (1.0, std::ceil (centre - reach));
                    const auto high = std::min (size / 2 - 1, (size_t) std::floor (centre + reach));
                    size_t peak = 0;
                    double peakNorm = 0.0;

                    for (size_t k = low; k <= high; ++k)
                        if (const double norm = std::norm (spectra (k).first); norm > peakNorm)
                        {
                            peak = k;
                            peakNorm = norm;
                        }

                    if (peak == 0)
                        continue;

                    const auto [windowed, sloped] = spectra (peak);
                    const double offset = -(sloped / windowed).imag(); // radians per frame off the bin
                    const double hz = (peak * 2.0 * pi / (double) size + offset) * sampleRate / (2.0 * pi);

                    const double shape = shapeAt (offset * width / (2.0 * pi));

                    if (std::abs (hz - h * fitted) > 0.45 * fitted || std::abs (shape) < 0.1)
                        continue;

                    const double power = peakNorm / (shape * shape);
                    found.push_back ({ h, hz, power });

                    if (power >= least)
                    {
                        sumHf += power * h * hz;
                        sumHh += power * h * h;
                        fitted = sumHf / sumHh;
                    }
                }

                return found;
            }

            double expected, sampleRate;
            int width;
            size_t size = 1;
            std::vector<double> window, slope;
        };

        /** The fundamental of the series h x f0 fitted to `partials`, each
            weighted by its power; 0 when there are none. */
        inline double fittedFundamental (const std::vector<Partial>& partials)
        {
            double sumHf = 0.0, sumHh = 0.0;

            for (const auto& p : partials)
            {
                sumHf += p.power * p.harmonic * p.hz;
                sumHh += p.power * p.harmonic * p.harmonic;
            }

            return sumHh > 0.0 ? sumHf / sumHh : 0.0;
        }
    }

    /** The mean pitch of the loop [loopStart, end) of `x`, played endlessly,
        in cents against `frequency`, from its partials; 0 when the loop is
        shorter than a frame or silent. */
    inline double partialLoopPitchCents (const float* x, int loopStart, int end, double frequency, double sampleRate = 44100.0)
    {
        using namespace partial_pitch;
        const FrameAnalyser analyser (frequency, sampleRate);
        const int length = end - loopStart, width = analyser.frameWidth();

        if (length < width)
            return 0.0;

        std::vector<double> endless;

        for (int n = 0; n < length + width; ++n)
            endless.push_back (x[loopStart + n % length]);

        // Frames half a frame apart, but no closer than 10 ms.
        const int frames = std::max (1, length / std::max (width / 2, (int) (0.01 * sampleRate)));
        double sum = 0.0;
        int counted = 0;

        for (int i = 0; i < frames; ++i)
            if (const double f0 = fittedFundamental (analyser.partials (endless.data() + (long long) i * length / frames)); f0 > 0.0)
            {
                sum += 1200.0 * std::log2 (f0 / frequency);
                ++counted;
            }

        return counted > 0 ? sum / counted : 0.0;
    }
}
