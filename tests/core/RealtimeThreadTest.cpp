#include "core/RealtimeThread.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <sstream>
#include <string>
#include <thread>

namespace realtime_thread_test
{
namespace
{

using duvo::RealtimeThread;

// A worker that stays alive until the test is done with it.
struct IdleWorker
{
    std::promise<void> stop;
    std::thread thread{[future = stop.get_future()] { future.wait(); }};
    ~IdleWorker()
    {
        stop.set_value();
        thread.join();
    }
};

TEST(RealtimeThread, ReportsWhetherTheSystemGrantedThePriority)
{
    IdleWorker worker;
    ASSERT_FALSE(RealtimeThread::isRealtime(worker.thread.native_handle()));
    std::ostringstream log;
    std::atomic<bool> noticeGiven{false};
    bool const granted = RealtimeThread::promote(worker.thread.native_handle(), "a test worker",
                                                 RealtimeThread::workerPriority, log, noticeGiven);
    EXPECT_EQ(RealtimeThread::isRealtime(worker.thread.native_handle()), granted);
    EXPECT_EQ(noticeGiven.load(), !granted);
    EXPECT_EQ(log.str().empty(), granted) << log.str();
}

TEST(RealtimeThread, ARefusalLeavesNormalPriorityAndIsToldOnce)
{
    IdleWorker first, second;
    // A priority no system grants stands for a refusal.
    int const impossible = sched_get_priority_max(SCHED_FIFO) + 1;
    std::ostringstream log;
    std::atomic<bool> noticeGiven{false};
    EXPECT_FALSE(RealtimeThread::promote(first.thread.native_handle(), "the first worker", impossible, log,
                                         noticeGiven));
    EXPECT_FALSE(RealtimeThread::promote(second.thread.native_handle(), "the second worker", impossible, log,
                                         noticeGiven));
    EXPECT_FALSE(RealtimeThread::isRealtime(first.thread.native_handle()));
    EXPECT_FALSE(RealtimeThread::isRealtime(second.thread.native_handle()));

    std::string const text = log.str();
    EXPECT_NE(text.find("the first worker"), std::string::npos) << text;
    EXPECT_NE(text.find("normal priority"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

} // namespace
} // namespace realtime_thread_test
