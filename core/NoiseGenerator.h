#pragma once

#include "core/Signal.h"

#include <cstdint>

namespace duvo::audio
{

// Seeded Gaussian noise with an adjustable correlation between channels.
//
// Values come from the minimal standard generator (multiplier 48271) turned Gaussian by Marsaglia's
// polar method, so one seed always gives the same sequence on every machine. The generator state and the
// cached second value of a polar pair carry over from channel to channel and from call to call.
// Threads: no locking; one thread at a time per instance. Allocation: generate(int) allocates its result;
// initializeGaussian, generate(Signal32&) and fillVector do not.
class NoiseGenerator
{
public:
    NoiseGenerator() = default;
    virtual ~NoiseGenerator() = default;

    // Sets channel count, standard deviation and inter-channel correlation (0..1), and restarts the
    // sequence from the seed (taken modulo 2^31 - 1; a resulting 0 becomes 1). The mean becomes 0.
    void initializeGaussian(int numChannels, float stddev, float correlation, unsigned int seed);

    // A new numChannels x numSamples block (no channels before initializeGaussian).
    Signal32 generate(int numSamples);

    // Fills the first numChannels channels of signal over its sample count. Channel 0 takes the next
    // values of the sequence; every further channel takes its own next values and is blended with
    // channel 0 to the set correlation (a correlation of 1 copies channel 0 without drawing).
    void generate(Signal32& signal);

    // The next count Gaussian values of the sequence.
    void fillVector(float* out, int count);

    int getNumOfChannels() const { return numChannels; }

private:
    int numChannels = 0;
    float correlation = 0.0f;
    std::uint32_t state = 1;
    float mean = 0.0f;
    float stddev = 1.0f;
    float cachedValue = 0.0f;
    bool hasCachedValue = false;
};

} // namespace duvo::audio
