#include "core/Butterworth.h"

#include "core/MathEx.h"
#include "core/VectorOps.h"

#include <algorithm>
#include <cmath>

namespace duvo::audio
{

namespace
{

// The corner resonance of a shelf may not exceed this (dB): tiny gains with some resonance would
// otherwise ask for an unbounded peak in the inner pass filter.
constexpr float maxShelfResonanceDb = 48.0f;

// 1 / sqrt(x^2n + k x^n + 1) for x^2 = x2; the powers are taken in double precision because the
// ratio spans many decades at steep orders.
inline float passMagnitude(float x2, double halfOrder, double k)
{
    double const xn = std::pow(static_cast<double>(x2), halfOrder);
    return static_cast<float>(1.0 / std::sqrt(xn * xn + k * xn + 1.0));
}

// k of the pass filters: 2 at the corner becomes 2 * 10^(-q/10), i.e. q dB above -3 dB.
inline float resonanceTerm(float q)
{
    return 2.0f / MathEx::fromDecibel(2.0f * q) - 2.0f;
}

Signal32 makeResult(std::vector<float> const& frequencies)
{
    return Signal32(1, static_cast<int>(frequencies.size()));
}

// Low-pass magnitude at x = f / fc, or high-pass magnitude at x = fc / f (0 at f <= 0), of order n with
// the corner q dB above -3 dB.
Signal32 passResponse(std::vector<float> const& frequencies, float fc, float n, float q, bool highPass)
{
    Signal32 result = makeResult(frequencies);
    int const count = result.getNumOfSamples();
    if (count == 0)
        return result;
    float* out = result.getWriteChannelPtr(0);
    double const k = resonanceTerm(q);
    double const halfOrder = 0.5 * static_cast<double>(n);
    for (int i = 0; i < count; ++i)
    {
        float const f = frequencies[static_cast<size_t>(i)];
        if (highPass && f <= 0.0f)
        {
            out[i] = 0.0f;
            continue;
        }
        float const x = highPass ? fc / f : f / fc;
        out[i] = passMagnitude(x * x, halfOrder, k);
    }
    return result;
}

// Turns a pass shape p (0..1) into the gain curve of a boost or cut of g dB in place: 1 + p (10^(|g|/20) - 1)
// for a boost, its reciprocal for a cut (g = 0 gives exactly 1).
void boostOrCut(float* p, int count, float g)
{
    float const k = MathEx::fromDecibel(std::fabs(g)) - 1.0f;
    vo::smul(p, k, p, count);
    vo::sadd(p, 1.0f, p, count);
    if (g <= 0.0f)
    {
        for (int i = 0; i < count; ++i)
            p[i] = 1.0f / p[i];
    }
}

} // namespace

Signal32 Butterworth::evaluateLowPassFilter(std::vector<float> const& frequencies, float fc, float n, float q)
{
    return passResponse(frequencies, fc, n, q, false);
}

Signal32 Butterworth::evaluateHighPassFilter(std::vector<float> const& frequencies, float fc, float n,
                                             float q)
{
    return passResponse(frequencies, fc, n, q, true);
}

Signal32 Butterworth::evaluateShelf(std::vector<float> const& frequencies, float g, float fc, float n,
                                    float q, bool highShelf)
{
    float const absGain = std::fabs(g);
    float const k = MathEx::fromDecibel(absGain) - 1.0f;

    // Resonance of the inner pass filter that makes the shelf's corner q dB above its plain shape.
    // With q = 0 this is 0 dB whatever the gain. A resonance so negative that |g| + q <= 0 has no
    // real solution; it is floored at the mirror of the cap instead of producing NaN.
    float innerQ = 0.0f;
    if (k > 0.0f)
    {
        float const ratio = (MathEx::fromDecibel(absGain + q) - 1.0f) / k;
        innerQ = std::min(MathEx::toDecibel(ratio, -maxShelfResonanceDb), maxShelfResonanceDb);
    }

    Signal32 result = highShelf ? evaluateHighPassFilter(frequencies, fc, n, innerQ)
                                : evaluateLowPassFilter(frequencies, fc, n, innerQ);
    int const count = result.getNumOfSamples();
    if (count == 0)
        return result;
    boostOrCut(result.getWriteChannelPtr(0), count, g);
    return result;
}

Signal32 Butterworth::evaluateLowShelfFilter(std::vector<float> const& frequencies, float g, float fc,
                                             float n, float q)
{
    return evaluateShelf(frequencies, g, fc, n, q, false);
}

Signal32 Butterworth::evaluateHighShelfFilter(std::vector<float> const& frequencies, float g, float fc,
                                              float n, float q)
{
    return evaluateShelf(frequencies, g, fc, n, q, true);
}

Signal32 Butterworth::evaluateTiltFilter(std::vector<float> const& frequencies, float g, float fc, float n)
{
    Signal32 result = evaluateLowShelfFilter(frequencies, g, fc, n, 0.0f);
    Signal32 const high = evaluateHighShelfFilter(frequencies, -g, fc, n, 0.0f);
    int const count = result.getNumOfSamples();
    if (count == 0)
        return result;
    float* out = result.getWriteChannelPtr(0);
    vo::mul(out, high.getReadChannelPtr(0), out, count);
    return result;
}

void Butterworth::bandPass(std::vector<float> const& frequencies, float fc, float bw, float n, float* out)
{
    int const count = static_cast<int>(frequencies.size());
    if (!(bw > 0.0f))
    {
        // A band of no width (Q would be infinite) passes nothing.
        vo::clear(out, count);
        return;
    }
    float const r = std::exp2f(bw);
    float const quality = std::sqrt(r) / (r - 1.0f);
    float const fc2 = fc * fc;
    for (int i = 0; i < count; ++i)
    {
        float const f = frequencies[static_cast<size_t>(i)];
        // f = 0 gives an infinite u and hence 0 for every positive order.
        float const u = quality * std::fabs(fc2 - f * f) / std::fabs(f * fc);
        out[i] = 1.0f / std::sqrt(std::pow(u, n) + 1.0f);
    }
}

Signal32 Butterworth::evaluateBandPassFilter(std::vector<float> const& frequencies, float fc, float bw,
                                             float n)
{
    Signal32 result = makeResult(frequencies);
    if (result.getNumOfSamples() == 0)
        return result;
    bandPass(frequencies, fc, bw, n, result.getWriteChannelPtr(0));
    return result;
}

Signal32 Butterworth::evaluateBandStopFilter(std::vector<float> const& frequencies, float fc, float bw,
                                             float n)
{
    Signal32 result = evaluateBandPassFilter(frequencies, fc, bw, n);
    int const count = result.getNumOfSamples();
    if (count == 0)
        return result;
    float* out = result.getWriteChannelPtr(0);
    vo::neg(out, out, count);
    vo::sadd(out, 1.0f, out, count);
    return result;
}

Signal32 Butterworth::evaluatePeakFilter(std::vector<float> const& frequencies, float g, float fc, float bw,
                                         float n)
{
    Signal32 result = evaluateBandPassFilter(frequencies, fc, bw, n);
    int const count = result.getNumOfSamples();
    if (count == 0)
        return result;
    boostOrCut(result.getWriteChannelPtr(0), count, g);
    return result;
}

} // namespace duvo::audio
