#include "core/VectorOps.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Every loop here is written so that g++ -O3 vectorises it on plain x86-64 (SSE2): unit or
// compile-time strides, no early exits, and reductions over a fixed set of partial sums (float
// reductions do not vectorise otherwise without -ffast-math).

namespace duvo::vo
{
namespace
{
constexpr int lanes = 16;

template <typename T>
void addT(T const* a, T const* b, T* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] + b[i];
}

template <typename T>
void subT(T const* b, T const* a, T* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] - b[i];
}

template <typename T>
void mulT(T const* a, T const* b, T* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] * b[i];
}

template <typename T>
void divT(T const* b, T const* a, T* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] / b[i];
}

template <typename T>
void smulT(T const* a, T s, T* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] * s;
}

template <typename T>
void saddT(T const* a, T s, T* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] + s;
}

template <typename T>
void smaT(T const* a, T s, T const* c, T* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] * s + c[i];
}

template <typename T>
void sqT(T const* a, T* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] * a[i];
}

template <typename T>
void absT(T const* a, T* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = std::fabs(a[i]);
}

template <typename T>
void clipT(T const* a, T low, T high, T* out, int n)
{
    for (int i = 0; i < n; ++i)
    {
        T const x = a[i];
        T const y = x < low ? low : x;
        out[i] = y > high ? high : y;
    }
}

template <typename T>
void fillT(T value, T* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = value;
}

template <typename T>
void reverseT(T* data, int n)
{
    for (int i = 0, j = n - 1; i < j; ++i, --j)
    {
        T const t = data[i];
        data[i] = data[j];
        data[j] = t;
    }
}

template <typename T>
T dotT(T const* a, T const* b, int n)
{
    T acc[lanes] = {};
    int const blocks = n > 0 ? n / lanes * lanes : 0;
    for (int i = 0; i < blocks; i += lanes)
        for (int k = 0; k < lanes; ++k)
            acc[k] += a[i + k] * b[i + k];
    T result = 0;
    for (int k = 0; k < lanes; ++k)
        result += acc[k];
    for (int i = blocks; i < n; ++i)
        result += a[i] * b[i];
    return result;
}

template <typename T>
T sumT(T const* a, int n)
{
    T acc[lanes] = {};
    int const blocks = n > 0 ? n / lanes * lanes : 0;
    for (int i = 0; i < blocks; i += lanes)
        for (int k = 0; k < lanes; ++k)
            acc[k] += a[i + k];
    T result = 0;
    for (int k = 0; k < lanes; ++k)
        result += acc[k];
    for (int i = blocks; i < n; ++i)
        result += a[i];
    return result;
}

// Complex loops with the strides as template arguments, so the common cases (split arrays with
// stride 1, interleaved data read with stride 2) vectorise; other strides take the generic path
// (stride 0 means "use the run-time stride"). The work goes in blocks: a block's inputs are read
// into locals before its outputs are written, which makes in-place use (out == a, b or c) safe
// without the run-time alias checks that would otherwise send the loop down its scalar path.
constexpr int complexBlock = 8;

template <int S>
struct ComplexLoop
{
    static int stride(int runtime) { return S != 0 ? S : runtime; }

    static void mul(ConstSplitComplex a, int sa, ConstSplitComplex b, int sb, SplitComplex o, int so, int n, float conj)
    {
        sa = stride(sa), sb = stride(sb), so = stride(so);
        int i = 0;
        for (; i + complexBlock <= n; i += complexBlock)
        {
            float ar[complexBlock], ai[complexBlock], br[complexBlock], bi[complexBlock];
            for (int k = 0; k < complexBlock; ++k)
            {
                ar[k] = a.realp[(i + k) * sa];
                ai[k] = conj * a.imagp[(i + k) * sa];
                br[k] = b.realp[(i + k) * sb];
                bi[k] = b.imagp[(i + k) * sb];
            }
            for (int k = 0; k < complexBlock; ++k)
            {
                o.realp[(i + k) * so] = ar[k] * br[k] - ai[k] * bi[k];
                o.imagp[(i + k) * so] = ar[k] * bi[k] + ai[k] * br[k];
            }
        }
        for (; i < n; ++i)
        {
            float const ar = a.realp[i * sa], ai = conj * a.imagp[i * sa];
            float const br = b.realp[i * sb], bi = b.imagp[i * sb];
            o.realp[i * so] = ar * br - ai * bi;
            o.imagp[i * so] = ar * bi + ai * br;
        }
    }

    static void ma(ConstSplitComplex a, int sa, ConstSplitComplex b, int sb, ConstSplitComplex c, int sc,
                   SplitComplex o, int so, int n)
    {
        sa = stride(sa), sb = stride(sb), sc = stride(sc), so = stride(so);
        int i = 0;
        for (; i + complexBlock <= n; i += complexBlock)
        {
            float ar[complexBlock], ai[complexBlock], br[complexBlock], bi[complexBlock], cr[complexBlock],
                ci[complexBlock];
            for (int k = 0; k < complexBlock; ++k)
            {
                ar[k] = a.realp[(i + k) * sa];
                ai[k] = a.imagp[(i + k) * sa];
                br[k] = b.realp[(i + k) * sb];
                bi[k] = b.imagp[(i + k) * sb];
                cr[k] = c.realp[(i + k) * sc];
                ci[k] = c.imagp[(i + k) * sc];
            }
            for (int k = 0; k < complexBlock; ++k)
            {
                o.realp[(i + k) * so] = ar[k] * br[k] - ai[k] * bi[k] + cr[k];
                o.imagp[(i + k) * so] = ar[k] * bi[k] + ai[k] * br[k] + ci[k];
            }
        }
        for (; i < n; ++i)
        {
            float const ar = a.realp[i * sa], ai = a.imagp[i * sa];
            float const br = b.realp[i * sb], bi = b.imagp[i * sb];
            float const cr = c.realp[i * sc], ci = c.imagp[i * sc];
            o.realp[i * so] = ar * br - ai * bi + cr;
            o.imagp[i * so] = ar * bi + ai * br + ci;
        }
    }
};

// Interleaved rows (imaginary part right after the real one, stride 2) as plain float arrays, so
// the loads of a block are contiguous; the same block scheme as above.
void interleavedMul(float const* a, float const* b, float* o, int n, float conj)
{
    int i = 0;
    for (; i + complexBlock <= n; i += complexBlock)
    {
        float ar[complexBlock], ai[complexBlock], br[complexBlock], bi[complexBlock];
        for (int k = 0; k < complexBlock; ++k)
        {
            ar[k] = a[2 * (i + k)];
            ai[k] = conj * a[2 * (i + k) + 1];
            br[k] = b[2 * (i + k)];
            bi[k] = b[2 * (i + k) + 1];
        }
        for (int k = 0; k < complexBlock; ++k)
        {
            o[2 * (i + k)] = ar[k] * br[k] - ai[k] * bi[k];
            o[2 * (i + k) + 1] = ar[k] * bi[k] + ai[k] * br[k];
        }
    }
    for (; i < n; ++i)
    {
        float const ar = a[2 * i], ai = conj * a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
        o[2 * i] = ar * br - ai * bi;
        o[2 * i + 1] = ar * bi + ai * br;
    }
}

void interleavedMa(float const* a, float const* b, float const* c, float* o, int n)
{
    int i = 0;
    for (; i + complexBlock <= n; i += complexBlock)
    {
        float ar[complexBlock], ai[complexBlock], br[complexBlock], bi[complexBlock], cr[complexBlock], ci[complexBlock];
        for (int k = 0; k < complexBlock; ++k)
        {
            ar[k] = a[2 * (i + k)];
            ai[k] = a[2 * (i + k) + 1];
            br[k] = b[2 * (i + k)];
            bi[k] = b[2 * (i + k) + 1];
            cr[k] = c[2 * (i + k)];
            ci[k] = c[2 * (i + k) + 1];
        }
        for (int k = 0; k < complexBlock; ++k)
        {
            o[2 * (i + k)] = ar[k] * br[k] - ai[k] * bi[k] + cr[k];
            o[2 * (i + k) + 1] = ar[k] * bi[k] + ai[k] * br[k] + ci[k];
        }
    }
    for (; i < n; ++i)
    {
        float const ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
        o[2 * i] = ar * br - ai * bi + c[2 * i];
        o[2 * i + 1] = ar * bi + ai * br + c[2 * i + 1];
    }
}

bool isInterleaved(ConstSplitComplex z) { return z.imagp == z.realp + 1; }
bool isInterleaved(SplitComplex z) { return z.imagp == z.realp + 1; }

bool allEqual(int s, int a, int b, int c) { return a == s && b == s && c == s; }

} // namespace

void add(float const* a, float const* b, float* out, int n) { addT(a, b, out, n); }
void add(double const* a, double const* b, double* out, int n) { addT(a, b, out, n); }
void sub(float const* b, float const* a, float* out, int n) { subT(b, a, out, n); }
void sub(double const* b, double const* a, double* out, int n) { subT(b, a, out, n); }
void mul(float const* a, float const* b, float* out, int n) { mulT(a, b, out, n); }
void mul(double const* a, double const* b, double* out, int n) { mulT(a, b, out, n); }
void div(float const* b, float const* a, float* out, int n) { divT(b, a, out, n); }
void div(double const* b, double const* a, double* out, int n) { divT(b, a, out, n); }

void smul(float const* a, float s, float* out, int n) { smulT(a, s, out, n); }
void smul(double const* a, double s, double* out, int n) { smulT(a, s, out, n); }
void sadd(float const* a, float s, float* out, int n) { saddT(a, s, out, n); }
void sadd(double const* a, double s, double* out, int n) { saddT(a, s, out, n); }

void ma(float const* a, float const* b, float const* c, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] * b[i] + c[i];
}
void sma(float const* a, float s, float const* c, float* out, int n) { smaT(a, s, c, out, n); }
void sma(double const* a, double s, double const* c, double* out, int n) { smaT(a, s, c, out, n); }

void sq(float const* a, float* out, int n) { sqT(a, out, n); }
void sq(double const* a, double* out, int n) { sqT(a, out, n); }
void abs(float const* a, float* out, int n) { absT(a, out, n); }
void abs(double const* a, double* out, int n) { absT(a, out, n); }
void neg(float const* a, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = -a[i];
}
void clip(float const* a, float low, float high, float* out, int n) { clipT(a, low, high, out, n); }
void clip(double const* a, double low, double high, double* out, int n) { clipT(a, low, high, out, n); }

void fill(float value, float* out, int n) { fillT(value, out, n); }
void fill(double value, double* out, int n) { fillT(value, out, n); }
void fill(std::complex<float> value, std::complex<float>* out, int n) { fillT(value, out, n); }
void fill(std::complex<double> value, std::complex<double>* out, int n) { fillT(value, out, n); }
void clear(float* out, int n)
{
    if (n > 0)
        std::memset(out, 0, sizeof(float) * static_cast<std::size_t>(n));
}
void clear(double* out, int n)
{
    if (n > 0)
        std::memset(out, 0, sizeof(double) * static_cast<std::size_t>(n));
}
void clear(std::complex<float>* out, int n)
{
    if (n > 0)
        std::memset(static_cast<void*>(out), 0, sizeof(std::complex<float>) * static_cast<std::size_t>(n));
}

void copy(float const* a, float* out, int n)
{
    if (n > 0)
        std::memcpy(out, a, sizeof(float) * static_cast<std::size_t>(n));
}
void copy(double const* a, double* out, int n)
{
    if (n > 0)
        std::memcpy(out, a, sizeof(double) * static_cast<std::size_t>(n));
}
void copy(std::complex<float> const* a, std::complex<float>* out, int n)
{
    if (n > 0)
        std::memcpy(static_cast<void*>(out), a, sizeof(std::complex<float>) * static_cast<std::size_t>(n));
}
void copy(float const* a, int strideA, float* out, int strideOut, int n)
{
    for (int i = 0; i < n; ++i)
        out[i * strideOut] = a[i * strideA];
}
void reverse(float* data, int n) { reverseT(data, n); }
void reverse(double* data, int n) { reverseT(data, n); }

void convert(float const* a, double* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<double>(a[i]);
}
void convert(double const* a, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<float>(a[i]);
}

void ramp(float start, float step, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = start + static_cast<float>(i) * step;
}

float dot(float const* a, float const* b, int n) { return dotT(a, b, n); }
double dot(double const* a, double const* b, int n) { return dotT(a, b, n); }
float sum(float const* a, int n) { return sumT(a, n); }
double sum(double const* a, int n) { return sumT(a, n); }
float sumOfSquares(float const* a, int n) { return dotT(a, a, n); }

namespace
{
// g++ vectorises a float max/min reduction only when it may ignore NaN, infinities and the sign of
// zero, so these two run with those assumptions (local to them); the callers handle n <= 0.
// A NaN sample is skipped rather than reported, which is what a level reading wants.
__attribute__((optimize("finite-math-only", "no-signed-zeros"))) float maxOfSamples(float const* a, int n)
{
    float m = a[0];
    for (int i = 1; i < n; ++i)
        m = a[i] > m ? a[i] : m;
    return m;
}

__attribute__((optimize("finite-math-only", "no-signed-zeros"))) float minOfSamples(float const* a, int n)
{
    float m = a[0];
    for (int i = 1; i < n; ++i)
        m = a[i] < m ? a[i] : m;
    return m;
}
} // namespace

float max(float const* a, int n)
{
    return n > 0 ? maxOfSamples(a, n) : -std::numeric_limits<float>::infinity();
}

float min(float const* a, int n)
{
    return n > 0 ? minOfSamples(a, n) : std::numeric_limits<float>::infinity();
}

float maxMagnitude(float const* a, int n)
{
    float acc[lanes] = {};
    int const blocks = n > 0 ? n / lanes * lanes : 0;
    for (int i = 0; i < blocks; i += lanes)
        for (int k = 0; k < lanes; ++k)
        {
            float const m = std::fabs(a[i + k]);
            acc[k] = m > acc[k] ? m : acc[k];
        }
    float result = 0.0f;
    for (float x : acc)
        result = x > result ? x : result;
    for (int i = blocks; i < n; ++i)
    {
        float const m = std::fabs(a[i]);
        result = m > result ? m : result;
    }
    return result;
}

float rms(float const* a, int n)
{
    if (n <= 0)
        return 0.0f;
    return std::sqrt(sumOfSquares(a, n) / static_cast<float>(n));
}

namespace
{
constexpr std::uint32_t magnitudeMask = 0x7fffffffu;
constexpr std::uint32_t exponentMask = 0x7f800000u; // all ones: infinity or NaN

std::uint32_t magnitudeBits(float x)
{
    return std::bit_cast<std::uint32_t>(x) & magnitudeMask;
}
} // namespace

bool allWithin(float const* a, float bound, int n)
{
    // The bit patterns of non-negative floats order like their values, and NaN and the infinities sit
    // above every finite one, so one integer maximum answers for all three (and vectorises).
    // Magnitude bits fit in a signed int, so the compare is SSE2's own; the lanes keep the chains apart.
    auto const limit = static_cast<std::int32_t>(magnitudeBits(bound));
    std::int32_t above[lanes] = {};
    int const blocks = n > 0 ? n / lanes * lanes : 0;
    for (int i = 0; i < blocks; i += lanes)
        for (int k = 0; k < lanes; ++k)
            above[k] |= static_cast<std::int32_t>(static_cast<std::int32_t>(magnitudeBits(a[i + k])) > limit);
    std::int32_t any = 0;
    for (std::int32_t x : above)
        any |= x;
    for (int i = blocks; i < n; ++i)
        any |= static_cast<std::int32_t>(static_cast<std::int32_t>(magnitudeBits(a[i])) > limit);
    return any == 0;
}

bool allFinite(float const* a, int n)
{
    return allWithin(a, std::numeric_limits<float>::max(), n);
}

int clearNonFinite(float* a, int n)
{
    int count = 0;
    for (int i = 0; i < n; ++i)
        if ((std::bit_cast<std::uint32_t>(a[i]) & exponentMask) == exponentMask)
        {
            a[i] = 0.0f;
            ++count;
        }
    return count;
}

void sanitize(float const* a, float bound, float* out, int n)
{
    for (int i = 0; i < n; ++i)
    {
        float const x = a[i];
        if ((std::bit_cast<std::uint32_t>(x) & exponentMask) == exponentMask)
            out[i] = 0.0f;
        else
            out[i] = x > bound ? bound : (x < -bound ? -bound : x);
    }
}

void zvmul(ConstSplitComplex a, int strideA, ConstSplitComplex b, int strideB, SplitComplex out, int strideOut, int n,
           int conjugate)
{
    float const conj = conjugate == -1 ? -1.0f : 1.0f;
    if (allEqual(2, strideA, strideB, strideOut) && isInterleaved(a) && isInterleaved(b) && isInterleaved(out))
        interleavedMul(a.realp, b.realp, out.realp, n, conj);
    else if (allEqual(2, strideA, strideB, strideOut))
        ComplexLoop<2>::mul(a, 2, b, 2, out, 2, n, conj);
    else if (allEqual(1, strideA, strideB, strideOut))
        ComplexLoop<1>::mul(a, 1, b, 1, out, 1, n, conj);
    else
        ComplexLoop<0>::mul(a, strideA, b, strideB, out, strideOut, n, conj);
}

void zvma(ConstSplitComplex a, int strideA, ConstSplitComplex b, int strideB, ConstSplitComplex c, int strideC,
          SplitComplex out, int strideOut, int n)
{
    if (allEqual(2, strideA, strideB, strideC) && strideOut == 2 && isInterleaved(a) && isInterleaved(b) &&
        isInterleaved(c) && isInterleaved(out))
        interleavedMa(a.realp, b.realp, c.realp, out.realp, n);
    else if (allEqual(2, strideA, strideB, strideC) && strideOut == 2)
        ComplexLoop<2>::ma(a, 2, b, 2, c, 2, out, 2, n);
    else if (allEqual(1, strideA, strideB, strideC) && strideOut == 1)
        ComplexLoop<1>::ma(a, 1, b, 1, c, 1, out, 1, n);
    else
        ComplexLoop<0>::ma(a, strideA, b, strideB, c, strideC, out, strideOut, n);
}

void zvphas(ConstSplitComplex a, int strideA, float* out, int strideOut, int n)
{
    for (int i = 0; i < n; ++i)
        out[i * strideOut] = std::atan2(a.imagp[i * strideA], a.realp[i * strideA]);
}

void zvabs(ConstSplitComplex a, int strideA, float* out, int strideOut, int n)
{
    for (int i = 0; i < n; ++i)
    {
        float const re = a.realp[i * strideA], im = a.imagp[i * strideA];
        out[i * strideOut] = std::sqrt(re * re + im * im);
    }
}

void zvmags(ConstSplitComplex a, int strideA, float* out, int strideOut, int n)
{
    if (strideA == 2 && strideOut == 1 && a.imagp == a.realp + 1)
    {
        // An interleaved spectrum into a packed row (the common case): with the strides fixed the
        // compiler vectorises the pairs, where the general loop below goes one bin at a time.
        float const* pairs = a.realp;
        for (int i = 0; i < n; ++i)
        {
            float const re = pairs[2 * i], im = pairs[2 * i + 1];
            out[i] = re * re + im * im;
        }
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        float const re = a.realp[i * strideA], im = a.imagp[i * strideA];
        out[i * strideOut] = re * re + im * im;
    }
}

void zvfill(std::complex<float> value, SplitComplex out, int strideOut, int n)
{
    float const re = value.real(), im = value.imag();
    for (int i = 0; i < n; ++i)
    {
        out.realp[i * strideOut] = re;
        out.imagp[i * strideOut] = im;
    }
}

void zvsmul(ConstSplitComplex a, int strideA, float s, SplitComplex out, int strideOut, int n)
{
    for (int i = 0; i < n; ++i)
    {
        out.realp[i * strideOut] = a.realp[i * strideA] * s;
        out.imagp[i * strideOut] = a.imagp[i * strideA] * s;
    }
}

void zrvmul(ConstSplitComplex a, int strideA, float const* b, int strideB, SplitComplex out, int strideOut, int n)
{
    for (int i = 0; i < n; ++i)
    {
        float const g = b[i * strideB];
        out.realp[i * strideOut] = a.realp[i * strideA] * g;
        out.imagp[i * strideOut] = a.imagp[i * strideA] * g;
    }
}

void complexMultiply(std::complex<float> const* a, std::complex<float> const* b, std::complex<float>* out, int n)
{
    zvmul(split(a), 2, split(b), 2, split(out), 2, n);
}

void complexMultiplyAdd(std::complex<float> const* a, std::complex<float> const* b, std::complex<float> const* c,
                        std::complex<float>* out, int n)
{
    zvma(split(a), 2, split(b), 2, split(c), 2, split(out), 2, n);
}

void complexPhase(std::complex<float> const* a, float* out, int n) { zvphas(split(a), 2, out, 1, n); }
void complexMagnitude(std::complex<float> const* a, float* out, int n) { zvabs(split(a), 2, out, 1, n); }

void complexScale(std::complex<float> const* a, float s, std::complex<float>* out, int n)
{
    // Both parts scale alike, so the interleaved row is one real row of 2n floats.
    smul(reinterpret_cast<float const*>(a), s, reinterpret_cast<float*>(out), 2 * n);
}

void complexRealMultiply(std::complex<float> const* a, float const* b, std::complex<float>* out, int n)
{
    zrvmul(split(a), 2, b, 1, split(out), 2, n);
}

void sqrt(float const* a, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = std::sqrt(a[i]);
}

} // namespace duvo::vo
