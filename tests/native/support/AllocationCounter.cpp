/*
 * Defines the C and C++ allocation functions for the test binary, counts calls to them per thread,
 * and hands the work to glibc. The C++ operators go through the C functions defined here, so one
 * new or delete is counted once. Counting happens only while the calling thread has a live
 * AllocationScope. The counters are never reset: a scope notes their values when it starts and
 * reports the difference.
 */
#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// The C allocator is replaced for the whole test binary (glibc exports its implementation as
// __libc_*), so allocations through malloc (JUCE's HeapBlock) count as well as operator new.

extern "C"
{
// The replacements call these names because calling malloc or free from inside them would recurse
// without end.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

namespace
{
// A depth instead of a flag, so that when an inner scope ends the outer one goes on counting.
thread_local int armedDepth = 0;
thread_local std::size_t threadAllocations = 0;
thread_local std::size_t threadFrees = 0;

inline void countAllocation() noexcept
{
    if (armedDepth > 0)
        ++threadAllocations;
}

inline void countFree (void* p) noexcept
{
    // Freeing null releases nothing, so it is left out.
    if (p != nullptr && armedDepth > 0)
        ++threadFrees;
}
} // namespace

extern "C"
{
void* malloc (std::size_t size)
{
    countAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    countAllocation();
    return __libc_calloc (n, size);
}

// Counts as one allocation even if the block grows in place, and not as a free: malloc, realloc,
// free gives 2 allocations and 1 free.
void* realloc (void* p, std::size_t size)
{
    countAllocation();
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    countAllocation();
    void* p = __libc_memalign (alignment, size);
    // The error is the return value here, and *out stays untouched on failure.
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

void free (void* p)
{
    countFree (p);
    __libc_free (p);
}
}

namespace
{
void* allocateOrThrow (std::size_t size)
{
    // malloc may answer a size of 0 with null, which would look like a failure, while operator new
    // must return a real pointer.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    if (void* p = memalign ((std::size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
// The size and alignment arguments of these forms can be ignored, since free needs just the
// pointer.
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace kibbo::test
{
AllocationScope::AllocationScope()
    : allocationsAtStart (threadAllocations), freesAtStart (threadFrees)
{
    ++armedDepth;
}

// The depth belongs to the thread, so a scope must end on the thread that created it.
AllocationScope::~AllocationScope() { --armedDepth; }

// Must be read on the scope's own thread; a counter at 5 on entry and 8 now gives 3.
std::size_t AllocationScope::allocations() const noexcept { return threadAllocations - allocationsAtStart; }
std::size_t AllocationScope::frees() const noexcept { return threadFrees - freesAtStart; }
} // namespace kibbo::test
