#pragma once

// The table of bad input that the engine tests and the host tests both run: values an upstream plug-in or a
// broken file can hand the reverb, as one sample or as a whole block, for both algorithms, stereo and 7.1.4,
// without and with processing latency.

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace duvo::testing
{

enum class BadValue
{
    NotANumber,
    PlusInfinity,
    MinusInfinity,
    Huge,
    Denormal
};

struct BadInputCase
{
    BadValue value = BadValue::NotANumber;
    bool wholeBlock = false;
    int algorithm = 0; // 0 "Vized Iviz", 1 "Zozaro Zozi"
    int channels = 2;  // 2 stereo, 12 7.1.4
    int latency = 0;   // 0 or 1024 samples
};

inline std::vector<BadInputCase> badInputCases()
{
    std::vector<BadInputCase> cases;
    for (BadValue value : {BadValue::NotANumber, BadValue::PlusInfinity, BadValue::MinusInfinity,
                           BadValue::Huge, BadValue::Denormal})
        for (bool wholeBlock : {false, true})
            for (int algorithm : {0, 1})
                for (int channels : {2, 12})
                    for (int latency : {0, 1024})
                        cases.push_back({value, wholeBlock, algorithm, channels, latency});
    return cases;
}

// Sample k of a bad block (k counts over all channels); a block of denormals alternates its sign.
inline float badSample(BadValue value, int k)
{
    switch (value)
    {
    case BadValue::NotANumber:
        return std::numeric_limits<float>::quiet_NaN();
    case BadValue::PlusInfinity:
        return std::numeric_limits<float>::infinity();
    case BadValue::MinusInfinity:
        return -std::numeric_limits<float>::infinity();
    case BadValue::Huge:
        return 1e30f;
    case BadValue::Denormal:
        return (k % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() *
               static_cast<float>(1 + k % 997);
    }
    return 0.0f;
}

// Puts the case's bad value into a block: one sample in the middle of the first channel, or every sample of
// every channel.
inline void corruptBlock(BadInputCase const& c, float* const* channels, int numChannels, int numSamples)
{
    if (!c.wholeBlock)
    {
        channels[0][numSamples / 2] = badSample(c.value, 0);
        return;
    }
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            channels[ch][i] = badSample(c.value, ch * numSamples + i);
}

inline bool isNonFinite(BadValue value)
{
    return value == BadValue::NotANumber || value == BadValue::PlusInfinity ||
           value == BadValue::MinusInfinity;
}

inline std::string badInputCaseName(BadInputCase const& c)
{
    static char const* const names[] = {"NaN", "PlusInf", "MinusInf", "Huge", "Denormal"};
    return std::string(names[static_cast<int>(c.value)]) + (c.wholeBlock ? "Block" : "Sample") +
           (c.algorithm == 0 ? "_Spectral" : "_Network") + (c.channels == 2 ? "_Stereo" : "_714") +
           "_Latency" + std::to_string(c.latency);
}

// How the test framework shows a case (and so the registered test's name): its name, not its bytes.
inline void PrintTo(BadInputCase const& c, std::ostream* os)
{
    *os << badInputCaseName(c);
}

// Energy of a stream between two times, for comparing the reverb's level before and after the bad block.
class WindowEnergy
{
public:
    WindowEnergy(double sampleRate, double startSeconds, double endSeconds)
        : start(static_cast<long>(startSeconds * sampleRate)), end(static_cast<long>(endSeconds * sampleRate))
    {
    }
    // Adds samples [0, n) of the channels, which are samples [position, position + n) of the stream.
    void add(float const* const* channels, int numChannels, int n, long position)
    {
        for (int i = 0; i < n; ++i)
        {
            long const t = position + i;
            if (t < start || t >= end)
                continue;
            for (int ch = 0; ch < numChannels; ++ch)
                sum += static_cast<double>(channels[ch][i]) * channels[ch][i];
            ++count;
        }
    }
    // Mean square per frame, in decibels (-inf when the window was silent or not reached).
    double decibels() const
    {
        return count > 0 && sum > 0.0 ? 10.0 * std::log10(sum / static_cast<double>(count)) : -HUGE_VAL;
    }

private:
    long start;
    long end;
    double sum = 0.0;
    long count = 0;
};

} // namespace duvo::testing
