#include "core/NoiseGenerator.h"

#include "core/VectorOps.h"

#include <cmath>

namespace duvo::audio
{

namespace
{
constexpr std::uint32_t modulus = 2147483647u; // 2^31 - 1
constexpr std::uint32_t multiplier = 48271u;

// state = 48271 * state mod (2^31 - 1). The product fits 64 bits, and as 2^31 leaves 1 modulo 2^31 - 1,
// its high part (from bit 31 on) folds onto its low part with one correction.
std::uint32_t nextState(std::uint32_t state)
{
    std::uint64_t const product = static_cast<std::uint64_t>(state) * multiplier;
    std::uint32_t const folded =
        static_cast<std::uint32_t>(product & modulus) + static_cast<std::uint32_t>(product >> 31);
    return folded >= modulus ? folded - modulus : folded;
}

float uniformOf(std::uint32_t state)
{
    return 2.0f * (static_cast<float>(state - 1) * 4.656613e-10f) - 1.0f;
}
} // namespace

void NoiseGenerator::initializeGaussian(int numChannels_, float stddev_, float correlation_,
                                        unsigned int seed)
{
    numChannels = numChannels_;
    stddev = stddev_;
    correlation = correlation_;
    mean = 0.0f;
    hasCachedValue = false;
    state = static_cast<std::uint32_t>(seed % modulus);
    if (state == 0)
        state = 1;
}

void NoiseGenerator::fillVector(float* out, int count)
{
    int i = 0;
    if (hasCachedValue && count > 0)
    {
        out[i++] = cachedValue * stddev + mean;
        hasCachedValue = false;
    }
    // Marsaglia's polar method, a pair at a time: u from one step, v from the next; a pair outside the
    // unit circle (or at its centre) is drawn again. The second value of the last pair is kept for the
    // next call when count runs out on the first.
    std::uint32_t s = state;
    while (i < count)
    {
        float u = 0.0f;
        float v = 0.0f;
        float r = 0.0f;
        do
        {
            s = nextState(s);
            u = uniformOf(s);
            s = nextState(s);
            v = uniformOf(s);
            r = u * u + v * v;
        } while (r > 1.0f || r == 0.0f);
        float const f = std::sqrt(-2.0f * std::log(r) / r);
        out[i++] = u * f * stddev + mean;
        float const second = v * f;
        if (i < count)
        {
            out[i++] = second * stddev + mean;
        }
        else
        {
            cachedValue = second;
            hasCachedValue = true;
        }
    }
    state = s;
}

Signal32 NoiseGenerator::generate(int numSamples)
{
    Signal32 signal(numChannels, numSamples);
    generate(signal);
    return signal;
}

void NoiseGenerator::generate(Signal32& signal)
{
    if (numChannels < 1)
        return;
    const int n = signal.getNumOfSamples();
    fillVector(signal.getWriteChannelPtr(0), n);
    const float* first = signal.getReadChannelPtr(0);
    if (correlation == 1.0f)
    {
        for (int c = 1; c < numChannels; ++c)
            vo::copy(first, signal.getWriteChannelPtr(c), n);
        return;
    }
    const float own = std::sqrt(1.0f - correlation);
    const float shared = std::sqrt(correlation);
    for (int c = 1; c < numChannels; ++c)
    {
        float* row = signal.getWriteChannelPtr(c);
        fillVector(row, n);
        if (correlation != 0.0f)
        {
            vo::smul(row, own, row, n);
            vo::sma(first, shared, row, row, n);
        }
    }
}

} // namespace duvo::audio
