#pragma once

#include "core/HostScheduling.h"
#include "core/ScopedFlushToZero.h"
#include "core/Signal.h"
#include "core/ThreadName.h"
#include "core/WorkerSignal.h"

#include <array>
#include <atomic>
#include <chrono>
#include <semaphore>

namespace duvo::audio
{

// The latency mode's hand-over: host blocks are cut into chunks of a fixed length, each chunk is posted
// to one worker, and its output is collected a chunk later, so that the worker processes while the host's
// next block arrives.
//
// Chunks go through slots used in turn; all buffers are sized by prepare, so the hand-over allocates
// nothing and the audio thread waits only for a chunk it needs (as the latency mode always has): one
// posted a chunk's duration earlier, on a worker just below the audio thread's priority (HostScheduling),
// so the wait is at most the rest of that chunk's processing. Playing live, posting a chunk does not wake
// the worker (a system call): while chunks come it looks once shortly before the next one is due (a chunk's
// duration after it found the last one, setChunkDuration) and then every pollInterval until it is there;
// after sleepAfter without a chunk it sleeps without a clock and the next chunk wakes it (WorkerSignal).
// The message thread's wait for the pending chunks (a reset, a latency change) wakes the worker first.
// Threads: prepare, process, waitForPending and clearInput on the thread that owns the pipeline (the
// owner's queue lock held); runWorker on the worker, until stopWorker.
class LatencyPipeline
{
public:
    static constexpr int numChunkSlots = 4;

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

    // The worker's loop: processChunk(input, bypassed, output) fills output with as many samples as the
    // input has, or throws (the chunk then becomes silence). Returns after stopWorker.
    // The worker follows the audio thread's scheduling (HostScheduling): the audio thread waits for the
    // chunk it needs, and that wait must last only as long as the chunk's own work, not as long as other
    // programs keep the processor; yet the worker never takes the processor from the audio thread.
    template <typename ProcessChunk> void runWorker(ProcessChunk&& processChunk)
    {
        ScopedFlushToZero const workerFlushToZero;
        ThreadName::setForThisThread("duvo chunks");
        std::uint32_t followed = 0;
        for (;;)
        {
            host.followFromWorker(followed, "the latency mode's chunk worker");
            std::uint32_t const seen = chunkSignal.count();
            if (workerExit.load())
                return;
            long long const taken = chunksTaken.load(std::memory_order_relaxed);
            if (chunksPosted.load(std::memory_order_acquire) <= taken)
            {
                chunkSignal.waitForRing(seen);
                continue;
            }
            chunksTaken.store(taken + 1, std::memory_order_release);
            ChunkSlot& slot = chunkSlots[static_cast<std::size_t>(workerSlot)];
            workerSlot = (workerSlot + 1) % numChunkSlots;
            slot.failed = false;
            try
            {
                processChunk(slot.input, slot.bypassed, slot.output);
            }
            catch (...)
            {
                // Silence in its place keeps the output stream in step with the input.
                slot.failed = true;
                chunkFailed.store(true);
            }
            slot.done.release();
        }
    }
    // Makes runWorker return (after the chunk it is processing).
    void stopWorker();
    // n samples of output into a chunk's output (silence where output has too few channels or samples).
    static void storeChunkOutput(Signal32 const& output, int n, Signal32& chunkOutput);

private:
    // One latency chunk on its way through the worker: the audio thread fills `input` and posts it; the
    // worker processes it into `output` and signals `done`.
    struct ChunkSlot
    {
        Signal32 input;
        Signal32 output;
        bool bypassed = false;
        bool failed = false;
        std::binary_semaphore done{0};
    };

    // Posts the full accumulator as the next chunk (waiting for the oldest pending one when every slot is
    // in use, which appends its output to the collected block).
    void postChunk(bool bypassed, int outChannels, bool wakeNow);
    // Waits for the oldest pending chunk and appends its output (silence for a failed one) to `collected`.
    void collectOldestChunk(int channels);
    // Waits until the oldest pending chunk is done; with wakeWorker (threads that may block) the worker is
    // woken first when it has not started that chunk.
    void awaitOldestChunk(bool wakeWorker);

    // The slots' contents belong to the worker between post and done.
    std::array<ChunkSlot, numChunkSlots> chunkSlots;
    std::atomic<long long> chunksPosted{0};
    // Chunks the worker has taken (started), written by the worker only.
    std::atomic<long long> chunksTaken{0};
    WorkerSignal chunkSignal{pollInterval, sleepAfter};
    // The audio thread's scheduling, which the worker follows.
    HostScheduling host;
    std::atomic<bool> workerExit{false};
    // A chunk failed (reported off the audio thread by the next waitForPending).
    std::atomic<bool> chunkFailed{false};
    int nextSlot = 0;   // the slot the next chunk goes to
    int oldestSlot = 0; // the oldest pending chunk's slot
    int pendingChunks = 0;
    int workerSlot = 0;  // the worker's next slot (worker thread only)
    Signal32 chunkInput; // the chunk being gathered
    int chunkFill = 0;
    Signal32 collected; // the outputs collected in one call, handed back by process
    int collectedSamples = 0;
};

} // namespace duvo::audio
