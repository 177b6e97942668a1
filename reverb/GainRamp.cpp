#include "reverb/GainRamp.h"

#include "core/SignalGenerator.h"
#include "core/VectorOps.h"

namespace duvo::audio
{

float const* GainRamp::getUnitRamp(int n)
{
    if (static_cast<int>(unitRamp.size()) != n)
    {
        unitRamp.resize(static_cast<std::size_t>(n)); // within the reserved room for blocks up to 8192
        SignalGenerator<float>::fillSinusRamp(unitRamp.data(), n, 0.0f, 1.0f);
    }
    return unitRamp.data();
}

void GainRamp::scaleInto(std::vector<float> const& gains, std::vector<float> const& previousGains,
                         Signal32 const& signal, Signal32& out, bool accumulate)
{
    int const count = signal.getNumOfChannels();
    int const n = signal.getNumOfSamples();
    if (!accumulate)
        out.ensureDimensions(count, n);
    bool const ramped = gains != previousGains && static_cast<int>(gains.size()) == count &&
                        static_cast<int>(previousGains.size()) == count;
    float const* ramp = ramped ? getUnitRamp(n) : nullptr;
    for (int c = 0; c < count && c < out.getNumOfChannels(); ++c)
    {
        float const* x = signal.getReadChannelPtr(c);
        float* y = out.getWriteChannelPtr(c);
        auto const index = static_cast<std::size_t>(c);
        float const gain = index < gains.size() ? gains[index] : 0.0f;
        if (ramped && gains[index] != previousGains[index])
        {
            float const start = previousGains[index];
            float const step = gain - start;
            if (accumulate)
                for (int i = 0; i < n; ++i)
                    y[i] += x[i] * (start + step * ramp[i]);
            else
                for (int i = 0; i < n; ++i)
                    y[i] = x[i] * (start + step * ramp[i]);
        }
        else if (accumulate)
        {
            vo::sma(x, gain, y, y, n);
        }
        else
        {
            vo::smul(x, gain, y, n);
        }
    }
}

void GainRamp::crossfadeInto(Signal32 const& a, Signal32 const& b, Signal32& out)
{
    int const count = a.getNumOfChannels();
    int const n = a.getNumOfSamples();
    float const* ramp = getUnitRamp(n);
    out.ensureDimensions(count, n);
    for (int c = 0; c < count; ++c)
    {
        float const* x = a.getReadChannelPtr(c);
        float const* y = b.getReadChannelPtr(c);
        float* z = out.getWriteChannelPtr(c);
        for (int i = 0; i < n; ++i)
            z[i] = x[i] + (y[i] - x[i]) * ramp[i];
    }
}

} // namespace duvo::audio
