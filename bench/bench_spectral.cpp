// Cost of the spectral late reverb at 48 kHz with stereo input, for 2, 6 and 12 output channels.
//
// - SpectralReverb_PerSecond: one second of audio in 128-sample blocks per iteration; the time per
//   iteration is the cost of one second of audio (the counter "realtime" is the same as a fraction of
//   one core).
// - SpectralReverb_HopBlock: only the one 128-sample block per hop that makes a frame (analysis, noise
//   and inverse transforms, overlap-add) is timed; this is the peak a host block must absorb.
// - SpectralReverb_WorstBlock: the reverb alone as a host drives it (input and output channels alike,
//   blocks of the given length, paced at real time so the worker has its hop of slack): the worst
//   block's CPU time on the calling thread as a fraction of its duration (worst_cpu_fraction) and the
//   mean cost of the whole process in % of a core (cpu_percent), over 3 s that start with a load of the
//   heavy factory preset's spectral settings (setting 2: "Endless Pad": 20 s, room 100 %, decay high cut,
//   output low and high cut) or of nothing (setting 0), plus the worker fallbacks per block.
// - OutputSpectrum_*: the step that imposes the magnitudes on the noise, as a real scale of the complex
//   noise spectrum beside the plain polar round trip (magnitude and phase, then back).
#include "core/AudioFormat.h"
#include "core/Signal.h"
#include "core/VectorOps.h"
#include "reverb/RandomReverb.h"

#include "CpuClock.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>
#include <memory>
#include <random>
#include <vector>

using namespace duvo::audio;

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;

std::vector<SpeakerId> layout(int channels)
{
    switch (channels)
    {
    case 2:
        return {SpeakerId::Left, SpeakerId::Right};
    case 6:
        return {SpeakerId::Left,         SpeakerId::Right,
                SpeakerId::Center,       SpeakerId::LowFrequencyEffects,
                SpeakerId::LeftSurround, SpeakerId::RightSurround};
    default: // 7.1.4
        return {SpeakerId::Left,         SpeakerId::Right,
                SpeakerId::Center,       SpeakerId::LowFrequencyEffects,
                SpeakerId::LeftSurround, SpeakerId::RightSurround,
                SpeakerId::SideLeft,     SpeakerId::SideRight,
                SpeakerId::TopFrontLeft, SpeakerId::TopFrontRight,
                SpeakerId::TopRearLeft,  SpeakerId::TopRearRight};
    }
}

AudioFormat format(int channels)
{
    AudioFormat f;
    f.speakerIds = layout(channels);
    f.sampleRate = sampleRate;
    f.updateSpeakerDescriptions();
    return f;
}

Signal32 noise(int channels, int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    Signal32 s(channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            s.getWriteChannelPtr(c)[i] = dist(rng);
    return s;
}

std::unique_ptr<RandomReverb> makeReverb(int outputChannels)
{
    std::srand(1);
    auto reverb = std::make_unique<RandomReverb>();
    reverb->setFormat(format(2), format(outputChannels));
    return reverb;
}

// Blocks of a few seconds of input, reused cyclically.
std::vector<Signal32> inputBlocks()
{
    Signal32 const x = noise(2, 4 * 48000, 3);
    std::vector<Signal32> blocks;
    for (int start = 0; start + blockSize <= x.getNumOfSamples(); start += blockSize)
        blocks.push_back(x.extractSection(start, blockSize));
    return blocks;
}

void SpectralReverb_PerSecond(benchmark::State& state)
{
    auto reverb = makeReverb(static_cast<int>(state.range(0)));
    std::vector<Signal32> const blocks = inputBlocks();
    int const blocksPerSecond = static_cast<int>(sampleRate) / blockSize; // 375
    std::size_t next = 0;
    for (int i = 0; i < 2 * blocksPerSecond; ++i) // warm up past the start
        benchmark::DoNotOptimize(reverb->process(blocks[next++ % blocks.size()], false));
    for (auto _ : state)
        for (int i = 0; i < blocksPerSecond; ++i)
            benchmark::DoNotOptimize(reverb->process(blocks[next++ % blocks.size()], false));
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void SpectralReverb_HopBlock(benchmark::State& state)
{
    auto reverb = makeReverb(static_cast<int>(state.range(0)));
    std::vector<Signal32> const blocks = inputBlocks();
    std::size_t next = 0;
    for (int i = 0; i < 750; ++i)
        benchmark::DoNotOptimize(reverb->process(blocks[next++ % blocks.size()], false));
    for (auto _ : state)
    {
        // Run untimed up to the block that completes an analysis frame, then time that block alone.
        while (reverb->getNumOfQueuedInputSamples() + blockSize < reverb->getFrameSize())
            benchmark::DoNotOptimize(reverb->process(blocks[next++ % blocks.size()], false));
        auto const start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(reverb->process(blocks[next++ % blocks.size()], false));
        auto const stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

// The output-spectrum step for one frame: outCh channels of 8193 bins.
struct SpectrumData
{
    explicit SpectrumData(int channels) : magnitude(1, bins), z(channels, bins), y(channels, bins)
    {
        std::mt19937 rng(5);
        std::normal_distribution<float> dist;
        for (int k = 0; k < bins; ++k)
            magnitude.getWriteChannelPtr(0)[k] = std::abs(dist(rng));
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < bins; ++k)
                z.getWriteChannelPtr(c)[k] = {dist(rng), dist(rng)};
    }
    static constexpr int bins = 8193;
    Signal32 magnitude;
    ComplexSignal32 z;
    ComplexSignal32 y;
};

void OutputSpectrum_RealScale(benchmark::State& state)
{
    SpectrumData d(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        for (int c = 0; c < d.z.getNumOfChannels(); ++c)
            duvo::vo::complexRealMultiply(d.z.getReadChannelPtr(c), d.magnitude.getReadChannelPtr(0),
                                          d.y.getWriteChannelPtr(c), SpectrumData::bins);
        benchmark::DoNotOptimize(d.y.getReadChannelPtr(0));
    }
}

void OutputSpectrum_PolarRoundTrip(benchmark::State& state)
{
    SpectrumData d(static_cast<int>(state.range(0)));
    int const channels = d.z.getNumOfChannels();
    for (auto _ : state)
    {
        Signal32 const a = d.magnitude.createMultichannelSignal(channels);
        Signal32 const m = a * d.z.getMagnitudeSignal();
        ComplexSignal32 const y(m, d.z.getPhaseSignal());
        benchmark::DoNotOptimize(y.getReadChannelPtr(0));
    }
}

using duvo::bench::processCpuSeconds;
using duvo::bench::threadCpuSeconds;

void SpectralReverb_WorstBlock(benchmark::State& state)
{
    int const channels = static_cast<int>(state.range(0));
    int const block = static_cast<int>(state.range(1));
    int const setting = static_cast<int>(state.range(2));
    std::srand(1);
    RandomReverb reverb;
    reverb.setFormat(format(channels), format(channels));
    Signal32 const x = noise(channels, 8 * block, 4);
    std::vector<Signal32> blocks;
    for (int k = 0; k < 8; ++k)
        blocks.push_back(x.extractSection(k * block, block));
    auto const blockDuration = std::chrono::duration<double>(block / sampleRate);
    long k = 0;
    for (; k < static_cast<long>(2.0 * sampleRate / block); ++k)
        benchmark::DoNotOptimize(reverb.process(blocks[static_cast<std::size_t>(k % 8)], false));
    reverb.finishPostedHops(); // the warm-up ran faster than real time
    if (setting == 2)
        for (auto const& [id, value] : {std::pair{8, 20.0f}, std::pair{10, 100.0f}, std::pair{34, 1.0f},
                                       std::pair{35, 4000.0f}, std::pair{37, 1.0f}, std::pair{38, 150.0f},
                                       std::pair{53, 1.0f}, std::pair{54, 7000.0f}, std::pair{17, 25.0f}})
            reverb.setParameterValue(id, value, nullptr, false);

    long long const waits = reverb.getNumOfWorkerWaits();
    long long const inlineHops = reverb.getNumOfInlineHops();
    double worst = 0.0;
    long measured = 0;
    double const processStart = processCpuSeconds();
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        double const before = threadCpuSeconds();
        benchmark::DoNotOptimize(reverb.process(blocks[static_cast<std::size_t>(k++ % 8)], false));
        worst = std::max(worst, threadCpuSeconds() - before);
        ++measured;
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(blockDuration);
        std::this_thread::sleep_until(next);
    }
    double const audioSeconds = static_cast<double>(measured) * block / sampleRate;
    state.counters["worst_cpu_fraction"] = worst / blockDuration.count();
    state.counters["cpu_percent"] = 100.0 * (processCpuSeconds() - processStart) / audioSeconds;
    state.counters["worker_waits_per_block"] =
        static_cast<double>(reverb.getNumOfWorkerWaits() - waits) / static_cast<double>(measured);
    state.counters["inline_hops_per_block"] =
        static_cast<double>(reverb.getNumOfInlineHops() - inlineHops) / static_cast<double>(measured);
}

// 3 s of audio for every block length.
int const registeredWorstBlock = []
{
    for (int setting : {0, 2})
        for (int block : {64, 128, 512})
            for (int channels : {2, 6, 12})
                benchmark::RegisterBenchmark("SpectralReverb_WorstBlock", SpectralReverb_WorstBlock)
                    ->ArgNames({"channels", "block", "setting"})
                    ->Args({channels, block, setting})
                    ->Iterations(static_cast<benchmark::IterationCount>(3.0 * sampleRate / block))
                    ->Unit(benchmark::kMicrosecond);
    return 0;
}();

} // namespace

BENCHMARK(SpectralReverb_PerSecond)->Arg(2)->Arg(6)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(SpectralReverb_HopBlock)->Arg(2)->Arg(6)->Arg(12)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(OutputSpectrum_RealScale)->Arg(2)->Arg(12)->Unit(benchmark::kMicrosecond);
BENCHMARK(OutputSpectrum_PolarRoundTrip)->Arg(2)->Arg(12)->Unit(benchmark::kMicrosecond);
