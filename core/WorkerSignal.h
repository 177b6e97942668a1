#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace duvo
{

// A worker's doorbell that a real-time thread rings without a system call while the worker is awake, and
// that lets an idle worker sleep without a clock.
//
// Waking a sleeping thread is a system call that, on a virtual machine, sends an interrupt to another
// processor and can hold the caller for a millisecond or more; a host's audio thread must not pay that
// while it plays. So while work comes, the worker looks on its own: every pollInterval, or, when the work
// comes at a steady pace (setExpectedPeriod: a hop, a latency chunk), once just before the next piece is
// due (a quarter poll interval before, a period after the worker found the last piece) and then every
// pollInterval until it comes (less often, up to a quarter period, once the work is overdue by more than
// its period). ring() is then one atomic increment. A worker that has seen no ring for sleepAfter marks
// itself asleep and waits without a timeout, so an instance with nothing to do costs no wake-ups at all;
// the first ring after that wakes it (one system call, once per resume), and threads that may block
// (prepare, the message thread, an offline render) wake it at once (ringAndWake), which also starts its
// looking again.
//
// Threads: ring and ringAndWake from any thread; waitForRing and setExpectedPeriod's effect on the one
// worker (setExpectedPeriod itself from any thread). Never allocates.
class WorkerSignal
{
public:
    // How long a worker keeps looking after its last ring before it sleeps without a clock, by default.
    static constexpr std::chrono::milliseconds defaultSleepAfter{500};

    explicit WorkerSignal(std::chrono::microseconds pollInterval,
                          std::chrono::microseconds sleepAfter = defaultSleepAfter);

    WorkerSignal(WorkerSignal const&) = delete;
    WorkerSignal& operator=(WorkerSignal const&) = delete;

    // The number of rings so far (wraps around).
    std::uint32_t count() const noexcept { return rings.load(std::memory_order_acquire); }
    // Rings. The worker sees it at its next look; only a worker asleep without a clock is woken (a system
    // call, the first ring after an idle stretch). Real-time safe.
    void ring() noexcept;
    // Rings and wakes the worker at once (a system call), which then looks again for sleepAfter.
    void ringAndWake() noexcept;
    // Tells the worker that work may come soon, from a thread that may make system calls (prepare, the
    // message thread): it looks again for sleepAfter, so the real-time thread's next ring need not wake it.
    // A ring: only a worker asleep without a clock is woken.
    void rouse() noexcept { ring(); }
    // Returns once the count differs from `seen`: at once on ringAndWake and on the first ring of a sleeping
    // worker, otherwise at the worker's next look after a ring. Also returns, now and then, without a ring.
    // The worker's own thread only.
    void waitForRing(std::uint32_t seen) noexcept;

    // The pace of the work while it comes (a hop, a chunk), or zero for work that comes at no pace. With a
    // pace, the worker's first look after a piece of work is one period after it found that piece, less a
    // quarter poll interval, and then every poll interval until the next piece is there.
    void setExpectedPeriod(std::chrono::microseconds period) noexcept;

    std::chrono::microseconds getPollInterval() const { return interval; }
    // True while the worker sleeps without a clock.
    bool isAsleep() const noexcept { return asleep.load(std::memory_order_acquire); }
    // How often this worker has woken from a wait (a look, a ring, a wake-up), and how often a ring had to
    // wake it with a system call.
    long long getNumOfWakeUps() const noexcept { return wakeUps.load(std::memory_order_relaxed); }
    long long getNumOfRingWakes() const noexcept { return ringWakes.load(std::memory_order_relaxed); }
    // The wake-ups of every worker of the process so far, for measuring what idle instances cost.
    static long long getNumOfWakeUpsOfAll() noexcept;

private:
    using Clock = std::chrono::steady_clock;

    // Sleeps while the count is `seen`, until `deadline` (none: without a clock).
    void sleepWhile(std::uint32_t seen, Clock::time_point const* deadline) noexcept;
    void wakeOne() noexcept;

    std::atomic<std::uint32_t> rings{0};
    std::atomic<bool> asleep{false};
    std::atomic<std::int64_t> periodUs{0};
    std::atomic<long long> wakeUps{0};
    std::atomic<long long> ringWakes{0};
    std::chrono::microseconds interval;
    std::chrono::microseconds idleLimit;

    // Paced looks in a row that found the work already there, after which the pace is given up.
    static constexpr int latePacedLooksToGiveUp = 4;

    // The worker's own records.
    std::chrono::microseconds currentInterval; // the poll interval now (longer while paced work is overdue)
    std::uint32_t lastSeen = 0;
    Clock::time_point lastReturn;   // when its last wait ended
    Clock::time_point lastWorkAt;   // when it last found work (the end of the wait before it), for the pace
    Clock::time_point lastActivity; // when it last saw a ring, for going to sleep
    bool lastWaitPaced = false;     // the last wait was a paced first look
    bool lastWaitFirstLook = false; // the last wait was the first look after a piece of work
    int latePacedLooks = 0;
};

} // namespace duvo
