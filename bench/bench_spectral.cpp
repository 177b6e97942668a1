// Cost of the spectral late reverb at 48 kHz with stereo input, for 2, 6 and 12 output channels.
//
// - SpectralReverb_PerSecond: one second of audio in 128-sample blocks per iteration; the time per
//   iteration is the cost of one second of audio (the counter "realtime" is the same as a fraction of
//   one core).
// - SpectralReverb_HopBlock: only the one 128-sample block per hop that makes a frame (analysis, noise
//   and inverse transforms, overlap-add) is timed; this is the peak a host block must absorb.
// - OutputSpectrum_*: the step that imposes the magnitudes on the noise, as a real scale of the complex
//   noise spectrum beside the plain polar round trip (magnitude and phase, then back).
#include "core/AudioFormat.h"
#include "core/Signal.h"
#include "core/VectorOps.h"
#include "reverb/RandomReverb.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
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

} // namespace

BENCHMARK(SpectralReverb_PerSecond)->Arg(2)->Arg(6)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(SpectralReverb_HopBlock)->Arg(2)->Arg(6)->Arg(12)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(OutputSpectrum_RealScale)->Arg(2)->Arg(12)->Unit(benchmark::kMicrosecond);
BENCHMARK(OutputSpectrum_PolarRoundTrip)->Arg(2)->Arg(12)->Unit(benchmark::kMicrosecond);
