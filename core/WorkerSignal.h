#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace duvo
{

// A worker's doorbell that a real-time thread rings without a system call. Waking a sleeping thread is a
// system call that, on a virtual machine, sends an interrupt to another processor and can hold the caller
// for a millisecond or more; a host's audio thread must not pay that. ring() is one atomic increment; the
// worker sleeps in timed steps (waitForRing) and notices a ring within one poll interval. Threads that may
// block (an offline render, the message thread) ring and wake the worker at once (ringAndWake).
//
// Threads: ring and ringAndWake from any thread; waitForRing from the one worker. Never allocates.
class WorkerSignal
{
public:
    explicit WorkerSignal(std::chrono::microseconds pollInterval) : interval(pollInterval) {}

    WorkerSignal(WorkerSignal const&) = delete;
    WorkerSignal& operator=(WorkerSignal const&) = delete;

    // The number of rings so far (wraps around).
    std::uint32_t count() const noexcept { return rings.load(std::memory_order_acquire); }
    // Rings without waking the worker: it sees the ring at its next look. Real-time safe.
    void ring() noexcept { rings.fetch_add(1, std::memory_order_release); }
    // Rings and wakes a sleeping worker at once (a system call).
    void ringAndWake() noexcept;
    // Returns once the count differs from `seen`: at once on ringAndWake, otherwise within one poll
    // interval of a ring. Also returns, now and then, without a ring.
    void waitForRing(std::uint32_t seen) const noexcept;

    std::chrono::microseconds getPollInterval() const { return interval; }

private:
    std::atomic<std::uint32_t> rings{0};
    std::chrono::microseconds interval;
};

} // namespace duvo
