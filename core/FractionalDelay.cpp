#include "core/FractionalDelay.h"

#include "core/MathEx.h"
#include "core/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace duvo::audio
{

void FractionalDelay::setFormat(int numChannels_, double sampleRate_)
{
    numChannels = numChannels_;
    sampleRate = sampleRate_;
    modulation.setFormat(numChannels, sampleRate);
    line = Signal32();
    lineCapacity = 0;
    lineWrite = 0;
    lineHeld = 0;
    updateSincFilter();
}

void FractionalDelay::updateSincFilter()
{
    // sinc(x) under a 17-point Hann window without its zero end points; x steps by pi / R.
    interpolatorTaps = Signal32(1, numTaps);
    float* h = interpolatorTaps.getWriteChannelPtr(0);
    int const centre = numTaps / 2;
    for (int i = 0; i < numTaps; ++i)
    {
        float const x = (1.0f / static_cast<float>(oversampling)) * static_cast<float>(centre - i) *
                        std::numbers::pi_v<float>;
        if (x == 0.0f)
        {
            h[i] = 1.0f;
            continue;
        }
        double const hann = 0.5 - 0.5 * std::cos(MathEx::twoPi * (i + 1) / (numTaps + 1));
        h[i] = static_cast<float>(hann * static_cast<double>(std::sin(x) / x));
    }
    int const history = (numTaps - 1) / oversampling;
    interpolatorInput = Signal32(std::max(numChannels, 0), history + maxBlockSize, 0.0f);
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

    reserveLine(integerDelay + oversampling * maxBlockSize);

    if (isModulated())
        modulation.setModulation(type, 0.0f, rate, depthSamples, phase, spread);
}

bool FractionalDelay::isModulated() const
{
    return type == ModulationGenerator::Sine || type == ModulationGenerator::Random ||
           type == ModulationGenerator::Square || type == ModulationGenerator::Triangle;
}

void FractionalDelay::prepare(int maxBlockSize_, float maxSpanSeconds)
{
    if (numChannels < 1 || maxBlockSize_ < 1)
        return;
    int const R = oversampling;
    int const history = (numTaps - 1) / R;
    if (maxBlockSize_ > maxBlockSize)
    {
        Signal32 grown(numChannels, history + maxBlockSize_, 0.0f);
        for (int c = 0; c < numChannels && c < interpolatorInput.getNumOfChannels(); ++c)
            vo::copy(interpolatorInput.getReadChannelPtr(c), grown.getWriteChannelPtr(c), history);
        interpolatorInput = std::move(grown);
        maxBlockSize = maxBlockSize_;
    }
    double const span = std::ceil(sampleRate * R * static_cast<double>(std::max(maxSpanSeconds, 0.0f)));
    reserveLine(std::max(numTaps + static_cast<int>(span), integerDelay) + R * maxBlockSize);
    // The work signals at their largest, then back to the current view (their stores stay).
    auto const sizeFor = [](Signal32& s, int channels, int samples)
    {
        int const kept = s.getNumOfSamples();
        reserveSilence(s, channels, samples);
        s.ensureDimensions(channels, kept);
    };
    sizeFor(oversampled, numChannels, R * maxBlockSize);
    sizeFor(phaseRows, R, maxBlockSize);
    sizeFor(offsets, numChannels, maxBlockSize);
    sizeFor(output, numChannels, maxBlockSize);
    modulation.prepare(maxBlockSize);
}

void FractionalDelay::reset()
{
    lineHeld = 0;
    lineWrite = 0;
    // The modulation starts again too: what follows a reset does not depend on how long it had run.
    if (isModulated())
        modulation.restart();
    int const history = (numTaps - 1) / oversampling;
    for (int c = 0; c < interpolatorInput.getNumOfChannels(); ++c)
        vo::clear(interpolatorInput.getWriteChannelPtr(c), history);
}

void FractionalDelay::reserveLine(int capacity)
{
    if (numChannels < 1 || capacity <= lineCapacity)
        return;
    Signal32 grown(numChannels, 2 * capacity, 0.0f);
    if (lineHeld > 0)
    {
        // The held samples, oldest first, are contiguous in the doubled ring.
        int const oldest = (lineWrite - lineHeld + lineCapacity) % lineCapacity;
        for (int c = 0; c < numChannels; ++c)
        {
            float const* from = line.getReadChannelPtr(c) + oldest;
            float* to = grown.getWriteChannelPtr(c);
            vo::copy(from, to, lineHeld);
            vo::copy(from, to + capacity, lineHeld);
        }
    }
    line = std::move(grown);
    lineCapacity = capacity;
    lineWrite = lineHeld % capacity;
}

void FractionalDelay::appendToLine(Signal32 const* source, int count)
{
    int const first = std::min(count, lineCapacity - lineWrite);
    for (int c = 0; c < numChannels; ++c)
    {
        float* row = line.getWriteChannelPtr(c);
        for (int copy = 0; copy < 2; ++copy)
        {
            float* at = row + copy * lineCapacity;
            if (source)
            {
                float const* in = source->getReadChannelPtr(c);
                vo::copy(in, at + lineWrite, first);
                vo::copy(in + first, at, count - first);
            }
            else
            {
                vo::clear(at + lineWrite, first);
                vo::clear(at, count - first);
            }
        }
    }
    lineWrite = (lineWrite + count) % lineCapacity;
    lineHeld += count;
}

void FractionalDelay::interpolate(Signal32 const& x)
{
    int const n = x.getNumOfSamples();
    int const R = oversampling;
    int const history = (numTaps - 1) / R;
    if (n > maxBlockSize)
    {
        // A longer block than any before: make room, keeping the interpolator's history.
        maxBlockSize = std::max(n, 2 * maxBlockSize);
        Signal32 grown(numChannels, history + maxBlockSize, 0.0f);
        for (int c = 0; c < numChannels; ++c)
            vo::copy(interpolatorInput.getReadChannelPtr(c), grown.getWriteChannelPtr(c), history);
        interpolatorInput = std::move(grown);
    }
    oversampled.ensureDimensions(numChannels, R * n);
    phaseRows.ensureDimensions(R, n);
    float const* h = interpolatorTaps.getReadChannelPtr(0);
    for (int c = 0; c < numChannels; ++c)
    {
        // u holds the last `history` inputs, then the block: input k sits at u[history + k].
        float* u = interpolatorInput.getWriteChannelPtr(c);
        vo::copy(x.getReadChannelPtr(c), u + history, n);
        float* y = oversampled.getWriteChannelPtr(c);
        // Oversampled sample R k + r meets the taps i = r, r + R, ..., tap i reading input k - (i - r) / R;
        // the stuffed zeros meet the others. Each phase is summed oldest input first, a whole block per
        // tap, then the phases are interleaved.
        for (int r = 0; r < R; ++r)
        {
            float* acc = phaseRows.getWriteChannelPtr(r);
            vo::clear(acc, n);
            for (int i = r + (numTaps - 1 - r) / R * R; i >= r; i -= R)
                vo::sma(u + history - (i - r) / R, h[i], acc, acc, n);
            vo::copy(acc, 1, y + r, R, n);
        }
        std::memmove(u, u + n, sizeof(float) * static_cast<std::size_t>(history));
    }
}

Signal32 FractionalDelay::upsample(Signal32 const& x)
{
    interpolate(x);
    return oversampled;
}

Signal32 FractionalDelay::process(Signal32 const& x)
{
    int const n = x.getNumOfSamples();
    int const R = oversampling;
    if (numChannels < 1)
        return Signal32(0, n);

    reserveLine(integerDelay + R * std::max(n, maxBlockSize));
    // Bring the line to integerDelay samples: a longer delay adds silence at the newest end, a
    // shorter one drops the oldest samples.
    if (lineHeld < integerDelay)
        appendToLine(nullptr, integerDelay - lineHeld);
    else
        lineHeld = integerDelay;

    output.ensureDimensions(numChannels, n);
    if (n == 0)
        return output;

    interpolate(x);
    appendToLine(&oversampled, R * n);
    // The window b: the oldest integerDelay + R n samples, read in place; then the R n oldest go.
    int const oldest = (lineWrite - lineHeld + lineCapacity) % lineCapacity;
    lineHeld -= R * n;

    bool const modulated = isModulated();
    if (modulated)
    {
        offsets.ensureDimensions(numChannels, n);
        modulation.generate(offsets);
    }

    float const highest = 2.0f * depthSamples;
    for (int c = 0; c < numChannels; ++c)
    {
        float const* b = line.getReadChannelPtr(c) + oldest;
        float* y = output.getWriteChannelPtr(c);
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
    return output;
}

} // namespace duvo::audio
