#pragma once

#include "core/Signal.h"

#include <atomic>

namespace duvo::audio
{

// The engine's entry: NaN and infinite samples count as silence and larger ones are limited to a
// magnitude, so that no feedback path, envelope, spectrum or filter downstream can overflow.
//
// Threads: apply on the processing thread (allocates only for a guarded block longer than any before);
// the counters on any thread.
class InputGuard
{
public:
    explicit InputGuard(float maxMagnitude) : maxMagnitude(maxMagnitude) {}

    // The block itself when every sample is finite and within the magnitude; otherwise a guarded copy
    // (valid until the next call), and the block is counted.
    Signal32 const& apply(Signal32 const& block);

    // Blocks that held NaN or infinite samples, and blocks that were only limited.
    long long getNumOfNonFiniteBlocks() const { return nonFiniteBlocks.load(); }
    long long getNumOfLimitedBlocks() const { return limitedBlocks.load(); }

private:
    float const maxMagnitude;
    Signal32 guarded;
    std::atomic<long long> nonFiniteBlocks{0};
    std::atomic<long long> limitedBlocks{0};
};

} // namespace duvo::audio
