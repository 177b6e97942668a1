#include "core/FirKernels.h"

#include <cstddef>
#include <cstring>

namespace duvo::audio::firkernels
{

namespace
{

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer instruments the load-time resolver, which would then run before its runtime is up.
#define DUVO_FIR_KERNEL
#else
#define DUVO_FIR_KERNEL __attribute__((target_clones("arch=x86-64-v3", "default")))
#endif

// out[v] = sum over inputs i and taps p < h of x[i][t + v + p] * f[i][p], v < W.
template <int W>
[[gnu::always_inline]] inline void convolveChunk(float const* const* x, float const* const* f, int numInputs,
                                                 int h, int t, float* out)
{
    float acc[W] = {};
    for (int i = 0; i < numInputs; ++i)
    {
        float const* xi = x[i] + t;
        float const* fi = f[i];
        for (int p = 0; p < h; ++p)
        {
            float const tap = fi[p];
            float const* xp = xi + p;
            for (int v = 0; v < W; ++v)
                acc[v] += xp[v] * tap;
        }
    }
    for (int v = 0; v < W; ++v)
        out[v] = acc[v];
}

} // namespace

// Time-domain head, vectorised across output samples: y[t] = sum_i sum_{p<h} x[i][t + p] * f[i][p] for
// t in [0, n). x[i] holds h - 1 history samples followed by the block and is readable (and silent) up
// to n rounded up to headChunk; scratch takes one chunk for the last partial step.
DUVO_FIR_KERNEL
void convolveHead(float const* const* x, float const* const* f, int numInputs, int h, float* y, int n,
                  float* scratch)
{
    int t = 0;
    for (; t + headChunk <= n; t += headChunk)
        convolveChunk<headChunk>(x, f, numInputs, h, t, y + t);
    if (t < n)
    {
        convolveChunk<headChunk>(x, f, numInputs, h, t, scratch);
        std::memcpy(y + t, scratch, sizeof(float) * static_cast<std::size_t>(n - t));
    }
}

// out (interleaved bins) = sum over i < count of X_i * H_i, split-complex operands of bp bins each (bp a
// multiple of 16).
DUVO_FIR_KERNEL
void multiplyAccumulateSpectra(float const* const* xRe, float const* const* xIm, float const* const* hRe,
                               float const* const* hIm, int count, int bp, float* out)
{
    constexpr int W = 16;
    constexpr int prefetchDistance = 8 * W;
    for (int j = 0; j < bp; j += W)
    {
        // Four independent sums, so that no multiply-add waits for the one before it.
        float rr[W] = {};
        float ii[W] = {};
        float ri[W] = {};
        float ir[W] = {};
        for (int i = 0; i < count; ++i)
        {
            float const* xr = xRe[i] + j;
            float const* xi = xIm[i] + j;
            float const* hr = hRe[i] + j;
            float const* hi = hIm[i] + j;
            // The response spectra of large partitions stream from main memory: ask for them early.
            __builtin_prefetch(hr + prefetchDistance);
            __builtin_prefetch(hi + prefetchDistance);
            for (int v = 0; v < W; ++v)
            {
                rr[v] += xr[v] * hr[v];
                ii[v] += xi[v] * hi[v];
                ri[v] += xr[v] * hi[v];
                ir[v] += xi[v] * hr[v];
            }
        }
        for (int v = 0; v < W; ++v)
        {
            out[2 * (j + v)] = rr[v] - ii[v];
            out[2 * (j + v) + 1] = ri[v] + ir[v];
        }
    }
}

// Interleaved bins -> split arrays, each part times scale.
DUVO_FIR_KERNEL
void splitSpectrum(float const* in, float scale, float* re, float* im, int bp)
{
    for (int j = 0; j < bp; ++j)
    {
        re[j] = in[2 * j] * scale;
        im[j] = in[2 * j + 1] * scale;
    }
}

} // namespace duvo::audio::firkernels

#undef DUVO_FIR_KERNEL
