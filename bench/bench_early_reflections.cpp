#include "core/AudioFormat.h"
#include "core/NoiseGenerator.h"
#include "reverb/EarlyReflections.h"
#include "reverb/FdnReverb.h"
#include "reverb/RandomReverb.h"
#include "reverb/ReverbParameterTable.h"

#include <benchmark/benchmark.h>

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
