// The preloaded heap-call counter (see HeapCallCounter.h). Every replacement forwards to the C library's own
// allocator entry points (__libc_malloc and its kin), so no call goes through a symbol lookup that could
// itself allocate, and memory from any of them may be released by any other, as with the plain library.

#include "HeapCallCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>

#include <execinfo.h>
#include <pthread.h>

extern "C"
{
    void* __libc_malloc(std::size_t size);
    void* __libc_calloc(std::size_t count, std::size_t size);
    void* __libc_realloc(void* pointer, std::size_t size);
    void* __libc_memalign(std::size_t alignment, std::size_t size);
    void* __libc_valloc(std::size_t size);
    void* __libc_pvalloc(std::size_t size);
    void __libc_free(void* pointer);
}

namespace
{

constexpr int keptStacks = 16;
constexpr int keptFrames = 32;

std::atomic<unsigned long> watchedThread{0};
std::atomic<std::uint64_t> allocations{0};
std::atomic<std::uint64_t> frees{0};

// Call stacks of the first counted calls; tracing is set while one is taken (its own heap calls, when the
// unwinder makes any, are not counted).
std::atomic<int> numStacks{0};
std::atomic<bool> tracing{false};
void* stackFrames[keptStacks][keptFrames];
int stackDepths[keptStacks];

bool isWatched()
{
    unsigned long const watched = watchedThread.load(std::memory_order_relaxed);
    return watched != 0 && watched == static_cast<unsigned long>(pthread_self()) &&
           !tracing.load(std::memory_order_relaxed);
}

void keepStack()
{
    int const index = numStacks.load(std::memory_order_relaxed);
    if (index >= keptStacks)
        return;
    tracing.store(true, std::memory_order_relaxed);
    stackDepths[index] = backtrace(stackFrames[index], keptFrames);
    numStacks.store(index + 1, std::memory_order_release);
    tracing.store(false, std::memory_order_relaxed);
}

void countAllocation()
{
    if (!isWatched())
        return;
    allocations.fetch_add(1, std::memory_order_relaxed);
    keepStack();
}

void countFree(void* pointer)
{
    if (pointer == nullptr || !isWatched())
        return;
    frees.fetch_add(1, std::memory_order_relaxed);
    keepStack();
}

void* allocateAligned(std::size_t alignment, std::size_t size)
{
    countAllocation();
    return __libc_memalign(alignment, size);
}

void* newOrThrow(std::size_t size)
{
    countAllocation();
    if (void* p = __libc_malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* newAlignedOrThrow(std::size_t size, std::align_val_t alignment)
{
    countAllocation();
    if (void* p = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void release(void* pointer)
{
    countFree(pointer);
    __libc_free(pointer);
}

} // namespace

extern "C"
{

    __attribute__((visibility("default"))) void duvo_heap_counter_watch_this_thread()
    {
        // The unwinder is loaded on its first use, which allocates: do that now, before the thread counts.
        void* frame = nullptr;
        backtrace(&frame, 1);
        watchedThread.store(static_cast<unsigned long>(pthread_self()));
    }

    __attribute__((visibility("default"))) void duvo_heap_counter_watch_no_thread()
    {
        watchedThread.store(0);
    }

    __attribute__((visibility("default"))) DuvoHeapCallCounts duvo_heap_counter_read()
    {
        return {allocations.load(), frees.load()};
    }

    __attribute__((visibility("default"))) int duvo_heap_counter_traces(void** frames, int* depths,
                                                                        int maxStacks, int maxFrames)
    {
        int const n = numStacks.load(std::memory_order_acquire);
        int const count = n < maxStacks ? n : maxStacks;
        for (int k = 0; k < count; ++k)
        {
            int const depth = stackDepths[k] < maxFrames ? stackDepths[k] : maxFrames;
            std::memcpy(frames + k * maxFrames, stackFrames[k],
                        static_cast<std::size_t>(depth) * sizeof(void*));
            depths[k] = depth;
        }
        return count;
    }

    __attribute__((visibility("default"))) void duvo_heap_counter_clear_traces()
    {
        numStacks.store(0);
    }

    // ---- the C library's allocation functions
    // -----------------------------------------------------------------

    __attribute__((visibility("default"))) void* malloc(std::size_t size)
    {
        countAllocation();
        return __libc_malloc(size);
    }

    __attribute__((visibility("default"))) void* calloc(std::size_t count, std::size_t size)
    {
        countAllocation();
        return __libc_calloc(count, size);
    }

    __attribute__((visibility("default"))) void* realloc(void* pointer, std::size_t size)
    {
        countAllocation();
        return __libc_realloc(pointer, size);
    }

    __attribute__((visibility("default"))) void free(void* pointer)
    {
        release(pointer);
    }

    __attribute__((visibility("default"))) int posix_memalign(void** result, std::size_t alignment,
                                                              std::size_t size)
    {
        if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = allocateAligned(alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }

    __attribute__((visibility("default"))) void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        return allocateAligned(alignment, size);
    }

    __attribute__((visibility("default"))) void* memalign(std::size_t alignment, std::size_t size)
    {
        return allocateAligned(alignment, size);
    }

    __attribute__((visibility("default"))) void* valloc(std::size_t size)
    {
        countAllocation();
        return __libc_valloc(size);
    }

    __attribute__((visibility("default"))) void* pvalloc(std::size_t size)
    {
        countAllocation();
        return __libc_pvalloc(size);
    }
}

// ---- operator new and delete ------------------------------------------------------------------------------

__attribute__((visibility("default"))) void* operator new(std::size_t size)
{
    return newOrThrow(size);
}
__attribute__((visibility("default"))) void* operator new[](std::size_t size)
{
    return newOrThrow(size);
}
__attribute__((visibility("default"))) void* operator new(std::size_t size, std::nothrow_t const&) noexcept
{
    countAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
__attribute__((visibility("default"))) void* operator new[](std::size_t size, std::nothrow_t const&) noexcept
{
    countAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
__attribute__((visibility("default"))) void* operator new(std::size_t size, std::align_val_t alignment)
{
    return newAlignedOrThrow(size, alignment);
}
__attribute__((visibility("default"))) void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return newAlignedOrThrow(size, alignment);
}
__attribute__((visibility("default"))) void* operator new(std::size_t size, std::align_val_t alignment,
                                                          std::nothrow_t const&) noexcept
{
    return allocateAligned(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}
__attribute__((visibility("default"))) void* operator new[](std::size_t size, std::align_val_t alignment,
                                                            std::nothrow_t const&) noexcept
{
    return allocateAligned(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}

__attribute__((visibility("default"))) void operator delete(void* p) noexcept
{
    release(p);
}
__attribute__((visibility("default"))) void operator delete[](void* p) noexcept
{
    release(p);
}
__attribute__((visibility("default"))) void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
__attribute__((visibility("default"))) void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
__attribute__((visibility("default"))) void operator delete(void* p, std::nothrow_t const&) noexcept
{
    release(p);
}
__attribute__((visibility("default"))) void operator delete[](void* p, std::nothrow_t const&) noexcept
{
    release(p);
}
__attribute__((visibility("default"))) void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}
__attribute__((visibility("default"))) void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}
__attribute__((visibility("default"))) void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
__attribute__((visibility("default"))) void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
__attribute__((visibility("default"))) void operator delete(void* p, std::align_val_t,
                                                            std::nothrow_t const&) noexcept
{
    release(p);
}
__attribute__((visibility("default"))) void operator delete[](void* p, std::align_val_t,
                                                              std::nothrow_t const&) noexcept
{
    release(p);
}
