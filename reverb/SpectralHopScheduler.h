#pragma once

#include "core/HostScheduling.h"
#include "core/Signal.h"
#include "core/WorkerSignal.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace duvo::audio
{

// Runs the spectral reverb's hops one at a time and in order, on a worker thread of its own, a hop ahead
// of when their output is first heard. Playing live the processing thread hands a hop over without waking
// the worker (the worker looks on its own while hops come), so handing over costs it no system call. The
// processing thread fills a hop's job and publishes it; whoever claims it first runs it. The processing
// thread never waits for the worker's next look: a hop it needs now that nobody has started it runs itself
// (a counted fallback, the same computation); it waits only for a hop the worker is running (counted),
// which lasts the rest of that hop's work. A hop that redesigns the responses allocates, so the processing
// thread never runs it while the worker exists: when it needs such a hop and the worker has not started
// it, it wakes the worker (a system call, only then) and waits. Every hop runs with flush-to-zero on,
// whoever runs it.
//
// Threads: the job slots, publish, finish and cancelUnstarted belong to the processing thread; start and
// stop to the owner's set-up (message thread), never while the processing thread uses the scheduler.
class SpectralHopScheduler
{
public:
    // The parameter values one hop works with (by id).
    using Values = std::vector<float>;

    // One hop of work: the input hop it adds, the output hop it makes, and what it works with.
    struct Job
    {
        Signal32 input;      // inCh x hop
        Signal32 output;     // outCh x hop
        Values values;       // at the time the hop was posted
        Values updateValues; // at the time of the state update it applies
        bool resetFirst = false;
        bool zeroInput = false;
        bool update = false;
        bool swirlChanged = false;
        bool decayChanged = false;
        bool equalizerChanged = false;
        std::atomic<bool> cancelled{false};
    };
    static constexpr int numJobs = 4;

    // run(job, cancelled) does the hop's work; it is called for every published hop, in order, by the
    // thread that claimed it. A cancelled hop's frame is not wanted (the owner was reset after posting it).
    explicit SpectralHopScheduler(std::function<void(Job&, bool)> run);
    // The owner stops the scheduler before its own state goes (the worker runs the owner's code).
    ~SpectralHopScheduler();

    void start();
    void stop();

    // The slot of hop `sequence` (sequence % numJobs).
    Job& jobOf(std::int64_t sequence) { return jobs[static_cast<std::size_t>(sequence % numJobs)]; }
    std::array<Job, numJobs>& getJobs() { return jobs; }
    // Sequence number of the next hop to publish.
    std::int64_t getNumOfPosted() const { return posted.load(std::memory_order_relaxed); }
    // Hands hop `sequence` (filled in its slot) over to be run. Live (wakeNow false) the worker is not
    // woken, which is a system call: it finds the hop within a poll interval (pollInterval), well inside
    // the hop of slack it has. Offline, where the caller may wait for it, it is woken at once.
    void publish(std::int64_t sequence, bool wakeNow);
    // While hops come, the worker looks once shortly before the next one is due (a hop after it found the
    // last one) and then every pollInterval until it is there; after sleepAfter without a hop (a stopped
    // host, a closed silence gate) it sleeps without a clock, and the next hop wakes it (WorkerSignal).
    static constexpr std::chrono::microseconds pollInterval{2000};
    static constexpr std::chrono::microseconds sleepAfter{1000000};
    // The time between two hops in real time (the hop's length at the sample rate). Any thread.
    void setHopDuration(std::chrono::microseconds duration) { workerWake.setExpectedPeriod(duration); }
    // Tells a worker that may be asleep that hops may come soon (a system call when it sleeps), so that
    // the first hop need not wake it. Threads that may block only.
    void rouse() { workerWake.rouse(); }
    // Makes sure hop `sequence` has finished: runs it here when nobody has started it (a hop that redesigns
    // is left to the worker, woken for it), else waits for the worker to finish it. Hops before it are
    // finished first.
    void finish(std::int64_t sequence);
    void finishPosted() { finish(getNumOfPosted() - 1); }
    // The host's thread that plays the blocks, whose scheduling the worker follows. Real-time safe. Until
    // the first call, publish notes its caller instead; an owner whose blocks may reach the scheduler on a
    // worker of its own (the latency mode's) calls this from the host's thread with every block, so that
    // the worker follows the host and not that worker.
    void noteHostThread()
    {
        hostNotedByOwner.store(true, std::memory_order_relaxed);
        host.noteCallingThread();
    }
    // Marks the published hops nobody has started as cancelled; returns the next sequence number.
    std::int64_t cancelUnstarted();

    long long getNumOfInlineHops() const { return inlineHops.load(std::memory_order_relaxed); }
    long long getNumOfWorkerWaits() const { return workerWaits.load(std::memory_order_relaxed); }

    // When and where a hop ran, for measuring: steady-clock nanoseconds of its start and end, the processor
    // it started on, and whether the worker (or the processing thread) ran it.
    struct HopRecord
    {
        std::int64_t sequence = -1;
        std::int64_t startNs = 0;
        std::int64_t endNs = 0;
        int processor = -1;
        bool byWorker = false;
    };
    static constexpr int numHopRecords = 256;
    // The record of hop `sequence` while it is among the last numHopRecords run (sequence -1 otherwise).
    // Any thread: the fields are read one by one and may belong to a hop being recorded meanwhile.
    HopRecord getHopRecord(std::int64_t sequence) const;

private:
    // Claims and runs the next hop when it is posted and its predecessor has finished.
    bool tryRunNext(bool fromProcessingThread);
    void workerLoop();

    std::function<void(Job&, bool)> run;
    std::array<Job, numJobs> jobs;
    std::thread worker;
    std::atomic<bool> workerExit{false};
    WorkerSignal workerWake{pollInterval, sleepAfter};
    // The processing thread's scheduling, which the worker follows (just below it).
    HostScheduling host;
    std::atomic<bool> hostNotedByOwner{false};
    std::atomic<std::int64_t> posted{0};
    std::atomic<std::int64_t> claimed{0};
    std::atomic<std::int64_t> finished{0};
    std::atomic<int> finishedSignal{0};
    std::atomic<long long> inlineHops{0};
    std::atomic<long long> workerWaits{0};

    // The hop records, a ring written by whoever runs the hop.
    struct AtomicHopRecord
    {
        std::atomic<std::int64_t> sequence{-1};
        std::atomic<std::int64_t> startNs{0};
        std::atomic<std::int64_t> endNs{0};
        std::atomic<int> processor{-1};
        std::atomic<bool> byWorker{false};
    };
    std::array<AtomicHopRecord, numHopRecords> hopRecords;
};

} // namespace duvo::audio
