// SPDX-License-Identifier: GPL-3.0-or-later
// The voice renderer: layer blend, breath smoothing, pitch, loop and fades.
#include "tests/DspHarness.h"

#include <array>
#include <cmath>

using namespace tarnwick::test;

namespace
{
    // The nearest float to a ratio of whole numbers.
    constexpr float q (double numerator, double denominator) { return (float) (numerator / denominator); }
}

// Adds helpers that set a voice up by hand, so a test can start from a chosen fade state or read
// position instead of one reached through MIDI.
class Renderer : public EngineHarness
{
protected:
    /** Starts a fresh note directly (no block) and returns its voice. */
    Voice& startNote (int note)
    {
        // Calls noteOn outside any block, so no samples are rendered; the lookup that follows
        // relies on noteOn having mapped the note to a voice in voiceForNote.
        access().noteOn (note);
        return *access().voiceForNote()[note];
    }

    /** Puts voice index on note's sustain entry in the given state. */
    Voice& place (int index, int note, int state, float gain, float step)
    {
        // Writes the voice's fields one by one without going through noteOn, so voiceForNote and
        // the held-note state are left as they were; position 0 puts the read at the entry's first
        // frame.
        auto& v = access().voices()[index];
        v.note = note;
        v.sample = &access().sustainSamples()[note];
        v.position = 0.0;
        v.state = state;
        v.gain = gain;
        v.gainStep = step;
        return v;
    }
};

//==============================================================================
struct WeightCase
{
    // A float, so the rows can probe values one float step past a breakpoint.
    float breath;
    // Expected weight of each of the four layers, compared for exact equality.
    std::array<float, 4> weights;
};

class LayerWeights : public EngineHarness, public ::testing::WithParamInterface<WeightCase> {};

TEST_P (LayerWeights, FollowTheBreathTable)
{
    const auto c = GetParam();
    // Called directly, so no block runs and the breath smoother plays no part.
    access().updateLayerWeights (c.breath);

    // The rows imply this shape: below 10 only layer 0 sounds, at breath / 20. From 10 to 49 layer
    // 0 falls from 0.5 while layer 1 rises, each over a span of 39. Layers 1 and 2 then share
    // 49..88, and layers 2 and 3 share 88..127. At breath 21, for example, layer 0 is 0.5 × 28/39
    // = 14/39 and layer 1 is 11/39.
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ (access().layerWeights()[k], c.weights[k]) << "breath " << c.breath << " layer " << k;
}

// The rows at 21, 23, 62 and 101 pin the double-precision weights: computed
// in float they come out one step lower (0.358974338, 0.333333313,
// 0.666666627, 0.666666627).
INSTANTIATE_TEST_SUITE_P (
    Breath, LayerWeights,
    ::testing::Values (WeightCase { 0.0f, { 0, 0, 0, 0 } },
                       WeightCase { 5.0f, { 0.25f, 0, 0, 0 } },
                       WeightCase { 10.0f, { 0.5f, 0, 0, 0 } },
                       WeightCase { std::nextafter (10.0f, 11.0f), { q (0.5 * 39.0 - 0.5 * 0x1p-20, 39.0), q (0x1p-20, 39.0), 0, 0 } },
                       WeightCase { 21.0f, { q (14, 39), q (11, 39), 0, 0 } },
                       WeightCase { 23.0f, { q (1, 3), q (1, 3), 0, 0 } },
                       WeightCase { 29.5f, { 0.25f, 0.5f, 0, 0 } },
                       WeightCase { 49.0f, { 0, 1, 0, 0 } },
                       WeightCase { std::nextafter (49.0f, 50.0f), { 0, q (39.0 - 0x1p-18, 39.0), q (0x1p-18, 39.0), 0 } },
                       WeightCase { 62.0f, { 0, q (2, 3), q (1, 3), 0 } },
                       WeightCase { 68.5f, { 0, 0.5f, 0.5f, 0 } },
                       WeightCase { 88.0f, { 0, 0, 1, 0 } },
                       WeightCase { 101.0f, { 0, 0, q (2, 3), q (1, 3) } },
                       WeightCase { 107.5f, { 0, 0, 0.5f, 0.5f } },
                       WeightCase { 127.0f, { 0, 0, 0, 1 } }));

//==============================================================================
struct BlendCase
{
    int breath;
    // Layer values 1, 10, 100 and 1000 are weighted by the breath table and scaled by the gain
    // 0.5; at breath 88 only layer 2 sounds, so 100 × 0.5 = 50.
    float expected; // layers 1, 10, 100, 1000 at gain 0.5
};

class Blend : public EngineHarness, public ::testing::WithParamInterface<BlendCase> {};

TEST_P (Blend, MixesTheFourLayersAtTheInstrumentGain)
{
    const auto c = GetParam();
    restBreath (c.breath);
    // The instrument gain multiplies the weighted layer sum; breath 10, for example, gives 0.5 × 1
    // × 0.5 = 0.25.
    access().currentGain() = 0.5f;
    setSustain (60, constantEntry ({ 1.0f, 10.0f, 100.0f, 1000.0f }));

    // The note starts at sample 0 and every layer of the entry is constant, so with the breath at
    // rest all 256 samples should equal the same blended value.
    const auto out = process (256, Midi().on (0, 60));

    for (int j = 0; j < 256; ++j)
        ASSERT_EQ (out.getSample (0, j), c.expected) << j;

    // Silent at breath 0, yet the voice moves on.
    EXPECT_EQ (access().voices()[0].position, 256.0);
}

// The breath-30 row is compared exactly, so it is built from the float weights 19/78 and 20/39,
// with the sum and the gain applied in double and a single rounding to float at the end.
INSTANTIATE_TEST_SUITE_P (Breath, Blend,
                          ::testing::Values (BlendCase { 0, 0.0f }, BlendCase { 5, 0.125f }, BlendCase { 10, 0.25f },
                                             BlendCase { 30, (float) (((double) q (19, 78) + (double) q (20, 39) * 10.0) * 0.5) },
                                             BlendCase { 49, 5.0f }, BlendCase { 88, 50.0f }, BlendCase { 127, 500.0f }));

//==============================================================================
TEST_F (Renderer, BreathSettlesAtTheTwoHundredSixtyFifthSample)
{
    restBreath (64);
    // Starts the smoother at 64 with its target at 100, a rise of 36.
    engine->airValue.store (100);

    process (512);
    const auto& values = access().airValues();
    // 36 divided by 0.006 s at 44,100 Hz, that is 36 / 264.6 ≈ 0.13605 per sample; 0.006f is
    // widened from float, so the constant carries its float rounding into the expected step.
    const auto step = (float) (36.0 / ((double) 0.006f * 44100.0));

    EXPECT_EQ (values[0], 64.0f + step); // the step comes before the store
    // After 264 steps the value is about 64 + 264 × 0.13605 ≈ 99.92, still short of the target.
    // The 265th step (index 264) would pass 100, so it lands exactly on 100 and the step is
    // cleared to 0.
    EXPECT_LT (values[263], 100.0f);
    EXPECT_EQ (values[264], 100.0f);
    EXPECT_EQ (values[511], 100.0f);
    EXPECT_EQ (access().airStep(), 0.0f);

    // Each step adds to a rounded float, so successive differences only come near the step, within
    // 2e-5.
    for (int j = 1; j < 264; ++j)
        ASSERT_NEAR (values[j] - values[j - 1], step, 2.0e-5f) << j;
}

TEST_F (Renderer, ShortSpansCoverTheirShareAndReplan)
{
    restBreath (64);
    engine->airValue.store (100);

    // A 100-sample block covers 100 of the 264.6 planned samples: 64 + 36 × 100 / 264.6 ≈ 77.61,
    // with the step still running.
    process (100);
    const float reached = access().airSmoothed();
    EXPECT_NEAR (reached, 64.0f + 36.0f * 100.0f / 264.6f, 1.0e-3f);
    EXPECT_GT (access().airStep(), 0.0f);

    process (100);
    // The next block plans anew from where the last one stopped. The remaining 100 − 77.61 is
    // again spread over 264.6 samples, so the new step is smaller than the first, and the first
    // stored value is the reached value plus one such step.
    const auto secondStep = (float) ((double) (100.0f - reached) / ((double) 0.006f * 44100.0));
    EXPECT_EQ (access().airValues()[0], reached + secondStep);
    EXPECT_EQ (access().airStep(), secondStep);
}

struct TargetCase
{
    int air;
    float walk;
    float bend;
    float target;
};

class AirTarget : public EngineHarness, public ::testing::WithParamInterface<TargetCase> {};

TEST_P (AirTarget, AddsTheDriftAndStaysInRange)
{
    const auto c = GetParam();
    engine->airValue.store (c.air);
    access().randomWalk() = c.walk;
    engine->pitchBend.store (c.bend);
    access().updateAirTarget();
    EXPECT_EQ (access().airTarget(), c.target);
}

// The rows imply target = air + 0.11702544 × walk × 64, held within 0..127. At 127 a positive
// drift is cut off, and at 0 a negative one is. At 126 a drift of 0.1 adds about 0.749 and stays
// under the top.
INSTANTIATE_TEST_SUITE_P (
    Drive, AirTarget,
    ::testing::Values (TargetCase { 127, 0.1f, 0.0f, 127.0f }, TargetCase { 0, -0.1f, 0.0f, 0.0f },
                       TargetCase { 64, 0.5f, 0.0f, 64.0f + 0.11702544f * 0.5f * 64.0f },
                       TargetCase { 64, 0.0f, 1.0f, 64.0f }, // the wheel does not move the breath
                       TargetCase { 126, 0.1f, 0.0f, 126.0f + 0.11702544f * 0.1f * 64.0f }));

//==============================================================================
struct RatioCase
{
    double rate;
    int note;
    int wheel;
    float walk;
    // Read-position advance per output sample, so after 512 samples the position should be 512 ×
    // ratio.
    double ratio;
};

class PitchRatio : public EngineHarness, public ::testing::WithParamInterface<RatioCase> {};

TEST_P (PitchRatio, AdvancesTheReadPosition)
{
    const auto c = GetParam();
    setRate (c.rate);
    access().setPitchWheel (c.wheel);
    access().randomWalk() = c.walk;
    setSustain (c.note, rampEntry());

    process (512, Midi().on (0, c.note));
    // The 1e-9 tolerance allows for 512 advances summed in double.
    EXPECT_NEAR (access().voices()[0].position, 512.0 * c.ratio, 1.0e-9);
}

// At 48,000 Hz the advance is 44,100 / 48,000 = 0.91875. Wheel 0 lowers the pitch by 2 semitones.
// Wheel 16383 is (16383 − 8192) / 8192 = 0.9998779296875 of the range up, which is twice that in
// semitones. Walk 0.5 adds 0.38483691 × 0.5 semitones.
INSTANTIATE_TEST_SUITE_P (
    Ratios, PitchRatio,
    ::testing::Values (RatioCase { 44100.0, 50, 8192, 0.0f, 1.0 },
                       RatioCase { 48000.0, 50, 8192, 0.0f, 0.91875 },
                       RatioCase { 48000.0, 51, 8192, 0.0f, 0.91875 * std::pow (2.0, 1.0 / 12.0) },
                       RatioCase { 44100.0, 93, 8192, 0.0f, std::pow (2.0, 1.0 / 12.0) },
                       RatioCase { 44100.0, 50, 0, 0.0f, std::pow (2.0, -2.0 / 12.0) },
                       RatioCase { 44100.0, 50, 16383, 0.0f, std::pow (2.0, (double) (2.0f * 0.9998779296875f) / 12.0) },
                       RatioCase { 44100.0, 52, 8192, 0.5f, std::pow (2.0, (double) (0.38483691f * 0.5f) / 12.0) }));

TEST_F (Renderer, PitchOffsetAddsDriftAndBend)
{
    access().randomWalk() = 0.1f;
    access().setPitchWheel (0);
    process (16);
    // Wheel 0 contributes −2 semitones, and the walk adds 0.38483691 × 0.1 = 0.038483691 on top.
    EXPECT_EQ (access().pitchOffset(), 0.38483691f * 0.1f - 2.0f);
    // Recomputing the offset during a block also sets vibratoChanged.
    EXPECT_TRUE (engine->vibratoChanged.load());
}

//==============================================================================
struct LoopCase
{
    double rate;
    double start;
    std::vector<float> output;
    // Expected read position after the span, after any wrap.
    double end;
};

class LoopWrap : public EngineHarness, public ::testing::WithParamInterface<LoopCase> {};

TEST_P (LoopWrap, InterpolatesIntoTheLoopAndCarriesTheOvershoot)
{
    const auto c = GetParam();
    setRate (c.rate);
    setSustain (60, rampEntry (loopStart + 100)); // frames 0..22149
    // A zero-length block starts the note without rendering, so the position can be set by hand
    // before the real block.
    process (0, Midi().on (0, 60));
    access().voices()[0].position = c.start;

    const auto out = process ((int) c.output.size());

    for (size_t j = 0; j < c.output.size(); ++j)
        EXPECT_EQ (out.getSample (0, (int) j), c.output[j]) << j;

    EXPECT_NEAR (access().voices()[0].position, c.end, 1.0e-9);
}

// First row: frame 22149 holds 22149 and its next frame wraps to 22050, so 22149 + 0.25 × (22050 −
// 22149) = 22124.25. The position 22150.25 then wraps back 100 frames to 22050.25 and reads on. At
// 48,000 Hz, 22149.5 gives 22099.5 and advances by 0.91875 to 22150.41875, which is carried to
// 22050.41875.
INSTANTIATE_TEST_SUITE_P (
    Positions, LoopWrap,
    ::testing::Values (
        // The last frame interpolates toward frame 22,050; the overshoot carries.
        LoopCase { 44100.0, 22149.25, { 22124.25f, 22050.25f, 22051.25f }, 22052.25 },
        LoopCase { 48000.0, 22149.5, { 22099.5f }, 22050.41875 },
        LoopCase { 44100.0, 22148.0, { 22148.0f, 22149.0f, 22050.0f }, 22051.0 }));

TEST_F (Renderer, LoopShorterThanOneStepStaysInsideTheSample)
{
    // One frame of loop, read at several frames a step: the read position
    // wraps as often as needed and never leaves the sample.
    setRate (8000.0);
    access().setPitchWheel (16383);
    setSustain (51, rampEntry (loopStart + 1));
    process (0, Midi().on (0, 51));
    // The read starts three frames before the one-frame loop; each step of several frames
    // overshoots the loop and must wrap back more than once.
    access().voices()[0].position = (double) loopStart - 3.0;

    const auto out = process (64);

    // Sample 0 reads from before the loop and is skipped; every later read lands on frame
    // loopStart, whose ramp value is loopStart.
    for (int j = 1; j < 64; ++j)
        ASSERT_EQ (out.getSample (0, j), (float) loopStart) << j;

    // The position ends within the single loop frame, [loopStart, loopStart + 1).
    EXPECT_LT (access().voices()[0].position, (double) loopStart + 1.0);
    EXPECT_GE (access().voices()[0].position, (double) loopStart);
}

//==============================================================================
TEST_F (Renderer, WritesOnlyItsSpanOfChannelsZeroAndOne)
{
    // A constant 0.5 entry, so each rendered sample adds exactly 0.5.
    setSustain (60, levelEntry (0.5f));
    startNote (60);

    for (const int channels : { 1, 2, 4 })
    {
        juce::AudioBuffer<float> buffer (channels, 64);

        for (int ch = 0; ch < channels; ++ch)
            for (int j = 0; j < 64; ++j)
                buffer.setSample (ch, j, 7.0f);

        // Renders 20 samples from offset 10 into a buffer prefilled with 7.0. The check expects
        // 7.5 there, so the voice adds to what the buffer holds, and only channels 0 and 1 are
        // touched whatever the channel count.
        access().renderVoices (buffer, 10, 20);

        for (int ch = 0; ch < channels; ++ch)
            for (int j = 0; j < 64; ++j)
                EXPECT_EQ (buffer.getSample (ch, j), ch < 2 && j >= 10 && j < 30 ? 7.5f : 7.0f)
                    << channels << " channels, channel " << ch << ", sample " << j;
    }

    // A mono block through the whole callback.
    const auto out = process (64, {}, 1);
    // A one-channel buffer through the full callback still gets the voice, at 0.5 on its last
    // sample.
    EXPECT_EQ (out.getSample (0, 63), 0.5f);
}

//==============================================================================
struct FadeCase
{
    int state;
    float gain;
    float step;
    std::vector<float> gains; // factor on each sample
    // State and gain expected once the span has been rendered.
    int endState;
    float endGain;
};

class Fades : public Renderer, public ::testing::WithParamInterface<FadeCase> {};

TEST_P (Fades, ApplyTheGainBeforeItsStepAndEndAtTheSpanEnd)
{
    const auto c = GetParam();
    setBoth (60, levelEntry (2.0f));
    // The reference stays on the voice noteOn chose, so the fields set next and checked afterwards
    // belong to that voice.
    auto& v = startNote (60);
    v.state = c.state;
    v.gain = c.gain;
    v.gainStep = c.step;

    const auto out = process ((int) c.gains.size());

    for (size_t j = 0; j < c.gains.size(); ++j)
        EXPECT_EQ (out.getSample (0, (int) j), 2.0f * c.gains[j]) << j;

    EXPECT_EQ (v.state, c.endState);
    EXPECT_EQ (v.gain, c.endGain);
}

// Each sample uses the gain before its step is added. Fading out from 0.5 by −0.125 gives 0.5,
// 0.375, 0.25, 0.125 and then 0. From 0.25 by −0.1875, the second step would go below 0 and is
// held at 0. Fading in from 0.5 by 0.25 reaches 1 on the third sample.
INSTANTIATE_TEST_SUITE_P (
    States, Fades,
    ::testing::Values (
        // Fading out reaches 0 inside the span: silent from there, free at its end.
        FadeCase { Voice::fadingOut, 0.5f, -0.125f, { 0.5f, 0.375f, 0.25f, 0.125f, 0, 0, 0, 0 }, Voice::free, 0.0f },
        FadeCase { Voice::fadingOut, 0.25f, -0.1875f, { 0.25f, 0.0625f, 0, 0 }, Voice::free, 0.0f },
        FadeCase { Voice::fadingOut, 1.0f, -0.125f, { 1.0f, 0.875f }, Voice::fadingOut, 0.75f },
        // Fading in holds at 1 and plays on from the span's end.
        FadeCase { Voice::fadingIn, 0.5f, 0.25f, { 0.5f, 0.75f, 1, 1, 1 }, Voice::playing, 1.0f },
        FadeCase { Voice::fadingIn, 0.0f, 0.25f, { 0, 0.25f }, Voice::fadingIn, 0.5f },
        // A playing voice sounds at full level whatever its gain.
        FadeCase { Voice::playing, 0.25f, -0.125f, { 1, 1, 1 }, Voice::playing, 0.25f }));

TEST_F (Renderer, EmptySpanStillDoesItsPerCallWork)
{
    setSustain (60, levelEntry (1.0f));
    auto& endedOut = place (0, 60, Voice::fadingOut, 0.0f, -0.1f);
    auto& endedIn = place (1, 60, Voice::fadingIn, 1.0f, 0.1f);
    auto& stillFading = place (2, 60, Voice::fadingOut, 0.5f, -0.1f);
    stillFading.position = 10.5;

    restBreath (64);
    engine->airValue.store (100);
    engine->pitchBend.store (0.5f);
    engine->vibratoChanged.store (false);

    // A zero-length span still changes state for voices whose fade has already ended. Nothing
    // advances, though, so the still-fading voice keeps its gain and position, and the smoother
    // keeps 64 while a step toward 100 is planned.
    process (0);

    EXPECT_EQ (endedOut.state, Voice::free);
    EXPECT_EQ (endedIn.state, Voice::playing);
    EXPECT_EQ (stillFading.state, Voice::fadingOut);
    EXPECT_EQ (stillFading.gain, 0.5f);
    EXPECT_EQ (stillFading.position, 10.5);
    EXPECT_EQ (access().airTarget(), 100.0f);
    EXPECT_GT (access().airStep(), 0.0f);
    EXPECT_EQ (access().airSmoothed(), 64.0f);
    EXPECT_TRUE (engine->vibratoChanged.load());
    // With the drift untouched, a bend of 0.5 gives an offset of 1.0 semitone.
    EXPECT_EQ (access().pitchOffset(), 1.0f);
    // No time passes, so the drift clock stays at 0.
    EXPECT_EQ (access().randomTime(), 0.0f);
}

//==============================================================================
class UnplayableEntries : public Renderer, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P (UnplayableEntries, NeverSoundAndNeverCrash)
{
    const auto [channels, frames] = GetParam();
    // Every channel of every frame is 1.0, so any sound from the entry would show.
    const auto bad = makeEntry (frames, [] (int, int) { return 1.0f; }, channels);
    const int good = 62, broken = 60;
    setBoth (good, levelEntry (1.0f));
    setBoth (broken, bad);

    // Fresh attack on the broken note: held, silent.
    auto out = process (256, Midi().on (0, broken));
    // The note counts as held and becomes lastNote, yet no voice is taken.
    EXPECT_EQ (busyVoices(), 0);
    EXPECT_EQ (access().lastNote(), broken);
    EXPECT_EQ (out.getSample (0, 255), 0.0f);

    // Legato onto a good note sounds it; returning to the broken one fades
    // the good one out to silence.
    out = process (4096, Midi().on (0, good));
    EXPECT_EQ (out.getSample (0, 4095), 1.0f);
    // Releasing the good note returns the line to the still-held broken note; the good voice fades
    // out and nothing takes its place.
    out = process (4096, Midi().off (0, good));
    EXPECT_EQ (out.getSample (0, 4095), 0.0f);
    EXPECT_EQ (access().lastNote(), broken);
    EXPECT_EQ (busyVoices(), 0);

    // Legato from the good note onto the broken one: the line falls silent.
    process (64, Midi().off (0, broken).on (0, good));
    // The previous block released the broken note and started the good one fresh. Pressing the
    // broken note now is a legato step onto it, which ends in silence with no voice busy.
    out = process (4096, Midi().on (0, broken));
    EXPECT_EQ (out.getSample (0, 4095), 0.0f);
    EXPECT_EQ (busyVoices(), 0);

    // A voice left pointing at such an entry, or at none, is passed over.
    auto& v = access().voices()[0];
    // A voice forced to playing with the broken entry, and then with a null sample pointer, is
    // skipped by the renderer rather than read.
    v.state = Voice::playing;
    v.sample = &access().sustainSamples()[broken];
    out = process (64);
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
    v.sample = nullptr;
    out = process (64);
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
}

// Shapes: no channels, no frames, three channels instead of the four layers, frames that stop at
// loopStart, or a single channel of 100 frames.
INSTANTIATE_TEST_SUITE_P (Shapes, UnplayableEntries,
                          ::testing::Values (std::make_pair (0, 0), std::make_pair (4, 0), std::make_pair (3, 30000),
                                             std::make_pair (4, loopStart), std::make_pair (1, 100)));

//==============================================================================
TEST_F (Renderer, LongBlocksRenderInPieces)
{
    // 10,000 samples: more than one breath buffer's worth. With layer 1
    // alone at weight 1 and ratio 1 the output is the read position.
    setSustain (lowNote, rampEntry());
    // A wheel event at the centre value 8192 at sample 5000 splits the block there without
    // changing the ratio, so the ramp output must run on unbroken across every piece.
    const auto out = process (10000, Midi().on (0, lowNote).wheel (5000, 8192));

    for (int j = 0; j < 10000; ++j)
        ASSERT_EQ (out.getSample (0, j), (float) j) << j;

    EXPECT_EQ (access().voices()[0].position, 10000.0);
}
