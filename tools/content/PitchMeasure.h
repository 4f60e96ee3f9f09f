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
    numbers of periods: the least near one period, refined by a parabola,
    gives the frame's period from one cycle to the next, and the least near
    the multiple of it that spans at least 512 frames the period to a smaller
    fraction of a frame, where the waveform keeps its shape that long. The
    note's period is the mean of the frames', so it is the loop's own,
    however its vibrato lies at the wrap.

    Where the partials disagree and their levels swing, the waveform drifts
    from its shape over the longer span and the two readings part (by up to
    4 cents in some of the SoundFont's high viola notes, where the one-period
    reading is the one that the partials' own frequencies bear out). */
namespace tarnwick::content
{
    /** A loop's pitch in cents above its note (A4 = 440 Hz), by the
        waveform against itself one period later and many periods later. */
    struct LoopPitch
    {
        double onePeriod = 0.0, manyPeriods = 0.0;
    };

    /** The pitch of the loop of `tone` (a note cut to the engine's shape,
        SeamlessSource.h) from `note`; 0 both ways when the loop is too
        short or silent. */
    LoopPitch loopPitchFromNote (const std::vector<double>& tone, int note);

    /** The furthest the strongest layer's period may stay from the note
        when the layers disagree (cents). */
    constexpr double strongestLayerAllowance = 2.0;

    /** A loop's readings over one period and over many that differ by less
        than this (cents) agree, and the finer, over many, stands alone: the
        least retune worth another recording. */
    constexpr double spanTolerance = 0.5;

    /** The retune (cents) for a recording whose layers, made from it as
        they are, measure `layers` from the note (softest first, the
        recording itself last). A darker layer follows the lower partials,
        so where those disagree with the upper ones the layers measure apart;
        and where the waveform drifts from its shape, a layer's readings over
        one period and over many part. Each reading is an opinion (the
        one-period one where it lies the tolerance or more from the other):
        the recording is moved only as far as they all agree it should be
        (none when they point different ways), and then no further than it
        takes to bring the strongest layer, the recording itself, within the
        allowance of its note by each of its readings (halfway between them
        when they lie more than twice the allowance apart). */
    double agreedRetune (const std::vector<LoopPitch>& layers);
}
