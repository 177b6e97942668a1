#include "core/IirFilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace duvo::audio
{

namespace
{

// The recursion gets an AVX2/FMA variant next to the baseline one, picked once at load time by the
// dynamic linker: four double-precision channels per vector instead of two.
#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer instruments the load-time resolver, which would then run before its runtime is up.
#define DUVO_IIR_KERNEL
#else
#define DUVO_IIR_KERNEL __attribute__((target_clones("arch=x86-64-v3", "default")))
#endif

int setOrder(IirCoefficients const& set)
{
    return std::max(static_cast<int>(std::max(set.b.size(), set.a.size())) - 1, 0);
}

// The recursion for a compile-time order, run for C channels side by side: the state lives in
// registers for the whole block, so the loop is straight-line arithmetic, and the independent
// channels overlap their dependency chains (a single recursion waits on its own previous output).
// Every sample of a channel runs the same operations in the same order, whatever the grouping or
// the block split, so the output is bit-identical for any split. x[ch] may equal y[ch] (in place):
// x[t] is read before y[t] is written and never again.
//   ff: bN ... b1, b0 (normalised); fb: aN ... a1; xh, yh: the last N inputs and outputs, oldest first.
template <typename T, int N, int C>
[[gnu::always_inline]] inline void runFixedOrder(T const* const* x, T* const* y, int n, T const* const* ff,
                                                 T const* const* fb, double* const* xh, double* const* yh)
{
    // Laid out [tap][channel] so that each step is one short vector operation across the channels.
    double b[N + 1][C];
    double a[N][C];
    double xs[N][C];
    double ys[N][C];
    for (int ch = 0; ch < C; ++ch)
    {
        for (int j = 0; j <= N; ++j)
            b[j][ch] = ff[ch][j];
        for (int j = 0; j < N; ++j)
        {
            a[j][ch] = fb[ch][j];
            xs[j][ch] = xh[ch][j];
            ys[j][ch] = yh[ch][j];
        }
    }
    for (int t = 0; t < n; ++t)
    {
        double in[C];
        double acc[C];
        for (int ch = 0; ch < C; ++ch)
            in[ch] = x[ch][t];
        for (int ch = 0; ch < C; ++ch)
            acc[ch] = b[N][ch] * in[ch];
        // The newest output enters last, so the recursion's critical path is one multiply and one
        // subtraction per sample.
        for (int j = 0; j < N; ++j)
            for (int ch = 0; ch < C; ++ch)
                acc[ch] += b[j][ch] * xs[j][ch];
        for (int j = 0; j < N; ++j)
            for (int ch = 0; ch < C; ++ch)
                acc[ch] -= a[j][ch] * ys[j][ch];
        for (int j = 0; j + 1 < N; ++j)
            for (int ch = 0; ch < C; ++ch)
            {
                xs[j][ch] = xs[j + 1][ch];
                ys[j][ch] = ys[j + 1][ch];
            }
        for (int ch = 0; ch < C; ++ch)
        {
            xs[N - 1][ch] = in[ch];
            ys[N - 1][ch] = acc[ch];
            y[ch][t] = static_cast<T>(acc[ch]);
        }
    }
    for (int ch = 0; ch < C; ++ch)
    {
        for (int j = 0; j < N; ++j)
        {
            xh[ch][j] = xs[j][ch];
            yh[ch][j] = ys[j][ch];
        }
    }
}

// Any order: the same recursion with the state kept in the history rows themselves.
template <typename T>
[[gnu::always_inline]] inline void runAnyOrder(T const* x, T* y, int n, int N, T const* ff, T const* fb,
                                               double* xh, double* yh)
{
    for (int t = 0; t < n; ++t)
    {
        double const in = x[t];
        double acc = ff[N] * in;
        for (int j = 0; j < N; ++j)
            acc += static_cast<double>(ff[j]) * xh[j];
        for (int j = 0; j < N; ++j)
            acc -= static_cast<double>(fb[j]) * yh[j];
        for (int j = 0; j + 1 < N; ++j)
        {
            xh[j] = xh[j + 1];
            yh[j] = yh[j + 1];
        }
        if (N > 0)
        {
            xh[N - 1] = in;
            yh[N - 1] = acc;
        }
        y[t] = static_cast<T>(acc);
    }
}

// Runs `group` channels (1, 2, 4 or 8; more than one only for orders 1 and 2) of order N.
template <typename T>
[[gnu::always_inline]] inline void runGroup(int N, int group, T const* const* x, T* const* y, int n,
                                            T const* const* ff, T const* const* fb, double* const* xh,
                                            double* const* yh)
{
    switch (N * 16 + group)
    {
    case 1 * 16 + 1:
        runFixedOrder<T, 1, 1>(x, y, n, ff, fb, xh, yh);
        break;
    case 1 * 16 + 2:
        runFixedOrder<T, 1, 2>(x, y, n, ff, fb, xh, yh);
        break;
    case 1 * 16 + 4:
        runFixedOrder<T, 1, 4>(x, y, n, ff, fb, xh, yh);
        break;
    case 1 * 16 + 8:
        runFixedOrder<T, 1, 8>(x, y, n, ff, fb, xh, yh);
        break;
    case 2 * 16 + 1:
        runFixedOrder<T, 2, 1>(x, y, n, ff, fb, xh, yh);
        break;
    case 2 * 16 + 2:
        runFixedOrder<T, 2, 2>(x, y, n, ff, fb, xh, yh);
        break;
    case 2 * 16 + 4:
        runFixedOrder<T, 2, 4>(x, y, n, ff, fb, xh, yh);
        break;
    case 2 * 16 + 8:
        runFixedOrder<T, 2, 8>(x, y, n, ff, fb, xh, yh);
        break;
    case 3 * 16 + 1:
        runFixedOrder<T, 3, 1>(x, y, n, ff, fb, xh, yh);
        break;
    case 4 * 16 + 1:
        runFixedOrder<T, 4, 1>(x, y, n, ff, fb, xh, yh);
        break;
    default:
        runAnyOrder<T>(x[0], y[0], n, N, ff[0], fb[0], xh[0], yh[0]);
        break;
    }
}

DUVO_IIR_KERNEL
void runGroupFloat(int N, int group, float const* const* x, float* const* y, int n, float const* const* ff,
                   float const* const* fb, double* const* xh, double* const* yh)
{
    runGroup<float>(N, group, x, y, n, ff, fb, xh, yh);
}

DUVO_IIR_KERNEL
void runGroupDouble(int N, int group, double const* const* x, double* const* y, int n,
                    double const* const* ff, double const* const* fb, double* const* xh, double* const* yh)
{
    runGroup<double>(N, group, x, y, n, ff, fb, xh, yh);
}

} // namespace

template <typename T> bool IirFilter<T>::shapeDiffers(std::vector<IirCoefficients> const& sets) const
{
    if (static_cast<int>(sets.size()) != numChannels)
        return true;
    for (size_t c = 0; c < sets.size(); ++c)
    {
        if (sets[c].b.size() != coefficients[c].b.size() || sets[c].a.size() != coefficients[c].a.size())
            return true;
    }
    return false;
}

template <typename T> void IirFilter<T>::allocateState(int channels, int newOrder)
{
    numChannels = channels;
    order = newOrder;
    inputHistory = Signal<double>(channels, newOrder, 0.0);
    outputHistory = Signal<double>(channels, newOrder, 0.0);
    feedForward = Signal<T>(channels, newOrder + 1, T(0));
    feedBack = Signal<T>(channels, newOrder, T(0));
}

template <typename T> void IirFilter<T>::loadCoefficients(int channel, IirCoefficients const& set)
{
    int const N = order;
    double const a0 = set.a.empty() ? 1.0 : set.a[0];
    double const g = 1.0 / a0;
    T* ff = feedForward.getWriteChannelPtr(channel);
    for (int i = 0; i <= N; ++i)
        ff[N - i] =
            static_cast<size_t>(i) < set.b.size() ? static_cast<T>(g * set.b[static_cast<size_t>(i)]) : T(0);
    if (N > 0)
    {
        T* fb = feedBack.getWriteChannelPtr(channel);
        for (int i = 1; i <= N; ++i)
            fb[N - i] = static_cast<size_t>(i) < set.a.size()
                            ? static_cast<T>(g * set.a[static_cast<size_t>(i)])
                            : T(0);
    }
}

template <typename T> void IirFilter<T>::setFilter(std::vector<IirCoefficients> const& sets)
{
    if (shapeDiffers(sets))
    {
        int newOrder = 0;
        for (auto const& set : sets)
            newOrder = std::max(newOrder, setOrder(set));
        coefficients = sets;
        allocateState(static_cast<int>(sets.size()), newOrder);
    }
    else
    {
        // Same lengths: element-wise assignment reuses the vectors' storage (no allocation).
        for (size_t c = 0; c < sets.size(); ++c)
        {
            coefficients[c].b = sets[c].b;
            coefficients[c].a = sets[c].a;
        }
    }
    for (int c = 0; c < numChannels; ++c)
        loadCoefficients(c, coefficients[static_cast<size_t>(c)]);
}

template <typename T> void IirFilter<T>::setFilter(int channels, IirCoefficients const& set)
{
    channels = std::max(channels, 0);
    bool changed = channels != numChannels;
    for (int c = 0; c < numChannels && !changed; ++c)
    {
        auto const& stored = coefficients[static_cast<size_t>(c)];
        changed = stored.b.size() != set.b.size() || stored.a.size() != set.a.size();
    }
    if (changed)
    {
        coefficients.assign(static_cast<size_t>(channels), set);
        allocateState(channels, setOrder(set));
    }
    else
    {
        for (auto& stored : coefficients)
        {
            stored.b = set.b;
            stored.a = set.a;
        }
    }
    for (int c = 0; c < numChannels; ++c)
        loadCoefficients(c, coefficients[static_cast<size_t>(c)]);
}

template <typename T> void IirFilter<T>::process(Signal<T> const& in, Signal<T>& out)
{
    int const n = in.getNumOfSamples();
    if (n <= 0 || numChannels == 0)
        return;
    int const N = order;
    constexpr int maxGroup = 8;
    // Eight float channels share their loads and stores well; eight double channels run out of registers.
    constexpr int widest = std::is_same_v<T, float> ? 8 : 4;
    // Set in full: every group size is compiled for both sample types, though doubles use at most four.
    T const* x[maxGroup] = {};
    T* y[maxGroup] = {};
    T const* ff[maxGroup] = {};
    T const* fb[maxGroup] = {};
    double* xh[maxGroup] = {};
    double* yh[maxGroup] = {};
    // Rows are found from channel 0 and the stride, so a block costs a fixed handful of accessor
    // calls however many channels it has. Write access first: when out shares in's store it is
    // cloned here, and x then reads the original.
    T* const yBase = out.getWriteChannelPtr(0);
    T const* const xBase = in.getReadChannelPtr(0);
    double* const xhBase = N > 0 ? inputHistory.getWriteChannelPtr(0) : nullptr;
    double* const yhBase = N > 0 ? outputHistory.getWriteChannelPtr(0) : nullptr;
    T const* const ffBase = feedForward.getReadChannelPtr(0);
    T const* const fbBase = N > 0 ? feedBack.getReadChannelPtr(0) : nullptr;
    std::ptrdiff_t const yStride = out.getStride();
    std::ptrdiff_t const xStride = in.getStride();
    std::ptrdiff_t const historyStride = inputHistory.getStride();
    std::ptrdiff_t const ffStride = feedForward.getStride();
    std::ptrdiff_t const fbStride = feedBack.getStride();
    for (int first = 0; first < numChannels;)
    {
        // Biquads (and first-order sets) run eight, four or two channels at a time, other orders one.
        int const remaining = numChannels - first;
        int const group = (N == 1 || N == 2) ? (remaining >= widest ? widest
                                                : remaining >= 4    ? 4
                                                : remaining >= 2    ? 2
                                                                    : 1)
                                             : 1;
        for (int g = 0; g < group; ++g)
        {
            std::ptrdiff_t const c = first + g;
            y[g] = yBase + c * yStride;
            x[g] = xBase + c * xStride;
            ff[g] = ffBase + c * ffStride;
            fb[g] = N > 0 ? fbBase + c * fbStride : nullptr;
            xh[g] = N > 0 ? xhBase + c * historyStride : nullptr;
            yh[g] = N > 0 ? yhBase + c * historyStride : nullptr;
        }
        if constexpr (std::is_same_v<T, float>)
            runGroupFloat(N, group, x, y, n, ff, fb, xh, yh);
        else
            runGroupDouble(N, group, x, y, n, ff, fb, xh, yh);
        first += group;
    }
}

template <typename T> Signal<T> IirFilter<T>::process(Signal<T> const& in)
{
    if (in.getNumOfSamples() == 0)
        return Signal<T>();
    Signal<T> out(numChannels, in.getNumOfSamples());
    process(in, out);
    return out;
}

template <typename T> void IirFilter<T>::reset()
{
    if (order == 0)
        return;
    for (int c = 0; c < numChannels; ++c)
    {
        std::fill_n(inputHistory.getWriteChannelPtr(c), order, 0.0);
        std::fill_n(outputHistory.getWriteChannelPtr(c), order, 0.0);
    }
}

template <typename T> int IirFilter<T>::resetNonFiniteChannels()
{
    int cleared = 0;
    for (int c = 0; c < numChannels && order > 0; ++c)
    {
        double* in = inputHistory.getWriteChannelPtr(c);
        double* out = outputHistory.getWriteChannelPtr(c);
        bool finite = true;
        for (int k = 0; k < order; ++k)
            finite = finite && std::isfinite(in[k]) && std::isfinite(out[k]);
        if (!finite)
        {
            std::fill_n(in, order, 0.0);
            std::fill_n(out, order, 0.0);
            ++cleared;
        }
    }
    return cleared;
}

template class IirFilter<float>;
template class IirFilter<double>;

} // namespace duvo::audio

#undef DUVO_IIR_KERNEL
