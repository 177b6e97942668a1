#pragma once

#include "core/FourierTransform.h"

namespace duvo::audio::firkernels
{

// The hot loops of the FIR filter's convolution. Each has an AVX2/FMA variant next to the baseline one,
// picked once at load time by the dynamic linker; both are the same plain loops. None allocates, locks
// or keeps state: any thread.

// Output samples per step of the head convolution: 8 independent AVX accumulators keep the FMA units busy
// despite their latency.
constexpr int headChunk = 64;

inline int roundUp(int n, int multiple)
{
    return (n + multiple - 1) / multiple * multiple;
}

inline bool isPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// The plans of one transform length, from the product's shared cache: made on first use and kept until
// the process ends. Executing a plan is thread-safe, so every filter shares them; they are always executed
// on 64-byte-aligned arrays, which share the SIMD alignment they were planned with.
using FftPlans = FourierTransform::RealPlans;

inline FftPlans plansFor(int fftSize)
{
    return FourierTransform::sharedPlans(fftSize);
}

// Time-domain head: y[t] = sum_i sum_{p<h} x[i][t + p] * f[i][p] for t in [0, n), vectorised across
// output samples. x[i] holds h - 1 history samples followed by the block and is readable (and silent) up
// to n rounded up to headChunk; scratch takes one chunk for the last partial step.
void convolveHead(float const* const* x, float const* const* f, int numInputs, int h, float* y, int n,
                  float* scratch);

// out (interleaved bins) = sum over i < count of X_i * H_i, split-complex operands of bp bins each (bp a
// multiple of 16).
void multiplyAccumulateSpectra(float const* const* xRe, float const* const* xIm, float const* const* hRe,
                               float const* const* hIm, int count, int bp, float* out);

// Interleaved bins -> split arrays, each part times scale.
void splitSpectrum(float const* in, float scale, float* re, float* im, int bp);

} // namespace duvo::audio::firkernels
