#include "AllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

namespace
{
std::atomic<long> allocations{0};
} // namespace

namespace duvo::audio::testing
{

long allocationCount()
{
    return allocations.load(std::memory_order_relaxed);
}

bool allocationsAreCounted()
{
    long const before = allocationCount();
    auto probe = std::make_unique<int>(1);
    return allocationCount() > before && *probe == 1;
}

} // namespace duvo::audio::testing

// Weak, so that another test file may bring its own.
__attribute__((weak)) void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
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
