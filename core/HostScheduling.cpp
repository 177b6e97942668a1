/*
 * Mirrors the host audio thread's scheduling for worker threads, one step lower. On the audio
 * thread, noteCallingThread reads the caller's policy only when the thread id changes. It derives
 * worker settings through workerSchedulingFor and bumps version when they differ. Each worker's
 * followFromWorker compares version with its own record and calls promote or makeOrdinary only
 * after a change.
 */
#include "core/HostScheduling.h"

#include "core/RealtimeThread.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace duvo
{

HostScheduling::Scheduling HostScheduling::workerSchedulingFor(int hostPolicy, int hostPriority) noexcept
{
    Scheduling scheduling;
    if (hostPolicy == SCHED_FIFO || hostPolicy == SCHED_RR)
    {
        scheduling.realtime = true;
        // Example: host priority 80 gives workers 79, and host priority 1 stays at 1.
        scheduling.priority = std::max(hostPriority - 1, 1);
    }
    return scheduling;
}

void HostScheduling::noteCallingThread() noexcept
{
    std::thread::id const caller = std::this_thread::get_id();
    if (seenThread.load(std::memory_order_relaxed) == caller)
        return;
    seenThread.store(caller, std::memory_order_relaxed);
    int policy = SCHED_OTHER;
    sched_param parameters{};
    if (pthread_getschedparam(pthread_self(), &policy, &parameters) != 0)
        return;
    Scheduling const wanted = workerSchedulingFor(policy, parameters.sched_priority);
    // Version 0 means nothing has been published yet, so the first seen thread always publishes.
    if (version.load(std::memory_order_relaxed) != 0 &&
        wanted.realtime == workerRealtime.load(std::memory_order_relaxed) &&
        wanted.priority == workerPriority.load(std::memory_order_relaxed))
        return;
    workerRealtime.store(wanted.realtime, std::memory_order_relaxed);
    workerPriority.store(wanted.priority, std::memory_order_relaxed);
    // The release increment follows both stores, so a worker that acquires the new version also
    // sees them.
    version.fetch_add(1, std::memory_order_release);
}

HostScheduling::Scheduling HostScheduling::getWorkerScheduling() const noexcept
{
    Scheduling scheduling;
    scheduling.realtime = workerRealtime.load(std::memory_order_acquire);
    scheduling.priority = workerPriority.load(std::memory_order_acquire);
    return scheduling;
}

void HostScheduling::followFromWorker(std::uint32_t& applied, char const* role) const noexcept
{
    std::uint32_t const current = version.load(std::memory_order_acquire);
    if (current == applied)
        return;
    applied = current;
    Scheduling const wanted = getWorkerScheduling();
    if (wanted.realtime && !RealtimeThread::workersStayOrdinary())
        RealtimeThread::promote(pthread_self(), role, wanted.priority);
    else
        RealtimeThread::makeOrdinary(pthread_self());
}

} // namespace duvo
