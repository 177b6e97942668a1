// Element-wise signal operations on 14-channel blocks, in GB/s of samples read and written.
// BM_VoAddScalarBaseline runs the same loop as vo::add with tree vectorisation switched off, to
// show what the vectorised vector layer gains.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/Signal.h"
#include "core/VectorOps.h"
#include "tests/support/NoiseSignal.h"

using duvo::audio::Signal32;

namespace
{
// Every benchmark here uses 14 channels, and setBytes scales by the same count.
constexpr int numChannels = 14;

using duvo::test::noiseSignal;

void setBytes(benchmark::State& state, int arrays)
{
    // Bytes per iteration are arrays * 14 * n * 4: for n = 512 and three arrays, 3 * 14 * 512 * 4
    // = 86016.
    state.SetBytesProcessed(state.iterations() * arrays * numChannels * state.range(0) *
                            static_cast<int64_t>(sizeof(float)));
}

void BM_SignalPlus(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    // Different seeds give the two operands different noise.
    Signal32 const a = noiseSignal(numChannels, n, 1u), b = noiseSignal(numChannels, n, 2u);
    for (auto _ : state)
    {
        Signal32 sum = a + b; // allocates the result, as every caller does
        benchmark::DoNotOptimize(sum.getReadChannelPtr(0));
    }
    // Two inputs read and one result written make three arrays.
    setBytes(state, 3);
}

void BM_SignalTimesGains(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    Signal32 const a = noiseSignal(numChannels, n, 1u);
    // One gain per channel, all 0.7.
    std::vector<float> const gains(numChannels, 0.7f);
    for (auto _ : state)
    {
        Signal32 scaled = a * gains;
        benchmark::DoNotOptimize(scaled.getReadChannelPtr(0));
    }
    // One array read and one written.
    setBytes(state, 2);
}

void BM_SignalPlusEquals(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    Signal32 acc = noiseSignal(numChannels, n, 1u);
    Signal32 const b = noiseSignal(numChannels, n, 2u);
    for (auto _ : state)
    {
        // acc keeps accumulating b across iterations; its values are never checked, only the time
        // counts.
        acc += b; // in place, no allocation
        benchmark::DoNotOptimize(acc.getReadChannelPtr(0));
    }
    // Reads acc and b and writes acc: three arrays.
    setBytes(state, 3);
}

void BM_VoAdd(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    Signal32 const a = noiseSignal(numChannels, n, 1u), b = noiseSignal(numChannels, n, 2u);
    // The output is made once, outside the loop, so only the additions are timed.
    Signal32 out(numChannels, n);
    for (auto _ : state)
    {
        for (int c = 0; c < numChannels; ++c)
            duvo::vo::add(a.getReadChannelPtr(c), b.getReadChannelPtr(c), out.getWriteChannelPtr(c), n);
        // Keeps the stores to out from being dropped as unused.
        benchmark::ClobberMemory();
    }
    setBytes(state, 3);
}

// noinline keeps the loop from being merged into the caller, and no-tree-vectorize keeps it
// scalar, so this is the plain per-sample loop.
__attribute__((noinline, optimize("no-tree-vectorize"))) void scalarAdd(float const* a, float const* b,
                                                                        float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] + b[i];
}

void BM_VoAddScalarBaseline(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    Signal32 const a = noiseSignal(numChannels, n, 1u), b = noiseSignal(numChannels, n, 2u);
    Signal32 out(numChannels, n);
    for (auto _ : state)
    {
        for (int c = 0; c < numChannels; ++c)
            scalarAdd(a.getReadChannelPtr(c), b.getReadChannelPtr(c), out.getWriteChannelPtr(c), n);
        benchmark::ClobberMemory();
    }
    setBytes(state, 3);
}

// The engine's per-block input check: every sample finite and within +-1000.
void BM_VoAllWithin(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    Signal32 const a = noiseSignal(numChannels, n, 1u);
    for (auto _ : state)
    {
        bool usable = true;
        // The && stops calling allWithin after the first failing channel, so all 14 channels are
        // scanned only when every earlier one passes.
        for (int c = 0; c < numChannels; ++c)
            usable = usable && duvo::vo::allWithin(a.getReadChannelPtr(c), 1000.0f, n);
        benchmark::DoNotOptimize(usable);
    }
    // Only reads the samples, so one array.
    setBytes(state, 1);
}

void BM_VoComplexMultiply(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    // The conversion to complex happens once, before timing.
    auto const a = noiseSignal(numChannels, n, 1u).toComplex(),
               b = noiseSignal(numChannels, n, 2u).toComplex();
    duvo::audio::ComplexSignal32 out(numChannels, n);
    for (auto _ : state)
    {
        for (int c = 0; c < numChannels; ++c)
            duvo::vo::complexMultiply(a.getReadChannelPtr(c), b.getReadChannelPtr(c),
                                      out.getWriteChannelPtr(c), n);
        benchmark::ClobberMemory();
    }
    setBytes(state, 6); // three complex rows, two floats each
}

} // namespace

// Per-channel lengths of 512 and 4096 samples.
BENCHMARK(BM_SignalPlus)->Arg(512)->Arg(4096);
BENCHMARK(BM_SignalTimesGains)->Arg(512)->Arg(4096);
BENCHMARK(BM_SignalPlusEquals)->Arg(512)->Arg(4096);
BENCHMARK(BM_VoAdd)->Arg(512)->Arg(4096);
BENCHMARK(BM_VoAddScalarBaseline)->Arg(512)->Arg(4096);
BENCHMARK(BM_VoComplexMultiply)->Arg(512)->Arg(4096);
// The input check is measured at 128 and 512 samples per channel.
BENCHMARK(BM_VoAllWithin)->Arg(128)->Arg(512);
