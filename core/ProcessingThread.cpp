/*
 * Decides whether the calling thread plays audio blocks: first from the process-wide table of
 * threads inside a Scope, which needs no system call, then from its scheduling policy.
 */
#include "core/ProcessingThread.h"

#include "core/ThreadSet.h"

#include <sched.h>

namespace duvo
{

namespace
{

// The threads inside a process call.
constinit ThreadSet threadsInside;

} // namespace

ProcessingThread::Scope::Scope() noexcept : inside(threadsInside) {}

bool ProcessingThread::isCurrent() noexcept
{
    if (threadsInside.containsCurrentThread())
        return true;
    int policy = sched_getscheduler(0);
    if (policy < 0)
        return false;
    // The reset-on-fork flag may be ORed into the returned policy; it is cleared so a real-time
    // thread carrying it still matches.
    policy &= ~SCHED_RESET_ON_FORK;
    return policy == SCHED_FIFO || policy == SCHED_RR || policy == SCHED_DEADLINE;
}

} // namespace duvo
