// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>

namespace tarnwick::test
{
    /** Normalised correlation of two signals over frames [start, end); 0 when
        either is silent there. */
    inline double correlation (const float* x, const float* y, int start, int end)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;

        for (int n = start; n < end; ++n)
        {
            xy += (double) x[n] * y[n];
            xx += (double) x[n] * x[n];
            yy += (double) y[n] * y[n];
        }

        return xx > 0.0 && yy > 0.0 ? xy / std::sqrt (xx * yy) : 0.0;
    }
}
