/*
 * A lock-free ring buffer with planar storage, one ring of capacity floats per channel. Two 64-bit
 * counters only ever grow; a frame's slot is its count modulo capacity, and the queue length is
 * writeCount minus readCount. The producer copies samples first and then publishes writeCount with
 * a release store. The consumer acquires writeCount before reading samples, and publishes
 * readCount with release so the producer sees the freed space.
 */
#include "ui/components/AnalyzerFrameQueue.h"

#include <algorithm>
#include <cstring>

namespace duvo
{

void AnalyzerFrameQueue::allocate(int newNumChannels, int capacityFrames)
{
    // Negative arguments clamp to 0. A zero channel count or capacity makes push refuse every
    // block and peek do nothing.
    numChannels = std::max(newNumChannels, 0);
    capacity = std::max(capacityFrames, 0);
    auto const needed = static_cast<std::size_t>(numChannels) * static_cast<std::size_t>(capacity);
    // Storage only grows; a smaller request keeps the larger vector, and a reallocation zero-fills
    // it.
    if (samples.size() < needed)
        samples.assign(needed, 0.0f);
    // Resetting both counters empties the queue without touching the samples.
    writeCount.store(0, std::memory_order_release);
    readCount.store(0, std::memory_order_release);
}

bool AnalyzerFrameQueue::push(audio::Signal32 const& block)
{
    int const n = block.getNumOfSamples();
    if (block.getNumOfChannels() != numChannels || numChannels == 0 || capacity == 0)
        return false;
    // An empty block of the right channel count succeeds with nothing queued.
    if (block.isEmpty())
        return true;
    auto const w = writeCount.load(std::memory_order_relaxed);
    auto const r = readCount.load(std::memory_order_acquire);
    // Free space is capacity minus queued. Example: capacity 1000, w 2300 and r 1500 give 800
    // queued and 200 free, so a 256-frame block is refused whole.
    if (n > capacity - (w - r))
        return false;

    // Wrap split, for example with capacity 1000, w 2900 and n 256: start 900, the first 100
    // frames fill the end of the ring and the other 156 go to its front.
    int const start = static_cast<int>(w % capacity);
    int const first = std::min(n, capacity - start);
    for (int c = 0; c < numChannels; ++c)
    {
        float const* source = block.getReadChannelPtr(c);
        float* ring = samples.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(capacity);
        std::memcpy(ring + start, source, sizeof(float) * static_cast<std::size_t>(first));
        if (first < n)
            std::memcpy(ring, source + first, sizeof(float) * static_cast<std::size_t>(n - first));
    }
    // The release store comes after every copy, so a consumer that acquires the new count also
    // sees the samples.
    writeCount.store(w + n, std::memory_order_release);
    return true;
}

std::int64_t AnalyzerFrameQueue::getNumQueued() const
{
    auto const r = readCount.load(std::memory_order_relaxed);
    return writeCount.load(std::memory_order_acquire) - r;
}

void AnalyzerFrameQueue::peek(audio::Signal32& destination, int numFrames) const
{
    if (capacity == 0 || numFrames <= 0)
        return;
    auto const r = readCount.load(std::memory_order_relaxed);
    int const start = static_cast<int>(r % capacity);
    int const first = std::min(numFrames, capacity - start);
    for (int c = 0; c < numChannels; ++c)
    {
        float const* ring = samples.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(capacity);
        float* out = destination.getWriteChannelPtr(c);
        std::memcpy(out, ring + start, sizeof(float) * static_cast<std::size_t>(first));
        if (first < numFrames)
            std::memcpy(out + first, ring, sizeof(float) * static_cast<std::size_t>(numFrames - first));
    }
}

void AnalyzerFrameQueue::skip(std::int64_t numFrames)
{
    auto const r = readCount.load(std::memory_order_relaxed);
    auto const w = writeCount.load(std::memory_order_acquire);
    // A negative count drops nothing; a count above the queued length drops only what is queued.
    readCount.store(r + std::clamp<std::int64_t>(numFrames, 0, w - r), std::memory_order_release);
}

std::int64_t AnalyzerFrameQueue::clear()
{
    auto const r = readCount.load(std::memory_order_relaxed);
    auto const w = writeCount.load(std::memory_order_acquire);
    // Frames pushed after writeCount was loaded stay queued.
    readCount.store(w, std::memory_order_release);
    return w - r;
}

} // namespace duvo
