#pragma once

#include "core/Signal.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace duvo
{

// A single-producer, single-consumer FIFO of multichannel audio frames in storage allocated up front:
// the producer (the audio thread) copies whole blocks in, the consumer (the message thread) looks at,
// drops or discards frames. Neither side locks, waits or allocates.
//
// Threads: push on one producer thread at a time; getNumQueued, peek, skip and clear on one consumer
// thread at a time. allocate replaces the storage and must not overlap a push (the caller keeps the
// producer out while it runs). Allocation: allocate only.
class AnalyzerFrameQueue
{
public:
    AnalyzerFrameQueue() = default;
    AnalyzerFrameQueue(AnalyzerFrameQueue const&) = delete;
    AnalyzerFrameQueue& operator=(AnalyzerFrameQueue const&) = delete;

    // Storage for capacityFrames frames of numChannels channels; the queue starts empty. Reuses the
    // storage when it is large enough.
    void allocate(int numChannels, int capacityFrames);
    int getNumChannels() const { return numChannels; }
    int getCapacity() const { return capacity; }

    // Producer: copies the block's frames to the end of the queue. False, and nothing queued, when the
    // block's channel count differs from the queue's or the block does not fit in the free space.
    bool push(audio::Signal32 const& block);

    // Consumer: frames queued now (more may arrive at any time).
    std::int64_t getNumQueued() const;
    // Consumer: copies the first numFrames frames into destination's channels without consuming them.
    // destination holds at least getNumChannels() channels of numFrames samples and shares no store
    // (otherwise its write access clones the store); numFrames is at most getNumQueued().
    void peek(audio::Signal32& destination, int numFrames) const;
    // Consumer: drops up to numFrames frames from the front.
    void skip(std::int64_t numFrames);
    // Consumer: drops everything queued now; returns the number of frames dropped.
    std::int64_t clear();

private:
    std::vector<float> samples; // channel c's ring at c * capacity
    int numChannels = 0;
    int capacity = 0;
    // Frames ever written and read; their difference is the queue length.
    std::atomic<std::int64_t> writeCount{0};
    std::atomic<std::int64_t> readCount{0};
};

} // namespace duvo
