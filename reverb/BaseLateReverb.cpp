#include "reverb/BaseLateReverb.h"

#include "core/Butterworth.h"
#include "core/FourierTransform.h"
#include "core/VectorOps.h"
#include "reverb/ReverbParameterTable.h"

#include <algorithm>

namespace duvo::audio
{

namespace
{

namespace Id = ReverbParameterId;

// Multiplies the band's magnitude into response when the band is on.
template <typename Evaluate> void applyBand(Signal32& response, bool enabled, Evaluate&& evaluate)
{
    if (!enabled)
        return;
    Signal32 const band = evaluate();
    float* out = response.getWriteChannelPtr(0);
    vo::mul(out, band.getReadChannelPtr(0), out, response.getNumOfSamples());
}

} // namespace

BaseLateReverb::BaseLateReverb()
{
    ReverbParameterTable::setUp(reverbTime, Id::reverbTime);
    ReverbParameterTable::setUp(roomSize, Id::roomSize);
    inputEqualizer.setUp(ReverbParameterTable::inputEqualizerBase);
    equalizer.setUp(ReverbParameterTable::outputEqualizerBase);
    decayEqualizer.setUp(ReverbParameterTable::decayEqualizerBase);
    ReverbParameterTable::setUp(freeze, Id::freeze);

    addParameter(Id::reverbTime, &reverbTime);
    addParameter(Id::freeze, &freeze);
    addParameter(Id::roomSize, &roomSize);
    decayEqualizer.forEach([this](int slot, ProcessorParameter& p)
                           { addParameter(ReverbParameterTable::decayEqualizerBase + slot, &p); });
    equalizer.forEach([this](int slot, ProcessorParameter& p)
                      { addParameter(ReverbParameterTable::outputEqualizerBase + slot, &p); });
    inputEqualizer.forEach([this](int slot, ProcessorParameter& p)
                           { addParameter(ReverbParameterTable::inputEqualizerBase + slot, &p); });
}

BaseLateReverb::~BaseLateReverb() = default;

float BaseLateReverb::valueOf(BaseAudioProcessor const* settings, int id, ProcessorParameter const& own)
{
    return settings != nullptr && settings->hasParameter(id) ? settings->getParameterValue(id)
                                                             : own.getAsFloatValue();
}

float BaseLateReverb::earlyReflectionValue(int id, ProcessorParameter const& own) const
{
    return valueOf(earlyReflectionSettings, id, own);
}

Signal32 BaseLateReverb::getEqFrequencyResponse(std::vector<float> const& frequencies) const
{
    return eqFrequencyResponse(frequencies, nullptr);
}

Signal32 BaseLateReverb::eqFrequencyResponse(std::vector<float> const& frequencies,
                                             BaseAudioProcessor const* settings) const
{
    Signal32 response(1, static_cast<int>(frequencies.size()), 1.0f);
    if (frequencies.empty())
        return response;

    // Band order: low cut, low shelf, peak, high shelf, high cut; each for the output, then the input
    // equaliser. The slope in dB per octave over 6 is the (possibly fractional) order.
    struct Block
    {
        EqualizerParameters const& own;
        int base;
    };
    Block const blocks[] = {{equalizer, ReverbParameterTable::outputEqualizerBase},
                            {inputEqualizer, ReverbParameterTable::inputEqualizerBase}};
    auto const value = [settings](Block const& block, int slot, ProcessorParameter const& own)
    { return valueOf(settings, block.base + slot, own); };
    using Eq = EqualizerParameters;
    for (Block const& b : blocks)
        applyBand(response, value(b, Eq::lowCutEnableSlot, b.own.lowCutEnable) >= 0.5f,
                  [&]
                  {
                      return Butterworth::evaluateHighPassFilter(
                          frequencies, value(b, Eq::lowCutFrequencySlot, b.own.lowCutFrequency),
                          value(b, Eq::lowCutSlopeSlot, b.own.lowCutSlope) / 6.0f, 0.0f);
                  });
    for (Block const& b : blocks)
        applyBand(response, value(b, Eq::lowShelfEnableSlot, b.own.lowShelfEnable) >= 0.5f,
                  [&]
                  {
                      return Butterworth::evaluateLowShelfFilter(
                          frequencies, value(b, Eq::lowShelfGainSlot, b.own.lowShelfGain),
                          value(b, Eq::lowShelfFrequencySlot, b.own.lowShelfFrequency),
                          value(b, Eq::lowShelfSlopeSlot, b.own.lowShelfSlope) / 6.0f, 0.0f);
                  });
    for (Block const& b : blocks)
        applyBand(response, value(b, Eq::peakEnableSlot, b.own.peakEnable) >= 0.5f,
                  [&]
                  {
                      return Butterworth::evaluatePeakFilter(
                          frequencies, value(b, Eq::peakGainSlot, b.own.peakGain),
                          value(b, Eq::peakFrequencySlot, b.own.peakFrequency),
                          value(b, Eq::peakBandwidthSlot, b.own.peakBandwidth),
                          value(b, Eq::peakSlopeSlot, b.own.peakSlope) / 6.0f);
                  });
    for (Block const& b : blocks)
        applyBand(response, value(b, Eq::highShelfEnableSlot, b.own.highShelfEnable) >= 0.5f,
                  [&]
                  {
                      return Butterworth::evaluateHighShelfFilter(
                          frequencies, value(b, Eq::highShelfGainSlot, b.own.highShelfGain),
                          value(b, Eq::highShelfFrequencySlot, b.own.highShelfFrequency),
                          value(b, Eq::highShelfSlopeSlot, b.own.highShelfSlope) / 6.0f, 0.0f);
                  });
    for (Block const& b : blocks)
        applyBand(response, value(b, Eq::highCutEnableSlot, b.own.highCutEnable) >= 0.5f,
                  [&]
                  {
                      return Butterworth::evaluateLowPassFilter(
                          frequencies, value(b, Eq::highCutFrequencySlot, b.own.highCutFrequency),
                          value(b, Eq::highCutSlopeSlot, b.own.highCutSlope) / 6.0f, 0.0f);
                  });
    return response;
}

Signal32 BaseLateReverb::createEqualizerImpulseResponse(int numChannels, int length) const
{
    int const half = length / 2;
    if (half < 1)
        return Signal32(std::max(numChannels, 1), std::max(length, 0), 0.0f);

    // Frequencies of the bins of a 2 * half point transform at the output rate.
    double const sampleRate = outputFormat.sampleRate;
    std::vector<float> frequencies(static_cast<std::size_t>(half) + 1);
    for (int k = 0; k <= half; ++k)
        frequencies[static_cast<std::size_t>(k)] =
            static_cast<float>(sampleRate * static_cast<double>(k) / (2.0 * static_cast<double>(half)));

    // A zero-phase spectrum; the unscaled inverse transform returns 2 * half (the length, when even) times
    // the signal, which the scaling takes back out.
    Signal32 const magnitude =
        eqFrequencyResponse(frequencies, earlyReflectionSettings) * (1.0f / static_cast<float>(2 * half));
    FourierTransform transform(2 * half);
    Signal32 const zeroPhase = transform.inverseReal(magnitude.toComplex());

    // Rotate by half so that the impulse is centred at sample half: linear phase, delay half samples.
    Signal32 response(1, length, 0.0f);
    float const* x = zeroPhase.getReadChannelPtr(0);
    float* out = response.getWriteChannelPtr(0);
    vo::copy(x + half, out, half);
    vo::copy(x, out + half, half);
    return response.createMultichannelSignal(numChannels);
}

} // namespace duvo::audio
