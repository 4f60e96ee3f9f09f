// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <functional>
#include <vector>

/*  What the tone synthesiser needs to know of the house voice: the level of
    each partial (spectral slope, formant regions), the breath noise, how a
    note starts (attack, overshoot, the lag of the upper partials, a pitch
    scoop, a noise burst) and how it lives while held (small unsteadiness of
    amplitude, brightness and pitch). The synthesiser plays it at its
    strongest; the softer layers are made from that one tone, as for the
    recorded instruments (LayerShaping.h). */
namespace tarnwick::content
{
    /** A band of the breath or bow noise; levels are relative to the other bands. */
    struct NoiseBand
    {
        double centreHz = 1000.0;
        double q = 1.0;
        double db = 0.0;
    };

    struct AttackShape
    {
        double time = 0.06;         // seconds until the lowest partials are at full level
        double bandLag = 0.3;       // each higher band of partials takes (1 + bandLag x band) times as long
        double overshoot = 0.0;     // brief excess over the sustained level
        double toneDelay = 0.0;     // seconds of noise before the tone starts
        double scoopCents = 0.0;    // pitch at the start relative to the note, decaying to it
        double scoopTime = 0.02;    // seconds, time constant of that decay
        double burstDb = 0.0;       // noise burst at the onset above the sustained noise
        double burstTime = 0.02;    // seconds to the burst's peak
    };

    struct VoiceModel
    {
        const char* family = "";

        /** Level in dB of partial `harmonic` (1 = fundamental) at `frequency`
            Hz, for a note of fundamental `f0`. */
        std::function<double (int harmonic, double frequency, double f0)> partialDb;

        double partialScatterDb = 1.0;   // fixed random deviation of each partial's level
        double maxPartialHz = 14000.0;

        std::vector<NoiseBand> noiseBands;
        double noiseDb = -36.0;          // noise RMS relative to the tone's
        double noisePulse = 0.5;         // how much the noise swells with each cycle

        AttackShape attack;

        double shimmer = 0.02;           // RMS of the slow amplitude unsteadiness (lowest band)
        double brightShimmer = 0.04;     // the same, highest band
        double wanderCents = 0.6;        // RMS of the slow pitch wander
        double tremoloHz = 0.0;          // a slow regular swell (0: none)
        double tremoloDepth = 0.0;       // its depth, lowest band; twice that in the highest
    };

    /** The house voice (instrument 0), the one instrument that is not recorded. */
    const VoiceModel& houseVoiceModel();
}
