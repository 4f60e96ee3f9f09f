// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnwick
{
void runJobsInParallel (size_t count, int maxThreads, const std::function<void (size_t)>& job)
{
    if (count == 0)
        return;

    std::atomic<size_t> next { 0 };

    const auto takeJobs = [&next, count, &job]
    {
        for (auto i = next.fetch_add (1, std::memory_order_relaxed); i < count; i = next.fetch_add (1, std::memory_order_relaxed))
            job (i);
    };

    const size_t wanted = std::min<size_t> ((size_t) std::max (1, maxThreads), count);
    std::vector<std::thread> helpers;

    try
    {
        helpers.reserve (wanted - 1);

        while (helpers.size() < wanted - 1)
            helpers.emplace_back (takeJobs);
    }
    catch (const std::system_error&)
    {
        // No more threads: those that started, and this one, take every job.
    }
    catch (const std::bad_alloc&)
    {
        // Likewise: the helpers' list could not grow.
    }

    takeJobs();

    for (auto& helper : helpers)
        helper.join();
}
}
