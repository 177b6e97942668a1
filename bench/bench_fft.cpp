// Real FFT forward + inverse: our FourierTransform against FFTW's own new-array execute on the same sizes
// and planner flags (the plain baseline), plus FFTW with measured plans for reference.
#include "core/FourierTransform.h"

#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <random>

using duvo::audio::ComplexSignal32;
using duvo::audio::FourierTransform;
using duvo::audio::Signal32;

namespace
{

Signal32 noise(int n)
{
    std::mt19937 rng(256);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Signal32 x(1, n);
    for (int i = 0; i < n; ++i)
        x.getWriteChannelPtr(0)[i] = dist(rng);
    return x;
}

// The wrapper with preallocated signals, as the audio path uses it.
void BM_Wrapper(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    FourierTransform fft(n);
    Signal32 const x = noise(n);
    ComplexSignal32 spectrum(1, n / 2 + 1);
    Signal32 y(1, n);
    for (auto _ : state)
    {
        fft.forwardReal(x, spectrum);
        fft.inverseReal(spectrum, y);
        benchmark::DoNotOptimize(y.getReadChannelPtr(0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The value-returning forms, which allocate their results on every call.
void BM_WrapperAllocating(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    FourierTransform fft(n);
    Signal32 const x = noise(n);
    for (auto _ : state)
    {
        Signal32 const y = fft.inverseReal(fft.forwardReal(x));
        benchmark::DoNotOptimize(y.getReadChannelPtr(0));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Plain FFTW: r2c then c2r (which may overwrite the spectrum; it is rewritten every round).
void rawFftw(benchmark::State& state, unsigned flags)
{
    int const n = static_cast<int>(state.range(0));
    float* in = fftwf_alloc_real(static_cast<std::size_t>(n));
    fftwf_complex* spectrum = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    float* out = fftwf_alloc_real(static_cast<std::size_t>(n));
    fftwf_plan forward = FourierTransform::createPlanR2C(n, in, spectrum, flags | FFTW_PRESERVE_INPUT);
    fftwf_plan inverse = FourierTransform::createPlanC2R(n, spectrum, out, flags | FFTW_DESTROY_INPUT);
    Signal32 const x = noise(n);
    for (int i = 0; i < n; ++i)
        in[i] = x.getReadChannelPtr(0)[i];
    for (auto _ : state)
    {
        fftwf_execute_dft_r2c(forward, in, spectrum);
        fftwf_execute_dft_c2r(inverse, spectrum, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    FourierTransform::destroyPlan(forward);
    FourierTransform::destroyPlan(inverse);
    fftwf_free(in);
    fftwf_free(spectrum);
    fftwf_free(out);
}

void BM_RawFftw(benchmark::State& state)
{
    rawFftw(state, FourierTransform::planFlags);
}

void BM_RawFftwMeasured(benchmark::State& state)
{
    rawFftw(state, FFTW_MEASURE);
}

// Registered size by size, wrapper beside baseline, so a change in machine load hits both alike.
bool const registered = []
{
    for (int n = 256; n <= 65536; n *= 2)
    {
        benchmark::RegisterBenchmark("BM_Wrapper", BM_Wrapper)->Arg(n);
        benchmark::RegisterBenchmark("BM_RawFftw", BM_RawFftw)->Arg(n);
    }
    for (int n = 256; n <= 65536; n *= 4)
    {
        benchmark::RegisterBenchmark("BM_WrapperAllocating", BM_WrapperAllocating)->Arg(n);
        benchmark::RegisterBenchmark("BM_RawFftwMeasured", BM_RawFftwMeasured)->Arg(n);
    }
    return true;
}();

} // namespace
