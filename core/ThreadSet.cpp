#include "core/ThreadSet.h"

#include <pthread.h>

namespace duvo
{

namespace
{

static_assert(sizeof(pthread_t) == sizeof(unsigned long), "a thread's handle fits an atomic word");

unsigned long self() noexcept
{
    return static_cast<unsigned long>(pthread_self());
}

} // namespace

ThreadSet::Scope::Scope(ThreadSet& s) noexcept : set(s), slot(capacity)
{
    unsigned long const thread = self();
    for (std::size_t i = 0; i < capacity; ++i)
    {
        unsigned long expected = 0;
        if (set.threads[i].load(std::memory_order_relaxed) == 0 &&
            set.threads[i].compare_exchange_strong(expected, thread, std::memory_order_acq_rel))
        {
            slot = i;
            return;
        }
    }
}

ThreadSet::Scope::~Scope()
{
    if (slot < capacity)
        set.threads[slot].store(0, std::memory_order_release);
}

bool ThreadSet::containsCurrentThread() const noexcept
{
    // Only the calling thread writes or clears its own handle, so what it reads of it is current.
    unsigned long const thread = self();
    for (auto const& entry : threads)
        if (entry.load(std::memory_order_relaxed) == thread)
            return true;
    return false;
}

} // namespace duvo
