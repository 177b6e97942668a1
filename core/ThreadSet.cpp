#include "core/ThreadSet.h"

#include <pthread.h>

#include <cstdint>

namespace duvo
{

namespace
{

static_assert(sizeof(pthread_t) == sizeof(unsigned long), "a thread's handle fits an atomic word");

unsigned long self() noexcept
{
    return static_cast<unsigned long>(pthread_self());
}

// The entry a thread's search starts at. Handles are addresses of thread control blocks a stack apart, so
// their low bits hardly differ: every bit is mixed in (the finaliser of MurmurHash3).
std::size_t home(unsigned long thread) noexcept
{
    std::uint64_t h = thread;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return static_cast<std::size_t>(h) & (ThreadSet::capacity - 1);
}

} // namespace

// The entries carry nothing but the handles, and a thread only ever looks for its own, which no other
// thread writes or clears: relaxed order is enough throughout. Coherence gives a thread its own latest
// write of an entry (or a later one, which only comes after it cleared the entry), and a longest distance
// at least as long as the one it went itself.

ThreadSet::Scope::Scope(ThreadSet& s) noexcept : set(s), slot(capacity)
{
    unsigned long const thread = self();
    if (set.find(thread) < capacity)
        return; // inside a scope already: the outer one holds the entry
    std::size_t const start = home(thread);
    for (std::size_t distance = 0; distance < capacity; ++distance)
    {
        std::size_t const i = (start + distance) & (capacity - 1);
        unsigned long expected = 0;
        if (set.threads[i].load(std::memory_order_relaxed) == 0 &&
            set.threads[i].compare_exchange_strong(expected, thread, std::memory_order_relaxed))
        {
            std::size_t longest = set.longestProbe.load(std::memory_order_relaxed);
            while (longest < distance &&
                   !set.longestProbe.compare_exchange_weak(longest, distance, std::memory_order_relaxed))
            {
            }
            slot = i;
            return;
        }
    }
}

ThreadSet::Scope::~Scope()
{
    if (slot < capacity)
        set.threads[slot].store(0, std::memory_order_relaxed);
}

std::size_t ThreadSet::find(unsigned long thread) const noexcept
{
    // Free entries inside the run say nothing: a thread further on may have passed the entry while it was
    // taken.
    std::size_t const start = home(thread);
    std::size_t const longest = longestProbe.load(std::memory_order_relaxed);
    for (std::size_t distance = 0; distance <= longest; ++distance)
    {
        std::size_t const i = (start + distance) & (capacity - 1);
        if (threads[i].load(std::memory_order_relaxed) == thread)
            return i;
    }
    return capacity;
}

bool ThreadSet::containsCurrentThread() const noexcept
{
    return find(self()) < capacity;
}

} // namespace duvo
