// SPDX-License-Identifier: GPL-3.0-or-later
// The slow random drift of pitch and breath.
#include "engine/OstrelAudioProcessor.h"

float OstrelAudioProcessor::nextRandomWalk()
{
    // A bounded walk that leans back toward 0 the further it strays; the
    // result is the mean of its last positions, capped above.
    const int length = juce::jlimit (1, (int) std::size (randomHistory), randomHistoryLength);
    const float scale = (float) randomScale;

    const float last = randomHistory[length - 1];
    const float threshold = scale + (last / randomBound) * scale;

    const int directionDraw = random.nextInt (2 * randomScale);
    const int sizeDraw = random.nextInt ((int) (randomMaxStep * 1000.0f));

    auto step = (float) ((double) (float) sizeDraw / 1000.0);

    if ((float) directionDraw < threshold)
        step = -step;

    for (int i = 0; i < length - 1; ++i)
        randomHistory[i] = randomHistory[i + 1];

    randomHistory[length - 1] = last + step;

    float sum = randomHistory[length - 1];

    for (int i = 0; i < length - 1; ++i)
        sum += randomHistory[i];

    const float mean = sum / (float) length;
    return mean > randomBound ? randomBound : mean;
}
