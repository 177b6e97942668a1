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

// Waits until the signal's worker sleeps without a clock (up to two seconds).
bool waitUntilAsleep(WorkerSignal const& signal)
{
    auto const limit = Clock::now() + std::chrono::seconds(2);
    while (!signal.isAsleep() && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return signal.isAsleep();
}

// A worker with nothing to do stops looking: after its grace it sleeps without a clock and makes no
// wake-ups at all; the first ring wakes it (one system call), later rings while it looks do not.
TEST(WorkerSignal, AnIdleWorkerSleepsWithoutAClockUntilTheFirstRing)
{
    WorkerSignal signal(std::chrono::milliseconds(2), std::chrono::milliseconds(40));
    Sleeper sleeper(signal);
    ASSERT_TRUE(waitUntilAsleep(signal));
    long long const asleepAt = signal.getNumOfWakeUps();
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // 150 looks' worth at the poll interval
    EXPECT_EQ(signal.getNumOfWakeUps(), asleepAt);

    auto const rung = Clock::now();
    signal.ring();
    EXPECT_LT(sleeper.noticedAfter(rung), std::chrono::seconds(1));
    EXPECT_EQ(signal.getNumOfRingWakes(), 1);
    signal.ring(); // awake and looking again: no system call
    signal.ring();
    EXPECT_EQ(signal.getNumOfRingWakes(), 1);
    ASSERT_TRUE(waitUntilAsleep(signal));
}

// Work at a steady pace is looked for once shortly before each piece is due and then every poll interval:
// a handful of wake-ups per piece, not one per poll interval.
TEST(WorkerSignal, PacedWorkIsLookedForShortlyBeforeItIsDue)
{
    constexpr auto period = std::chrono::milliseconds(20);
    constexpr auto poll = std::chrono::milliseconds(1);
    WorkerSignal signal(poll, std::chrono::milliseconds(200));
    signal.setExpectedPeriod(period);
    Sleeper sleeper(signal);
    long long const before = signal.getNumOfWakeUps();
    constexpr int pieces = 30;
    auto next = Clock::now();
    for (int k = 0; k < pieces; ++k)
    {
        next += period;
        std::this_thread::sleep_until(next);
        signal.ring();
    }
    long long const wakeUps = signal.getNumOfWakeUps() - before;
    // Without the pace the worker would look period / poll = 20 times per piece.
    EXPECT_LE(wakeUps, 4 * pieces);
    EXPECT_EQ(signal.getNumOfRingWakes(), 0);
}

} // namespace
} // namespace worker_signal_test
