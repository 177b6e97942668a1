// IIR filter and Butterworth evaluator costs.
//
// IirFilter runs the recursion with its state in registers; the baseline beside it is the plain
// dot-product form (two dot products per sample over the reversed coefficient rows and the
// signal's own past, history handled separately for the first N samples of each block).

#include "core/Butterworth.h"
#include "core/IirCoefficients.h"
#include "core/IirFilter.h"
#include "core/ScopedFlushToZero.h"
#include "core/VectorOps.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace duvo::audio;

namespace
{

// Sample rate for every filter design in this file.
constexpr double fs = 48000.0;

// Seed 7 is fixed, so every run and every benchmark gets the same noise, uniform in [-1, 1). That
// keeps the float, double and baseline rows comparable.
Signal32 noise(int channels, int n)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Signal32 x(channels, n);
    for (int c = 0; c < channels; ++c)
        for (int t = 0; t < n; ++t)
            x.getWriteChannelPtr(c)[t] = dist(rng);
    return x;
}

// Baseline: the biquad as two dot products per sample.
struct DotProductBiquad
{
    // Feedforward taps b/a0 stored reversed: ff[0]=b2, ff[1]=b1, ff[2]=b0. A forward dot over
    // x[t-2], x[t-1], x[t] then gives b0·x[t] + b1·x[t-1] + b2·x[t-2].
    float ff[3];
    // Feedback taps a/a0, also reversed: fb[0]=a2, fb[1]=a1. They pair with y[t-2] and y[t-1] and
    // are subtracted.
    float fb[2];
    std::vector<float> xh, yh; // per channel: 2 inputs, 2 outputs, oldest first

    // Dividing by a[0] lets process skip the normalisation per sample. Both histories start at
    // zero, as a filter at rest.
    DotProductBiquad(IirCoefficients const& s, int channels) : xh(2 * channels, 0.0f), yh(2 * channels, 0.0f)
    {
        double const g = 1.0 / s.a[0];
        for (int i = 0; i <= 2; ++i)
            ff[2 - i] = static_cast<float>(g * s.b[i]);
        for (int i = 1; i <= 2; ++i)
            fb[2 - i] = static_cast<float>(g * s.a[i]);
    }

    // Each c in [0, channels) indexes xh and yh at 2·c. So channels must not exceed the count
    // given to the constructor.
    void process(Signal32 const& in, Signal32& out, int channels)
    {
        int const n = in.getNumOfSamples();
        for (int c = 0; c < channels; ++c)
        {
            float const* x = in.getReadChannelPtr(c);
            float* y = out.getWriteChannelPtr(c);
            float* xs = &xh[2 * c];
            float* ys = &yh[2 * c];
            // The first two outputs reach back past the block into the saved history. Index 2+m
            // maps m=-2 to xs[0] (oldest) and m=-1 to xs[1]. For t=1: j=0 gives m=-1, so xs[1];
            // j=1 gives m=0, so x[0].
            for (int t = 0; t < std::min(n, 2); ++t)
            {
                float acc = ff[2] * x[t];
                for (int j = 0; j < 2; ++j)
                {
                    int const m = t - 2 + j;
                    acc += ff[j] * (m >= 0 ? x[m] : xs[2 + m]) - fb[j] * (m >= 0 ? y[m] : ys[2 + m]);
                }
                y[t] = acc;
            }
            // From t=2 on, every tap lies inside the block, so the two plain dot products suffice.
            for (int t = 2; t < n; ++t)
                y[t] = duvo::vo::dot(x + t - 2, ff, 3) - duvo::vo::dot(y + t - 2, fb, 2);
            if (n >= 2)
            {
                // History is stored oldest first, matching the xs[2+m] lookup in the next call.
                xs[0] = x[n - 2];
                xs[1] = x[n - 1];
                ys[0] = y[n - 2];
                ys[1] = y[n - 1];
            }
        }
    }
};

void BM_IirFilterBiquad(benchmark::State& state)
{
    // Every benchmark here holds it for its whole run, so all filter variants are timed under the
    // same floating-point mode.
    duvo::ScopedFlushToZero ftz;
    int const channels = static_cast<int>(state.range(0));
    int const block = static_cast<int>(state.range(1));
    IirFilter<float> filter;
    filter.setFilter(channels, IirCoefficients::createLowShelf(800, 0.5, fs));
    Signal32 const x = noise(channels, block);
    Signal32 y(channels, block);
    // The filter state carries from one iteration to the next, so the recursion keeps running over
    // the repeated input.
    for (auto _ : state)
    {
        filter.process(x, y);
        benchmark::DoNotOptimize(y.getReadChannelPtr(0));
    }
    // Counts one item per sample per channel; for example, 16 channels × 512 samples = 8192 per
    // iteration.
    state.SetItemsProcessed(state.iterations() * channels * block);
}
// Runs channels {1, 16} × block {1, 64, 512}, six cases in all.
BENCHMARK(BM_IirFilterBiquad)->ArgsProduct({{1, 16}, {1, 64, 512}});

void BM_IirFilterBiquadDouble(benchmark::State& state)
{
    duvo::ScopedFlushToZero ftz;
    int const channels = static_cast<int>(state.range(0));
    int const block = static_cast<int>(state.range(1));
    IirFilter<double> filter;
    filter.setFilter(channels, IirCoefficients::createLowPass(2, fs, 0.7071067811865));
    // The same float noise, widened, so the double filter sees the same samples.
    Signal64 const x = noise(channels, block).toSignal64();
    Signal64 y(channels, block);
    for (auto _ : state)
    {
        filter.process(x, y);
        benchmark::DoNotOptimize(y.getReadChannelPtr(0));
    }
    state.SetItemsProcessed(state.iterations() * channels * block);
}
BENCHMARK(BM_IirFilterBiquadDouble)->ArgsProduct({{1, 16}, {64, 512}});

void BM_DotProductBiquadBaseline(benchmark::State& state)
{
    duvo::ScopedFlushToZero ftz;
    int const channels = static_cast<int>(state.range(0));
    int const block = static_cast<int>(state.range(1));
    // Same low-shelf design as BM_IirFilterBiquad, so both rows compute the same filter.
    DotProductBiquad filter(IirCoefficients::createLowShelf(800, 0.5, fs), channels);
    Signal32 const x = noise(channels, block);
    Signal32 y(channels, block);
    for (auto _ : state)
    {
        filter.process(x, y, channels);
        benchmark::DoNotOptimize(y.getReadChannelPtr(0));
    }
    state.SetItemsProcessed(state.iterations() * channels * block);
}
BENCHMARK(BM_DotProductBiquadBaseline)->ArgsProduct({{1, 16}, {1, 64, 512}});

// One equaliser curve of the editor: one value per pixel column.
void BM_ButterworthPeakCurve(benchmark::State& state)
{
    std::vector<float> f(static_cast<size_t>(state.range(0)));
    // Log-spaced from 20 Hz by f[i] = 20·1000^(i/N). With N=1024, i=512 gives about 632 Hz, and
    // the last point falls just under 20 kHz.
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = 20.0f * std::pow(1000.0f, static_cast<float>(i) / static_cast<float>(f.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(Butterworth::evaluatePeakFilter(f, 6.0f, 1000.0f, 1.0f, 2.0f));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// 1024 points, one per pixel column.
BENCHMARK(BM_ButterworthPeakCurve)->Arg(1024);

void BM_ButterworthLowShelfCurve(benchmark::State& state)
{
    std::vector<float> f(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = 20.0f * std::pow(1000.0f, static_cast<float>(i) / static_cast<float>(f.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(Butterworth::evaluateLowShelfFilter(f, 6.0f, 1000.0f, 1.5f, 0.0f));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ButterworthLowShelfCurve)->Arg(1024);

} // namespace
