#include "core/AudioFormat.h"
#include "core/NoiseGenerator.h"
#include "reverb/BaseLateReverb.h"
#include "reverb/EarlyReflections.h"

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
        f.speakerIds = {S::Left,     S::Right,     S::Center,       S::LowFrequencyEffects,
                        S::LeftSurround, S::RightSurround, S::SideLeft, S::SideRight,
                        S::TopFrontLeft, S::TopFrontRight, S::TopRearLeft, S::TopRearRight};
    else
        f.createDefaultChannelMapping(channels);
    f.sampleRate = 48000.0;
    f.updateSpeakerDescriptions();
    return f;
}

// A late reverb without an onset of its own (as the feedback-delay network), with the default
// equaliser: the build cost measured is the early reflections' own.
class NoOnsetLateReverb : public BaseLateReverb
{
public:
    explicit NoOnsetLateReverb(AudioFormat const& f) { setFormat(f, f); }
    int getMinimumEarlyReflectionLength() const override { return 0; }
    std::vector<Signal32> getEarlyReflectionsIRs(std::vector<Signal32> const& noise) override
    {
        std::vector<Signal32> zeros;
        for (auto const& n : noise)
            zeros.emplace_back(n.getNumOfChannels(), n.getNumOfSamples(), 0.0f);
        return zeros;
    }
};

std::shared_ptr<EarlyReflections> makeReflections(BaseLateReverb& late, int type, float roomSize)
{
    auto er = std::make_shared<EarlyReflections>();
    er->setLateReverb(&late);
    er->setParameterValue(7, static_cast<float>(type), nullptr, false);
    er->setParameterValue(10, roomSize, nullptr, false);
    return er;
}

// Args: model (0..14), speakers (2, 6, 12), room size (%).
void BM_Build(benchmark::State& state)
{
    AudioFormat const f = layout(static_cast<int>(state.range(1)));
    NoOnsetLateReverb late(f);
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
BENCHMARK(BM_Build)->Apply(buildArgs)->Unit(benchmark::kMillisecond);

// Processing of one second of audio in blocks of 512 samples. Args: model, speakers, room size (%).
void BM_ProcessOneSecond(benchmark::State& state)
{
    AudioFormat const f = layout(static_cast<int>(state.range(1)));
    NoOnsetLateReverb late(f);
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
            for (int type : {0, 12})
                b->Args({type, speakers, room});
}
BENCHMARK(BM_ProcessOneSecond)->Apply(processArgs)->Unit(benchmark::kMillisecond);

} // namespace
