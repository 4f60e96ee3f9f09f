// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

/*  How far a held note lies from its equal-tempered pitch, on average: a
    played note moves (vibrato, small drifts), so its pitch is its mean
    frequency. Each of the lowest partials is shifted down to 0 Hz and
    smoothed over two cycles of the note, which leaves that partial alone with
    its slow movement; the phase it gains over the stretch gives its mean
    frequency. The strongest of them tells the note's pitch. */
namespace tarnwick::content
{
    /** Cents of the note in frames [start, end) of `x` above `note` (A4 =
        440 Hz); 0 when the stretch is too short or silent. */
    double centsFromNote (const std::vector<double>& x, int start, int end, int note);
}
