#pragma once

#include "core/ScopedFlushToZero.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

namespace duvo
{

// One background thread that runs only the most recently posted job and publishes the job's result for a
// real-time consumer to collect without ever waiting for a job.
//
// At most one job waits: a newer add() replaces a job the worker has not taken yet (the older one is
// dropped unrun). At most one result waits: a newer result replaces one that was not collected. Neither
// lock is held while a job runs, so hasPendingTask() and takeResult() cost one short critical section.
//
// A job that throws publishes nothing: the worker writes the exception's text to std::cerr and goes on
// serving later jobs. The worker switches on flush-to-zero/denormals-are-zero before it runs anything.
//
// Threads: add allocates (the bound job) and may run on any thread; post with a small callable does not;
// hasPendingTask, takeResult and cancel
// never allocate and may run on the audio thread (takeResult moves the result into `out`, so the value
// `out` held before is released by the caller). waitUntilIdle waits for the worker: never on a thread that
// plays live, only where waiting is allowed (an offline render). The destructor blocks until a running
// job, and a job still pending, have run.
template <typename T> class UpdateSequencer
{
public:
    UpdateSequencer()
    {
        // Started in the body: the worker must see every member constructed.
        workerThread = std::make_unique<std::thread>([this] { workerThreadFunction(); });
    }

    virtual ~UpdateSequencer()
    {
        {
            std::lock_guard<std::mutex> lock(taskMutex);
            exitRequested.store(true);
            taskCondition.notify_one();
        }
        if (workerThread && workerThread->joinable())
            workerThread->join();
    }

    UpdateSequencer(UpdateSequencer const&) = delete;
    UpdateSequencer& operator=(UpdateSequencer const&) = delete;

    // Posts function(args...) (the arguments are copied or moved in and passed as lvalues) as the job to
    // run next, replacing a job that has not been taken yet.
    template <typename Function, typename... Args> void add(Function&& function, Args&&... args)
    {
        std::function<T()> job = [function = std::forward<Function>(function),
                                  arguments = std::make_tuple(std::forward<Args>(args)...)]() mutable -> T
        { return std::apply(function, arguments); };

        std::function<T()> replaced;
        {
            std::lock_guard<std::mutex> lock(taskMutex);
            replaced = std::exchange(pendingTask, std::move(job));
            taskPending = true;
            taskCondition.notify_one();
        }
        // A dropped job is released outside the lock.
    }

    // Posts a ready-made job, replacing one that has not been taken yet. A callable small enough for
    // std::function's own storage (a lambda holding two pointers, say) makes this allocation-free, and the
    // replaced job is released here: the audio thread may post that way.
    void post(std::function<T()> job)
    {
        std::function<T()> replaced;
        {
            std::lock_guard<std::mutex> lock(taskMutex);
            replaced = std::exchange(pendingTask, std::move(job));
            taskPending = true;
            taskCondition.notify_one();
        }
    }

    // True while a posted job has not been taken by the worker; a running job does not count.
    bool hasPendingTask()
    {
        std::lock_guard<std::mutex> lock(taskMutex);
        return taskPending;
    }

    // Waits until no job is pending or running, so that the last posted job's result (if it gave one) is
    // published, or until `limit` has passed. True when idle. A job that waits for the caller in turn
    // (for a lock the caller holds) ends the wait at the limit instead of for ever.
    bool waitUntilIdle(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(taskMutex);
        return idleCondition.wait_for(lock, limit, [this] { return !taskPending && !jobRunning; });
    }

    // Moves a published, not yet collected result into `out` and returns true; otherwise returns false
    // and leaves `out` as it was.
    bool takeResult(T& out)
    {
        std::lock_guard<std::mutex> lock(resultMutex);
        if (!resultReady)
            return false;
        out = std::move(result);
        resultReady = false;
        return true;
    }

    // Like takeResult, but `inout`'s previous value goes to the sequencer instead of being released by the
    // caller: the worker releases it when it publishes its next result (or the destructor does). So the
    // audio thread can swap in a new object and free nothing.
    bool exchangeResult(T& inout)
    {
        std::lock_guard<std::mutex> lock(resultMutex);
        if (!resultReady)
            return false;
        std::swap(result, inout);
        resultReady = false;
        return true;
    }

    // Drops a job not yet taken (it never runs) and a result not yet collected. A job that is already
    // running still publishes its result afterwards.
    void cancel()
    {
        {
            std::lock_guard<std::mutex> lock(taskMutex);
            taskPending = false;
            if (!jobRunning)
                idleCondition.notify_all();
        }
        {
            std::lock_guard<std::mutex> lock(resultMutex);
            resultReady = false;
        }
    }

private:
    void workerThreadFunction()
    {
        ScopedFlushToZero const flushToZero;

        // Exit is decided only under the task lock and only when nothing is pending: a job still pending
        // when the destructor runs is run once, whether this thread was idle, busy with an earlier job or
        // not yet started.
        for (;;)
        {
            std::function<T()> job;
            {
                std::unique_lock<std::mutex> lock(taskMutex);
                taskCondition.wait(lock, [this] { return taskPending || exitRequested.load(); });
                // When exit is requested, a job still pending runs once more.
                if (!taskPending)
                    return;
                job = std::move(pendingTask);
                pendingTask = nullptr;
                taskPending = false;
                jobRunning = true;
            }

            try
            {
                T value = job();
                job = nullptr;
                {
                    std::lock_guard<std::mutex> lock(resultMutex);
                    // Swapping leaves an uncollected earlier result in `value`, released below outside
                    // the lock.
                    std::swap(result, value);
                    resultReady = true;
                }
            }
            catch (std::exception const& e)
            {
                std::cerr << e.what() << '\n';
            }
            catch (...)
            {
                std::cerr << "Unknown exception in an update job\n";
            }
            job = nullptr;
            {
                std::lock_guard<std::mutex> lock(taskMutex);
                jobRunning = false;
                if (!taskPending)
                    idleCondition.notify_all();
            }
        }
    }

    std::unique_ptr<std::thread> workerThread;
    std::atomic<bool> exitRequested{false};
    std::mutex taskMutex;
    std::function<T()> pendingTask;
    bool taskPending = false;
    // A job taken from pendingTask is running; cleared once its result is published (task lock).
    bool jobRunning = false;
    std::condition_variable taskCondition;
    std::condition_variable idleCondition;
    std::mutex resultMutex;
    T result{};
    bool resultReady = false;
};

} // namespace duvo
