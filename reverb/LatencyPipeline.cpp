#include "reverb/LatencyPipeline.h"

#include "core/VectorOps.h"

#include <algorithm>

namespace duvo::audio
{

void LatencyPipeline::prepare(int inChannels, int outChannels, int chunkLength, int longestBlock)
{
    chunkInput.ensureDimensions(inChannels, chunkLength);
    for (ChunkSlot& slot : chunkSlots)
    {
        slot.input.ensureDimensions(inChannels, chunkLength);
        slot.output.ensureDimensions(outChannels, chunkLength);
    }
    // One call returns at most the chunks of its block plus the one held back.
    collected.ensureDimensions(outChannels, longestBlock + 2 * chunkLength);
    chunkFill = std::min(chunkFill, chunkLength);
}

void LatencyPipeline::storeChunkOutput(Signal32 const& output, int n, Signal32& chunkOutput)
{
    chunkOutput.ensureDimensions(chunkOutput.getNumOfChannels(), n);
    for (int c = 0; c < chunkOutput.getNumOfChannels(); ++c)
    {
        if (c < output.getNumOfChannels() && output.getNumOfSamples() >= n)
            vo::copy(output.getReadChannelPtr(c), chunkOutput.getWriteChannelPtr(c), n);
        else
            vo::clear(chunkOutput.getWriteChannelPtr(c), n);
    }
}

bool LatencyPipeline::claim(long long chunk)
{
    // Only the chunk after the last one done: chunks never run side by side or out of order.
    if (chunksDone.load(std::memory_order_acquire) != chunk)
        return false;
    long long expected = chunk;
    return chunksClaimed.compare_exchange_strong(expected, chunk + 1, std::memory_order_acq_rel);
}

void LatencyPipeline::runClaimed(long long chunk, bool onCaller)
{
    ChunkSlot& slot = slotOf(chunk);
    slot.failed = false;
    try
    {
        processChunk(slot.input, slot.bypassed, slot.output, onCaller);
    }
    catch (...)
    {
        // Silence in its place keeps the output stream in step with the input.
        slot.failed = true;
        chunkFailed.store(true);
    }
    chunksDone.store(chunk + 1, std::memory_order_release);
}

void LatencyPipeline::runWorker()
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
        long long const next = chunksClaimed.load(std::memory_order_acquire);
        // Nothing posted, or the owner's thread is running the chunk before (it rings when it is done).
        if (chunksPosted.load(std::memory_order_acquire) <= next || !claim(next))
        {
            chunkSignal.waitForRing(seen);
            continue;
        }
        runClaimed(next, false);
        slotOf(next).done.release();
    }
}

void LatencyPipeline::stopWorker()
{
    workerExit.store(true);
    chunkSignal.ringAndWake();
}

bool LatencyPipeline::waitForPending()
{
    // A thread that may block, while no block is being played (the owner's queue lock): every pending chunk
    // is the worker's (the owner's thread collects each chunk it runs at once). The worker is woken for a
    // chunk it has not started.
    while (pendingChunks > 0)
    {
        long long const chunk = oldestPending();
        if (chunksClaimed.load(std::memory_order_acquire) <= chunk)
            chunkSignal.ringAndWake();
        slotOf(chunk).done.acquire();
        --pendingChunks;
    }
    return chunkFailed.exchange(false);
}

void LatencyPipeline::collectOldestChunk(int channels)
{
    long long const chunk = oldestPending();
    ChunkSlot& slot = slotOf(chunk);
    if (claim(chunk))
    {
        // Nobody has started it: waiting for the worker's next look would cost more than the work itself.
        // A chunk run here is collected at once, without the worker's signal.
        runClaimed(chunk, true);
        chunksOnCaller.fetch_add(1, std::memory_order_relaxed);
        // The worker may have looked while this ran and found the next chunk not yet its turn.
        if (chunksPosted.load(std::memory_order_relaxed) > chunk + 1)
            chunkSignal.ring();
    }
    else if (!slot.done.try_acquire())
    {
        // The worker has it (or has just finished it): the wait lasts the rest of that work.
        workerWaits.fetch_add(1, std::memory_order_relaxed);
        slot.done.acquire();
    }
    --pendingChunks;

    int const n = slot.input.getNumOfSamples();
    auto const& store = collected.getStorage();
    bool const fits = store && collected.getNumOfChannels() == channels && store.use_count() == 1 &&
                      store->capacitySamples >= collectedSamples + n;
    if (fits)
    {
        collected.ensureDimensions(channels, collectedSamples + n); // within the store: keeps its contents
    }
    else
    {
        // Longer than prepared for: grow, keeping what was collected (allocates; not after preparation).
        Signal32 grown(channels, 2 * (collectedSamples + n), 0.0f);
        for (int c = 0; c < channels && c < collected.getNumOfChannels(); ++c)
            vo::copy(collected.getReadChannelPtr(c), grown.getWriteChannelPtr(c), collectedSamples);
        collected = grown;
    }
    for (int c = 0; c < channels; ++c)
    {
        float* destination = collected.getWriteChannelPtr(c) + collectedSamples;
        if (!slot.failed && c < slot.output.getNumOfChannels())
            vo::copy(slot.output.getReadChannelPtr(c), destination, n);
        else
            vo::clear(destination, n);
    }
    collectedSamples += n;
}

void LatencyPipeline::postChunk(bool bypassed, int outChannels, bool wakeNow)
{
    if (pendingChunks == numChunkSlots)
        collectOldestChunk(outChannels);
    long long const chunk = chunksPosted.load(std::memory_order_relaxed);
    ChunkSlot& slot = slotOf(chunk);
    int const n = chunkInput.getNumOfSamples();
    slot.input.ensureDimensions(chunkInput.getNumOfChannels(), n);
    for (int c = 0; c < chunkInput.getNumOfChannels(); ++c)
        vo::copy(chunkInput.getReadChannelPtr(c), slot.input.getWriteChannelPtr(c), n);
    slot.bypassed = bypassed;
    ++pendingChunks;
    chunksPosted.store(chunk + 1, std::memory_order_release);
    if (wakeNow)
        chunkSignal.ringAndWake();
    else
        chunkSignal.ring();
}

Signal32 LatencyPipeline::process(Signal32 const& input, bool bypassed, int chunkLength, int outChannels,
                                  bool wakeNow)
{
    host.noteCallingThread();
    if (chunkInput.getNumOfSamples() != chunkLength ||
        chunkInput.getNumOfChannels() != input.getNumOfChannels())
    {
        // Not prepared for this block's shape (a format change still on its way): start the chunk again.
        chunkInput.ensureDimensions(input.getNumOfChannels(), chunkLength);
        chunkFill = 0;
    }

    collectedSamples = 0;
    int const n = input.getNumOfSamples();
    for (int done = 0; done < n;)
    {
        int const take = std::min(n - done, chunkLength - chunkFill);
        for (int c = 0; c < input.getNumOfChannels(); ++c)
            vo::copy(input.getReadChannelPtr(c) + done, chunkInput.getWriteChannelPtr(c) + chunkFill, take);
        chunkFill += take;
        done += take;
        if (chunkFill == chunkLength)
        {
            postChunk(bypassed, outChannels, wakeNow);
            chunkFill = 0;
        }
    }

    // The newest chunk stays in work so that it overlaps the host's next block.
    while (pendingChunks >= 2)
        collectOldestChunk(outChannels);
    if (collectedSamples == 0)
        return Signal32();
    collected.ensureDimensions(collected.getNumOfChannels(), collectedSamples);
    return collected;
}

} // namespace duvo::audio
