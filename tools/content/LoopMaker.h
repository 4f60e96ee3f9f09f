// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/content/SeamlessSource.h"

#include <vector>

/*  Cuts a recording of a held note to the engine's shape: its first loopStart
    frames as they are, then a loop of the real sustain that the player
    repeats.

    The loop is the recording from loopStart on, as long as the stretch within
    the allowed lengths whose end looks most like the frames just before
    loopStart (the highest correlation). Its last frames are crossfaded into a
    copy of those frames, so it ends on exactly what precedes loopStart: the
    wrap continues the waveform, with no click and no jump of level or timbre.
    The crossfade keeps the power for the measured likeness of the two. */
namespace tarnwick::content
{
    /** Frames at the end of the loop that equal the frames before loopStart
        exactly. A filter whose response is shorter than this, run over the
        endless sequence, keeps the seam exact (LayerShaping.h). */
    constexpr int exactSeamFrames = 2048;

    /** Frames over which the loop's end turns into the frames before loopStart. */
    constexpr int seamCrossfadeFrames = 11025;

    /** The recording as loopStart frames plus a loop of minLoop..maxLoop frames.
        Needs recording.size() >= loopStart + maxLoop and
        minLoop > exactSeamFrames + seamCrossfadeFrames; empty otherwise. */
    std::vector<double> loopRecording (const std::vector<double>& recording, int minLoop, int maxLoop);
}
