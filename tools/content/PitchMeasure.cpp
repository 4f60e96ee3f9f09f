// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/content/PitchMeasure.h"

#include "tools/content/SynthMath.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tarnwick::content
{
namespace
{
    struct Partial
    {
        double power = 0.0;   // mean square of the partial alone
        double cents = 0.0;   // its mean frequency against `frequency`
    };

    Partial demodulate (const std::vector<double>& x, int start, int end, double frequency, double f0)
    {
        const int smoothing = std::max (2, (int) std::lround (2.0 * sampleRate / f0));
        const int step = std::max (1, smoothing / 4);
        const double w = twoPi * frequency / sampleRate;

        // Running mean over `smoothing` frames of x[n] e^(-i w n).
        std::complex<double> sum {}, previous {};
        double phase = 0.0, power = 0.0;
        int used = 0, first = -1, last = -1;

        for (int n = start; n < end; ++n)
        {
            sum += x[(size_t) n] * std::polar (1.0, -w * (n - start));

            if (n - start >= smoothing)
                sum -= x[(size_t) (n - smoothing)] * std::polar (1.0, -w * (n - smoothing - start));

            if (n - start + 1 < smoothing || (n - start) % step != 0)
                continue;

            const auto z = sum / (double) smoothing;
            power += 2.0 * std::norm (z);
            ++used;

            if (first >= 0)
                phase += std::arg (z * std::conj (previous));
            else
                first = n;

            previous = z;
            last = n;
        }

        Partial p;

        if (used > 0 && last > first)
        {
            p.power = power / used;
            const double hz = frequency + phase / (twoPi * (last - first) / sampleRate);
            p.cents = hz > 0.0 ? 1200.0 * std::log2 (hz / frequency) : 0.0;
        }

        return p;
    }
}

double centsFromNote (const std::vector<double>& x, int start, int end, int note)
{
    const double f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    end = std::min (end, (int) x.size());

    if (start < 0 || end - start < (int) (8.0 * sampleRate / f0))
        return 0.0;

    Partial strongest;

    for (int h = 1; h <= 4 && h * f0 < 0.45 * sampleRate; ++h)
        if (const auto p = demodulate (x, start, end, h * f0, f0); p.power > strongest.power)
            strongest = p;

    return strongest.cents;
}
}
