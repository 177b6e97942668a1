// What the kind of input costs the whole engine: steady noise against denormal samples (a fading upstream
// plug-in or a dithered silence can hand those over; unguarded, every multiply on them can take a hundred
// times longer). Both run after the same warm-up on noise, so the engines hold a full tail either way, and
// the measured stretch (5 s) ends before the silence gate would stop the engines.
//
// Arguments: channels (2 = stereo, 12 = 7.1.4), algorithm (0 spectral, 1 delay network), input (0 noise,
// 1 denormals). Counter: cpu_percent, the calling thread's CPU time per second of audio, in percent of one
// core. Run: build/bench/bench_engine_input

#include "core/AudioFormat.h"
#include "core/Signal.h"
#include "reverb/Reverberation.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <limits>
#include <random>
#include <vector>

namespace
{

using duvo::audio::AudioFormat;
using duvo::audio::Reverberation;
using duvo::audio::Signal32;
using duvo::audio::SpeakerId;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr double warmUpSeconds = 2.0;
constexpr double measuredSeconds = 5.0;

AudioFormat layout(int channels)
{
    using S = SpeakerId;
    AudioFormat format;
    if (channels == 12)
        format.speakerIds = {S::Left,         S::Right,         S::Center,        S::LowFrequencyEffects,
                             S::LeftSurround, S::RightSurround, S::SideLeft,      S::SideRight,
                             S::TopFrontLeft, S::TopFrontRight, S::TopRearLeft,   S::TopRearRight};
    else
        format.createDefaultChannelMapping(channels);
    format.sampleRate = sampleRate;
    format.updateSpeakerDescriptions();
    return format;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Eight distinct blocks: uniform noise of +-0.25, or the same noise scaled into the denormal range.
std::vector<Signal32> makeInputs(int channels, bool denormal)
{
    std::mt19937 random(20261214);
    std::uniform_real_distribution<float> distribution(-0.25f, 0.25f);
    float const scale = denormal ? std::numeric_limits<float>::denorm_min() * 4000.0f : 1.0f;
    std::vector<Signal32> inputs;
    for (int k = 0; k < 8; ++k)
    {
        Signal32 block(channels, blockSize);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.getWriteChannelPtr(c)[i] = distribution(random) * scale;
        inputs.push_back(block);
    }
    return inputs;
}

void BM_EngineInput(benchmark::State& state)
{
    int const channels = static_cast<int>(state.range(0));
    int const algorithm = static_cast<int>(state.range(1));
    bool const denormal = state.range(2) != 0;

    Reverberation engine(true);
    engine.setParameterValue(6, static_cast<float>(algorithm), nullptr, false);
    AudioFormat const format = layout(channels);
    if (!engine.setFormat(format, format))
    {
        state.SkipWithError("setFormat refused the layout");
        return;
    }
    engine.setEstimatedBlockSize(blockSize);

    std::vector<Signal32> const noise = makeInputs(channels, false);
    std::vector<Signal32> const inputs = makeInputs(channels, denormal);
    auto const warmUpBlocks = static_cast<long>(warmUpSeconds * sampleRate / blockSize);
    for (long k = 0; k < warmUpBlocks; ++k)
        benchmark::DoNotOptimize(engine.process(noise[static_cast<std::size_t>(k % 8)], false));
    while (engine.isRebuildPending())
        benchmark::DoNotOptimize(engine.process(noise[0], false));
    for (long k = 0; k < warmUpBlocks; ++k)
        benchmark::DoNotOptimize(engine.process(noise[static_cast<std::size_t>(k % 8)], false));

    long blocks = 0;
    double const cpuStart = threadCpuSeconds();
    for (auto _ : state)
    {
        Signal32 out = engine.process(inputs[static_cast<std::size_t>(blocks % 8)], false);
        benchmark::DoNotOptimize(out);
        ++blocks;
    }
    double const cpu = threadCpuSeconds() - cpuStart;
    state.counters["cpu_percent"] = 100.0 * cpu / (static_cast<double>(blocks) * blockSize / sampleRate);
}

int const registered = []
{
    for (int algorithm : {0, 1})
        for (int channels : {2, 12})
            for (int denormal : {0, 1})
                benchmark::RegisterBenchmark("BM_EngineInput", BM_EngineInput)
                    ->ArgNames({"channels", "algorithm", "denormal"})
                    ->Args({channels, algorithm, denormal})
                    ->Iterations(static_cast<benchmark::IterationCount>(measuredSeconds * sampleRate / blockSize))
                    ->Unit(benchmark::kMicrosecond);
    return 0;
}();

} // namespace
