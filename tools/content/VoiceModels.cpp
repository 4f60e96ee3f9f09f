// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/content/SynthMath.h"
#include "tools/content/VoiceModel.h"

#include <algorithm>
#include <cmath>

/*  The five voices. Levels are in dB; `d` is the dynamic, 0 (softest layer) to
    1 (strongest). Each family's character comes from where its spectrum has
    its energy and how that moves with the dynamic, from its noise, and from how
    its notes start. */
namespace tarnwick::content
{
namespace
{
    //==============================================================================
    /*  The house voice: a warm, round wind sound between a clarinet's hollow
        and an ocarina's roundness. A strong fundamental, the odd partials
        favoured in the lower range (a closed pipe), a soft "oh" formant near
        950 Hz, a gentle breath, and a soft, unhurried attack. */
    VoiceModel makeHouseVoice()
    {
        VoiceModel m;
        m.family = "house";
        m.partialDb = [] (int h, double f, double, double d)
        {
            double db = -lerp (16.0, 9.0, d) * std::log2 ((double) h);

            if (h % 2 == 0)
                db -= lerp (8.0, 3.5, d) * fadeOut (f, 1500.0, 3000.0);

            db += peakDb (f, 950.0, 0.55, lerp (3.0, 6.0, d));
            db += rollOffAboveDb (f, lerp (1800.0, 4200.0, d), 14.0);
            db += rollOffBelowDb (f, 110.0, 6.0);
            return db;
        };
        m.layerLevelDb = { -19.0, -12.5, -6.0, 0.0 };
        m.partialScatterDb = 0.8;
        m.noiseBands = { { 1400.0, 0.9, 0.0, -3.0 }, { 3500.0, 0.8, -4.0, 0.0 }, { 450.0, 1.2, -2.0, -8.0 } };
        m.noiseSoftDb = -21.0;
        m.noiseStrongDb = -35.0;
        m.noisePulse = 0.4;
        m.attack = [] (double d)
        {
            AttackShape a;
            a.time = lerp (0.11, 0.055, d);
            a.bandLag = 0.35;
            a.overshoot = lerp (0.0, 0.05, d);
            a.scoopCents = -8.0;
            a.scoopTime = 0.03;
            a.burstDb = lerp (4.0, 7.0, d);
            a.burstTime = 0.02;
            return a;
        };
        m.slur = { 0.88, 0.75, 0.06, -10.0, 0.014, 3.0 };
        m.shimmer = 0.018;
        m.brightShimmer = 0.035;
        m.wanderCents = 0.6;
        return m;
    }

    //==============================================================================
    /*  Tenor saxophone: a conical bore driven by a reed, so every partial is
        there. A body formant near 520 Hz, a second near 1.65 kHz and a bright
        region near 2.9 kHz that wake up with the dynamic; soft playing is dark
        and airy, loud playing rich and edgy. Breath hiss swells with each
        cycle. */
    VoiceModel makeTenorSax()
    {
        VoiceModel m;
        m.family = "tenor saxophone";
        m.partialDb = [] (int h, double f, double, double d)
        {
            double db = -4.0 * std::log2 ((double) h);
            db += rollOffAboveDb (f, lerp (650.0, 1900.0, d), lerp (16.0, 9.0, d));
            db += rollOffBelowDb (f, lerp (120.0, 170.0, d), 5.0);
            db += peakDb (f, 520.0, 0.45, lerp (2.0, 5.0, d));
            db += peakDb (f, 1650.0, 0.4, lerp (1.0, 7.0, d));
            db += peakDb (f, 2900.0, 0.35, lerp (-2.0, 6.0, d));
            db += rollOffAboveDb (f, 6500.0, 18.0);
            return db;
        };
        m.layerLevelDb = { -21.0, -14.0, -7.0, 0.0 };
        m.partialScatterDb = 1.8;
        m.noiseBands = { { 2600.0, 0.8, 0.0, 0.0 }, { 700.0, 1.2, -3.0, -8.0 }, { 5500.0, 1.0, -8.0, -2.0 } };
        m.noiseSoftDb = -17.0;
        m.noiseStrongDb = -33.0;
        m.noisePulse = 0.6;
        m.attack = [] (double d)
        {
            AttackShape a;
            a.time = lerp (0.09, 0.04, d);
            a.bandLag = 0.5;
            a.overshoot = lerp (0.02, 0.08, d);
            a.scoopCents = lerp (-10.0, -20.0, d);
            a.scoopTime = 0.025;
            a.burstDb = lerp (6.0, 9.0, d);
            a.burstTime = 0.015;
            return a;
        };
        m.slur = { 0.85, 0.7, 0.05, -14.0, 0.012, 5.0 };
        m.shimmer = 0.025;
        m.brightShimmer = 0.06;
        m.wanderCents = 0.8;
        return m;
    }

    //==============================================================================
    /*  Trumpet: lips buzzing into a cylindrical-conical bore with a bell. At a
        soft dynamic the tone is nearly round, each partial well below the
        last; loud playing brings the upper partials up fast (the brass
        "blare"), centred on the formant near 1.25 kHz with a second near 2.7
        kHz, while the bell thins the lowest partials. The attack is quick, with
        a brief overshoot, the upper partials arriving last, and a scoop into
        the pitch. */
    VoiceModel makeTrumpet()
    {
        VoiceModel m;
        m.family = "trumpet";
        m.partialDb = [] (int h, double f, double, double d)
        {
            double db = -lerp (8.0, 2.2, d) * (double) (h - 1);
            db += peakDb (f, 1250.0, 0.6, lerp (3.0, 9.0, d));
            db += peakDb (f, 2700.0, 0.45, lerp (-3.0, 5.0, d));
            db += rollOffBelowDb (f, lerp (250.0, 500.0, d), lerp (3.0, 8.0, d));
            db += rollOffAboveDb (f, lerp (3500.0, 6000.0, d), 16.0);
            return db;
        };
        m.layerLevelDb = { -24.0, -16.0, -8.0, 0.0 };
        m.partialScatterDb = 1.2;
        m.noiseBands = { { 1500.0, 0.7, 0.0, 0.0 }, { 4000.0, 0.9, -6.0, -2.0 } };
        m.noiseSoftDb = -32.0;
        m.noiseStrongDb = -42.0;
        m.noisePulse = 0.8;
        m.attack = [] (double d)
        {
            AttackShape a;
            a.time = lerp (0.06, 0.022, d);
            a.bandLag = lerp (0.8, 1.4, d);
            a.overshoot = lerp (0.03, 0.16, d);
            a.scoopCents = lerp (-18.0, -35.0, d);
            a.scoopTime = lerp (0.03, 0.018, d);
            a.burstDb = lerp (10.0, 16.0, d);
            a.burstTime = 0.008;
            return a;
        };
        m.slur = { 0.9, 0.7, 0.04, -15.0, 0.01, 6.0 };
        m.shimmer = 0.015;
        m.brightShimmer = 0.04;
        m.wanderCents = 0.5;
        return m;
    }

    //==============================================================================
    /*  Flute: an air jet on an open pipe. Nearly a pure tone in the upper
        range; in the lower range the second and third partials are strong.
        Much breath noise, highest in the soft layer, a "chiff" of noise before
        the tone speaks, and the gentle swell of the player's breath. */
    VoiceModel makeFlute()
    {
        VoiceModel m;
        m.family = "flute";
        m.partialDb = [] (int h, double f, double f0, double d)
        {
            const double reg = std::clamp (octaves (f0, 262.0) / 2.0, -1.0, 1.2);
            const double low = std::clamp (0.5 - reg, 0.0, 1.0);
            double db = -lerp (11.0, 6.5, d) * (1.0 + 0.35 * reg) * (double) (h - 1);

            if (h == 2) db += lerp (3.0, 7.0, d) * low;
            if (h == 3) db += 2.0 * low;

            db += rollOffAboveDb (f, 3500.0, 14.0);
            return db;
        };
        m.layerLevelDb = { -16.0, -10.0, -5.0, 0.0 };
        m.partialScatterDb = 1.0;
        m.noiseBands = { { 2800.0, 0.7, 0.0, 0.0 }, { 900.0, 0.8, -4.0, -6.0 }, { 6000.0, 1.2, -9.0, -12.0 } };
        m.noiseSoftDb = -14.0;
        m.noiseStrongDb = -27.0;
        m.noisePulse = 0.25;
        m.attack = [] (double d)
        {
            AttackShape a;
            a.time = lerp (0.12, 0.07, d);
            a.bandLag = 0.15;
            a.overshoot = lerp (0.0, 0.04, d);
            a.toneDelay = lerp (0.02, 0.012, d);
            a.scoopCents = lerp (-10.0, -15.0, d);
            a.scoopTime = 0.03;
            a.burstDb = lerp (8.0, 12.0, d);
            a.burstTime = 0.018;
            return a;
        };
        m.slur = { 0.85, 0.8, 0.05, -10.0, 0.012, 4.0 };
        m.shimmer = 0.022;
        m.brightShimmer = 0.05;
        m.wanderCents = 0.7;
        m.tremoloHz = 4.9;
        m.tremoloDepth = 0.025;
        return m;
    }

    //==============================================================================
    /*  Viola: a bowed string's sawtooth-like motion, filtered by a wooden body
        with its own fixed resonances: the air mode near 235 Hz, the main body
        modes near 360 and 480 Hz, a dip near 1.35 kHz, the bridge hill near
        2.3 kHz, and a scatter of smaller wood resonances that is the same for
        every note. Bow pressure brightens the tone; bow noise follows the
        stick and slip of each cycle; the start is a scratchy bow bite. */
    VoiceModel makeViola()
    {
        struct Resonance { double centre, width, gain; };
        std::vector<Resonance> body { { 235.0, 0.07, 9.0 }, { 360.0, 0.08, 7.0 }, { 480.0, 0.08, 8.0 },
                                      { 1350.0, 0.35, -6.0 }, { 2300.0, 0.45, 6.0 } };

        Rng rng (0x76696f6c61ull);

        for (int i = 0; i < 14; ++i)
        {
            const double centre = 600.0 * std::pow (5500.0 / 600.0, rng.uniform());
            const double width = lerp (0.04, 0.1, rng.uniform());
            const double gain = 6.0 * rng.symmetric();
            body.push_back ({ centre, width, gain });
        }

        VoiceModel m;
        m.family = "viola";
        m.partialDb = [body] (int h, double f, double, double d)
        {
            double db = -lerp (9.0, 5.5, d) * std::log2 ((double) h);
            db += rollOffAboveDb (f, lerp (1000.0, 3500.0, d), lerp (14.0, 8.0, d));
            db += rollOffAboveDb (f, 6000.0, 18.0);
            db += rollOffBelowDb (f, 180.0, 8.0);

            for (const auto& r : body)
                db += peakDb (f, r.centre, r.width, r.gain);

            return db;
        };
        m.layerLevelDb = { -20.0, -13.0, -6.0, 0.0 };
        m.partialScatterDb = 1.5;
        m.noiseBands = { { 3000.0, 0.7, 0.0, 0.0 }, { 1100.0, 1.0, -2.0, -4.0 }, { 6000.0, 1.2, -9.0, -6.0 } };
        m.noiseSoftDb = -26.0;
        m.noiseStrongDb = -35.0;
        m.noisePulse = 0.7;
        m.attack = [] (double d)
        {
            AttackShape a;
            a.time = lerp (0.15, 0.075, d);
            a.bandLag = 0.25;
            a.overshoot = lerp (0.0, 0.06, d);
            a.scoopCents = lerp (6.0, 10.0, d);
            a.scoopTime = 0.03;
            a.burstDb = lerp (8.0, 13.0, d);
            a.burstTime = 0.02;
            return a;
        };
        m.slur = { 0.8, 0.6, 0.07, -15.0, 0.015, 6.0 };
        m.shimmer = 0.035;
        m.brightShimmer = 0.07;
        m.wanderCents = 1.0;
        return m;
    }
}

const VoiceModel& voiceModel (int instrumentIndex)
{
    static const std::array<VoiceModel, 5> models { makeHouseVoice(), makeTenorSax(), makeTrumpet(),
                                                    makeFlute(), makeViola() };
    return models[(size_t) std::clamp (instrumentIndex, 0, 4)];
}
}
