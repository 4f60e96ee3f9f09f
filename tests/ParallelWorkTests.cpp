// SPDX-License-Identifier: GPL-3.0-or-later
// The load's batch runner: every job runs exactly once, its writes are seen
// by the caller once the call returns, and the jobs do run side by side.
#include <gtest/gtest.h>

#include "engine/ParallelWork.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
TEST (ParallelWork, RunsEveryJobExactlyOnceAndItsWritesAreSeenAfterTheCall)
{
    struct Case { size_t jobs; int maxThreads; };
    const Case cases[] = {
        { 0, 4 },   // nothing to do
        { 1, 8 },   // fewer jobs than threads
        { 3, 8 },
        { 7, 1 },   // the calling thread alone
        { 90, 0 },  // a thread count below one still runs the jobs
        { 90, 8 },  // one instrument's files
        { 1000, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.jobs << " jobs over " << c.maxThreads << " threads");
        // Plain ints: each job writes only its own, the caller reads them after the join.
        std::vector<int> runs (c.jobs, 0);

        tarnwick::runJobsInParallel (c.jobs, c.maxThreads, [&runs] (size_t i) { ++runs[i]; });

        for (size_t i = 0; i < c.jobs; ++i)
            EXPECT_EQ (runs[i], 1) << i;
    }
}

TEST (ParallelWork, JobsRunSideBySide)
{
    // The first job to start waits until a second one has started; run one
    // after another, it would wait out its whole timeout.
    std::atomic<int> started { 0 };
    std::atomic<bool> sawAnother { false };

    tarnwick::runJobsInParallel (4, 4, [&] (size_t)
    {
        if (started.fetch_add (1) != 0)
            return;

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (started.load() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();

        sawAnother = started.load() >= 2;
    });

    EXPECT_TRUE (sawAnother.load());
}
}
