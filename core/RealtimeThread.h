#pragma once

#include <atomic>
#include <ostream>
#include <thread>

namespace duvo
{

// Real-time scheduling for threads. The background threads the audio thread may wait for (the spectral
// reverb's hop worker, the latency mode's chunk worker) take the priority HostScheduling gives them, just
// below the host's audio thread: on a loaded machine a normal-priority thread loses to every other
// program's threads, and the audio thread's wait for it then lasts as long as the scheduler makes it;
// under SCHED_FIFO the worker runs as soon as it has work and only for as long as that work takes.
//
// A priority asked for is lowered to the process's RLIMIT_RTPRIO where that allows less. Where the system
// grants no real-time scheduling (no CAP_SYS_NICE, an RLIMIT_RTPRIO of 0, a container), the thread keeps
// its normal priority and one line says so on std::cerr, the first time in the process. With
// DUVO_WORKER_PRIORITY=normal in the environment the workers are not promoted (and no notice is given).
//
// Threads: call from the thread that starts the worker, or from the worker itself, never from the
// audio thread (it is a system call that may take a kernel lock).
class RealtimeThread
{
public:
    // A moderate priority for a thread promoted on its own (with no host thread to follow): above every
    // normal thread, below a host's audio and device threads, which by convention run higher.
    static constexpr int workerPriority = 50;

    // Asks for real-time scheduling at workerPriority for the calling thread; true when granted. `role`
    // names the thread in the notice, e.g. "the test's processing thread".
    static bool promoteCurrentThread(char const* role);

    // The primitive behind the others: asks for SCHED_FIFO at `priority` (lowered to RLIMIT_RTPRIO where that
    // is lower) for the thread with this handle. When refused, writes one line naming `role` and the
    // reason to `log` unless `noticeGiven` is already set, and sets it.
    static bool promote(std::thread::native_handle_type thread, char const* role, int priority,
                        std::ostream& log, std::atomic<bool>& noticeGiven);

    // Asks for SCHED_FIFO at `priority` for the thread with this handle (lowered to RLIMIT_RTPRIO where
    // that is lower); the process's one notice where refused. True when granted.
    static bool promote(std::thread::native_handle_type thread, char const* role, int priority);
    // Puts the thread back under the ordinary policy (SCHED_OTHER).
    static void makeOrdinary(std::thread::native_handle_type thread);
    // True when DUVO_WORKER_PRIORITY=normal keeps the workers ordinary.
    static bool workersStayOrdinary();

    // True when the thread runs under a real-time policy (SCHED_FIFO or SCHED_RR) now.
    static bool isRealtime(std::thread::native_handle_type thread);
};

} // namespace duvo
