#pragma once

// What the engine benchmarks share: the layouts, the factory presets, the inputs, the warm-up, the host
// thread's priority while the blocks are paced, and the constant workload that stands for the machine.

#include "core/AudioFormat.h"
#include "core/RealtimeThread.h"
#include "core/Signal.h"
#include "CpuClock.h"
#include "reverb/Reverberation.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace duvo::bench
{

inline constexpr double sampleRate = 48000.0;
inline constexpr double warmUpSeconds = 2.0;

// Stereo (2), 5.1 (6) or 7.1.4 (12) at 48 kHz.
inline duvo::audio::AudioFormat layout(int channels)
{
    using S = duvo::audio::SpeakerId;
    duvo::audio::AudioFormat format;
    if (channels == 12)
        format.speakerIds = {S::Left,         S::Right,         S::Center,      S::LowFrequencyEffects,
                             S::LeftSurround, S::RightSurround, S::SideLeft,    S::SideRight,
                             S::TopFrontLeft, S::TopFrontRight, S::TopRearLeft, S::TopRearRight};
    else
        format.createDefaultChannelMapping(channels);
    format.sampleRate = sampleRate;
    format.updateSpeakerDescriptions();
    return format;
}

// The parameter values of a factory preset, read from the shipped preset file.
inline std::vector<std::pair<int, float>> factoryPreset(char const* relativePath)
{
    auto const path = std::filesystem::path(DUVO_SOURCE_DIR) / "resources" / "Presets" / relativePath;
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    std::string const xml = text.str();
    std::regex const parameter(R"re(<Parameter id="(\d+)"[^>]*value="([^"]*)")re");
    std::vector<std::pair<int, float>> values;
    for (std::sregex_iterator it(xml.begin(), xml.end(), parameter), end; it != end; ++it)
        values.emplace_back(std::stoi((*it)[1].str()), std::stof((*it)[2].str()));
    return values;
}

inline bool isPaced()
{
    char const* const unpaced = std::getenv("DUVO_BENCH_UNPACED");
    return unpaced == nullptr || std::string(unpaced) != "1";
}

// The calling thread at a host audio thread's priority while the paced blocks run. Hosts run their audio
// thread under a real-time policy, by convention high; the engine's workers follow it, one below, and a
// bench thread at normal priority would share the processors with ordinary workers and every other
// ordinary thread, which is not what a host's blocks meet. Restores the thread's policy on destruction.
// DUVO_BENCH_HOST_PRIORITY in the environment chooses the priority (a number from 1 to 99; "normal" keeps
// the thread as it is); by default it is 60.
// Not taken when the workers stay at normal priority (DUVO_WORKER_PRIORITY=normal), nor for unpaced runs
// (a real-time thread busy back to back would starve the engine's own workers); where the system refuses
// it (not permitted), the blocks run at normal priority as before.
class HostPriority
{
public:
    explicit HostPriority(bool paced)
    {
        char const* const workers = std::getenv("DUVO_WORKER_PRIORITY");
        if (!paced || (workers != nullptr && std::strcmp(workers, "normal") == 0))
            return;
        int priority = duvo::RealtimeThread::workerPriority + 10;
        if (char const* const chosen = std::getenv("DUVO_BENCH_HOST_PRIORITY"))
        {
            if (std::strcmp(chosen, "normal") == 0)
                return;
            priority = std::atoi(chosen);
        }
        if (pthread_getschedparam(pthread_self(), &previousPolicy, &previous) != 0)
            return;
        static std::atomic<bool> noticeGiven{false};
        granted = duvo::RealtimeThread::promote(pthread_self(), "the bench's host thread", priority,
                                                std::cerr, noticeGiven);
    }
    ~HostPriority()
    {
        if (granted)
            pthread_setschedparam(pthread_self(), previousPolicy, &previous);
    }
    HostPriority(HostPriority const&) = delete;
    HostPriority& operator=(HostPriority const&) = delete;

    bool isGranted() const { return granted; }

private:
    int previousPolicy = SCHED_OTHER;
    sched_param previous{};
    bool granted = false;
};

// Eight distinct blocks, so that no block is a copy of the one before: uniform noise of +-0.25, or the
// same noise scaled into the denormal range.
inline std::vector<duvo::audio::Signal32> makeInputs(int channels, int blockSize, bool denormal)
{
    std::mt19937 random(20261214);
    std::uniform_real_distribution<float> distribution(-0.25f, 0.25f);
    float const scale = denormal ? std::numeric_limits<float>::denorm_min() * 4000.0f : 1.0f;
    std::vector<duvo::audio::Signal32> inputs;
    for (int k = 0; k < 8; ++k)
    {
        duvo::audio::Signal32 block(channels, blockSize);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.getWriteChannelPtr(c)[i] = distribution(random) * scale;
        inputs.push_back(block);
    }
    return inputs;
}

// Warm-up: the algorithm switch and its early-reflection rebuild, buffers of every size.
inline void warmUp(duvo::audio::Reverberation& engine, std::vector<duvo::audio::Signal32> const& inputs,
                   int blockSize)
{
    auto const warmUpBlocks = static_cast<long>(warmUpSeconds * sampleRate / blockSize);
    for (long k = 0; k < warmUpBlocks; ++k)
        benchmark::DoNotOptimize(engine.process(inputs[static_cast<std::size_t>(k % 8)], false));
    while (engine.isRebuildPending())
        benchmark::DoNotOptimize(engine.process(inputs[0], false));
    for (long k = 0; k < warmUpBlocks; ++k)
        benchmark::DoNotOptimize(engine.process(inputs[static_cast<std::size_t>(k % 8)], false));
}

// A constant workload of a given share of a block's duration (on the calling thread's CPU clock, measured
// over a quarter second when made): paced like the engine, its block times are the machine's alone. It
// works through `workingSetBytes` of memory a 16 KiB chunk at a time, the next chunk each pass: 16 KiB
// stays in the processor's first cache (the machine's stalls of pure computation); a few MiB go through
// the outer caches every block, as the engine's convolvers do (the machine's stalls of memory too).
class ConstantWorkload
{
public:
    ConstantWorkload(double shareOfBlock, double blockSeconds, std::size_t workingSetBytes = 16384)
        : data(std::max<std::size_t>(workingSetBytes / sizeof(float), chunk), 1.0f)
    {
        long passes = 0;
        double const start = threadCpuSeconds();
        while (threadCpuSeconds() - start < 0.25)
        {
            for (int i = 0; i < 100; ++i)
                pass();
            passes += 100;
        }
        double const secondsPerPass = (threadCpuSeconds() - start) / static_cast<double>(passes);
        passesPerBlock = std::max(1L, std::lround(shareOfBlock * blockSeconds / secondsPerPass));
    }

    void runBlock()
    {
        for (long i = 0; i < passesPerBlock; ++i)
            pass();
    }

private:
    static constexpr std::size_t chunk = 4096;

    void pass()
    {
        float* const x = data.data() + position;
        for (std::size_t i = 0; i < chunk; ++i)
            x[i] = x[i] * 0.999f + 0.001f;
        benchmark::DoNotOptimize(x);
        position = position + 2 * chunk <= data.size() ? position + chunk : 0;
    }

    std::vector<float> data;
    std::size_t position = 0;
    long passesPerBlock = 1;
};

} // namespace duvo::bench
