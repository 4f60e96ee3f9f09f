// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>

/*  A short burst of independent jobs spread over a few threads, as the load
    decodes a batch of sample files. The threads live only for the call.

    Threads: the loader thread calls it (never the audio thread: it starts
    threads and waits for them). Each job is taken by exactly one thread
    (an atomic counter, relaxed: a job's data is handed over by the threads'
    start and join, not by the counter), and every helper is joined before the
    call returns, so whatever a job wrote happens-before the caller's next
    step. */
namespace tarnwick
{
    /** Runs job (i) once for every i in [0, count), over at most `maxThreads`
        threads, the calling one among them. Which thread runs which job is
        not fixed. A thread that cannot be started leaves its jobs to the
        others. `job` must not throw. */
    void runJobsInParallel (size_t count, int maxThreads, const std::function<void (size_t)>& job);
}
