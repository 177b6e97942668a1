#include "core/ScopedFlushToZero.h"
#include "core/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace thread_pool_test
{
namespace
{

using namespace std::chrono_literals;

bool isReady(std::future<void> const& future)
{
    return future.wait_for(0s) == std::future_status::ready;
}

// A task body that reports that it has started and then waits until the test releases it.
struct Gate
{
    std::promise<void> startedPromise;
    std::promise<void> releasePromise;
    std::future<void> started = startedPromise.get_future();
    std::shared_future<void> released = releasePromise.get_future().share();

    void enterAndWait()
    {
        startedPromise.set_value();
        released.wait();
    }
    void release() { releasePromise.set_value(); }
};

// Records the order in which tasks ran.
struct RunLog
{
    std::mutex mutex;
    std::vector<int> order;

    void record(int id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(id);
    }
    std::vector<int> get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return order;
    }
};

TEST(ThreadPoolTest, OneWorkerRunsTasksInTheOrderAddedAndTheirFuturesBecomeReadyInThatOrder)
{
    duvo::ThreadPool pool(1);
    Gate gate;
    RunLog log;

    // The first task holds the worker until everything else is queued.
    std::vector<std::future<void>> futures;
    futures.push_back(pool.add(
        [&]
        {
            gate.enterAndWait();
            log.record(0);
        }));
    gate.started.wait();
    for (int id = 1; id <= 3; ++id)
        futures.push_back(pool.add([&log](int i) { log.record(i); }, id));
    gate.release();

    for (std::size_t k = 0; k < futures.size(); ++k)
    {
        futures[k].wait();
        for (std::size_t earlier = 0; earlier < k; ++earlier)
            EXPECT_TRUE(isReady(futures[earlier])) << "task " << earlier << " after task " << k;
    }
    EXPECT_EQ(log.get(), (std::vector<int>{0, 1, 2, 3}));
}

TEST(ThreadPoolTest, FuturesCarryResultsAndBoundArguments)
{
    duvo::ThreadPool pool(2);
    auto sum = pool.add([](int a, int b) { return a + b; }, 2, 40);
    auto text = pool.add([](std::string s, char c) { return s + c; }, std::string("tap"), 's');
    auto owned = pool.add([](std::unique_ptr<int>& p) { return *p * 2; }, std::make_unique<int>(21));
    EXPECT_EQ(sum.get(), 42);
    EXPECT_EQ(text.get(), "taps");
    EXPECT_EQ(owned.get(), 42);
}

TEST(ThreadPoolTest, ATaskExceptionReachesItsFutureAndTheWorkerGoesOn)
{
    duvo::ThreadPool pool(1);
    auto failing = pool.add([]() -> int { throw std::runtime_error("block failed"); });
    auto next = pool.add([] { return 7; });
    // Collected first: by then the worker has let go of the failed task, so the exception is released on
    // this thread (ThreadSanitizer cannot see the uninstrumented reference count of exception objects).
    EXPECT_EQ(next.get(), 7);

    try
    {
        failing.get();
        FAIL() << "the task's exception did not reach its future";
    }
    catch (std::runtime_error const& e)
    {
        EXPECT_STREQ(e.what(), "block failed");
    }
}

TEST(ThreadPoolTest, WorkersRunConcurrently)
{
    // Each task waits (for a bounded time) until all of them have arrived: every one sees all three only
    // when three workers run them at once. Fewer workers fail the test instead of hanging it.
    constexpr int numWorkers = 3;
    duvo::ThreadPool pool(numWorkers);
    std::atomic<int> arrived{0};
    std::vector<std::future<bool>> futures;
    for (int i = 0; i < numWorkers; ++i)
        futures.push_back(pool.add(
            [&arrived]
            {
                arrived.fetch_add(1);
                auto const deadline = std::chrono::steady_clock::now() + 10s;
                while (arrived.load() < numWorkers && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
                return arrived.load() == numWorkers;
            }));
    for (std::size_t k = 0; k < futures.size(); ++k)
        EXPECT_TRUE(futures[k].get()) << "task " << k << " ran without the others alongside";
}

TEST(ThreadPoolTest, WithoutWorkersTasksNeverRunAndBreakTheirPromiseWhenThePoolGoes)
{
    bool ran = false;
    std::future<void> future;
    {
        duvo::ThreadPool pool(0);
        future = pool.add([&] { ran = true; });
        EXPECT_FALSE(isReady(future));
    }
    ASSERT_TRUE(isReady(future));
    try
    {
        future.get();
        FAIL() << "expected a broken promise";
    }
    catch (std::future_error const& e)
    {
        EXPECT_EQ(e.code(), std::future_errc::broken_promise);
    }
    EXPECT_FALSE(ran);
}

TEST(ThreadPoolTest, StopLetsTheRunningTaskFinishAndDropsTheQueuedOnes)
{
    auto pool = std::make_unique<duvo::ThreadPool>(1);
    Gate gate;
    RunLog log;
    auto running = pool->add(
        [&]
        {
            gate.enterAndWait();
            log.record(0);
        });
    gate.started.wait();
    auto queued1 = pool->add([&] { log.record(1); });
    auto queued2 = pool->add([&] { log.record(2); });

    std::thread stopper([&] { pool->stop(); });
    // Release the running task only once stop() has begun, so the worker cannot take a queued task.
    while (!pool->isStopping())
        std::this_thread::yield();
    gate.release();
    stopper.join(); // stop() returns once the worker has been joined

    EXPECT_TRUE(isReady(running));
    EXPECT_FALSE(isReady(queued1));
    EXPECT_FALSE(isReady(queued2));
    EXPECT_EQ(log.get(), (std::vector<int>{0}));

    pool->stop(); // a second stop does nothing
    pool.reset();
    EXPECT_THROW(queued1.get(), std::future_error);
    EXPECT_THROW(queued2.get(), std::future_error);
    EXPECT_EQ(log.get(), (std::vector<int>{0}));
}

TEST(ThreadPoolTest, WorkersFlushDenormalsToZero)
{
    // Switched off here so that the workers cannot simply inherit it from this thread.
    bool const wasEnabled = duvo::ScopedFlushToZero::isEnabled();
    duvo::ScopedFlushToZero::setEnabled(false);
    {
        duvo::ThreadPool pool(1);
        auto enabled = pool.add([] { return duvo::ScopedFlushToZero::isEnabled(); });
#if defined(__x86_64__) || defined(__SSE__)
        EXPECT_TRUE(enabled.get());
#else
        enabled.get();
#endif
    }
    duvo::ScopedFlushToZero::setEnabled(wasEnabled);
}

} // namespace
} // namespace thread_pool_test
