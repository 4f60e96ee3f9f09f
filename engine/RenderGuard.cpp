// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/RenderGuard.h"

#include <thread>

void RenderGuard::waitForAudioToLeave() const noexcept
{
    // Yields instead of blocking, so the audio side needs only atomic stores.
    while (inFlight.load (std::memory_order_seq_cst))
        std::this_thread::yield();
}
