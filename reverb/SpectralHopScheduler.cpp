#include "reverb/SpectralHopScheduler.h"

#include "core/ScopedFlushToZero.h"
#include "core/ThreadName.h"

#include <algorithm>
#include <chrono>

#include <sched.h>
#include <system_error>
#include <utility>

namespace duvo::audio
{

namespace
{
std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

SpectralHopScheduler::SpectralHopScheduler(std::function<void(Job&, bool)> runHop) : run(std::move(runHop)) {}

SpectralHopScheduler::~SpectralHopScheduler()
{
    stop();
}

void SpectralHopScheduler::publish(std::int64_t sequence, bool wakeNow)
{
    if (!hostNotedByOwner.load(std::memory_order_relaxed))
        host.noteCallingThread();
    posted.store(sequence + 1, std::memory_order_release);
    if (wakeNow)
        workerWake.ringAndWake();
    else
        workerWake.ring();
}

std::int64_t SpectralHopScheduler::cancelUnstarted()
{
    std::int64_t const end = posted.load(std::memory_order_relaxed);
    for (std::int64_t s = std::max(claimed.load(std::memory_order_acquire), end - numJobs); s < end; ++s)
        jobOf(s).cancelled.store(true, std::memory_order_release);
    return end;
}

void SpectralHopScheduler::finish(std::int64_t sequence)
{
    bool waited = false;
    bool woken = false;
    while (finished.load(std::memory_order_acquire) <= sequence)
    {
        std::int64_t const next = finished.load(std::memory_order_acquire);
        // Nobody has started the next hop: run it here (unless it redesigns, see tryRunNext).
        if (tryRunNext(true))
            continue;
        if (!waited)
        {
            waited = true;
            workerWaits.fetch_add(1, std::memory_order_relaxed);
        }
        // A hop this thread leaves to the worker that the worker has not started: it would find it only at
        // its next look, so it is woken (a system call, only for such a hop).
        if (!woken && claimed.load(std::memory_order_acquire) <= next &&
            next < posted.load(std::memory_order_acquire))
        {
            woken = true;
            workerWake.ringAndWake();
        }
        int const signal = finishedSignal.load(std::memory_order_acquire);
        if (finished.load(std::memory_order_acquire) > next)
            continue;
        finishedSignal.wait(signal, std::memory_order_acquire);
    }
}

bool SpectralHopScheduler::tryRunNext(bool fromProcessingThread)
{
    std::int64_t const next = finished.load(std::memory_order_acquire);
    if (next >= posted.load(std::memory_order_acquire))
        return false;
    // A hop that redesigns the responses allocates: the processing thread leaves it to the worker.
    if (fromProcessingThread && jobOf(next).update && worker.joinable())
        return false;
    std::int64_t expected = next;
    if (!claimed.compare_exchange_strong(expected, next + 1, std::memory_order_acq_rel))
        return false; // the other side is running it
    Job& job = jobOf(next);
    AtomicHopRecord& record = hopRecords[static_cast<std::size_t>(next % numHopRecords)];
    record.sequence.store(-1, std::memory_order_relaxed);
    record.startNs.store(nowNs(), std::memory_order_relaxed);
    record.processor.store(sched_getcpu(), std::memory_order_relaxed);
    record.byWorker.store(!fromProcessingThread, std::memory_order_relaxed);
    {
        ScopedFlushToZero const flushToZero;
        run(job, job.cancelled.load(std::memory_order_acquire));
    }
    record.endNs.store(nowNs(), std::memory_order_relaxed);
    record.sequence.store(next, std::memory_order_release);
    if (fromProcessingThread)
        inlineHops.fetch_add(1, std::memory_order_relaxed);
    finished.store(next + 1, std::memory_order_release);
    if (fromProcessingThread)
    {
        // Only the processing thread waits for a hop to finish: it is not told of its own. The worker may
        // have looked while this ran and found the next hop not yet its turn: it looks again within its
        // interval (a ring, no system call).
        if (next + 1 < posted.load(std::memory_order_acquire))
            workerWake.ring();
    }
    else
    {
        finishedSignal.fetch_add(1, std::memory_order_release);
        finishedSignal.notify_all();
    }
    return true;
}

SpectralHopScheduler::HopRecord SpectralHopScheduler::getHopRecord(std::int64_t sequence) const
{
    HopRecord result;
    if (sequence < 0)
        return result;
    AtomicHopRecord const& record = hopRecords[static_cast<std::size_t>(sequence % numHopRecords)];
    if (record.sequence.load(std::memory_order_acquire) != sequence)
        return result;
    result.sequence = sequence;
    result.startNs = record.startNs.load(std::memory_order_relaxed);
    result.endNs = record.endNs.load(std::memory_order_relaxed);
    result.processor = record.processor.load(std::memory_order_relaxed);
    result.byWorker = record.byWorker.load(std::memory_order_relaxed);
    return result;
}

void SpectralHopScheduler::start()
{
    if (worker.joinable())
        return;
    workerExit.store(false);
    // A new worker looks for hops for a while before it may sleep.
    workerWake.rouse();
    try
    {
        worker = std::thread([this] { workerLoop(); });
    }
    catch (std::system_error const&)
    {
        // Without a worker every hop runs on the processing thread, as a fallback.
    }
}

void SpectralHopScheduler::stop()
{
    if (!worker.joinable())
        return;
    workerExit.store(true);
    workerWake.ringAndWake();
    worker.join();
}

void SpectralHopScheduler::workerLoop()
{
    // The processing thread may wait for a hop in work: the worker must not lose the processor to ordinary
    // threads meanwhile, nor ever take it from the processing thread. It follows that thread's scheduling,
    // just below it (HostScheduling).
    ThreadName::setForThisThread("duvo hops");
    std::uint32_t followed = 0;
    for (;;)
    {
        host.followFromWorker(followed, "the spectral reverb's hop worker");
        std::uint32_t const wake = workerWake.count();
        if (workerExit.load())
            return;
        if (tryRunNext(false))
            continue;
        // Nothing to take: no hop posted, or the processing thread is running the one before (it rings
        // when it is done and another waits).
        workerWake.waitForRing(wake);
    }
}

} // namespace duvo::audio
