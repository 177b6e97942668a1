#include "support/AllocationCounter.h"

#include <cstdlib>
#include <execinfo.h>
#include <new>
#include <unistd.h>

namespace duvo::audio::testing
{

namespace
{
thread_local int activeScopes = 0;
thread_local long allocations = 0;
thread_local long releases = 0;
thread_local bool tracing = false;

bool const traceRequested = std::getenv("DUVO_TRACE_ALLOCATIONS") != nullptr;

void trace(char const* what)
{
    if (!traceRequested || tracing)
        return;
    tracing = true;
    void* frames[24];
    int const depth = backtrace(frames, 24);
    ssize_t const ignored = write(2, what, __builtin_strlen(what));
    (void)ignored;
    backtrace_symbols_fd(frames, depth, 2);
    tracing = false;
}
} // namespace

AllocationCounter::Scope::Scope() : CountingScope(allocations, activeScopes), freeStart(releases) {}

long AllocationCounter::Scope::frees() const
{
    return releases - freeStart;
}

void AllocationCounter::noteAllocation()
{
    if (activeScopes > 0)
    {
        ++allocations;
        trace("---- allocation\n");
    }
}

void AllocationCounter::noteFree(void* p)
{
    if (activeScopes > 0 && p != nullptr)
    {
        ++releases;
        trace("---- free\n");
    }
}

bool AllocationCounter::isHooked()
{
    // A call of the function itself: a new-expression whose result is not kept may be left out.
    Scope scope;
    void* const probe = ::operator new(sizeof(int));
    long const counted = scope.count();
    ::operator delete(probe);
    return counted > 0;
}

} // namespace duvo::audio::testing

// Weak, so that another test file of this program may bring its own replacement.
__attribute__((weak)) void* operator new(std::size_t size)
{
    duvo::audio::testing::AllocationCounter::noteAllocation();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

__attribute__((weak)) void* operator new(std::size_t size, std::align_val_t alignment)
{
    duvo::audio::testing::AllocationCounter::noteAllocation();
    auto const align = static_cast<std::size_t>(alignment);
    std::size_t const rounded = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded))
        return p;
    throw std::bad_alloc();
}

__attribute__((weak)) void operator delete(void* p) noexcept
{
    duvo::audio::testing::AllocationCounter::noteFree(p);
    std::free(p);
}

__attribute__((weak)) void operator delete(void* p, std::size_t) noexcept
{
    duvo::audio::testing::AllocationCounter::noteFree(p);
    std::free(p);
}

__attribute__((weak)) void operator delete(void* p, std::align_val_t) noexcept
{
    duvo::audio::testing::AllocationCounter::noteFree(p);
    std::free(p);
}

__attribute__((weak)) void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    duvo::audio::testing::AllocationCounter::noteFree(p);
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
    duvo::audio::testing::AllocationCounter::noteFree(p);
    std::free(p);
}

__attribute__((weak)) void operator delete[](void* p, std::size_t) noexcept
{
    duvo::audio::testing::AllocationCounter::noteFree(p);
    std::free(p);
}

__attribute__((weak)) void operator delete[](void* p, std::align_val_t) noexcept
{
    duvo::audio::testing::AllocationCounter::noteFree(p);
    std::free(p);
}

__attribute__((weak)) void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    duvo::audio::testing::AllocationCounter::noteFree(p);
    std::free(p);
}

__attribute__((weak)) void operator delete(void* p, std::nothrow_t const&) noexcept
{
    duvo::audio::testing::AllocationCounter::noteFree(p);
    std::free(p);
}

__attribute__((weak)) void operator delete[](void* p, std::nothrow_t const&) noexcept
{
    duvo::audio::testing::AllocationCounter::noteFree(p);
    std::free(p);
}

__attribute__((weak)) void operator delete(void* p, std::align_val_t, std::nothrow_t const&) noexcept
{
    duvo::audio::testing::AllocationCounter::noteFree(p);
    std::free(p);
}
