#include "core/WorkerSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace worker_signal_test
{
namespace
{

using duvo::WorkerSignal;
using Clock = std::chrono::steady_clock;

// A worker that waits for rings and notes when it saw one.
class Sleeper
{
public:
    explicit Sleeper(WorkerSignal& signalToWatch) : signal(signalToWatch)
    {
        thread = std::thread(
            [this]
            {
                std::uint32_t seen = signal.count();
                ready.store(true);
                while (!stop.load())
                {
                    signal.waitForRing(seen);
                    if (signal.count() != seen)
                    {
                        seen = signal.count();
                        noticed.store(Clock::now().time_since_epoch().count());
                    }
                }
            });
        while (!ready.load())
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // asleep by now
    }
    ~Sleeper()
    {
        stop.store(true);
        signal.ringAndWake();
        thread.join();
    }
    // How long after `from` the worker noticed a ring (waits up to a second).
    std::chrono::microseconds noticedAfter(Clock::time_point from)
    {
        auto const limit = from + std::chrono::seconds(1);
        while (noticed.load() == 0 && Clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        return std::chrono::duration_cast<std::chrono::microseconds>(
            Clock::time_point(Clock::duration(noticed.load())) - from);
    }

private:
    WorkerSignal& signal;
    std::thread thread;
    std::atomic<bool> ready{false};
    std::atomic<bool> stop{false};
    std::atomic<Clock::rep> noticed{0};
};

// A quiet ring (the audio thread's: no system call) is seen within about a poll interval; a loud one at
// once, long before the interval.
TEST(WorkerSignal, AQuietRingIsSeenWithinThePollIntervalALoudOneAtOnce)
{
    {
        WorkerSignal signal(std::chrono::milliseconds(20));
        Sleeper sleeper(signal);
        auto const rung = Clock::now();
        signal.ring();
        auto const after = sleeper.noticedAfter(rung);
        EXPECT_GE(after.count(), 0);
        EXPECT_LT(after, std::chrono::milliseconds(200)); // the interval, plus a busy machine's delay
    }
    {
        WorkerSignal signal(std::chrono::seconds(10));
        Sleeper sleeper(signal);
        auto const rung = Clock::now();
        signal.ringAndWake();
        EXPECT_LT(sleeper.noticedAfter(rung), std::chrono::seconds(1));
    }
}

} // namespace
} // namespace worker_signal_test
