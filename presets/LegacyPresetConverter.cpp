#include "presets/LegacyPresetConverter.h"

#include "reverb/EqualizerParameters.h"
#include "reverb/ReverbParameterTable.h"

#include <iterator>
#include <cmath>
#include <exception>
#include <string>

namespace duvo
{

namespace
{

// How one engine parameter gets its value from the sibling's values.
enum class Rule
{
    Constant,      // the number
    Copy,          // old value
    OffWhenEquals, // 0 when the old value equals the number exactly, else 1
    Scaled,        // old value times the number (single precision)
    Type,          // the early-reflections type of the old value; not set when it has none
};

struct Row
{
    int id;
    Rule rule;
    int oldId;
    float number;
};

namespace Id = duvo::audio::ReverbParameterId;
using Eq = duvo::audio::EqualizerParameters;
constexpr int decay = duvo::audio::ReverbParameterTable::decayEqualizerBase;
constexpr int output = duvo::audio::ReverbParameterTable::outputEqualizerBase;

// In the order the settings are applied. The old ids are the sibling's: 0 dry level, 1 reverb level, 2 reverb
// time, 3 decay low-shelf time, 4 its frequency, 5 decay high-shelf frequency, 6 pre-delay, 7 room size,
// 8 spread, 9/10 modulation rate and depth, 11 ER boost, 12 ER type, 13/14 low cut frequency and slope,
// 15-17 low shelf frequency, gain and slope, 18-20 high shelf frequency, gain and slope, 21/22 high cut
// frequency and slope.
constexpr Row conversionTable[] = {
    {Id::algorithm, Rule::Constant, -1, 1.0f}, // "Zozaro Zozi"
    {Id::dryLevel, Rule::Copy, 0, 0.0f},
    {Id::reverbLevel, Rule::Copy, 1, 0.0f},
    {Id::reverbTime, Rule::Copy, 2, 0.0f},
    {decay + Eq::lowShelfEnableSlot, Rule::OffWhenEquals, 3, 100.0f}, // a decay time of 100 % needs no shelf
    {decay + Eq::lowShelfGainSlot, Rule::Copy, 3, 0.0f},
    {decay + Eq::lowShelfFrequencySlot, Rule::Copy, 4, 0.0f},
    {decay + Eq::highShelfEnableSlot, Rule::Constant, -1, 1.0f},
    {decay + Eq::highShelfGainSlot, Rule::Constant, -1, 50.0f},
    {decay + Eq::highShelfFrequencySlot, Rule::Scaled, 5, 0.7f},
    {Id::preDelay, Rule::Copy, 6, 0.0f},
    {Id::roomSize, Rule::Copy, 7, 0.0f},
    {Id::spread, Rule::Copy, 8, 0.0f},
    {Id::modulationRate, Rule::Copy, 9, 0.0f},
    {Id::modulationDepth, Rule::Copy, 10, 0.0f},
    {Id::earlyReflectionsBoost, Rule::Copy, 11, 0.0f},
    {Id::earlyReflectionsType, Rule::Type, 12, 0.0f},
    {output + Eq::lowCutEnableSlot, Rule::Constant, -1, 1.0f},
    {output + Eq::lowCutFrequencySlot, Rule::Copy, 13, 0.0f},
    {output + Eq::lowCutSlopeSlot, Rule::Copy, 14, 0.0f},
    {output + Eq::lowShelfEnableSlot, Rule::OffWhenEquals, 16, 0.0f}, // a gain of 0 dB needs no shelf
    {output + Eq::lowShelfFrequencySlot, Rule::Copy, 15, 0.0f},
    {output + Eq::lowShelfGainSlot, Rule::Copy, 16, 0.0f},
    {output + Eq::lowShelfSlopeSlot, Rule::Copy, 17, 0.0f},
    {output + Eq::highShelfEnableSlot, Rule::OffWhenEquals, 19, 0.0f},
    {output + Eq::highShelfFrequencySlot, Rule::Copy, 18, 0.0f},
    {output + Eq::highShelfGainSlot, Rule::Copy, 19, 0.0f},
    {output + Eq::highShelfSlopeSlot, Rule::Copy, 20, 0.0f},
    {output + Eq::highCutEnableSlot, Rule::Constant, -1, 1.0f},
    {output + Eq::highCutFrequencySlot, Rule::Copy, 21, 0.0f},
    {output + Eq::highCutSlopeSlot, Rule::Copy, 22, 0.0f},
};

juce::XmlElement const* findParameterSettings(juce::XmlElement const* preset)
{
    return preset != nullptr ? preset->getChildByName("ParameterSettings") : nullptr;
}

} // namespace

bool LegacyPresetConverter::isLegacyPreset(juce::XmlElement const* preset)
{
    juce::XmlElement const* settings = findParameterSettings(preset);
    if (settings == nullptr)
        return false;
    for (auto* child : settings->getChildIterator())
        if (child->getIntAttribute("id", -1) == 1 && child->getStringAttribute("name") == "ReverbLevel")
            return true;
    return false;
}

std::map<int, float> LegacyPresetConverter::readValues(juce::XmlElement const& parameterSettings)
{
    std::map<int, float> values;
    for (auto* child : parameterSettings.getChildIterator())
        values[child->getIntAttribute("id", -1)] =
            static_cast<float>(child->getDoubleAttribute("value", 0.0));
    return values;
}

std::optional<int> LegacyPresetConverter::convertEarlyReflectionsType(float oldType)
{
    if (!std::isfinite(oldType))
        return std::nullopt;
    // Nearest integer, halves to the even neighbour, whatever the floating-point rounding mode is.
    double const value = oldType;
    double rounded = std::floor(value);
    double const fraction = value - rounded;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0))
        rounded += 1.0;

    if (rounded < 0.0 || rounded > 10.0)
        return std::nullopt;
    int const type = static_cast<int>(rounded);
    if (type <= 1)
        return 0; // "Room"
    if (type <= 3)
        return 2; // "Hall (middle)"
    return type;  // "Chamber" to "Tiled"
}

std::vector<LegacyPresetConverter::Setting>
LegacyPresetConverter::convertValues(std::map<int, float> const& oldValues)
{
    auto const old = [&oldValues](int id)
    {
        auto const it = oldValues.find(id);
        float const value = it != oldValues.end() ? it->second : 0.0f;
        if (!std::isfinite(value))
            throw Error("Legacy preset: the value of parameter " + std::to_string(id) + " is not a number");
        return value;
    };

    std::vector<Setting> settings;
    settings.reserve(std::size(conversionTable));
    for (Row const& row : conversionTable)
    {
        switch (row.rule)
        {
        case Rule::Constant:
            settings.push_back({row.id, row.number});
            break;
        case Rule::Copy:
            settings.push_back({row.id, old(row.oldId)});
            break;
        case Rule::OffWhenEquals:
            settings.push_back({row.id, old(row.oldId) == row.number ? 0.0f : 1.0f});
            break;
        case Rule::Scaled:
            settings.push_back({row.id, old(row.oldId) * row.number});
            break;
        case Rule::Type:
            if (auto const type = convertEarlyReflectionsType(old(row.oldId)))
                settings.push_back({row.id, static_cast<float>(*type)});
            break;
        }
    }
    return settings;
}

bool LegacyPresetConverter::convert(juce::XmlElement const* preset,
                                    duvo::audio::BaseAudioProcessor& processor)
{
    juce::XmlElement const* parameterSettings = findParameterSettings(preset);
    if (parameterSettings == nullptr || parameterSettings->getNumChildElements() == 0 ||
        !isLegacyPreset(preset))
        return false;

    // Everything is checked before the first value is set.
    std::vector<Setting> const settings = convertValues(readValues(*parameterSettings));
    for (Setting const& setting : settings)
        if (!processor.hasParameter(setting.id))
            throw Error("Legacy preset: the processor has no parameter " + std::to_string(setting.id));

    for (Setting const& setting : settings)
    {
        try
        {
            // Heard by the editor, not passed on to the host: no gesture.
            processor.setParameterValue(setting.id, setting.value, nullptr, true);
        }
        catch (std::exception const& e)
        {
            throw Error(std::string("Legacy preset: ") + e.what());
        }
    }
    return true;
}

} // namespace duvo
