/*
 * Replaces the global allocation functions with weak definitions backed by malloc and
 * aligned_alloc, and counts per thread each call to the two throwing forms of operator new made
 * while a Scope is alive. Array and nothrow forms forward to those two, so they are counted too,
 * and every delete form hands its pointer to std::free. A Scope snapshots the thread's running
 * total and raises the live-scope count. Nested scopes share that one total, so an inner scope's
 * allocations also show in the outer one.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace duvo::audio::testing
{

namespace
{
// Number of live Scopes on this thread; the running total below only grows while this is above
// zero.
thread_local int activeScopes = 0;
thread_local long allocations = 0;
} // namespace

AllocationCounter::Scope::Scope() : start(allocations)
{
    ++activeScopes;
}

AllocationCounter::Scope::~Scope()
{
    --activeScopes;
}

long AllocationCounter::Scope::count() const
{
    // A scope started at a total of 5 that then sees three allocations reports 8 - 5 = 3.
    return allocations - start;
}

void AllocationCounter::noteAllocation()
{
    if (activeScopes > 0)
        ++allocations;
}

bool AllocationCounter::isHooked()
{
    Scope scope;
    // One counted allocation should raise the count to 1; if the operator new in force never calls
    // noteAllocation, the count stays 0 and the result is false.
    auto probe = std::make_unique<int>(1);
    return scope.count() > 0 && *probe == 1;
}

} // namespace duvo::audio::testing

// Weak, so that another test file of this program may bring its own replacement.
__attribute__((weak)) void* operator new(std::size_t size)
{
    duvo::audio::testing::AllocationCounter::noteAllocation();
    // A zero-byte request asks malloc for one byte, so a successful call yields a usable non-null
    // pointer.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

__attribute__((weak)) void* operator new(std::size_t size, std::align_val_t alignment)
{
    duvo::audio::testing::AllocationCounter::noteAllocation();
    auto const align = static_cast<std::size_t>(alignment);
    // aligned_alloc takes a size that is a multiple of the alignment: 100 bytes at 64 round up to
    // (100 + 63) / 64 * 64 = 128, and a zero size becomes one alignment unit.
    std::size_t const rounded = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded))
        return p;
    throw std::bad_alloc();
}

__attribute__((weak)) void operator delete(void* p) noexcept
{
    std::free(p);
}

__attribute__((weak)) void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

__attribute__((weak)) void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}

__attribute__((weak)) void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

// The remaining forms route through the two above, so every allocation and release of the program
// meets the same allocator.
__attribute__((weak)) void* operator new[](std::size_t size)
{
    return ::operator new(size);
}

__attribute__((weak)) void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return ::operator new(size, alignment);
}

__attribute__((weak)) void* operator new(std::size_t size, std::nothrow_t const&) noexcept
{
    try
    {
        // A failed allocation surfaces here as std::bad_alloc and is turned into a null return.
        return ::operator new(size);
    }
    catch (...)
    {
        return nullptr;
    }
}

__attribute__((weak)) void* operator new[](std::size_t size, std::nothrow_t const&) noexcept
{
    try
    {
        return ::operator new(size);
    }
    catch (...)
    {
        return nullptr;
    }
}

__attribute__((weak)) void* operator new(std::size_t size, std::align_val_t alignment, std::nothrow_t const&) noexcept
{
    try
    {
        return ::operator new(size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

__attribute__((weak)) void operator delete[](void* p) noexcept
{
    std::free(p);
}

__attribute__((weak)) void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

__attribute__((weak)) void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}

__attribute__((weak)) void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

__attribute__((weak)) void operator delete(void* p, std::nothrow_t const&) noexcept
{
    std::free(p);
}

__attribute__((weak)) void operator delete[](void* p, std::nothrow_t const&) noexcept
{
    std::free(p);
}

__attribute__((weak)) void operator delete(void* p, std::align_val_t, std::nothrow_t const&) noexcept
{
    std::free(p);
}
