// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

/*  Counting hooks for real-time checks. The definitions live in
    tests/RealtimeHooks.cpp, which must be compiled into the test executable
    itself: it replaces the global operator new/delete (every form), the
    C allocation functions (malloc, calloc, realloc, memalign, posix_memalign,
    aligned_alloc, free) and interposes the blocking pthread and semaphore entry
    points (mutex lock/trylock/timedlock, rwlock read/write/try/timed, spin
    lock/trylock, sem_wait/trywait/timedwait) through dlsym (RTLD_NEXT).

    The hooks count only on the thread that armed them and only while armed,
    so the rest of the test program (gtest, JUCE's message thread) is not seen.

    To find where a counted call comes from, run the test under a debugger
    with the environment variable TARNWICK_RT_TRAP set: the first counted call
    then traps.

    Blind spots: locks built from atomics alone (juce::SpinLock) and raw futex
    system calls are not calls into these functions and cannot be counted.
*/
namespace tarnwick::test::rt
{
    struct Counts
    {
        long operatorNew = 0;    // every form of operator new / new[]
        long operatorDelete = 0; // every form of operator delete / delete[] (non-null)
        long mallocCalls = 0;    // malloc, calloc, realloc, memalign, posix_memalign, aligned_alloc
        long freeCalls = 0;      // free (non-null)
        long locks = 0;          // mutex, rwlock, spin lock and semaphore waits (tries included)

        long total() const noexcept { return operatorNew + operatorDelete + mallocCalls + freeCalls + locks; }
        std::string describe() const;
    };

    /** Counts on the calling thread while it lives. Not nestable. */
    class ScopedArm
    {
    public:
        ScopedArm() noexcept;
        ~ScopedArm() noexcept;

        /** What was counted since construction. */
        Counts counts() const noexcept;

        ScopedArm (const ScopedArm&) = delete;
        ScopedArm& operator= (const ScopedArm&) = delete;
    };

    /** Whether the C allocation functions are counted in this build (under
        AddressSanitizer they are counted through its allocator hooks). */
    bool mallocCounted() noexcept;
}
