// Sample-rate converter: the level meter's 4x true-peak oversampling and a 44.1 -> 48 kHz conversion,
// per input block of 512 frames.
#include "core/AudioFormat.h"
#include "core/SampleRateConversion.h"
#include "core/Signal.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

// Input and output formats differ only in rate: both get the default mapping for the same channel
// count.
duvo::audio::AudioFormat makeFormat(int numChannels, double sampleRate)
{
    duvo::audio::AudioFormat format;
    format.createDefaultChannelMapping(numChannels);
    format.sampleRate = sampleRate;
    return format;
}

void convert(benchmark::State& state, double inputRate, double outputRate, int upSampling)
{
    // The channel count is the benchmark argument, 2 or 14.
    int const numChannels = static_cast<int>(state.range(0));
    constexpr int blockSize = 512;
    duvo::audio::SampleRateConversion converter;
    // The factor is set before setFormat, so the converter is configured for it when the formats
    // arrive.
    converter.setParameterValue(duvo::audio::SampleRateConversion::UpSamplingFactor,
                                static_cast<float>(upSampling), nullptr, false);
    converter.setFormat(makeFormat(numChannels, inputRate), makeFormat(numChannels, outputRate));

    duvo::audio::Signal32 block(numChannels, blockSize);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            block.getWriteChannelPtr(ch)[i] = static_cast<float>(std::sin(0.01 * i + ch));

    for (auto _ : state)
        benchmark::DoNotOptimize(converter.process(block, false));
    // Items are input frames times channels: for 14 channels, 512 * 14 = 7168 per iteration.
    state.SetItemsProcessed(state.iterations() * blockSize * numChannels);
}

void BM_Oversample4x(benchmark::State& state)
{
    convert(state, 48000.0, 192000.0, 4);
}

void BM_Convert44To48(benchmark::State& state)
{
    convert(state, 44100.0, 48000.0, 64);
}

BENCHMARK(BM_Oversample4x)->Arg(2)->Arg(14);
BENCHMARK(BM_Convert44To48)->Arg(2)->Arg(14);

} // namespace
