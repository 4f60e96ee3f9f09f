// SPDX-License-Identifier: GPL-3.0-or-later
// The reverb: amount and gains.
#include "engine/OstrelAudioProcessor.h"

#include <cmath>

void OstrelAudioProcessor::setReverb (float amount)
{
    // A non-finite amount would put NaN or infinity on every output sample.
    if (! std::isfinite (amount))
        amount = -50.0f;

    const double value = amount;

    if (value < 0.0)
    {
        wetGain.store ((float) ((value + 100.0) / 100.0), std::memory_order_relaxed);
        dryGain.store (1.0f, std::memory_order_relaxed);
    }
    else
    {
        wetGain.store (1.0f, std::memory_order_relaxed);
        dryGain.store ((float) ((100.0 - value) / 100.0), std::memory_order_relaxed);
    }

    reverbAmount.store (amount, std::memory_order_relaxed);
}
