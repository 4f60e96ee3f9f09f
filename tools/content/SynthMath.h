// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

/*  Building blocks of the sample synthesiser: a seeded random source that gives
    the same numbers everywhere, smooth random curves and band-limited noise that
    repeat exactly after a given number of frames (so that a loop built from them
    has no seam), envelope shapes, and spectral-envelope terms in decibels. */
namespace tarnwick::content
{
    constexpr double sampleRate = 44100.0;
    constexpr double twoPi = 6.283185307179586476925;

    /** SplitMix64: tiny, fast, and the same sequence on every platform. */
    class Rng
    {
    public:
        explicit Rng (std::uint64_t seed) noexcept : state (seed) {}

        std::uint64_t next() noexcept;
        double uniform() noexcept;     // [0, 1)
        double symmetric() noexcept;   // [-1, 1)
        double gaussian() noexcept;    // mean 0, deviation 1 (sum of uniforms)

    private:
        std::uint64_t state;
    };

    /** Mixes several numbers into one seed. */
    std::uint64_t mixSeed (std::uint64_t a, std::uint64_t b, std::uint64_t c = 0, std::uint64_t d = 0) noexcept;

    /** A smooth random curve of `period` values that wraps seamlessly: random
        control points about `spacing` frames apart, joined by a periodic
        Catmull-Rom spline. Mean 0, RMS 1. */
    std::vector<double> periodicCurve (Rng& rng, int period, double spacing);

    /** White noise of `period` values (mean 0, RMS about 1). */
    std::vector<double> whiteNoise (Rng& rng, int period);

    /** The steady response of a band-pass filter (centre, Q; fourth order) to the white noise
        repeated without end: again exactly periodic. Scaled to RMS 1. */
    std::vector<double> periodicBandNoise (const std::vector<double>& white, double centreHz, double q);

    //==============================================================================
    /** Raised-cosine rise: 0 at x <= 0, 1 at x >= 1, flat at both ends. */
    double smoothRise (double x) noexcept;

    /** 1 up to `start`, 0 from `end` on, a raised-cosine fall between. */
    double fadeOut (double t, double start, double end) noexcept;

    //==============================================================================
    /** log2 (f / reference). */
    double octaves (double f, double reference) noexcept;

    /** A resonance: `gainDb` at `centreHz`, a bell in log frequency whose
        deviation is `widthOctaves`. */
    double peakDb (double f, double centreHz, double widthOctaves, double gainDb) noexcept;

    /** A soft-kneed slope of `dbPerOctave` above `cornerHz` (negative result). */
    double rollOffAboveDb (double f, double cornerHz, double dbPerOctave) noexcept;

    /** A soft-kneed slope of `dbPerOctave` below `cornerHz` (negative result). */
    double rollOffBelowDb (double f, double cornerHz, double dbPerOctave) noexcept;

    double dbToGain (double db) noexcept;
    double lerp (double a, double b, double x) noexcept;
}
