// SPDX-License-Identifier: GPL-3.0-or-later
// Replaces the allocation functions and interposes the blocking pthread entry
// points of the test executable, counting calls made while a ScopedArm is
// alive on the calling thread. See tests/support/RealtimeHooks.h.
#include "tests/support/RealtimeHooks.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>

#if defined(__SANITIZE_THREAD__)
 #error "The counting hooks replace functions that ThreadSanitizer intercepts; do not build them with it."
#endif

namespace
{
    // Trivially initialised thread-locals of the executable: reading them
    // never allocates and never calls back into the hooks.
    thread_local bool armed = false;
    // Set from TARNWICK_RT_TRAP each time a ScopedArm is made, and read only while the thread is
    // armed.
    thread_local bool trapOnCount = false;
    // Running totals for this thread. A ScopedArm resets them when it is made and leaves them as
    // they are when it ends.
    thread_local tarnwick::test::rt::Counts counted;

    // With TARNWICK_RT_TRAP set, the first counted call stops the program, so
    // that a debugger shows where it came from.
    inline void found() noexcept
    {
        if (trapOnCount)
            __builtin_trap();
    }

    // Each counter adds one only while the calling thread is armed. Deleting a null pointer is not
    // counted, because it frees nothing.
    inline void countNew() noexcept { if (armed) { found(); ++counted.operatorNew; } }
    inline void countDelete (void* p) noexcept { if (armed && p != nullptr) { found(); ++counted.operatorDelete; } }
    inline void countLock() noexcept { if (armed) { found(); ++counted.locks; } }

    // It always throws, which lets allocate and allocateAligned end with this call and no return
    // statement after it.
    [[noreturn]] void outOfMemory() { throw std::bad_alloc(); }
}

namespace tarnwick::test::rt
{
    std::string Counts::describe() const
    {
        return "operator new: " + std::to_string (operatorNew) + ", operator delete: " + std::to_string (operatorDelete)
             + ", malloc family: " + std::to_string (mallocCalls) + ", free: " + std::to_string (freeCalls)
             + ", locks: " + std::to_string (locks);
    }

    // Counts are cleared and the environment is read before armed is set. Any allocation made by
    // these steps therefore falls outside the count.
    ScopedArm::ScopedArm() noexcept
    {
        counted = {};
        trapOnCount = std::getenv ("TARNWICK_RT_TRAP") != nullptr;
        armed = true;
    }

    // Disarming leaves the totals alone, but the tests take them with counts() inside the scope.
    ScopedArm::~ScopedArm() noexcept { armed = false; }

    // Returns a copy of this thread's totals at the moment of the call.
    Counts ScopedArm::counts() const noexcept { return counted; }
}

//==============================================================================
// C allocation functions.
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer owns malloc and friends; its allocator reports every
// allocation and free (operator new included) through these hooks.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));
namespace
{
    // The sanitizer hooks see operator new too, because it reaches malloc through allocate.
    void onSanitizerMalloc (const volatile void*, size_t) { if (armed) { found(); ++counted.mallocCalls; } }
    void onSanitizerFree (const volatile void* p) { if (armed && p != nullptr) { found(); ++counted.freeCalls; } }

    // Runs during static initialisation. mallocCounted reports whether this call returned nonzero.
    const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onSanitizerMalloc, onSanitizerFree);
}

bool tarnwick::test::rt::mallocCounted() noexcept { return hooksInstalled != 0; }

#else
// glibc's allocator under its internal names, so the replacements below do not
// need dlsym (which may itself allocate).
extern "C"
{
    // These forward straight to glibc's allocator. Calling malloc here would recurse into the
    // replacement below.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
    inline void countMalloc() noexcept { if (armed) { found(); ++counted.mallocCalls; } }

    // Accepts powers of two only. For 64, 64 & 63 == 0, so it passes. For 48, 48 & 47 == 32, so it
    // is rejected, and so is 0.
    bool isValidAlignment (size_t alignment) noexcept
    {
        return alignment != 0 && (alignment & (alignment - 1)) == 0;
    }
}

extern "C"
{
    // In this build one new int counts twice: once in operatorNew and once here, because allocate
    // calls std::malloc.
    void* malloc (size_t size) noexcept
    {
        countMalloc();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size) noexcept
    {
        countMalloc();
        return __libc_calloc (count, size);
    }

    // Every call counts as one malloc-family call, even a null p or a shrink.
    void* realloc (void* p, size_t size) noexcept
    {
        countMalloc();
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size) noexcept
    {
        countMalloc();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size) noexcept
    {
        // Counted before the alignment check, so a rejected request still shows up as a finding.
        countMalloc();

        if (! isValidAlignment (alignment))
        {
            errno = EINVAL;
            return nullptr;
        }

        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size) noexcept
    {
        countMalloc();

        // Also requires a multiple of the pointer size. With 8-byte pointers an alignment of 4
        // gets EINVAL, and *result is left unchanged on every failure.
        if (! isValidAlignment (alignment) || alignment % sizeof (void*) != 0)
            return EINVAL;

        void* p = __libc_memalign (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
    }

    void free (void* p) noexcept
    {
        // A null free is forwarded but not counted, which matches countDelete.
        if (armed && p != nullptr)
        {
            found();
            ++counted.freeCalls;
        }

        __libc_free (p);
    }
}

// In this build the replacements above always run, so the C functions are always observable.
bool tarnwick::test::rt::mallocCounted() noexcept { return true; }
#endif

//==============================================================================
// Global operator new and delete, every form.
namespace
{
    // A size of 0 becomes 1, so each call gets its own non-null pointer. A null from malloc is
    // turned into std::bad_alloc.
    void* allocate (std::size_t size)
    {
        countNew();

        if (void* p = std::malloc (size != 0 ? size : 1))
            return p;

        outOfMemory();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        countNew();
        // Raises the alignment to at least the pointer size, which posix_memalign requires. For
        // example, align_val_t 4 becomes 8 with 8-byte pointers.
        const auto align = std::max (static_cast<std::size_t> (alignment), sizeof (void*));
        void* p = nullptr;

        if (posix_memalign (&p, align, size != 0 ? size : 1) == 0)
            return p;

        outOfMemory();
    }
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms share the throwing path and turn its bad_alloc into a null result.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, alignment); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, alignment); } catch (...) { return nullptr; }
}

// Every delete form, sized or aligned, is counted and released with free. Both malloc and
// posix_memalign memory can be freed that way.
void operator delete (void* p) noexcept { countDelete (p); std::free (p); }
void operator delete[] (void* p) noexcept { countDelete (p); std::free (p); }
void operator delete (void* p, std::size_t) noexcept { countDelete (p); std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { countDelete (p); std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { countDelete (p); std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { countDelete (p); std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { countDelete (p); std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { countDelete (p); std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { countDelete (p); std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { countDelete (p); std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { countDelete (p); std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { countDelete (p); std::free (p); }

//==============================================================================
// Blocking synchronisation entry points, forwarded to the next definition
// (glibc's, or a sanitizer's interceptor) found through dlsym (RTLD_NEXT).
namespace
{
    // Looks up the next definition on first use and caches it. Two threads racing here store the
    // same pointer, and a name that cannot be found aborts.
    template <typename Function>
    Function next (std::atomic<void*>& cache, const char* name) noexcept
    {
        void* f = cache.load (std::memory_order_acquire);

        if (f == nullptr)
        {
            f = dlsym (RTLD_NEXT, name);

            if (f == nullptr)
                std::abort();

            cache.store (f, std::memory_order_release);
        }

        return reinterpret_cast<Function> (f);
    }
}

// The noexcept clause must match glibc's declaration: the cancellation points
// (sem_wait, sem_timedwait) are declared without one.
#define TARNWICK_INTERPOSE(returnType, name, parameters, arguments, exceptionSpec)    \
    extern "C" returnType name parameters exceptionSpec                               \
    {                                                                                 \
        static std::atomic<void*> cache { nullptr };                                  \
        countLock();                                                                  \
        return next<returnType (*) parameters> (cache, #name) arguments;             \
    }

// Only acquiring calls are interposed. Each is counted before it is forwarded, so a try-lock
// counts whether or not it succeeds, and unlocking adds nothing. That is why CountLocks expects 5:
// two mutex locks, one shared read lock, one try-lock and one sem_wait.
TARNWICK_INTERPOSE (int, pthread_mutex_lock, (pthread_mutex_t* m), (m), noexcept)
TARNWICK_INTERPOSE (int, pthread_mutex_trylock, (pthread_mutex_t* m), (m), noexcept)
TARNWICK_INTERPOSE (int, pthread_mutex_timedlock, (pthread_mutex_t* m, const struct timespec* t), (m, t), noexcept)
TARNWICK_INTERPOSE (int, pthread_rwlock_rdlock, (pthread_rwlock_t* l), (l), noexcept)
TARNWICK_INTERPOSE (int, pthread_rwlock_wrlock, (pthread_rwlock_t* l), (l), noexcept)
TARNWICK_INTERPOSE (int, pthread_rwlock_tryrdlock, (pthread_rwlock_t* l), (l), noexcept)
TARNWICK_INTERPOSE (int, pthread_rwlock_trywrlock, (pthread_rwlock_t* l), (l), noexcept)
TARNWICK_INTERPOSE (int, pthread_rwlock_timedrdlock, (pthread_rwlock_t* l, const struct timespec* t), (l, t), noexcept)
TARNWICK_INTERPOSE (int, pthread_rwlock_timedwrlock, (pthread_rwlock_t* l, const struct timespec* t), (l, t), noexcept)
TARNWICK_INTERPOSE (int, pthread_spin_lock, (pthread_spinlock_t* l), (l), noexcept)
TARNWICK_INTERPOSE (int, pthread_spin_trylock, (pthread_spinlock_t* l), (l), noexcept)
TARNWICK_INTERPOSE (int, sem_wait, (sem_t* s), (s), )
TARNWICK_INTERPOSE (int, sem_trywait, (sem_t* s), (s), noexcept)
TARNWICK_INTERPOSE (int, sem_timedwait, (sem_t* s, const struct timespec* t), (s, t), )

#undef TARNWICK_INTERPOSE
