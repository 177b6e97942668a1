// Cost of the level meter on both threads: the audio thread's write per block, and the message thread's
// drain and measurement per 40 ms timer tick.
#include "ui/components/LevelMeter.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

using duvo::audio::AudioFormat;
using duvo::audio::Signal32;

AudioFormat makeFormat(int channels, double rate)
{
    AudioFormat format;
    format.createDefaultChannelMapping(channels);
    format.sampleRate = rate;
    return format;
}

Signal32 noise(int channels, int frames)
{
    Signal32 s(channels, frames, 0.0f);
    juce::Random random(7);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            s.getWriteChannelPtr(c)[i] = random.nextFloat() - 0.5f;
    return s;
}

struct Framework
{
    juce::ScopedJuceInitialiser_GUI init;
};

void framework()
{
    static Framework instance;
}

// Args: channels, block frames, sample rate.
void BM_MeterWrite(benchmark::State& state)
{
    framework();
    int const channels = int(state.range(0));
    int const frames = int(state.range(1));
    duvo::LevelMeter meter;
    meter.setFormat(makeFormat(channels, double(state.range(2))));
    auto const block = noise(channels, frames);
    int n = 0;
    for (auto _ : state)
    {
        meter.write(block);
        if (++n == 16)
        {
            state.PauseTiming();
            meter.reset();
            n = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MeterWrite)
    ->Args({2, 512, 48000})
    ->Args({14, 64, 48000})
    ->Args({14, 512, 48000})
    ->Args({14, 2048, 192000});

// The plain copy a write makes, without the silence test and the hand-over.
void BM_BlockCopyBaseline(benchmark::State& state)
{
    int const channels = int(state.range(0));
    int const frames = int(state.range(1));
    auto const block = noise(channels, frames);
    std::vector<float> ring(std::size_t(channels) * std::size_t(frames));
    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
            std::memcpy(ring.data() + std::size_t(c) * std::size_t(frames), block.getReadChannelPtr(c),
                        sizeof(float) * std::size_t(frames));
        benchmark::DoNotOptimize(ring.data());
    }
}
BENCHMARK(BM_BlockCopyBaseline)->Args({2, 512})->Args({14, 512})->Args({14, 2048});

// One timer tick: 40 ms of audio drained and measured. Args: channels, sample rate, true peak.
void BM_MeterDrainAndMeasure(benchmark::State& state)
{
    framework();
    int const channels = int(state.range(0));
    double const rate = double(state.range(1));
    duvo::LevelMeter meter;
    meter.setOversamplingFactor(state.range(2) != 0 ? 4 : 1);
    meter.setFormat(makeFormat(channels, rate));
    int const tickFrames = int(std::lround(rate * 0.04));
    auto const block = noise(channels, tickFrames);
    meter.write(block);
    meter.timerCallback();
    for (auto _ : state)
    {
        state.PauseTiming();
        meter.write(block);
        state.ResumeTiming();
        meter.timerCallback();
    }
}
BENCHMARK(BM_MeterDrainAndMeasure)
    ->Args({2, 48000, 0})
    ->Args({2, 48000, 1})
    ->Args({14, 48000, 1})
    ->Args({14, 192000, 0})
    ->Args({14, 192000, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace
