// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/content/SynthMath.h"
#include "tools/content/VoiceModel.h"

#include <cmath>

/*  The house voice, played at its strongest: a warm, round wind sound between
    a clarinet's hollow and an ocarina's roundness. A strong fundamental, the
    odd partials favoured in the lower range (a closed pipe), an "oh" formant
    near 950 Hz, a gentle breath, and a soft, unhurried attack. Levels are in
    dB. */
namespace tarnwick::content
{
namespace
{
    VoiceModel makeHouseVoice()
    {
        VoiceModel m;
        m.family = "house";
        m.partialDb = [] (int h, double f, double)
        {
            double db = -9.0 * std::log2 ((double) h);

            if (h % 2 == 0)
                db -= 3.5 * fadeOut (f, 1500.0, 3000.0);

            db += peakDb (f, 950.0, 0.55, 6.0);
            db += rollOffAboveDb (f, 4200.0, 14.0);
            db += rollOffBelowDb (f, 110.0, 6.0);
            return db;
        };
        m.partialScatterDb = 0.8;
        m.noiseBands = { { 1400.0, 0.9, -3.0 }, { 3500.0, 0.8, 0.0 }, { 450.0, 1.2, -8.0 } };
        m.noiseDb = -35.0;
        m.noisePulse = 0.4;
        m.attack.time = 0.055;
        m.attack.bandLag = 0.35;
        m.attack.overshoot = 0.05;
        m.attack.scoopCents = -8.0;
        m.attack.scoopTime = 0.03;
        m.attack.burstDb = 7.0;
        m.attack.burstTime = 0.02;
        m.shimmer = 0.018;
        m.brightShimmer = 0.035;
        m.wanderCents = 0.6;
        return m;
    }
}

const VoiceModel& houseVoiceModel()
{
    static const VoiceModel model = makeHouseVoice();
    return model;
}
}
