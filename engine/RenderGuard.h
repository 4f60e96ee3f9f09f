// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>

/**
    Marks the stretch of an audio block in which the audio thread uses the
    voices, the sample banks and the editor's keyboard state, so that another
    thread (the message thread, or the loader taking the instrument away) can
    take those away without the audio thread ever locking.

    The protocol is the classic store-then-load handshake, and it only holds
    because both sides use sequentially consistent operations:

      audio thread                         message or loader thread
      ------------                         ------------------------
      enter()          (store true)        revoke: store the flag/pointer
      load the flag/pointer                waitForAudioToLeave() (load, spin)
      ...use what it grants...             ...now alone with voices/banks...
      leave()          (store false)

    In the single total order of these operations, either the audio thread's
    load comes after the message thread's revoking store (so it sees the
    revoked value and touches nothing), or its enter() comes before the message
    thread's load (so the message thread waits until leave(), whose release
    store its acquire load then synchronises with). A stretch always ends in
    bounded time, so the wait is short.
*/
class RenderGuard
{
public:
    /** Audio thread: opens the stretch. Must come before the flag is read. */
    void enter() noexcept { inFlight.store (true, std::memory_order_seq_cst); }

    /** Audio thread: closes the stretch; everything it did happens-before the
        end of a waitForAudioToLeave() that observes it. */
    void leave() noexcept { inFlight.store (false, std::memory_order_release); }

    /** Message or loader thread (both may wait at once: the wait only
        reads): returns once no stretch that may have seen the value revoked
        just before this call is still running. Never call it from the audio
        thread. */
    void waitForAudioToLeave() const noexcept;

private:
    std::atomic<bool> inFlight { false };
};
