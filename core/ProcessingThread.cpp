#include "core/ProcessingThread.h"

#include <sched.h>

namespace duvo
{

namespace
{
thread_local int openScopes = 0;
} // namespace

ProcessingThread::Scope::Scope() noexcept
{
    ++openScopes;
}

ProcessingThread::Scope::~Scope()
{
    --openScopes;
}

bool ProcessingThread::isInsideProcessCall() noexcept
{
    return openScopes > 0;
}

bool ProcessingThread::isCurrent() noexcept
{
    if (openScopes > 0)
        return true;
    int policy = sched_getscheduler(0);
    if (policy < 0)
        return false;
    policy &= ~SCHED_RESET_ON_FORK;
    return policy == SCHED_FIFO || policy == SCHED_RR || policy == SCHED_DEADLINE;
}

} // namespace duvo
