#include "core/AudioFormat.h"
#include "core/NoiseGenerator.h"
#include "reverb/EarlyReflections.h"
#include "reverb/FdnReverb.h"
#include "reverb/RandomReverb.h"
#include "reverb/ReverbParameterTable.h"

#include "CpuClock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

using namespace duvo::audio;
using S = SpeakerId;

// The layouts measured: stereo, 5.1 and 7.1.4.
AudioFormat layout(int channels)
{
    AudioFormat f;
    if (channels == 12)
        f.speakerIds = {S::Left,         S::Right,         S::Center,      S::LowFrequencyEffects,
                        S::LeftSurround, S::RightSurround, S::SideLeft,    S::SideRight,
                        S::TopFrontLeft, S::TopFrontRight, S::TopRearLeft, S::TopRearRight};
    else
        f.createDefaultChannelMapping(channels);
    f.sampleRate = 48000.0;
    f.updateSpeakerDescriptions();
    return f;
}

using duvo::bench::threadCpuSeconds;

std::shared_ptr<EarlyReflections> makeReflections(BaseLateReverb& late, int type, float roomSize)
{
    auto er = std::make_shared<EarlyReflections>();
    er->setLateReverb(&late);
    er->setParameterValue(ReverbParameterId::earlyReflectionsType, static_cast<float>(type), nullptr, false);
    er->setParameterValue(ReverbParameterId::roomSize, roomSize, nullptr, false);
    return er;
}

// A rebuild as the engine runs it: a new object given the late reverb and the values, then setFormat.
// Late: FdnReverb (no onset of its own, responses as long as the reflections) or RandomReverb (its
// decaying-noise onset, at least 12000 samples at 48 kHz). Args: model (0..14), speakers (2, 6, 12),
// room size (%).
template <typename Late> void BM_Build(benchmark::State& state)
{
    AudioFormat const f = layout(static_cast<int>(state.range(1)));
    Late late;
    late.setFormat(f, f);
    int length = 0;
    for (auto _ : state)
    {
        auto er = makeReflections(late, static_cast<int>(state.range(0)), static_cast<float>(state.range(2)));
        er->setFormat(f, f);
        length = er->getNumOfSamplesInIR();
        benchmark::DoNotOptimize(er);
    }
    state.counters["IR samples"] = length;
}

void buildArgs(benchmark::internal::Benchmark* b)
{
    for (int room : {40, 100})
        for (int speakers : {2, 6, 12})
            for (int type = 0; type < 15; ++type)
                b->Args({type, speakers, room});
}
BENCHMARK(BM_Build<FdnReverb>)->Apply(buildArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build<RandomReverb>)->Apply(buildArgs)->Unit(benchmark::kMillisecond);

// The summed convolution: one second of audio at 48 kHz in blocks of 512 samples, a whole matrix of
// responses (one per output, one channel per input). Args: model, speakers, room size (%).
template <typename Late> void BM_ProcessOneSecond(benchmark::State& state)
{
    AudioFormat const f = layout(static_cast<int>(state.range(1)));
    Late late;
    late.setFormat(f, f);
    auto er = makeReflections(late, static_cast<int>(state.range(0)), static_cast<float>(state.range(2)));
    er->setFormat(f, f);
    int const blockSize = 512;
    int const blocks = 48000 / blockSize;
    NoiseGenerator g;
    g.initializeGaussian(f.getNumChannels(), 0.1f, 0.0f, 1);
    Signal32 const input = g.generate(blockSize);
    for (auto _ : state)
        for (int b = 0; b < blocks; ++b)
            benchmark::DoNotOptimize(er->process(input, false));
    state.counters["IR samples"] = er->getNumOfSamplesInIR();
}

void processArgs(benchmark::internal::Benchmark* b)
{
    for (int room : {40, 100})
        for (int speakers : {2, 6, 12})
            for (int type : {7, 12})
                b->Args({type, speakers, room});
}
BENCHMARK(BM_ProcessOneSecond<FdnReverb>)->Apply(processArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessOneSecond<RandomReverb>)->Apply(processArgs)->Unit(benchmark::kMillisecond);

} // namespace

// The worst single block of the summed convolution, on the calling thread's CPU clock, as a fraction of
// the block's duration (48 kHz), over 10 s of audio after 2 s of warm-up; cpu_percent is the mean. Late
// reverb: the delay network (responses as long as the reflections). Args: model, speakers, room size (%),
// block length.
void BM_ProcessWorstBlock(benchmark::State& state)
{
    AudioFormat const f = layout(static_cast<int>(state.range(1)));
    FdnReverb late;
    late.setFormat(f, f);
    auto er = makeReflections(late, static_cast<int>(state.range(0)), static_cast<float>(state.range(2)));
    int const blockSize = static_cast<int>(state.range(3));
    er->setEstimatedBlockSize(blockSize);
    er->setFormat(f, f);
    NoiseGenerator g;
    g.initializeGaussian(f.getNumChannels(), 0.1f, 0.0f, 1);
    std::vector<Signal32> inputs;
    for (int i = 0; i < 8; ++i)
        inputs.push_back(g.generate(blockSize));
    long const warmUpBlocks = 2 * 48000 / blockSize;
    for (long b = 0; b < warmUpBlocks; ++b)
        benchmark::DoNotOptimize(er->process(inputs[static_cast<std::size_t>(b % 8)], false));
    std::vector<double> spent;
    spent.reserve(static_cast<std::size_t>(state.max_iterations));
    double total = 0.0;
    long blocks = 0;
    for (auto _ : state)
    {
        double const before = threadCpuSeconds();
        benchmark::DoNotOptimize(er->process(inputs[static_cast<std::size_t>(blocks % 8)], false));
        spent.push_back(threadCpuSeconds() - before);
        total += spent.back();
        ++blocks;
    }
    double const blockSeconds = blockSize / 48000.0;
    std::sort(spent.begin(), spent.end());
    state.counters["worst_cpu_fraction"] = spent.back() / blockSeconds;
    // On a loaded machine a few blocks lose time to other programs even on the thread's CPU clock
    // (time stolen from a virtual machine counts as the thread's): the 99.9th percentile shows the
    // blocks the convolution itself makes heavy.
    state.counters["p999_cpu_fraction"] = spent[spent.size() * 999 / 1000] / blockSeconds;
    state.counters["cpu_percent"] = 100.0 * total / (static_cast<double>(blocks) * blockSeconds);
    state.counters["IR samples"] = er->getNumOfSamplesInIR();
}

int const registeredWorstBlock = []
{
    for (int block : {64, 128, 512})
        for (int speakers : {2, 6, 12})
            for (int type : {7, 12})
                benchmark::RegisterBenchmark("BM_ProcessWorstBlock", BM_ProcessWorstBlock)
                    ->Args({type, speakers, 100, block})
                    ->Iterations(static_cast<benchmark::IterationCount>(10 * 48000 / block))
                    ->Unit(benchmark::kMicrosecond);
    return 0;
}();
