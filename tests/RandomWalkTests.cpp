// SPDX-License-Identifier: GPL-3.0-or-later
// The random drift: its walk and the block-rate clock that steps it.
#include "tests/DspHarness.h"

#include <cmath>

using namespace tarnwick::test;

// The fixture gives the tests direct access to the walk's position history through the engine
// harness.
class RandomWalk : public EngineHarness
{
protected:
    // Sets every history entry, so each case starts from a flat, known position whatever earlier
    // cases left behind.
    void fillHistory (float value)
    {
        for (auto& h : access().randomHistory())
            h = value;
    }

    // Reads index 9, which these tests treat as the newest position. After a step it holds ten
    // times the returned value.
    float newest() { return access().randomHistory()[9]; }
};

TEST_F (RandomWalk, FirstStepIsATenthOfTheDrawnStep)
{
    bool sawUp = false, sawDown = false;

    // Seeding the seed generator makes the 40 cases the same on every run.
    juce::Random seeds (12345);

    for (int i = 0; i < 40; ++i)
    {
        const auto seed = seeds.nextInt64();
        fillHistory (0.0f);
        access().random().setSeed (seed);
        // A second generator with the same seed replays the engine's draws: first nextInt (200)
        // for the direction, then nextInt (20) for the size.
        juce::Random mirror (seed);
        const int direction = mirror.nextInt (200);
        const int size = mirror.nextInt (20);

        const float result = access().nextRandomWalk();

        // From a centred walk half the direction draws go down.
        const float expected = (direction < 100 ? -1.0f : 1.0f) * (float) size / 10000.0f;
        // Sizes run from 0 to 19, so the largest step is 19 / 10000 = 0.0019. For example,
        // direction 150 and size 7 give +0.0007 and a newest position of 0.007.
        EXPECT_FLOAT_EQ (result, expected) << seed;
        EXPECT_LE (std::abs (result), 0.0019f) << seed;
        EXPECT_FLOAT_EQ (newest(), expected * 10.0f) << seed;

        // Exactly the two draws were taken.
        EXPECT_EQ (access().random().nextInt (1 << 30), mirror.nextInt (1 << 30)) << seed;

        // A size of 0 moves nowhere, so it proves neither direction.
        sawUp |= size > 0 && direction >= 100;
        sawDown |= size > 0 && direction < 100;
    }

    EXPECT_TRUE (sawUp && sawDown);
}

TEST_F (RandomWalk, ResultIsCappedAboveOnly)
{
    access().random().setSeed (7);
    fillHistory (0.2f);
    // From a history at 0.2 the result comes back as exactly 0.1.
    EXPECT_EQ (access().nextRandomWalk(), 0.1f);

    fillHistory (-0.2f);
    // From -0.2 the result stays within 0.01 of -0.2, so no floor mirrors the cap.
    const float low = access().nextRandomWalk();
    EXPECT_LT (low, -0.19f);
    EXPECT_GT (low, -0.21f);
}

// A starting position, and whether the walk must not rise (down) or must not fall from there.
struct BoundCase
{
    float newest;
    bool down;
};

class WalkDirection : public RandomWalk, public ::testing::WithParamInterface<BoundCase> {};

TEST_P (WalkDirection, TurnsBackAtTheBound)
{
    const auto c = GetParam();
    int repeats = 0;

    juce::Random seeds (54321);

    for (int i = 0; i < 200; ++i)
    {
        const auto seed = seeds.nextInt64();
        fillHistory (c.newest);
        access().random().setSeed (seed);
        juce::Random mirror (seed);
        mirror.nextInt (200);
        // The direction draw is skipped. A size draw of 0, one chance in 20, must leave the
        // position unchanged.
        const bool zeroStep = mirror.nextInt (20) == 0;

        access().nextRandomWalk();
        const float moved = newest() - c.newest;

        if (c.down)
            EXPECT_LE (moved, 0.0f) << seed;
        else
            EXPECT_GE (moved, 0.0f) << seed;

        if (zeroStep)
        {
            EXPECT_EQ (moved, 0.0f) << seed;
            // With 200 seeds about ten zero steps are expected, so the check after the loop does
            // not rest on luck.
            ++repeats;
        }
    }

    EXPECT_GT (repeats, 0); // a step of 0 repeats the newest position
}

INSTANTIATE_TEST_SUITE_P (Bounds, WalkDirection,
                          ::testing::Values (BoundCase { 0.1f, true }, BoundCase { 0.3f, true },
                                             BoundCase { -0.1f, false }, BoundCase { -0.3f, false }));

//==============================================================================
struct ClockCase
{
    // Frames per processBlock call.
    int blockSize;
    // The block whose end should bring the step.
    int stepsAfterBlocks;
};

class DriftClock : public EngineHarness, public ::testing::WithParamInterface<ClockCase> {};

TEST_P (DriftClock, StepsAtTheEndOfTheBlockThatPassesTheInterval)
{
    const auto c = GetParam();
    // The step interval, in seconds.
    access().randomInterval() = 0.05f;

    // The second round checks that the clock, restarted at 0, takes the same number of blocks
    // again.
    for (int round = 0; round < 2; ++round)
    {
        // 0.5 lies outside the range a step leaves, |walk| ≤ 0.1, so an early step would show.
        access().randomWalk() = 0.5f;

        for (int block = 1; block <= c.stepsAfterBlocks; ++block)
        {
            process (c.blockSize);

            if (block < c.stepsAfterBlocks)
            {
                // ASSERT stops the case at the first early step instead of reporting every later
                // block.
                ASSERT_GT (access().randomTime(), 0.0f) << block;
                ASSERT_EQ (access().randomWalk(), 0.5f) << block;
            }
        }

        // The step came at this block; the time starts afresh.
        EXPECT_EQ (access().randomTime(), 0.0f);
        EXPECT_LE (std::abs (access().randomWalk()), 0.1f);
    }
}

// 512 frames at 44,100 Hz: past 0.05 s after five blocks. 441 frames: the
// time equals the interval after five blocks, so the step waits for the sixth.
INSTANTIATE_TEST_SUITE_P (Blocks, DriftClock,
                          ::testing::Values (ClockCase { 512, 5 }, ClockCase { 441, 6 }));
