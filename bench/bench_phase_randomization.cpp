// Phase-randomisation design cost at 48 kHz for 2, 6 and 14 speakers.
//
// Response lengths: 4800 samples (0.1 s, the network reverb's output equaliser), 6635 samples (the early
// reflections' response at default settings) and 18540 samples (their longest response, "Room" at full
// room size); transform sizes 16384, 16384 and 65536. The plain baseline runs every step as a
// whole-signal operation through the general FFT wrapper with angle-based phase extraction.
#include "core/PhaseRandomization.h"
#include "tests/core/PhaseRandomizationReference.h"

#include <benchmark/benchmark.h>

namespace
{
using duvo::audio::AudioFormat;
using duvo::audio::PhaseRandomization;
using duvo::audio::Signal32;

constexpr double sampleRate = 48000.0;

AudioFormat makeFormat(int speakers)
{
    AudioFormat format;
    format.createDefaultChannelMapping(speakers);
    format.sampleRate = sampleRate;
    return format;
}

// Seconds that truncate to exactly lengthSamples at 48 kHz.
float secondsFor(int lengthSamples)
{
    return static_cast<float>((lengthSamples + 0.5) / sampleRate);
}

void BM_PhaseDesign(benchmark::State& state)
{
    const AudioFormat format = makeFormat(static_cast<int>(state.range(0)));
    const float seconds = secondsFor(static_cast<int>(state.range(1)));
    PhaseRandomization pr;
    for (auto _ : state)
    {
        pr.initPhaseDistribution(format, seconds, 0.6f, 1);
        benchmark::DoNotOptimize(pr.getPhases().getReadChannelPtr(0));
    }
    state.counters["length"] = pr.getLength();
    state.counters["bins"] = pr.getNumOfBins();
}

void BM_PhaseDesignPlain(benchmark::State& state)
{
    const AudioFormat format = makeFormat(static_cast<int>(state.range(0)));
    const float seconds = secondsFor(static_cast<int>(state.range(1)));
    for (auto _ : state)
    {
        Signal32 phases = duvo::audio::testing::designPhasesPlainly(format, seconds, 0.6f, 1);
        benchmark::DoNotOptimize(phases.getReadChannelPtr(0));
    }
}

// Filters from one magnitude response (runs whenever the output equaliser changes).
void BM_Coefficients(benchmark::State& state)
{
    const AudioFormat format = makeFormat(static_cast<int>(state.range(0)));
    PhaseRandomization pr;
    pr.initPhaseDistribution(format, secondsFor(static_cast<int>(state.range(1))), 0.6f, 1);
    const Signal32 magnitude(1, pr.getNumOfBins(), 1.0f);
    for (auto _ : state)
    {
        Signal32 h = pr.getCoefficients(magnitude);
        benchmark::DoNotOptimize(h.getReadChannelPtr(0));
    }
}
} // namespace

BENCHMARK(BM_PhaseDesign)
    ->ArgNames({"speakers", "length"})
    ->ArgsProduct({{2, 6, 14}, {4800, 6635, 18540}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhaseDesignPlain)
    ->ArgNames({"speakers", "length"})
    ->ArgsProduct({{2, 6, 14}, {4800}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Coefficients)
    ->ArgNames({"speakers", "length"})
    ->ArgsProduct({{2, 6, 14}, {4800}})
    ->Unit(benchmark::kMicrosecond);
