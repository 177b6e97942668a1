#include "editor/ReverbBandMap.h"

#include "core/MathEx.h"
#include "reverb/EqualizerParameters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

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

ReverbBandMap::BandDefinition ReverbBandMap::equalizerBand(int base, int band, ValueOf const& value)
{
    auto const& bandLayout = layout(band);
    BandDefinition definition = bandTemplate();
    definition.type =
        value(base + bandLayout.enableOffset) > 0.5f ? bandLayout.typeWhenOn : EqualizerCurveEditor::offType;
    for (auto const& [offset, field] : bandLayout.slots)
        if (offset != 0)
            definition.*field = value(base + offset);
    definition.colour = juce::Colour::fromHSV(bandLayout.hue, 1.0f, 1.0f, 1.0f);
    return definition;
}

ReverbBandMap::BandDefinition ReverbBandMap::decayBand(int base, int band, bool firstAlgorithm,
                                                       ValueOf const& value)
{
    auto const& bandLayout = layout(band);
    bool const shelf = band == 1 || band == 3;
    BandDefinition definition = bandTemplate();
    bool const on = (shelf || firstAlgorithm) && value(base + bandLayout.enableOffset) > 0.5f;
    definition.type = on ? bandLayout.typeWhenOn : EqualizerCurveEditor::offType;
    for (auto const& [offset, field] : bandLayout.slots)
    {
        if (offset == 0)
            continue;
        float const p = value(base + offset);
        if (isGainField(field))
            definition.gain = timePercentToDecibel(p);
        else if (isSlopeField(field))
            definition.slope = shelf && !firstAlgorithm ? fixedShelfSlope : slopePercentToDecibel(p);
        else
            definition.*field = p;
    }
    if (shelf)
        definition.slopeFixed = !firstAlgorithm;
    definition.colour = juce::Colour::fromHSV(bandLayout.hue, 1.0f, 1.0f, 1.0f);
    return definition;
}

std::vector<std::pair<int, float>> ReverbBandMap::bandValues(bool decay, int base, int band,
                                                             BandDefinition& definition, RangeOf const& range)
{
    std::vector<std::pair<int, float>> values;
    for (auto const& [offset, field] : layout(band).slots)
    {
        if (offset == 0)
            continue;
        int const index = base + offset;
        float minimum = 0.0f;
        float maximum = 0.0f;
        range(index, minimum, maximum);
        float p = 0.0f;
        if (decay && isGainField(field))
        {
            p = std::clamp(decibelToTimePercent(definition.gain), minimum, maximum);
            definition.gain = timePercentToDecibel(p);
        }
        else if (decay && isSlopeField(field))
        {
            if (definition.slopeFixed)
                continue;
            p = std::clamp(decibelToSlopePercent(definition.slope), minimum, maximum);
            definition.slope = slopePercentToDecibel(p);
        }
        else
        {
            p = std::clamp(definition.*field, minimum, maximum);
            definition.*field = p;
        }
        values.emplace_back(index, p);
    }
    return values;
}

void ReverbBandMap::decayGrid(float lowerFrequency, float upperFrequency, std::vector<float>& horizontal,
                              std::vector<float>& vertical)
{
    float const l = lowerFrequency;
    float const u = upperFrequency;
    vertical.clear();
    if (u > 20.0f)
    {
        float step = 10.0f;
        float f = 20.0f;
        do
        {
            vertical.push_back(std::log10(f / l) / std::log10(u / l));
            if (f >= 10.0f * step)
                step *= 10.0f;
            f += step;
        } while (f < u);
    }
    horizontal.clear();
    for (int p = 50; p < 200; p += 10)
        horizontal.push_back(std::log(static_cast<float>(p) / 50.0f) / std::log(4.0f));
}

} // namespace duvo::audio
