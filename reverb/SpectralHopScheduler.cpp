#include "reverb/SpectralHopScheduler.h"

#include "core/RealtimeThread.h"
#include "core/ScopedFlushToZero.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace duvo::audio
{

SpectralHopScheduler::SpectralHopScheduler(std::function<void(Job&, bool)> runHop) : run(std::move(runHop)) {}

SpectralHopScheduler::~SpectralHopScheduler()
{
    stop();
}

void SpectralHopScheduler::publish(std::int64_t sequence)
{
    posted.store(sequence + 1, std::memory_order_release);
    workerWake.fetch_add(1, std::memory_order_release);
    workerWake.notify_one();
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
    {
        ScopedFlushToZero const flushToZero;
        run(job, job.cancelled.load(std::memory_order_acquire));
    }
    if (fromProcessingThread)
        inlineHops.fetch_add(1, std::memory_order_relaxed);
    finished.store(next + 1, std::memory_order_release);
    finishedSignal.fetch_add(1, std::memory_order_release);
    finishedSignal.notify_all();
    if (fromProcessingThread && next + 1 < posted.load(std::memory_order_acquire))
    {
        // The worker may have found this hop taken and gone to sleep.
        workerWake.fetch_add(1, std::memory_order_release);
        workerWake.notify_one();
    }
    return true;
}

void SpectralHopScheduler::start()
{
    if (worker.joinable())
        return;
    workerExit.store(false);
    try
    {
        worker = std::thread([this] { workerLoop(); });
        // The processing thread may wait for a hop in work: the worker must not lose the processor to
        // normal threads meanwhile (where refused, it runs at normal priority, as told on std::cerr).
        RealtimeThread::promote(worker, "the spectral reverb's hop worker");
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
    workerWake.fetch_add(1, std::memory_order_release);
    workerWake.notify_one();
    worker.join();
}

void SpectralHopScheduler::workerLoop()
{
    for (;;)
    {
        int const wake = workerWake.load(std::memory_order_acquire);
        if (workerExit.load())
            return;
        if (tryRunNext(false))
            continue;
        // A hop the processing thread runs: wait for it to finish, then take the next one.
        if (claimed.load(std::memory_order_acquire) > finished.load(std::memory_order_acquire))
        {
            int const signal = finishedSignal.load(std::memory_order_acquire);
            if (claimed.load(std::memory_order_acquire) > finished.load(std::memory_order_acquire))
                finishedSignal.wait(signal, std::memory_order_acquire);
            continue;
        }
        workerWake.wait(wake, std::memory_order_acquire);
    }
}

} // namespace duvo::audio
