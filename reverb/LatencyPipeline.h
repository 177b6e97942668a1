#pragma once

#include "core/HostScheduling.h"
#include "core/ScopedFlushToZero.h"
#include "core/Signal.h"
#include "core/ThreadName.h"
#include "core/WorkerSignal.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <semaphore>

namespace duvo::audio
{

// The latency mode's hand-over: host blocks are cut into chunks of a fixed length, each chunk is posted
// to one worker, and its output is collected a chunk later, so that the worker processes while the host's
// next block arrives.
//
// Chunks go through slots used in turn; all buffers are sized by prepare, so the hand-over allocates
// nothing. Chunks run one at a time and in order, each by whoever claims it first: the worker, which takes
// the next chunk once the one before it is done, or the thread that needs its output. Playing live,
// posting a chunk does not wake the worker (a system call): while chunks come it looks once shortly before
// the next one is due (a chunk's duration after it found the last one, setChunkDuration) and then every
// pollInterval until it is there; after sleepAfter without a chunk it sleeps without a clock and the next
// chunk wakes it (WorkerSignal). So the thread that plays the blocks never waits for the worker's next
// look: a chunk it needs that nobody has started it processes itself (the work it would have waited for
// anyway, with no system call); it waits only for a chunk the worker is already processing, which lasts
// no longer than the rest of that chunk's work (the worker runs just below that thread, HostScheduling).
// The message thread's wait for the pending chunks (a reset, a latency change) wakes the worker instead.
// Threads: prepare, process, waitForPending and clearInput on the thread that owns the pipeline (the
// owner's queue lock held); runWorker on the worker, until stopWorker.
class LatencyPipeline
{
public:
    static constexpr int numChunkSlots = 4;

    // Processes one chunk: fills `output` with as many samples as `input` has, or throws (the chunk then
    // becomes silence). `onCaller` is true when the thread that plays the blocks runs it (process), false
    // on the worker. Runs on one thread at a time, chunk after chunk in order.
    using ChunkProcessor =
        std::function<void(Signal32 const& input, bool bypassed, Signal32& output, bool onCaller)>;
    // Set once, before the worker runs and before the first process call.
    void setChunkProcessor(ChunkProcessor processor) { processChunk = std::move(processor); }

    // Sizes the chunk accumulator, the slots and the collected output for chunks of chunkLength and
    // host blocks up to longestBlock. Nothing pending; allocates.
    void prepare(int inChannels, int outChannels, int chunkLength, int longestBlock);
    // Adds one host block to the chunks and posts every full one; returns the outputs of the chunks done
    // except the newest (which stays in work to overlap the host's next block), empty when none. A chunk
    // that failed comes back as silence in outChannels channels. wakeNow (offline): the worker is woken for
    // each chunk at once.
    Signal32 process(Signal32 const& input, bool bypassed, int chunkLength, int outChannels, bool wakeNow);
    static constexpr std::chrono::microseconds pollInterval{1000};
    static constexpr std::chrono::microseconds sleepAfter{1000000};
    // A chunk's duration in real time (its length at the sample rate). Any thread.
    void setChunkDuration(std::chrono::microseconds duration) { chunkSignal.setExpectedPeriod(duration); }
    // Tells a worker that may be asleep that chunks may come soon (a system call when it sleeps). Threads
    // that may block only.
    void rouse() { chunkSignal.rouse(); }
    // Waits for every chunk on the worker and drops its output; true when a chunk failed since the last
    // call.
    bool waitForPending();
    // Drops the input gathered for the next chunk.
    void clearInput() { chunkFill = 0; }
    // Input samples waiting for a whole chunk.
    int getNumOfQueuedInput() const { return chunkFill; }
    // Chunks the thread that plays the blocks processed itself because the worker had not started them
    // when their output was needed, and times it waited for the worker to finish one. Any thread.
    long long getNumOfChunksOnCaller() const { return chunksOnCaller.load(std::memory_order_relaxed); }
    long long getNumOfWorkerWaits() const { return workerWaits.load(std::memory_order_relaxed); }

    // The worker's loop: runs the chunks it claims, until stopWorker. The worker follows the audio thread's
    // scheduling (HostScheduling): the audio thread may wait for the chunk the worker is processing, and
    // that wait must last only as long as the chunk's own work, not as long as other programs keep the
    // processor; yet the worker never takes the processor from the audio thread.
    void runWorker();
    // Makes runWorker return (after the chunk it is processing).
    void stopWorker();
    // n samples of output into a chunk's output (silence where output has too few channels or samples).
    static void storeChunkOutput(Signal32 const& output, int n, Signal32& chunkOutput);

private:
    // One latency chunk on its way: the owner's thread fills `input` and posts it; whoever claims it
    // processes it into `output`; the worker signals `done` for the chunks it ran.
    struct ChunkSlot
    {
        Signal32 input;
        Signal32 output;
        bool bypassed = false;
        bool failed = false;
        std::binary_semaphore done{0};
    };

    ChunkSlot& slotOf(long long chunk) { return chunkSlots[static_cast<std::size_t>(chunk % numChunkSlots)]; }
    // Claims chunk `chunk` for the calling thread when nobody has started it and the chunk before it is
    // done; true when the caller is to run it.
    bool claim(long long chunk);
    // Runs a claimed chunk (a failure leaves silence) and marks it done.
    void runClaimed(long long chunk, bool onCaller);
    // Posts the full accumulator as the next chunk (collecting the oldest pending one first when every
    // slot is in use).
    void postChunk(bool bypassed, int outChannels, bool wakeNow);
    // Makes sure the oldest pending chunk is done (running it here when nobody has started it) and appends
    // its output (silence for a failed one) to `collected`.
    void collectOldestChunk(int channels);
    // The number of the oldest pending chunk.
    long long oldestPending() const { return chunksPosted.load(std::memory_order_relaxed) - pendingChunks; }

    ChunkProcessor processChunk;
    // The slots' contents belong to the claimer between post and done.
    std::array<ChunkSlot, numChunkSlots> chunkSlots;
    // Chunks posted, claimed (started) and done since construction; chunk k uses slot k % numChunkSlots.
    std::atomic<long long> chunksPosted{0};
    std::atomic<long long> chunksClaimed{0};
    std::atomic<long long> chunksDone{0};
    WorkerSignal chunkSignal{pollInterval, sleepAfter};
    // The audio thread's scheduling, which the worker follows.
    HostScheduling host;
    std::atomic<bool> workerExit{false};
    // A chunk failed (reported off the audio thread by the next waitForPending).
    std::atomic<bool> chunkFailed{false};
    std::atomic<long long> chunksOnCaller{0};
    std::atomic<long long> workerWaits{0};
    int pendingChunks = 0; // posted and not yet collected
    Signal32 chunkInput;   // the chunk being gathered
    int chunkFill = 0;
    Signal32 collected; // the outputs collected in one call, handed back by process
    int collectedSamples = 0;
};

} // namespace duvo::audio
