#include "reverb/OutputMix.h"

#include "core/VectorOps.h"

#include <algorithm>

namespace duvo::audio
{

void OutputMix::prepare(int channels, int longestBlock)
{
    for (Signal32* work : {&spreadEarly, &spreadLate, &wetBuffer, &outputBuffer, &dryBuffer, &silenceBuffer})
        reserveSilence(*work, channels, longestBlock);
    stereoSpread.prepare(longestBlock);
}

void OutputMix::mixWet(Signal32 const& earlyReflections, Signal32 const& late, float spreadPercent,
                       GainRamp& ramp)
{
    Signal32 const* er = &earlyReflections;
    Signal32 const* reverb = &late;
    if (spreadPercent < 100.0f)
    {
        float const amount = std::clamp(spreadPercent / 100.0f, 0.0f, 1.0f);
        if (er->getNumOfChannels() >= 1)
        {
            stereoSpread.applyInto(*er, amount, channelConversion, spreadEarly);
            er = &spreadEarly;
        }
        if (reverb->getNumOfChannels() >= 1)
        {
            stereoSpread.applyInto(*reverb, amount, channelConversion, spreadLate);
            reverb = &spreadLate;
        }
    }

    ramp.scaleInto(gains.current(OutputGains::earlyReflections),
                   gains.previous(OutputGains::earlyReflections), *er, wetBuffer, false);
    ramp.scaleInto(gains.current(OutputGains::reverb), gains.previous(OutputGains::reverb), *reverb,
                   wetBuffer, true);
}

Signal32 OutputMix::mixOutput(Signal32 const& wet, Signal32 const& input, int channels, bool legacyDry,
                              GainRamp& ramp)
{
    int const n = input.getNumOfSamples();
    outputBuffer.ensureDimensions(channels, n);
    for (int c = 0; c < outputBuffer.getNumOfChannels(); ++c)
        vo::copy(wet.getReadChannelPtr(c), outputBuffer.getWriteChannelPtr(c), n);
    std::vector<float> const& dryGains = gains.current(OutputGains::dry);
    std::vector<float> const& previousDryGains = gains.previous(OutputGains::dry);
    if (channelConversion.convertInto(input, dryBuffer, legacyDry))
        ramp.scaleInto(dryGains, previousDryGains, dryBuffer, outputBuffer, true);
    else
        ramp.scaleInto(dryGains, previousDryGains, input, outputBuffer, true);
    return outputBuffer;
}

Signal32 OutputMix::dryOutput(Signal32 const& input, bool legacyDry)
{
    return channelConversion.convertInto(input, dryBuffer, legacyDry) ? dryBuffer : input;
}

Signal32 OutputMix::silence(int channels, int numSamples)
{
    silenceBuffer.ensureDimensions(channels, numSamples);
    for (int c = 0; c < silenceBuffer.getNumOfChannels(); ++c)
        vo::clear(silenceBuffer.getWriteChannelPtr(c), numSamples);
    return silenceBuffer;
}

Signal32 OutputMix::convert(Signal32 const& input, bool legacyDry) const
{
    Signal32 result;
    if (!channelConversion.convertInto(input, result, legacyDry))
        return input;
    return result;
}

Signal32 OutputMix::spread(Signal32 const& signal, float amount)
{
    if (signal.getNumOfChannels() < 1)
        return signal;
    Signal32 result;
    stereoSpread.applyInto(signal, amount, channelConversion, result);
    return result;
}

} // namespace duvo::audio
