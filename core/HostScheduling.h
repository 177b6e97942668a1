#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace duvo
{

// The scheduling of the host's audio thread, for the workers that serve it. A worker the audio thread may
// wait for must not lose the processor to ordinary threads, but it must never take the processor from the
// audio thread either: it runs just below it. Under a real-time policy at priority p the workers take
// SCHED_FIFO at p - 1 (1 at the least; equal or lower never preempts the audio thread); with an ordinary
// host thread they stay ordinary. Until a host thread is seen, and with DUVO_WORKER_PRIORITY=normal in the
// environment, the workers stay ordinary. Where the system refuses real-time scheduling, one line on
// std::cerr says so (RealtimeThread).
//
// Threads: noteCallingThread on the audio thread (a system call only the first time it sees a thread, so
// once per host thread); followFromWorker on each worker (a system call only when the scheduling to follow
// has changed since that worker last applied it). Never allocates.
class HostScheduling
{
public:
    // What a worker should run at.
    struct Scheduling
    {
        bool realtime = false;
        int priority = 0; // SCHED_FIFO priority when realtime
    };

    // Looks at the calling thread's scheduling when it is not the thread seen last.
    void noteCallingThread() noexcept;
    // Gives the calling worker the scheduling it should have now, if that changed since `applied` (the
    // worker's own record, 0 at first); `role` names it in a refusal notice.
    void followFromWorker(std::uint32_t& applied, char const* role) const noexcept;

    // What the workers should run at now.
    Scheduling getWorkerScheduling() const noexcept;
    // The number of changes so far (0: no host thread seen yet).
    std::uint32_t getVersion() const noexcept { return version.load(std::memory_order_acquire); }

    // The worker scheduling for a host thread of this policy (SCHED_*) and priority. Pure.
    static Scheduling workerSchedulingFor(int hostPolicy, int hostPriority) noexcept;

private:
    std::atomic<std::thread::id> seenThread{};
    std::atomic<bool> workerRealtime{false};
    std::atomic<int> workerPriority{0};
    std::atomic<std::uint32_t> version{0};
};

} // namespace duvo
