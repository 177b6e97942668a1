#pragma once

// Uniform noise in [-1, 1) as a signal, from a fixed seed so that a failure or a figure can be replayed.
// Shared by the core tests and the signal benchmark.
#include "core/Signal.h"

#include <random>

namespace duvo::test
{

inline duvo::audio::Signal32 noiseSignal(int channels, int samples, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    duvo::audio::Signal32 s(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            s.getWriteChannelPtr(c)[i] = dist(rng);
    return s;
}

} // namespace duvo::test
