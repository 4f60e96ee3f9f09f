// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/content/SeamlessSource.h"

#include <vector>

/*  Cuts a recording of a held note to the engine's shape: its first loopStart
    frames as they are, then a loop of the real sustain that the player
    repeats.

    The loop is the recording from loopStart on. Its last frames are
    crossfaded into a copy of the frames just before loopStart, so it ends on
    exactly what precedes loopStart: the wrap continues the waveform, with no
    click and no jump of level or timbre.

    Where the fade mixes two stretches, they must agree throughout it, in
    every part of the spectrum: a held note's vibrato can put its fundamental
    out of phase between two stretches that look alike as a whole, and mixing
    those cancels the fundamental for a moment, heard as a dip once per loop.
    So the loop's length and the fade's are chosen together: in short windows
    across the fade, the two stretches are compared as they are, through
    their lowest partial and through their lowest few, and a window counts
    as much as the fade mixes the two there. The longest fade whose worst
    window still agrees well wins (a long fade hides small differences
    best), with the shortest length that agrees that well (the files stay
    small); if no fade agrees well, the pair that agrees best. The crossfade
    keeps the power for the measured likeness of the two. */
namespace tarnwick::content
{
    /** Frames at the end of the loop that equal the frames before loopStart
        exactly. A filter whose response is shorter than this, run over the
        endless sequence, keeps the seam exact (LayerShaping.h). */
    constexpr int exactSeamFrames = 2048;

    /** The longest fade over which the loop's end turns into the frames
        before loopStart; shorter ones are tried too. */
    constexpr int seamCrossfadeFrames = 11025;

    /** The recording (of a note whose fundamental is `f0` Hz) as loopStart
        frames plus a loop of minLoop..maxLoop frames; a loop more than a
        tenth of a second above minLoop only where no shorter one agrees
        well at any fade. Needs
        recording.size() >= loopStart + maxLoop and
        minLoop > exactSeamFrames + seamCrossfadeFrames; empty otherwise. */
    std::vector<double> loopRecording (const std::vector<double>& recording, double f0, int minLoop, int maxLoop);
}
