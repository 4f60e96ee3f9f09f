// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/content/ToneSynth.h"

#include "tools/content/SynthMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarnwick::content
{
namespace
{
    constexpr double loopSeconds = 1.52; // sustain files of at least 2 s
    constexpr double attackEnd = 0.45;          // seconds: every onset movement has ended here
    constexpr int attackEndFrame = (int) (attackEnd * sampleRate);
    static_assert (attackEndFrame < loopStart, "the onset must end before the loop");

    // Partials are grouped in four overlapping bands, two octaves apart, each
    // with its own envelope and unsteadiness: that is how the upper partials
    // lag in an attack and shimmer more while the note is held.
    constexpr int numBands = 4;
    constexpr double firstBandHz = 200.0;
    constexpr double bandOctaves = 2.0;

    double noteFrequency (int note)
    {
        return 440.0 * std::pow (2.0, (note - 69) / 12.0);
    }

    int loopCycles (int note)
    {
        return std::max (1, (int) std::lround (loopSeconds * noteFrequency (note)));
    }

    /** Cents to radians of fundamental phase per frame, to first order. */
    double centsToPhaseStep (double cents, double f0)
    {
        return twoPi * f0 * (std::exp2 (cents / 1200.0) - 1.0) / sampleRate;
    }

    struct Partials
    {
        std::vector<double> cosPhase, sinPhase;
        std::vector<double> lower, upper;             // share in band s and s + 1
        std::array<int, numBands> segmentStart {};    // first partial of each band segment; the last: the count
        double rms = 0.0;                             // steady RMS of the partials
    };

    Partials makePartials (const VoiceModel& model, double f0, Rng& rng)
    {
        Partials p;
        const int count = std::max (1, (int) std::floor (model.maxPartialHz / f0));
        int segment = 0;

        for (int h = 1; h <= count; ++h)
        {
            const double f = h * f0;
            const double phase = twoPi * rng.uniform();
            const double scatter = model.partialScatterDb * rng.gaussian();

            const double x = std::clamp (octaves (f, firstBandHz) / bandOctaves, 0.0, (double) (numBands - 1));
            const int s = std::min ((int) x, numBands - 2);
            const double share = x - s;

            while (segment < s)
                p.segmentStart[(size_t) ++segment] = h - 1;

            const double a = dbToGain (model.partialDb (h, f, f0) + scatter);
            p.rms += 0.5 * a * a;

            p.cosPhase.push_back (std::cos (phase));
            p.sinPhase.push_back (std::sin (phase));
            p.lower.push_back (a * (1.0 - share));
            p.upper.push_back (a * share);
        }

        while (segment < numBands - 1)
            p.segmentStart[(size_t) ++segment] = count;

        p.rms = std::sqrt (p.rms);

        return p;
    }

    /** Envelopes of the bands and of the noise over the onset. */
    struct Onset
    {
        AttackShape attack;

        double band (int j, double t) const
        {
            const double span = attack.time * (1.0 + attack.bandLag * j);
            const double x = (t - attack.toneDelay) / span;

            if (x <= 0.0)
                return 0.0;

            const double bump = attack.overshoot * x * std::exp (1.0 - x) * fadeOut (t, 0.2, attackEnd);
            return smoothRise (x) * (1.0 + bump);
        }

        double noise (double t) const
        {
            const double rise = smoothRise (t / (attack.toneDelay + 0.5 * attack.time));
            const double x = t / attack.burstTime;
            const double burst = (dbToGain (attack.burstDb) - 1.0) * x * std::exp (1.0 - x) * fadeOut (t, 0.2, attackEnd);
            return rise + burst;
        }
    };

    /** Phase offset (radians) of the pitch scoop, frame by frame over the onset;
        constant from attackEndFrame on. */
    std::vector<double> scoopPhase (double cents, double time, double f0)
    {
        std::vector<double> phase ((size_t) attackEndFrame + 1, 0.0);
        double sum = 0.0;

        for (int n = 0; n < attackEndFrame; ++n)
        {
            phase[(size_t) n] = sum;
            const double t = n / sampleRate;
            sum += centsToPhaseStep (cents * std::exp (-t / time) * fadeOut (t, 0.25, attackEnd), f0);
        }

        phase[(size_t) attackEndFrame] = sum;
        return phase;
    }

    /** The held note's life, one loop long: amplitude unsteadiness (fast and
        slow parts, RMS 1), the phase that the pitch wander adds, and the
        optional regular swell. */
    struct Movement
    {
        std::vector<double> unsteady, wanderPhase, tremolo;
    };

    Movement makeMovement (const VoiceModel& model, int period, double f0, Rng& rng)
    {
        Movement movement;
        const auto fast = periodicCurve (rng, period, 0.09 * sampleRate);
        const auto slow = periodicCurve (rng, period, 0.3 * sampleRate);
        const auto wander = periodicCurve (rng, period, 0.15 * sampleRate);

        movement.unsteady.resize ((size_t) period);
        movement.wanderPhase.resize ((size_t) period);
        movement.tremolo.assign ((size_t) period, 0.0);

        double sum = 0.0;

        for (size_t m = 0; m < (size_t) period; ++m)
        {
            movement.unsteady[m] = 0.5 * fast[m] + 0.85 * slow[m];

            // The wander has zero mean, so the phase it adds returns to its
            // start after one loop.
            movement.wanderPhase[m] = sum;
            sum += centsToPhaseStep (model.wanderCents * wander[m], f0);
        }

        if (model.tremoloHz > 0.0)
        {
            const auto swells = std::max (1, (int) std::lround (model.tremoloHz * period / sampleRate));

            for (size_t m = 0; m < (size_t) period; ++m)
                movement.tremolo[m] = std::sin (twoPi * (double) swells * (double) m / period);
        }

        return movement;
    }

    /** Breath noise, one loop long: a few bands, each from its own white
        source (so that they add without notches), at its level relative to
        the partials. */
    std::vector<double> makeNoise (const VoiceModel& model, const Partials& partials, int period, Rng& rng)
    {
        std::vector<double> mix ((size_t) period, 0.0);

        for (const auto& b : model.noiseBands)
        {
            const auto band = periodicBandNoise (whiteNoise (rng, period), b.centreHz, b.q);
            const double g = dbToGain (b.db);

            for (size_t m = 0; m < mix.size(); ++m)
                mix[m] += g * band[m];
        }

        double power = 0.0;

        for (const auto v : mix)
            power += v * v;

        if (power > 0.0)
        {
            const double level = partials.rms * dbToGain (model.noiseDb) / std::sqrt (power / period);

            for (auto& v : mix)
                v *= level;
        }

        return mix;
    }
}

int loopLength (int note)
{
    return (int) std::lround (loopCycles (note) * sampleRate / noteFrequency (note));
}

std::vector<double> synthesiseTone (const VoiceModel& model, const ToneRequest& request)
{
    const int cycles = loopCycles (request.note);
    const int period = loopLength (request.note);
    const int frames = loopStart + period;
    const double f0 = cycles * sampleRate / period; // within a small fraction of a cent of the note

    Rng rng (request.seed);
    const auto partials = makePartials (model, f0, rng);
    const auto movement = makeMovement (model, period, f0, rng);
    const auto noise = makeNoise (model, partials, period, rng);

    const Onset onset { model.attack };
    const auto scoop = scoopPhase (model.attack.scoopCents, model.attack.scoopTime, f0);

    std::array<double, numBands> shimmerDepth {}, tremoloDepth {};

    for (size_t j = 0; j < numBands; ++j)
    {
        const double position = (double) j / (numBands - 1);
        shimmerDepth[j] = lerp (model.shimmer, model.brightShimmer, position);
        tremoloDepth[j] = model.tremoloDepth * (1.0 + position);
    }

    std::vector<double> out ((size_t) frames, 0.0);

    for (int n = 0; n < frames; ++n)
    {
        // Everything that sounds is indexed by the position within the loop,
        // so the frame after the last is frame loopStart again.
        const auto m = (size_t) (n % period);
        const double t = n / sampleRate;
        const double loopPhase = twoPi * (double) (((long long) cycles * (long long) m) % period) / period;
        const double phase = loopPhase + movement.wanderPhase[m] + scoop[(size_t) std::min (n, attackEndFrame)];
        const double cr = std::cos (phase), ci = std::sin (phase);

        // The partials, summed per band. Partial h's phasor is the
        // fundamental's raised to the h-th power, one complex step per partial.
        std::array<double, numBands> band {};
        double ur = cr, ui = ci;

        for (size_t s = 0; s + 1 < numBands; ++s)
        {
            double lo = 0.0, hi = 0.0;

            for (int h = partials.segmentStart[s]; h < partials.segmentStart[s + 1]; ++h)
            {
                const double w = partials.cosPhase[(size_t) h] * ur - partials.sinPhase[(size_t) h] * ui;
                lo += partials.lower[(size_t) h] * w;
                hi += partials.upper[(size_t) h] * w;

                const double nr = ur * cr - ui * ci;
                ui = ur * ci + ui * cr;
                ur = nr;
            }

            band[s] += lo;
            band[s + 1] += hi;
        }

        const double unsteady = movement.unsteady[m];
        const double steadyNoise = (1.0 + model.shimmer * unsteady) * (1.0 + model.noisePulse * cr);
        const bool inOnset = n < attackEndFrame;
        double y = 0.0;

        for (size_t j = 0; j < numBands; ++j)
        {
            const double motion = 1.0 + shimmerDepth[j] * unsteady + tremoloDepth[j] * movement.tremolo[m];
            y += (inOnset ? onset.band ((int) j, t) : 1.0) * motion * band[j];
        }

        y += (inOnset ? onset.noise (t) : 1.0) * steadyNoise * noise[m];
        out[(size_t) n] = y;
    }

    return out;
}
}
