// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <functional>
#include <vector>

/*  What the tone synthesiser needs to know of an instrument family: the level
    of each partial at each dynamic (spectral slope, formant regions), the
    breath or bow noise, how a note starts (attack, overshoot, the lag of the
    upper partials, a pitch scoop, a noise burst), how it lives while held
    (small unsteadiness of amplitude, brightness and pitch), and how a slurred
    note arrives. A dynamic of 0 is the softest layer, 1 the strongest. */
namespace tarnwick::content
{
    constexpr int numLayers = 4;

    /** A band of the breath or bow noise; levels are relative to the other bands. */
    struct NoiseBand
    {
        double centreHz = 1000.0;
        double q = 1.0;
        double softDb = 0.0;    // level at dynamic 0
        double strongDb = 0.0;  // level at dynamic 1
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

    struct SlurShape
    {
        double startLevel = 0.9;    // level of the lowest partials at frame 0
        double startBrightness = 0.8; // level of the highest band at frame 0
        double time = 0.05;         // seconds to settle
        double scoopCents = -12.0;  // pitch at frame 0 relative to the note
        double scoopTime = 0.012;
        double burstDb = 4.0;       // a little more noise through the transition
    };

    struct VoiceModel
    {
        const char* family = "";

        /** Level in dB of partial `harmonic` (1 = fundamental) at `frequency`
            Hz, for a note of fundamental `f0`, at `dynamic` 0..1. */
        std::function<double (int harmonic, double frequency, double f0, double dynamic)> partialDb;

        std::array<double, numLayers> layerDynamics { 0.0, 0.36, 0.7, 1.0 };
        std::array<double, numLayers> layerLevelDb { -20.0, -13.0, -6.0, 0.0 };

        double partialScatterDb = 1.0;   // fixed random deviation of each partial's level
        double maxPartialHz = 14000.0;

        std::vector<NoiseBand> noiseBands;
        double noiseSoftDb = -24.0;      // noise RMS relative to the tone's, softest layer
        double noiseStrongDb = -36.0;    // and strongest layer
        double noisePulse = 0.5;         // how much the noise swells with each cycle

        std::function<AttackShape (double dynamic)> attack;
        SlurShape slur;

        double shimmer = 0.02;           // RMS of the slow amplitude unsteadiness (lowest band)
        double brightShimmer = 0.04;     // the same, highest band
        double wanderCents = 0.6;        // RMS of the slow pitch wander
        double tremoloHz = 0.0;          // a slow regular swell (0: none)
        double tremoloDepth = 0.0;       // its depth, lowest band; twice that in the highest
    };

    /** The five instruments, in the order of the engine's instrument table. */
    const VoiceModel& voiceModel (int instrumentIndex);
}
