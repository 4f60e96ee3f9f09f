// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

/*  How far a held note lies from its equal-tempered pitch, by the waveform's
    period: what the ear follows. In a recording whose own loop is not a
    whole number of periods the partials do not quite agree on one pitch (in
    some of the SoundFont's viola notes the first and the third differ by
    more than 20 cents), so a note is tuned by how far on its waveform
    repeats itself, not by any one partial.

    The loop is read as the engine plays it, its end running on into its
    start. It is smoothed by a short zero-phase binomial filter (its period
    unchanged, the partials near the top of the band gone, so that the
    measure below is round at its least) and divided by its level over a few
    periods (a level that swells with the vibrato does not outweigh the
    rest). In frames of 2048 frames laid end to end over one pass, the squared
    difference between the waveform and itself a lag later is least at whole
    numbers of periods: the least near one period gives a first estimate,
    and the least near the multiple of it that spans at least 512 frames,
    refined by a parabola, the frame's period to a small fraction of a
    frame. The note's period is the mean of the frames', so it is the loop's
    own, however its vibrato lies at the wrap. */
namespace tarnwick::content
{
    /** Cents above `note` (A4 = 440 Hz) of the loop of `tone` (a note cut
        to the engine's shape, SeamlessSource.h); 0 when the loop is too
        short or silent. */
    double loopCentsFromNote (const std::vector<double>& tone, int note);

    /** The furthest the strongest layer's period may stay from the note
        when the layers disagree (cents). */
    constexpr double strongestLayerAllowance = 2.0;

    /** The retune (cents) for a recording whose layers, made from it as
        they are, measure `layerCents` from the note (softest first, the
        recording itself last). A darker layer follows the lower partials,
        so where those disagree with the upper ones the layers measure apart.
        The recording is moved only as far as every layer agrees it should be
        (none when they point different ways), and then no further than it
        takes to bring the strongest layer, the recording itself, within the
        allowance of its note. */
    double agreedRetune (const std::vector<double>& layerCents);
}
