#include "core/MathEx.h"

#include <cmath>
#include <cstdlib>

namespace duvo
{

float MathEx::toDecibel(float x)
{
    return 20.0f * std::log10(x);
}

float MathEx::toDecibel(float x, float floor)
{
    if (x == 0.0f)
        return floor;
    float const v = 20.0f * std::log10(x);
    return v > floor ? v : floor; // NaN compares false, so a negative x gives the floor too
}

float MathEx::fromDecibel(float dB)
{
    return std::pow(10.0f, dB / 20.0f);
}

int MathEx::findLargerPowerOfTwo(int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

int MathEx::findNearestPowerOfTwo(int n)
{
    if (n <= 0)
        return 0;
    int const p = findLargerPowerOfTwo(n);
    return std::abs(p - n) < std::abs(p / 2 - n) ? p : p / 2;
}

int MathEx::log2(int n)
{
    int result = -1;
    while (n != 0)
    {
        n >>= 1;
        ++result;
    }
    return result < 0 ? 0 : result;
}

std::int64_t MathEx::roundToInt64(double x)
{
    return static_cast<std::int64_t>(x > 0.0 ? x + 0.5 : x - 0.5);
}

float MathEx::reverbTimeToGain(float reverbTimeSeconds, float timeSeconds)
{
    return std::pow(1000.0f, -timeSeconds / reverbTimeSeconds);
}

} // namespace duvo
