#pragma once

#include "core/ScopedFlushToZero.h"
#include "core/ThreadName.h"
#include "core/WorkerSignal.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <tuple>
#include <utility>

namespace duvo
{

// One background thread that runs only the most recently posted job and publishes the job's result for a
// real-time consumer to collect without ever waiting for a job.
//
// At most one job waits: a newer add() replaces a job the worker has not taken yet (the older one is
// dropped unrun). At most one result waits: a newer result replaces one that was not collected.
//
// Lock-free hand-over: jobs and results sit in small fixed tables of slots. A slot is claimed with an
// atomic flag, filled by its claimer, and handed on by exchanging its index into one atomic word (the
// waiting job, the waiting result); whoever exchanges it out owns it alone. So post, hasPendingTask,
// takeResult and cancel are a few atomic operations and never wait for the worker, whatever it is doing
// (running a job, or publishing a result whose move is slow). Between jobs the worker sleeps on a
// doorbell (WorkerSignal): a post from a thread that plays live only rings it, without the system call
// of a wake-up, and the worker takes the job within its poll interval; a post that may block wakes it at
// once.
//
// Beside the jobs, the worker can do one piece of upkeep of its owner's (a chore, given at construction)
// when asked (requestChore: an atomic flag and a ring, nothing more), between jobs; it publishes nothing.
//
// A job that throws publishes nothing: the worker writes the exception's text to std::cerr and goes on
// serving later jobs. The worker switches on flush-to-zero/denormals-are-zero before it runs anything.
//
// Threads: add allocates (the bound job) and may run on any thread; post with a small callable does not;
// hasPendingTask, takeResult and cancel never allocate, never free and may run on the audio thread
// (takeResult moves the result into `out`, so the value `out` held before is released by the caller; a
// result dropped by cancel is released by the worker). Several threads may post and collect at once (up
// to jobSlots - 2 posting and resultSlots - 2 collecting at the same moment; beyond that a caller spins
// until a slot comes free). waitUntilIdle waits for the worker: never on a thread that plays live, only
// where waiting is allowed (an offline render). The destructor blocks until a running job, and a job still
// pending, have run.
template <typename T> class UpdateSequencer
{
public:
    // `name` names the worker thread (at most 15 characters) for system tools; `chore` is the upkeep it
    // does when asked (requestChore), if any.
    explicit UpdateSequencer(char const* name = "duvo update", std::function<void()> chore = {})
        : threadName(name), upkeep(std::move(chore))
    {
        // Started in the body: the worker must see every member constructed.
        workerThread = std::make_unique<std::thread>([this] { workerThreadFunction(); });
    }

    // How soon an awake worker finds a job posted without waking it; it stays awake for sleepAfter after
    // its last job.
    static constexpr std::chrono::microseconds pollInterval{10000};
    static constexpr std::chrono::microseconds sleepAfter{WorkerSignal::defaultSleepAfter};

    virtual ~UpdateSequencer()
    {
        exitRequested.store(true, std::memory_order_release);
        wake.ringAndWake();
        if (workerThread && workerThread->joinable())
            workerThread->join();
    }

    UpdateSequencer(UpdateSequencer const&) = delete;
    UpdateSequencer& operator=(UpdateSequencer const&) = delete;

    // Posts function(args...) (the arguments are copied or moved in and passed as lvalues) as the job to
    // run next, replacing a job that has not been taken yet, and wakes the worker at once.
    template <typename Function, typename... Args> void add(Function&& function, Args&&... args)
    {
        post([function = std::forward<Function>(function),
              arguments = std::make_tuple(std::forward<Args>(args)...)]() mutable -> T
             { return std::apply(function, arguments); },
             true);
    }

    // Posts a ready-made job, replacing one that has not been taken yet. A callable small enough for
    // std::function's own storage (a lambda holding two pointers, say) makes this allocation-free, and the
    // replaced job is released here. wakeNow false: the worker is not woken (no system call: the audio
    // thread posts that way while it plays live) and takes the job within pollInterval; true: at once.
    void post(std::function<T()> job, bool wakeNow)
    {
        int const slot = claim(jobClaimed);
        jobs[static_cast<std::size_t>(slot)] = std::move(job);
        int const replaced = pendingJob.exchange(slot, std::memory_order_acq_rel);
        if (wakeNow)
            wake.ringAndWake();
        else
            wake.ring();
        if (replaced != none)
            dropJob(replaced);
    }

    // Asks the worker to do its chore once more, between jobs (real-time safe: a flag and a ring, which
    // wakes the worker only when it sleeps without a clock). Any thread.
    void requestChore() noexcept
    {
        choreRequested.store(true, std::memory_order_release);
        wake.ring();
    }

    // Tells the worker that jobs may come soon (WorkerSignal::rouse: a system call only when it sleeps), so
    // that posts from the audio thread need not wake it. Threads that may block only.
    void rouse() { wake.rouse(); }

    // True while a posted job has not been taken by the worker; a running job does not count.
    bool hasPendingTask() const { return pendingJob.load(std::memory_order_acquire) != none; }
    // True while the worker runs a job whose result is not yet published.
    bool isRunningJob() const { return jobRunning.load(std::memory_order_acquire); }
    // True while a job is pending or running, or its result waits to be taken.
    bool isBusy() const
    {
        return hasPendingTask() || isRunningJob() || readyResult.load(std::memory_order_acquire) != none;
    }

    // Waits until no job is pending or running, so that the last posted job's result (if it gave one) is
    // published, or until `limit` has passed; true when idle. A job that waits for the caller in turn (for a
    // lock the caller holds) ends the wait at the limit instead of for ever. Polls: offline use only.
    bool waitUntilIdle(std::chrono::milliseconds limit) const
    {
        auto const deadline = std::chrono::steady_clock::now() + limit;
        // The worker marks itself running before it takes a job, so "nothing pending" read after a take
        // also reads "running" until the job's result is published.
        while (pendingJob.load() != none || jobRunning.load())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }

    // Moves a published, not yet collected result into `out` and returns true; otherwise returns false
    // and leaves `out` as it was.
    bool takeResult(T& out)
    {
        int const slot = readyResult.exchange(none, std::memory_order_acq_rel);
        if (slot == none)
            return false;
        out = std::move(results[static_cast<std::size_t>(slot)]);
        resultClaimed[static_cast<std::size_t>(slot)].store(false, std::memory_order_release);
        return true;
    }

    // Drops a job not yet taken (it never runs) and a result not yet collected. A job that is already
    // running still publishes its result afterwards.
    void cancel()
    {
        if (int const job = pendingJob.exchange(none, std::memory_order_acq_rel); job != none)
            dropJob(job);
        // The dropped result stays in its slot until the worker reuses the slot (or the destructor runs):
        // releasing it is the worker's work, not the caller's.
        if (int const result = readyResult.exchange(none, std::memory_order_acq_rel); result != none)
            resultClaimed[static_cast<std::size_t>(result)].store(false, std::memory_order_release);
    }

private:
    static constexpr int none = -1;
    // The worker's job, the waiting one, and those being filled by posting threads.
    static constexpr int jobSlots = 4;
    // The worker's result being filled, the waiting one, and those being moved out by collecting threads.
    static constexpr int resultSlots = 4;

    // Claims a free slot of the table whose flags are given; spins only while every slot is in use.
    template <std::size_t N> static int claim(std::array<std::atomic<bool>, N>& claimed)
    {
        for (;;)
        {
            for (std::size_t i = 0; i < N; ++i)
                if (!claimed[i].load(std::memory_order_relaxed) &&
                    !claimed[i].exchange(true, std::memory_order_acquire))
                    return static_cast<int>(i);
            std::this_thread::yield();
        }
    }

    void dropJob(int slot)
    {
        jobs[static_cast<std::size_t>(slot)] = nullptr;
        jobClaimed[static_cast<std::size_t>(slot)].store(false, std::memory_order_release);
    }

    void publish(T value)
    {
        int const slot = claim(resultClaimed);
        // Assigning releases what a collected or dropped result left in the slot, here on the worker.
        results[static_cast<std::size_t>(slot)] = std::move(value);
        int const replaced = readyResult.exchange(slot, std::memory_order_acq_rel);
        if (replaced != none)
        {
            results[static_cast<std::size_t>(replaced)] = T{};
            resultClaimed[static_cast<std::size_t>(replaced)].store(false, std::memory_order_release);
        }
    }

    // Runs work on the worker; an exception it throws is reported on std::cerr and ends only that work.
    template <typename Work> static void runReporting(Work&& work, char const* what)
    {
        try
        {
            work();
        }
        catch (std::exception const& e)
        {
            std::cerr << e.what() << '\n';
        }
        catch (...)
        {
            std::cerr << "Unknown exception in an update " << what << '\n';
        }
    }

    void runJob(int slot)
    {
        std::function<T()> job = std::move(jobs[static_cast<std::size_t>(slot)]);
        jobs[static_cast<std::size_t>(slot)] = nullptr;
        jobClaimed[static_cast<std::size_t>(slot)].store(false, std::memory_order_release);
        runReporting(
            [&]
            {
                T value = job();
                job = nullptr;
                publish(std::move(value));
            },
            "job");
    }

    void runChore()
    {
        if (upkeep)
            runReporting(upkeep, "chore");
    }

    void workerThreadFunction()
    {
        ScopedFlushToZero const flushToZero;
        ThreadName::setForThisThread(threadName);

        // Exit is decided only when nothing is pending: a job still pending when the destructor runs is
        // run once, whether this thread was idle, busy with an earlier job or not yet started. The exit
        // flag is read before the look for a job, so a job posted before the destructor began is seen.
        // A look that finds nothing (the doorbell's polls) leaves jobRunning alone, so an idle worker never
        // reads as busy.
        for (;;)
        {
            std::uint32_t const seen = wake.count();
            bool const exiting = exitRequested.load(std::memory_order_acquire);
            if (choreRequested.load(std::memory_order_acquire) && choreRequested.exchange(false))
            {
                runChore();
                continue;
            }
            if (pendingJob.load() != none)
            {
                jobRunning.store(true);
                if (int const slot = pendingJob.exchange(none); slot != none)
                {
                    runJob(slot);
                    jobRunning.store(false);
                    continue;
                }
                jobRunning.store(false);
            }
            if (exiting)
                return;
            wake.waitForRing(seen);
        }
    }

    char const* threadName;
    std::function<void()> upkeep;
    std::atomic<bool> choreRequested{false};
    std::unique_ptr<std::thread> workerThread;
    std::atomic<bool> exitRequested{false};
    WorkerSignal wake{pollInterval, sleepAfter};
    // Set from before the worker looks for a job until that job's result is published (waitUntilIdle).
    std::atomic<bool> jobRunning{false};

    std::array<std::function<T()>, jobSlots> jobs;
    std::array<std::atomic<bool>, jobSlots> jobClaimed{};
    std::atomic<int> pendingJob{none};

    std::array<T, resultSlots> results{};
    std::array<std::atomic<bool>, resultSlots> resultClaimed{};
    std::atomic<int> readyResult{none};
};

} // namespace duvo
