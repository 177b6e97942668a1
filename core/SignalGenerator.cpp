#include "core/SignalGenerator.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace duvo::audio
{

Signal32 SignalGenerator<float>::generateSinusRamp(int numChannels, int length, float start, float end)
{
    if (numChannels < 1 || length < 2)
        return Signal32(numChannels, length, start);

    Signal32 result(numChannels, length);
    float* first = result.getWriteChannelPtr(0);
    fillSinusRamp(first, length, start, end);
    for (int c = 1; c < numChannels; ++c)
        vo::copy(first, result.getWriteChannelPtr(c), length);
    return result;
}

void SignalGenerator<float>::fillSinusRamp(float* first, int length, float start, float end)
{
    float const a = (end - start) * 0.5f;
    if (length < 2)
    {
        for (int i = 0; i < length; ++i)
            first[i] = start;
        return;
    }

    // The cosine comes from a rotating double-precision phasor, one complex multiplication per
    // sample: it starts at |a| e^(i pi) and turns by pi / length per sample.
    double const pi = static_cast<double>(std::numbers::pi_v<float>);
    double const w = 2.0 * std::numbers::pi * static_cast<double>(0.5f / static_cast<float>(length));
    std::complex<double> phasor = std::polar(static_cast<double>(std::fabs(a)), pi);
    std::complex<double> const rotation = std::polar(1.0, w);
    double const offset = static_cast<double>(a + start);
    bool const rising = a > 0.0f;
    for (int i = 0; i < length; ++i)
    {
        double const r = phasor.real();
        first[i] = static_cast<float>(rising ? offset + r : offset - r);
        phasor *= rotation;
    }
    // The phasor's start lands on start only up to rounding; the ramp starts exactly there.
    first[0] = start;
}

} // namespace duvo::audio
