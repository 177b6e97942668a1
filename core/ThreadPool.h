#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace duvo
{

// A fixed set of worker threads that run queued tasks in the order they were added. Each task hands
// back a std::future: its result, or the exception it threw (the exception never reaches the worker).
// With one worker the tasks run strictly one after another in order; the engine's latency mode relies
// on that.
//
// After stop() (explicit or from the destructor) nothing more runs, also not the tasks still queued;
// their futures report a broken promise when the pool is destroyed. A pool made with fewer than one
// worker accepts tasks but never runs them.
//
// Every worker switches on flush-to-zero/denormals-are-zero before it takes its first task.
//
// Threads: the constructor, add and stop may be called from any thread but not from inside a task
// (stop would wait for its own worker). add allocates (the task and its shared state); the constructor
// starts threads; stop and the destructor block until the running tasks have finished.
class ThreadPool
{
public:
    // Starts numThreads workers. Throws std::system_error when a thread cannot be started; the workers
    // already started are stopped and joined first.
    explicit ThreadPool(int numThreads);
    virtual ~ThreadPool();

    ThreadPool(ThreadPool const&) = delete;
    ThreadPool& operator=(ThreadPool const&) = delete;

    // Queues function(args...) (the arguments are copied or moved in and passed as lvalues) and returns
    // the future of its result.
    template <typename Function, typename... Args>
    auto add(Function&& function, Args&&... args)
        -> std::future<std::invoke_result_t<std::decay_t<Function>&, std::decay_t<Args>&...>>
    {
        using Result = std::invoke_result_t<std::decay_t<Function>&, std::decay_t<Args>&...>;
        auto task = std::make_shared<std::packaged_task<Result()>>(
            [function = std::forward<Function>(function),
             arguments = std::make_tuple(std::forward<Args>(args)...)]() mutable -> Result
            { return std::apply(function, arguments); });

        std::future<Result> future;
        {
            std::lock_guard<std::mutex> lock(tasksMutex);
            future = task->get_future();
            tasks.emplace_back([task] { (*task)(); });
            tasksCondition.notify_one();
        }
        return future;
    }

    // Stops the pool: the tasks that are running finish, the queued ones never run, and every worker is
    // joined before this returns. Calling it again does nothing.
    void stop();

    // True once stop() has begun.
    bool isStopping() const { return stopping.load(); }

private:
    void workerThreadFunction();

    std::vector<std::thread> workers;
    std::list<std::function<void()>> tasks;
    std::mutex tasksMutex;
    std::condition_variable tasksCondition;
    std::atomic<bool> stopping{false};
};

} // namespace duvo
