// SPDX-License-Identifier: GPL-3.0-or-later
// The bound on a quit's teardown: its watchdog thread, and a quit with no
// thread to spare. Each case ends a process, so it runs in a child of its own.
#include <gtest/gtest.h>

#include "app/QuitTeardown.h"

#include <cerrno>
#include <system_error>
#include <thread>

namespace
{
using namespace std::chrono_literals;

/** Fails as std::thread does when the user's process limit is reached. */
void failToStart (std::function<void()>)
{
    throw std::system_error (EAGAIN, std::generic_category());
}

struct WatchdogCase
{
    const char* label;
    tarnwick::ThreadStart start;
    int status;
    const char* says;
};

TEST (QuitTeardown, EndsTheProcessWithTheQuitsStatusWithOrWithoutAWatchdogThread)
{
    // The test main runs JUCE's message thread: a child made by fork alone
    // would lack it, so each child runs this test again from the start.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const WatchdogCase cases[] = {
        // The watchdog ends a teardown that does not end by itself.
        { "the watchdog thread starts", tarnwick::startDetachedThread, 0, "did not close in time" },
        { "the watchdog thread starts, a failed quit", tarnwick::startDetachedThread, 1, "did not close in time" },
        // No thread: the quit ends at once, with its own status, not an abort.
        { "no thread can start", failToStart, 0, "no thread could start" },
        { "no thread can start, a failed quit", failToStart, 1, "no thread could start" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EXIT (
            {
                tarnwick::endProcessAfter (200ms, c.status, c.start);
                std::this_thread::sleep_for (10s); // a close that never returns
                std::_Exit (99);
            },
            ::testing::ExitedWithCode (c.status), c.says);
    }
}
}
