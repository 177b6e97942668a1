#include "core/ProcessingThread.h"

#include <pthread.h>
#include <sched.h>

#include <array>
#include <atomic>

namespace duvo
{

namespace
{

static_assert(sizeof(pthread_t) == sizeof(unsigned long), "a thread's handle fits an atomic word");

// The handles of the threads inside a scope, one entry per open scope; 0 marks a free entry.
std::array<std::atomic<unsigned long>, ProcessingThread::capacity> threadsInside{};

unsigned long self() noexcept
{
    return static_cast<unsigned long>(pthread_self());
}

// True when the calling thread holds an entry. Only the calling thread writes or clears its own handle,
// so what it reads of it is current.
bool isInsideProcessCall(unsigned long thread) noexcept
{
    for (auto const& entry : threadsInside)
        if (entry.load(std::memory_order_relaxed) == thread)
            return true;
    return false;
}

} // namespace

ProcessingThread::Scope::Scope() noexcept : slot(capacity)
{
    unsigned long const thread = self();
    for (std::size_t i = 0; i < capacity; ++i)
    {
        unsigned long expected = 0;
        if (threadsInside[i].load(std::memory_order_relaxed) == 0 &&
            threadsInside[i].compare_exchange_strong(expected, thread, std::memory_order_acq_rel))
        {
            slot = i;
            return;
        }
    }
}

ProcessingThread::Scope::~Scope()
{
    if (slot < capacity)
        threadsInside[slot].store(0, std::memory_order_release);
}

bool ProcessingThread::isCurrent() noexcept
{
    if (isInsideProcessCall(self()))
        return true;
    int policy = sched_getscheduler(0);
    if (policy < 0)
        return false;
    policy &= ~SCHED_RESET_ON_FORK;
    return policy == SCHED_FIFO || policy == SCHED_RR || policy == SCHED_DEADLINE;
}

} // namespace duvo
