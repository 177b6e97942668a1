#include "editor/ReverbBandMap.h"

#include "core/MathEx.h"
#include "reverb/EqualizerParameters.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace duvo::audio
{

namespace
{

using BandDefinition = EqualizerCurveEditor::BandDefinition;

using BandField = ReverbBandMap::BandField;
constexpr BandField frequencyField = &BandDefinition::frequency;
constexpr BandField gainField = &BandDefinition::gain;
constexpr BandField bandwidthField = &BandDefinition::bandwidth;
constexpr BandField slopeField = &BandDefinition::slope;

using BandLayout = ReverbBandMap::Layout;

using Eq = EqualizerParameters;
constexpr std::pair<int, BandField> endOfSlots{0, nullptr};

// clang-format off
const std::array<BandLayout, ReverbBandMap::numBands> bandLayouts{{
    {Eq::lowCutEnableSlot, 3, 0.0f,
     {{{Eq::lowCutFrequencySlot, frequencyField}, {Eq::lowCutSlopeSlot, slopeField},
       endOfSlots, endOfSlots}}},
    {Eq::lowShelfEnableSlot, 0, 0.2f,
     {{{Eq::lowShelfFrequencySlot, frequencyField}, {Eq::lowShelfGainSlot, gainField},
       {Eq::lowShelfSlopeSlot, slopeField}, endOfSlots}}},
    {Eq::peakEnableSlot, 1, 0.4f,
     {{{Eq::peakFrequencySlot, frequencyField}, {Eq::peakGainSlot, gainField},
       {Eq::peakBandwidthSlot, bandwidthField}, {Eq::peakSlopeSlot, slopeField}}}},
    {Eq::highShelfEnableSlot, 2, 0.6f,
     {{{Eq::highShelfFrequencySlot, frequencyField}, {Eq::highShelfGainSlot, gainField},
       {Eq::highShelfSlopeSlot, slopeField}, endOfSlots}}},
    {Eq::highCutEnableSlot, 6, 0.8f,
     {{{Eq::highCutFrequencySlot, frequencyField}, {Eq::highCutSlopeSlot, slopeField},
       endOfSlots, endOfSlots}}},
}};
// clang-format on

} // namespace

ReverbBandMap::Layout const& ReverbBandMap::layout(int band)
{
    return bandLayouts[static_cast<std::size_t>(band)];
}

bool ReverbBandMap::isGainField(BandField field)
{
    return field == gainField;
}

bool ReverbBandMap::isSlopeField(BandField field)
{
    return field == slopeField;
}

ReverbBandMap::BandDefinition ReverbBandMap::bandTemplate()
{
    BandDefinition band;
    band.type = 1;
    band.frequency = 0.0f;
    band.gain = 0.0f;
    band.bandwidth = 1.0f;
    band.slope = 12.0f;
    band.resonance = 0.0f;
    band.channelMode = 0;
    band.slopeFixed = false;
    band.colour = juce::Colours::black;
    band.solo = false;
    band.bypass = false;
    return band;
}

float ReverbBandMap::timePercentToDecibel(float percent)
{
    return duvo::MathEx::toDecibel(percent / 100.0f);
}

float ReverbBandMap::decibelToTimePercent(float decibel)
{
    return duvo::MathEx::fromDecibel(decibel) * 100.0f;
}

float ReverbBandMap::slopePercentToDecibel(float percent)
{
    return -duvo::MathEx::toDecibel(1.0f - percent / 100.0f);
}

float ReverbBandMap::decibelToSlopePercent(float decibel)
{
    return (1.0f - duvo::MathEx::fromDecibel(-decibel)) * 100.0f;
}

bool ReverbBandMap::findBandSlot(int base, int parameterIndex, int& band, BandField& field)
{
    for (band = 0; band < numBands; ++band)
        for (auto const& [offset, slotField] : bandLayouts[static_cast<std::size_t>(band)].slots)
            if (offset != 0 && base + offset == parameterIndex)
            {
                field = slotField;
                return true;
            }
    band = -1;
    return false;
}

std::vector<int> ReverbBandMap::getBandValueSlots(int base, int band)
{
    std::vector<int> ids;
    if (band < 0 || band >= numBands)
        return ids;
    for (auto const& [offset, field] : bandLayouts[static_cast<std::size_t>(band)].slots)
        if (offset != 0)
            ids.push_back(base + offset);
    return ids;
}

} // namespace duvo::audio
