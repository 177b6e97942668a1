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

// Multiplies the band's magnitude into response when the band is on; one atomic read per value.
template <typename Evaluate>
void applyBand(Signal32& response, BoolProcessorParameter const& enable, Evaluate&& evaluate)
{
    if (!enable.value.load(std::memory_order_acquire))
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

Signal32 BaseLateReverb::getEqFrequencyResponse(std::vector<float> const& frequencies) const
{
    Signal32 response(1, static_cast<int>(frequencies.size()), 1.0f);
    if (frequencies.empty())
        return response;

    // Band order: low cut, low shelf, peak, high shelf, high cut; each for the output, then the input
    // equaliser. The slope in dB per octave over 6 is the (possibly fractional) order.
    EqualizerParameters const* const blocks[] = {&equalizer, &inputEqualizer};
    for (auto const* eq : blocks)
        applyBand(response, eq->lowCutEnable,
                  [&]
                  {
                      return Butterworth::evaluateHighPassFilter(frequencies,
                                                                 currentValue(eq->lowCutFrequency),
                                                                 currentValue(eq->lowCutSlope) / 6.0f, 0.0f);
                  });
    for (auto const* eq : blocks)
        applyBand(response, eq->lowShelfEnable,
                  [&]
                  {
                      return Butterworth::evaluateLowShelfFilter(
                          frequencies, currentValue(eq->lowShelfGain), currentValue(eq->lowShelfFrequency),
                          currentValue(eq->lowShelfSlope) / 6.0f, 0.0f);
                  });
    for (auto const* eq : blocks)
        applyBand(response, eq->peakEnable,
                  [&]
                  {
                      return Butterworth::evaluatePeakFilter(
                          frequencies, currentValue(eq->peakGain), currentValue(eq->peakFrequency),
                          currentValue(eq->peakBandwidth), currentValue(eq->peakSlope) / 6.0f);
                  });
    for (auto const* eq : blocks)
        applyBand(response, eq->highShelfEnable,
                  [&]
                  {
                      return Butterworth::evaluateHighShelfFilter(
                          frequencies, currentValue(eq->highShelfGain), currentValue(eq->highShelfFrequency),
                          currentValue(eq->highShelfSlope) / 6.0f, 0.0f);
                  });
    for (auto const* eq : blocks)
        applyBand(response, eq->highCutEnable,
                  [&]
                  {
                      return Butterworth::evaluateLowPassFilter(frequencies,
                                                                currentValue(eq->highCutFrequency),
                                                                currentValue(eq->highCutSlope) / 6.0f, 0.0f);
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
    Signal32 const magnitude = getEqFrequencyResponse(frequencies) * (1.0f / static_cast<float>(2 * half));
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
