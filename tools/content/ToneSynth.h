// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/content/SeamlessSource.h"
#include "tools/content/VoiceModel.h"

#include <cstdint>
#include <vector>

/*  Synthesises the house voice's tone for one note at 44.1 kHz, at its
    strongest.

    Frames 0 .. loopStart - 1 play once (a natural attack); the rest is the
    sustain loop, which the player repeats from its last frame back to
    loopStart. Everything that sounds in the loop (partials, unsteadiness,
    noise) repeats exactly after the loop's length, and the loop holds a whole
    number of cycles of the note, so the wrap has no seam; every attack
    movement has ended well before loopStart. */
namespace tarnwick::content
{
    struct ToneRequest
    {
        int note = 60;               // MIDI note of the tone (equal temperament, A4 = 440 Hz)
        std::uint64_t seed = 1;      // fixes every random choice of the tone
    };

    /** The loop's length in frames for a note: about 1.52 s, a whole number of cycles. */
    int loopLength (int note);

    /** The tone, unscaled: loopStart + loopLength (note) frames. */
    std::vector<double> synthesiseTone (const VoiceModel& model, const ToneRequest& request);
}
