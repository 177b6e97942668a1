#pragma once

#include "core/MathEx.h"

#include <cmath>
#include <complex>
#include <cstddef>

// duvo::vo - the vector layer every per-sample loop of the core and the engine goes through.
//
// Plain loops the compiler vectorises (the library is built with -O3). Semantics follow the vDSP
// calls they stand in for; note the operand order of sub and div: the subtrahend and the divisor
// come FIRST, so sub(b, a, out, n) gives out = a - b and div(b, a, out, n) gives out = a / b.
// Unless stated otherwise, out may alias an input exactly (in place); partial overlaps are not allowed.
// Nothing here allocates, locks or throws; every call may run on any thread, the audio thread included.
// Counts n <= 0 do nothing.
namespace duvo::vo
{

// ---- real, single and double precision ------------------------------------------------------

void add(float const* a, float const* b, float* out, int n);     // out = a + b
void add(double const* a, double const* b, double* out, int n);
void sub(float const* b, float const* a, float* out, int n);     // out = a - b (subtrahend first)
void sub(double const* b, double const* a, double* out, int n);
void mul(float const* a, float const* b, float* out, int n);     // out = a * b
void mul(double const* a, double const* b, double* out, int n);
void div(float const* b, float const* a, float* out, int n);     // out = a / b (divisor first)
void div(double const* b, double const* a, double* out, int n);

// smul, scalar multiply: every element times one scalar.
void smul(float const* a, float s, float* out, int n);           // out = a * s
void smul(double const* a, double s, double* out, int n);
// sadd, scalar add: one scalar added to every element.
void sadd(float const* a, float s, float* out, int n);           // out = a + s
void sadd(double const* a, double s, double* out, int n);
// ma, multiply-add: element-wise product plus a third vector.
void ma(float const* a, float const* b, float const* c, float* out, int n);  // out = a * b + c
// sma, scalar multiply-add: a vector scaled by one scalar plus a second vector (mix into an accumulator).
void sma(float const* a, float s, float const* c, float* out, int n);         // out = a * s + c
void sma(double const* a, double s, double const* c, double* out, int n);

// sq, square: every element times itself.
void sq(float const* a, float* out, int n);                      // out = a * a
void sq(double const* a, double* out, int n);
void abs(float const* a, float* out, int n);                     // out = |a|
void abs(double const* a, double* out, int n);
void neg(float const* a, float* out, int n);                     // out = -a
// out = a clipped to [low, high] (vclip: values below low become low, above high become high)
void clip(float const* a, float low, float high, float* out, int n);
void clip(double const* a, double low, double high, double* out, int n);

void fill(float value, float* out, int n);
void fill(double value, double* out, int n);
void fill(std::complex<float> value, std::complex<float>* out, int n);
void fill(std::complex<double> value, std::complex<double>* out, int n);
void clear(float* out, int n);
void clear(double* out, int n);
void clear(std::complex<float>* out, int n);

void copy(float const* a, float* out, int n);                    // no overlap allowed
void copy(double const* a, double* out, int n);
void copy(std::complex<float> const* a, std::complex<float>* out, int n);
void copy(float const* a, int strideA, float* out, int strideOut, int n);  // out[i*so] = a[i*sa]
void reverse(float* data, int n);                                // in place, like vrvrs
void reverse(double* data, int n);

void convert(float const* a, double* out, int n);                // widen (vspdp)
void convert(double const* a, float* out, int n);                // narrow to the nearest float (vdpsp)

// out[i] = start + i * step
void ramp(float start, float step, float* out, int n);

// ---- reductions (n <= 0 gives 0, except min/max which give +inf/-inf like vDSP) ---------------

float dot(float const* a, float const* b, int n);
double dot(double const* a, double const* b, int n);
float sum(float const* a, int n);
double sum(double const* a, int n);
float sumOfSquares(float const* a, int n);
float max(float const* a, int n);
float min(float const* a, int n);
float maxMagnitude(float const* a, int n);                        // max |a|
float rms(float const* a, int n);                                 // sqrt(sum(a^2) / n)

// ---- sample guards (integer tests on the bit patterns: exact whatever the floating-point mode) ----

// True when every |a| <= bound; false as soon as one sample is NaN or infinite. bound >= 0.
bool allWithin(float const* a, float bound, int n);
// True when no sample is NaN or infinite.
bool allFinite(float const* a, int n);
// Sets every NaN and infinite sample to 0; returns how many there were.
int clearNonFinite(float* a, int n);
// out = a limited to [-bound, bound], with NaN and infinities taken as 0. bound >= 0.
void sanitize(float const* a, float bound, float* out, int n);

// ---- split complex ----------------------------------------------------------------------------
// A split-complex view: real and imaginary parts in two arrays, each walked with the call's stride.
// Interleaved spectra (std::complex<float> rows) are read as split arrays with a stride of 2:
// realp = first float of element 0, imagp = second float; see split() below.

struct SplitComplex
{
    float* realp;
    float* imagp;
};

struct ConstSplitComplex
{
    float const* realp;
    float const* imagp;
};

// Split view of interleaved complex data; use with a stride of 2.
inline SplitComplex split(std::complex<float>* data)
{
    auto* f = reinterpret_cast<float*>(data);
    return {f, f + 1};
}
inline ConstSplitComplex split(std::complex<float> const* data)
{
    auto const* f = reinterpret_cast<float const*>(data);
    return {f, f + 1};
}

// zvmul, complex vector multiply: out = a * b, or conj(a) * b when conjugate is -1; out may be a or b.
void zvmul(ConstSplitComplex a, int strideA, ConstSplitComplex b, int strideB, SplitComplex out, int strideOut,
           int n, int conjugate = 1);
// zvma, complex vector multiply-add: out = a * b + c. out may be c exactly.
void zvma(ConstSplitComplex a, int strideA, ConstSplitComplex b, int strideB, ConstSplitComplex c, int strideC,
          SplitComplex out, int strideOut, int n);
// zvphas, complex vector phases: out = atan2(imag, real).
void zvphas(ConstSplitComplex a, int strideA, float* out, int strideOut, int n);
// zvabs, complex vector magnitudes: out = |a|.
void zvabs(ConstSplitComplex a, int strideA, float* out, int strideOut, int n);
// zvmags, complex vector magnitudes squared (the power spectrum): out = |a|^2 = real^2 + imag^2.
void zvmags(ConstSplitComplex a, int strideA, float* out, int strideOut, int n);
// zvfill, complex vector fill: every element of out set to value.
void zvfill(std::complex<float> value, SplitComplex out, int strideOut, int n);
// zvsmul, complex vector times a real scalar: out = a * s, s applied to both parts.
void zvsmul(ConstSplitComplex a, int strideA, float s, SplitComplex out, int strideOut, int n);
// zrvmul, complex vector times a real vector: out = a * b, element by element.
void zrvmul(ConstSplitComplex a, int strideA, float const* b, int strideB, SplitComplex out, int strideOut, int n);

// ---- interleaved complex convenience (contiguous std::complex<float> rows) ---------------------

void complexMultiply(std::complex<float> const* a, std::complex<float> const* b, std::complex<float>* out, int n);
void complexMultiplyAdd(std::complex<float> const* a, std::complex<float> const* b, std::complex<float> const* c,
                        std::complex<float>* out, int n);                       // out = a * b + c
void complexPhase(std::complex<float> const* a, float* out, int n);              // atan2(imag, real)
void complexMagnitude(std::complex<float> const* a, float* out, int n);          // |a|
void complexScale(std::complex<float> const* a, float s, std::complex<float>* out, int n);
void complexRealMultiply(std::complex<float> const* a, float const* b, std::complex<float>* out, int n);

// ---- oscillator ---------------------------------------------------------------------------------

// out[k] = amplitude * cos(phase + 2 pi * frequency * k), frequency in cycles per sample. A rotating
// double-precision phasor, one complex multiplication per sample and no trigonometric call in the loop;
// a start cosine or sine that is not a number counts as 0. Writes nothing when count < 1.
template <typename T>
void generateSinusoidal(T amplitude, T frequency, T phase, T* out, int count)
{
    if (count < 1)
        return;
    auto finiteOrZero = [](double v) { return v != v ? 0.0 : v; };
    const double startCos = finiteOrZero(std::cos(static_cast<double>(phase)));
    const double startSin = finiteOrZero(std::sin(static_cast<double>(phase)));
    const double step = MathEx::twoPi * static_cast<double>(frequency);
    const double stepCos = finiteOrZero(std::cos(step));
    const double stepSin = finiteOrZero(std::sin(step));
    double re = static_cast<double>(amplitude) * startCos;
    double im = static_cast<double>(amplitude) * startSin;
    for (int k = 0; k < count; ++k)
    {
        out[k] = static_cast<T>(re);
        const double nextRe = re * stepCos - im * stepSin;
        im = re * stepSin + im * stepCos;
        re = nextRe;
    }
}

// out = sqrt(a) (vvsqrtf); a negative element gives NaN.
void sqrt(float const* a, float* out, int n);

} // namespace duvo::vo
