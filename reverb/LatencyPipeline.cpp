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

void LatencyPipeline::stopWorker()
{
    workerExit.store(true);
    chunkSignal.ringAndWake();
}

void LatencyPipeline::awaitOldestChunk(bool wakeWorker)
{
    ChunkSlot& slot = chunkSlots[static_cast<std::size_t>(oldestSlot)];
    if (slot.done.try_acquire())
        return;
    // Chunk number chunksPosted - pendingChunks (counting from 0) is the oldest pending one.
    if (wakeWorker && chunksTaken.load(std::memory_order_acquire) <= chunksPosted.load() - pendingChunks)
        chunkSignal.ringAndWake();
    slot.done.acquire();
}

bool LatencyPipeline::waitForPending()
{
    while (pendingChunks > 0)
    {
        awaitOldestChunk(true);
        oldestSlot = (oldestSlot + 1) % numChunkSlots;
        --pendingChunks;
    }
    nextSlot = oldestSlot;
    return chunkFailed.exchange(false);
}

void LatencyPipeline::collectOldestChunk(int channels)
{
    ChunkSlot& slot = chunkSlots[static_cast<std::size_t>(oldestSlot)];
    // The audio thread never wakes the worker: while chunks come it looks every pollInterval, and the
    // post of a chunk wakes it when it slept.
    awaitOldestChunk(false);
    oldestSlot = (oldestSlot + 1) % numChunkSlots;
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
    ChunkSlot& slot = chunkSlots[static_cast<std::size_t>(nextSlot)];
    nextSlot = (nextSlot + 1) % numChunkSlots;
    int const n = chunkInput.getNumOfSamples();
    slot.input.ensureDimensions(chunkInput.getNumOfChannels(), n);
    for (int c = 0; c < chunkInput.getNumOfChannels(); ++c)
        vo::copy(chunkInput.getReadChannelPtr(c), slot.input.getWriteChannelPtr(c), n);
    slot.bypassed = bypassed;
    ++pendingChunks;
    chunksPosted.fetch_add(1, std::memory_order_release);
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
