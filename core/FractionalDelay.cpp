#include "core/FractionalDelay.h"

#include <algorithm>
#include <cmath>

namespace duvo::audio
{

void FractionalDelay::setFormat(int numChannels_, double sampleRate_)
{
    numChannels = numChannels_;
    sampleRate = sampleRate_;
    modulation.setFormat(numChannels, sampleRate);
    line.clear();
    updateSincFilter();
}

void FractionalDelay::updateSincFilter()
{
    // sinc(x) under a 17-point Hann window without its zero end points; x steps by pi / R.
    constexpr float piFloat = 3.1415927f;
    constexpr double pi = 3.141592653589793;
    Signal32 taps(1, numTaps);
    float* h = taps.getWriteChannelPtr(0);
    int const centre = numTaps / 2;
    for (int i = 0; i < numTaps; ++i)
    {
        float const x = (1.0f / static_cast<float>(oversampling)) * static_cast<float>(centre - i) * piFloat;
        if (x == 0.0f)
        {
            h[i] = 1.0f;
            continue;
        }
        double const hann = 0.5 - 0.5 * std::cos(2.0 * pi * (i + 1) / (numTaps + 1));
        h[i] = static_cast<float>(hann * static_cast<double>(std::sin(x) / x));
    }
    interpolator.setImpulseResponse(taps.createMultichannelSignal(numChannels));
}

void FractionalDelay::setDelay(float delay_, ModulationType type_, float depth_, float rate_, float phase,
                               float spread_)
{
    delay = delay_;
    type = type_;
    depth = depth_;
    rate = rate_;
    spread = spread_;

    double const fsR = sampleRate * oversampling;
    // A negative depth would turn the modulation range inside out; it counts as none.
    float const usedDepth = std::max(depth, 0.0f);
    double const span = fsR * static_cast<double>(usedDepth + usedDepth + delay);
    double const spanCeil = std::ceil(span);
    // The extra 15 samples keep the highest read position (2 depthSamples + 1 past the block's
    // start) inside the window the line provides.
    integerDelay = numTaps + static_cast<int>(std::max(spanCeil, 0.0));
    depthSamples = static_cast<float>(fsR * usedDepth);
    // `None`: read the constant offset that makes the delay exact rather than rounded up.
    fixedOffset = static_cast<float>(std::clamp(spanCeil - span, 0.0, 1.0));

    if (isModulated())
        modulation.setModulation(type, 0.0f, rate, depthSamples, phase, spread);
}

bool FractionalDelay::isModulated() const
{
    return type == ModulationGenerator::Sine || type == ModulationGenerator::Random ||
           type == ModulationGenerator::Square || type == ModulationGenerator::Triangle;
}

void FractionalDelay::reset()
{
    line.clear();
    interpolator.reset();
}

Signal32 FractionalDelay::upsample(Signal32 const& x)
{
    int const n = x.getNumOfSamples();
    int const R = oversampling;
    stuffed.ensureDimensions(numChannels, R * n);
    for (int c = 0; c < numChannels; ++c)
    {
        float const* in = x.getReadChannelPtr(c);
        float* out = stuffed.getWriteChannelPtr(c);
        vo::clear(out, R * n);
        vo::copy(in, 1, out, R, n);
    }
    return interpolator.process(stuffed);
}

Signal32 FractionalDelay::process(Signal32 const& x)
{
    int const n = x.getNumOfSamples();
    int const R = oversampling;
    if (numChannels < 1)
        return Signal32(0, n);

    // Bring the line to integerDelay samples: a longer delay adds silence at the newest end, a
    // shorter one drops the oldest samples.
    std::int64_t const held = line.getNumOfSamples();
    if (held < integerDelay)
        line.add(Signal32(numChannels, integerDelay - static_cast<int>(held), 0.0f));
    else if (held > integerDelay)
        line.skip(static_cast<int>(held - integerDelay));

    Signal32 out(numChannels, n);
    if (n == 0)
        return out;

    line.add(upsample(x));
    window.ensureDimensions(numChannels, integerDelay + R * n);
    line.peek(window);
    line.skip(R * n);

    bool const modulated = isModulated();
    Signal32 offsets;
    if (modulated)
        offsets = modulation.generate(n);

    float const highest = 2.0f * depthSamples;
    for (int c = 0; c < numChannels; ++c)
    {
        float const* b = window.getReadChannelPtr(c);
        float* y = out.getWriteChannelPtr(c);
        if (modulated)
        {
            float const* m = offsets.getReadChannelPtr(c);
            for (int k = 0; k < n; ++k)
            {
                // fmax/fmin also turn a NaN offset into a valid position.
                float const p = std::fmin(std::fmax(depthSamples + m[k], 0.0f), highest);
                float const position = p + static_cast<float>(R * k);
                int const i = static_cast<int>(position);
                float const f = position - static_cast<float>(i);
                y[k] = b[i] * (1.0f - f) + b[i + 1] * f;
            }
        }
        else
        {
            float const f = fixedOffset;
            for (int k = 0; k < n; ++k)
                y[k] = b[R * k] * (1.0f - f) + b[R * k + 1] * f;
        }
    }
    return out;
}

} // namespace duvo::audio
