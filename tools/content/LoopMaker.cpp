// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/content/LoopMaker.h"

#include "tools/content/SynthMath.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::content
{
namespace
{
    constexpr int comparedFrames = exactSeamFrames + seamCrossfadeFrames;

    double correlationAt (const std::vector<double>& x, int a, int b, int length)
    {
        double ab = 0.0, aa = 0.0, bb = 0.0;

        for (int n = 0; n < length; ++n)
        {
            const double u = x[(size_t) (a + n)], v = x[(size_t) (b + n)];
            ab += u * v;
            aa += u * u;
            bb += v * v;
        }

        return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
    }
}

std::vector<double> loopRecording (const std::vector<double>& recording, int minLoop, int maxLoop)
{
    if (minLoop <= comparedFrames || maxLoop < minLoop || (int) recording.size() < loopStart + maxLoop)
        return {};

    // The frames just before loopStart, against the same stretch one loop later.
    const int before = loopStart - comparedFrames;
    int bestLength = minLoop;
    double best = -2.0;

    for (int length = minLoop; length <= maxLoop; ++length)
        if (const double r = correlationAt (recording, before, before + length, comparedFrames); r > best)
        {
            best = r;
            bestLength = length;
        }

    const double likeness = std::clamp (best, 0.0, 1.0);
    const int frames = loopStart + bestLength;
    std::vector<double> result (recording.begin(), recording.begin() + frames);

    const int fadeStart = frames - comparedFrames;

    for (int j = 0; j < comparedFrames; ++j)
    {
        const int n = fadeStart + j;
        const double w = j < seamCrossfadeFrames ? smoothRise ((j + 0.5) / seamCrossfadeFrames) : 1.0;
        const double a = 1.0 - w, b = w;
        const double keepPower = 1.0 / std::sqrt (a * a + b * b + 2.0 * likeness * a * b);
        result[(size_t) n] = (a * recording[(size_t) n] + b * recording[(size_t) (n - bestLength)]) * keepPower;
    }

    return result;
}
}
