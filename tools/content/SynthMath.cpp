// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/content/SynthMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarnwick::content
{
std::uint64_t Rng::next() noexcept
{
    // The state moves by the same odd step on each call, so it runs through all 2^64 values before
    // repeating; the two multiply-and-shift rounds then scramble that counter into the output,
    // which depends only on the seed and the number of calls so far.
    auto z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

double Rng::uniform() noexcept
{
    // After the shift 53 bits remain, which a double holds exactly, so the scaled value is a
    // multiple of 2^-53 from 0 up to just under 1.
    return (double) (next() >> 11) * (1.0 / 9007199254740992.0);
}

double Rng::symmetric() noexcept
{
    return 2.0 * uniform() - 1.0;
}

double Rng::gaussian() noexcept
{
    // Irwin-Hall with six terms: close enough to normal for noise and scatter,
    // and free of library functions whose last bits could differ.
    double sum = 0.0;

    for (int i = 0; i < 6; ++i)
        sum += uniform();

    // Six uniforms sum to mean 3 and variance 6/12 = 0.5; subtracting 3 and scaling by sqrt 2
    // gives mean 0 and variance 1, and keeps the result within about ±4.24.
    return (sum - 3.0) * std::sqrt (2.0);
}

std::uint64_t mixSeed (std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) noexcept
{
    Rng rng (a * 0x100000001b3ull ^ 0xcbf29ce484222325ull);
    std::uint64_t seed = rng.next();

    // Each later number is folded in through a fresh generator seeded from the running seed, so
    // every argument passes through a full scrambling step and the order of the arguments matters.
    for (const auto v : { b, c, d })
    {
        Rng step (seed ^ (v + 0x632be59bd9b4e019ull));
        seed = step.next();
    }

    return seed;
}

namespace
{
    void normalise (std::vector<double>& values)
    {
        if (values.empty())
            return;

        double mean = 0.0;

        for (const auto v : values)
            mean += v;

        mean /= (double) values.size();

        double power = 0.0;

        for (auto& v : values)
        {
            v -= mean;
            power += v * v;
        }

        const double rms = std::sqrt (power / (double) values.size());

        // A constant input has zero RMS once its mean is taken out; it is left as all zeros rather
        // than divided.
        if (rms > 0.0)
            for (auto& v : values)
                v /= rms;
    }
}

std::vector<double> periodicCurve (Rng& rng, int period, double spacing)
{
    // Example: a period of 44100 frames with spacing 3969 gives 44100 / 3969 ≈ 11.1, so 11 control
    // points; never fewer than 4.
    const int points = std::max (4, (int) std::lround ((double) period / std::max (1.0, spacing)));

    std::vector<double> control ((size_t) points);

    for (auto& c : control)
        c = rng.gaussian();

    std::vector<double> curve ((size_t) period);

    for (int n = 0; n < period; ++n)
    {
        const double x = (double) n * points / period;
        const int i = (int) x;
        const double t = x - i;

        // Indices wrap modulo the point count, so at n = 0 the neighbour i - 1 is the last control
        // point and the curve's end joins its start without a seam.
        const auto at = [&] (int k) { return control[(size_t) (((k % points) + points) % points)]; };
        const double p0 = at (i - 1), p1 = at (i), p2 = at (i + 1), p3 = at (i + 2);

        curve[(size_t) n] = 0.5 * ((2.0 * p1) + (-p0 + p2) * t
                                   + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t
                                   + (-p0 + 3.0 * p1 - 3.0 * p2 + p3) * t * t * t);
    }

    normalise (curve);
    return curve;
}

std::vector<double> whiteNoise (Rng& rng, int period)
{
    std::vector<double> noise ((size_t) period);

    for (auto& v : noise)
        v = rng.gaussian();

    return noise;
}

std::vector<double> periodicBandNoise (const std::vector<double>& white, double centreHz, double q)
{
    // Two band-pass biquads in series (constant peak gain), so that the band
    // falls off at 12 dB an octave on both sides. Their ring-down is far
    // shorter than one period, so after one pass of warm-up the output repeats
    // exactly.
    const double w = twoPi * std::min (centreHz, 0.45 * sampleRate) / sampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0;
    const double a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - alpha) / a0;

    const auto period = white.size();
    std::vector<double> out (period);
    std::array<double, 2> x1 {}, x2 {}, y1 {}, y2 {};

    // The first pass only fills the filter state from the noise's tail; the second pass overwrites
    // every output with what the filters give once the sequence has already repeated, which is why
    // the result is periodic.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t n = 0; n < period; ++n)
        {
            double v = white[n];

            for (size_t s = 0; s < 2; ++s)
            {
                const double y = b0 * v + b2 * x2[s] - a1 * y1[s] - a2 * y2[s];
                x2[s] = x1[s]; x1[s] = v;
                y2[s] = y1[s]; y1[s] = y;
                v = y;
            }

            out[n] = v;
        }

    normalise (out);
    return out;
}

double smoothRise (double x) noexcept
{
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    const double s = std::sin (0.25 * twoPi * x);
    // Squared sine of a quarter turn times x, so halfway, at x = 0.5, the rise is exactly 0.5.
    return s * s;
}

double fadeOut (double t, double start, double end) noexcept
{
    return 1.0 - smoothRise ((t - start) / (end - start));
}

double octaves (double f, double reference) noexcept
{
    return std::log2 (f / reference);
}

double peakDb (double f, double centreHz, double widthOctaves, double gainDb) noexcept
{
    const double x = octaves (f, centreHz) / widthOctaves;
    // One width from the centre the result is exp(-0.5) ≈ 0.61 of gainDb; at two widths about
    // 0.14.
    return gainDb * std::exp (-0.5 * x * x);
}

namespace
{
    // Smooth max (x, 0) with a knee about a third of an octave wide.
    double softPositive (double x) noexcept
    {
        constexpr double knee = 4.0;
        // At x = 0 this gives ln 2 / 4 ≈ 0.17, so a 12 dB-per-octave roll-off is already about
        // -2.1 dB at its corner and about -12.05 dB one octave past it.
        return std::log1p (std::exp (knee * x)) / knee;
    }
}

double rollOffAboveDb (double f, double cornerHz, double dbPerOctave) noexcept
{
    return -dbPerOctave * softPositive (octaves (f, cornerHz));
}

double rollOffBelowDb (double f, double cornerHz, double dbPerOctave) noexcept
{
    return -dbPerOctave * softPositive (-octaves (f, cornerHz));
}

double dbToGain (double db) noexcept
{
    return std::pow (10.0, db / 20.0);
}

double lerp (double a, double b, double x) noexcept
{
    return a + (b - a) * x;
}
}
