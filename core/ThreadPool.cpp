#include "core/ThreadPool.h"

#include "core/ScopedFlushToZero.h"

#include <exception>
#include <iostream>

namespace duvo
{

ThreadPool::ThreadPool(int numThreads)
{
    // The threads start only here, once every member exists.
    try
    {
        for (int i = 0; i < numThreads; ++i)
            workers.emplace_back([this] { workerThreadFunction(); });
    }
    catch (...)
    {
        // Without this the running workers' std::thread objects would be destroyed joinable.
        stop();
        throw;
    }
}

ThreadPool::~ThreadPool()
{
    stop();
    // The queued tasks die with the list; their futures then report a broken promise.
}

void ThreadPool::stop()
{
    stopping.store(true);
    std::unique_lock<std::mutex> lock(tasksMutex);
    tasksCondition.notify_all();
    while (!workers.empty())
    {
        // Take the thread out before joining, so that two concurrent calls never join the same one.
        std::thread worker = std::move(workers.back());
        workers.pop_back();
        lock.unlock();
        if (worker.joinable())
            worker.join();
        lock.lock();
    }
}

void ThreadPool::workerThreadFunction()
{
    ScopedFlushToZero const flushToZero;

    for (;;)
    {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(tasksMutex);
            tasksCondition.wait(lock, [this] { return stopping.load() || !tasks.empty(); });
            if (stopping.load())
                return;
            task = std::move(tasks.front());
            tasks.pop_front();
        }

        // A packaged task stores its own exceptions in its future; this only guards the worker against a
        // task that is not one (or an empty one).
        try
        {
            task();
        }
        catch (std::exception const& e)
        {
            std::cerr << e.what() << '\n';
        }
        catch (...)
        {
            std::cerr << "Unknown exception in a thread-pool task\n";
        }
    }
}

} // namespace duvo
