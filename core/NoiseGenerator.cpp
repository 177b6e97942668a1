#include "core/NoiseGenerator.h"

#include "core/VectorOps.h"

#include <cmath>

namespace duvo::audio
{

namespace
{
constexpr std::uint32_t modulus = 2147483647u; // 2^31 - 1
constexpr std::uint32_t multiplier = 48271u;
constexpr std::uint32_t schrageQ = 44488u; // modulus / multiplier
constexpr std::uint32_t schrageR = 3399u;  // modulus % multiplier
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

float NoiseGenerator::nextUniform()
{
    // state = 48271 * state mod (2^31 - 1), Schrage's method keeps every product within 32 bits.
    const std::uint32_t hi = state / schrageQ;
    const std::uint32_t lo = state % schrageQ;
    const std::uint32_t a = multiplier * lo;
    const std::uint32_t b = schrageR * hi;
    state = a >= b ? a - b : a - b + modulus;
    return 2.0f * (static_cast<float>(state - 1) * 4.656613e-10f) - 1.0f;
}

float NoiseGenerator::nextGaussian()
{
    if (hasCachedValue)
    {
        hasCachedValue = false;
        return cachedValue;
    }
    float u = 0.0f;
    float v = 0.0f;
    float s = 0.0f;
    do
    {
        u = nextUniform();
        v = nextUniform();
        s = u * u + v * v;
    } while (s > 1.0f || s == 0.0f);
    const float f = std::sqrt(-2.0f * std::log(s) / s);
    cachedValue = v * f;
    hasCachedValue = true;
    return u * f;
}

void NoiseGenerator::fillVector(float* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = nextGaussian() * stddev + mean;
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
