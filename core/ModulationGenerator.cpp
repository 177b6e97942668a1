/*
 * Produces one low-frequency modulation signal per channel, block after block. setFormat stores
 * the format, and setModulation stores the parameters, seeds the noise and designs the smoothing
 * low pass. generate then fills each block by waveform type, clips every channel to plus or minus
 * depth and adds the offset. Sine, square and triangle advance the stored phase by the block
 * length. The random waveform scales Gaussian noise by depth and filters it in double precision.
 * preparedChannels holds the channel count that the noise and filter were set up for.
 */
#include "core/ModulationGenerator.h"

#include "core/IirCoefficients.h"
#include "core/MathEx.h"
#include "core/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace duvo::audio
{

namespace
{
constexpr double pi = std::numbers::pi;
constexpr double halfPi = std::numbers::pi / 2.0;

// phase x 2^32 truncated to 32 bits with saturation (negative or NaN gives 0).
unsigned int seedFromPhase(float phase)
{
    // Example: a phase of 0.5 scales to 2147483648, which is the seed.
    const double scaled = static_cast<double>(phase) * 4294967296.0;
    if (!(scaled > 0.0))
        return 0u;
    if (scaled >= 4294967295.0)
        return 4294967295u;
    return static_cast<unsigned int>(scaled);
}

// fmod(x, 2 pi) for a phase that has just been advanced by less than 2 pi: only an x beyond a full
// cycle needs the division; fmod leaves smaller magnitudes as they are.
inline double wrapPhase(double x)
{
    return (x >= MathEx::twoPi || x <= -MathEx::twoPi) ? std::fmod(x, MathEx::twoPi) : x;
}
} // namespace

void ModulationGenerator::setFormat(int numChannels_, double sampleRate_)
{
    numChannels = numChannels_;
    sampleRate = sampleRate_;
}

void ModulationGenerator::setModulation(ModulationType type_, float offset_, float rate_, float depth_,
                                        float phase_, float spread_)
{
    type = type_;
    offset = offset_;
    rate = rate_;
    depth = depth_;
    phase = phase_;
    startPhase = phase_;
    spread = spread_;

    seedNoise();

    IirCoefficients::designLowPass(smoothing, rate, sampleRate, 0.7071067811865);
    lowPass.setFilter(numChannels > 0 ? numChannels : 0, smoothing);
    // A later setFormat with another channel count makes this differ, and generateRandom then
    // outputs silence until setModulation runs again.
    preparedChannels = numChannels;
}

void ModulationGenerator::restart()
{
    phase = startPhase;
    // Without a set-up for at least one channel there is no noise or filter state to reset, so
    // only the phase is restored.
    if (preparedChannels < 1)
        return;
    seedNoise();
    lowPass.reset();
}

void ModulationGenerator::seedNoise()
{
    const float twiceRate = rate + rate;
    // Example: at 48000 Hz and a rate of 1 Hz, sqrt(24000) x 0.1 is about 15.5.
    const auto noiseLevel = static_cast<float>(std::sqrt(sampleRate / twiceRate) * 0.1);
    noise.initializeGaussian(numChannels, noiseLevel, spread, seedFromPhase(startPhase));
}

void ModulationGenerator::prepare(int maxBlockSize)
{
    if (numChannels < 1 || maxBlockSize < 1)
        return;
    // The current sample count is kept so that the view can shrink back after the store has grown.
    int const n = wideNoise.getNumOfSamples();
    wideNoise.ensureDimensions(numChannels, maxBlockSize);
    for (int c = 0; c < numChannels; ++c)
        std::fill_n(wideNoise.getWriteChannelPtr(c), maxBlockSize, 0.0); // maps the pages now
    wideNoise.ensureDimensions(numChannels, n); // the view back: the store stays large enough
}

double ModulationGenerator::channelStartPhase(int channel) const
{
    // Example: with 4 channels and spread 0.5, channel 1 starts pi/4 past phase. With spread 1,
    // every channel starts at phase.
    return channel * MathEx::twoPi * (1.0 - static_cast<double>(spread)) / numChannels +
           static_cast<double>(phase);
}

void ModulationGenerator::generateRandom(Signal32& out, int n)
{
    if (preparedChannels != numChannels)
    {
        // The format changed without a new setModulation: nothing to draw from yet.
        for (int c = 0; c < numChannels; ++c)
            vo::clear(out.getWriteChannelPtr(c), n);
        return;
    }
    // Fills out over its own sample count, which is n.
    noise.generate(out);
    // Allocates only when n exceeds every size reserved by prepare or an earlier block.
    wideNoise.ensureDimensions(numChannels, n);
    for (int c = 0; c < numChannels; ++c)
    {
        float* row = out.getWriteChannelPtr(c);
        vo::smul(row, depth, row, n);
        vo::convert(row, wideNoise.getWriteChannelPtr(c), n);
    }
    // Filtered in place; the filter state carries over to the next block, which keeps the random
    // waveform continuous.
    lowPass.process(wideNoise, wideNoise);
    for (int c = 0; c < numChannels; ++c)
        vo::convert(wideNoise.getReadChannelPtr(c), out.getWriteChannelPtr(c), n);
}

Signal32 ModulationGenerator::generate(int numSamples)
{
    Signal32 out(numChannels, numSamples);
    generate(out);
    return out;
}

void ModulationGenerator::generate(Signal32& out)
{
    const int n = out.getNumOfSamples();
    if (numChannels < 1 || n < 1)
        return;

    switch (type)
    {
    case Sine:
        // A depth of 0 skips the sinusoid; the clip below would zero it anyway.
        if (depth == 0.0f)
        {
            for (int c = 0; c < numChannels; ++c)
                vo::clear(out.getWriteChannelPtr(c), n);
            break;
        }
        {
            // Cycles per sample, e.g. 2 Hz at 48000 Hz gives about 4.17e-5.
            const auto frequency = static_cast<float>(rate / sampleRate);
            for (int c = 0; c < numChannels; ++c)
                vo::generateSinusoidal<float>(
                    depth, frequency, static_cast<float>(std::fmod(channelStartPhase(c), MathEx::twoPi)),
                    out.getWriteChannelPtr(c), n);
            // Every channel shares one stored phase. Example: 1 Hz, 480 samples and 48000 Hz
            // advance it by about 0.0628 rad.
            const float advance = rate * static_cast<float>(n);
            phase =
                static_cast<float>(std::fmod(advance * MathEx::twoPi / sampleRate + phase, MathEx::twoPi));
        }
        break;

    case Random:
        generateRandom(out, n);
        break;

    case Square:
    case Triangle:
    {
        // Radians per sample.
        const auto step = static_cast<float>(rate * MathEx::twoPi / sampleRate);
        const double high = depth;
        for (int c = 0; c < numChannels; ++c)
        {
            float* row = out.getWriteChannelPtr(c);
            double x = std::fmod(channelStartPhase(c), MathEx::twoPi);
            if (type == Square)
            {
                for (int k = 0; k < n; ++k)
                {
                    x = wrapPhase(x);
                    row[k] = x < pi ? depth : -depth;
                    x += step;
                }
            }
            else
            {
                for (int k = 0; k < n; ++k)
                {
                    x = wrapPhase(x);
                    // Rises from -depth at 0 to depth at pi, then falls back to -depth at 2 pi.
                    row[k] =
                        static_cast<float>(x < pi ? high * (x / halfPi - 1.0) : high * (3.0 - x / halfPi));
                    x += step;
                }
            }
        }
        // The same advance as the sine branch, computed from the float step.
        phase = static_cast<float>(std::fmod(static_cast<float>(n) * step + phase, MathEx::twoPi));
        break;
    }

    // None and any unknown type give silence, which still receives the offset.
    default:
        for (int c = 0; c < numChannels; ++c)
            vo::clear(out.getWriteChannelPtr(c), n);
        break;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        float* row = out.getWriteChannelPtr(c);
        // Bounds the filtered noise, which can exceed depth. Example: depth 0.5 with offset 1
        // gives values in 0.5 to 1.5.
        vo::clip(row, -depth, depth, row, n);
        if (offset != 0.0f)
            vo::sadd(row, offset, row, n);
    }
}

} // namespace duvo::audio
