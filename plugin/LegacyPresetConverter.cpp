#include "plugin/LegacyPresetConverter.h"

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

// In the order the settings are applied. Engine ids: 0 dry level, 2 reverb level, 4 ER boost, 6 algorithm,
// 7 early-reflections type, 8 reverb time, 10 room size, 11 pre-delay, 12 spread, 16/17 modulation rate and
// depth, 21-23 decay low shelf (enable, frequency, time), 30-32 decay high shelf (enable, frequency, time),
// 37-39 EQ low cut (enable, frequency, slope), 40-43 EQ low shelf (enable, frequency, gain, slope), 49-52 EQ
// high shelf (enable, frequency, gain, slope), 53-55 EQ high cut (enable, frequency, slope).
constexpr Row conversionTable[] = {
    {6, Rule::Constant, -1, 1.0f}, // "Zozaro Zozi"
    {0, Rule::Copy, 0, 0.0f},
    {2, Rule::Copy, 1, 0.0f},
    {8, Rule::Copy, 2, 0.0f},
    {21, Rule::OffWhenEquals, 3, 100.0f}, // a decay time of 100 % needs no shelf
    {23, Rule::Copy, 3, 0.0f},
    {22, Rule::Copy, 4, 0.0f},
    {30, Rule::Constant, -1, 1.0f},
    {32, Rule::Constant, -1, 50.0f},
    {31, Rule::Scaled, 5, 0.7f},
    {11, Rule::Copy, 6, 0.0f},
    {10, Rule::Copy, 7, 0.0f},
    {12, Rule::Copy, 8, 0.0f},
    {16, Rule::Copy, 9, 0.0f},
    {17, Rule::Copy, 10, 0.0f},
    {4, Rule::Copy, 11, 0.0f},
    {7, Rule::Type, 12, 0.0f},
    {37, Rule::Constant, -1, 1.0f},
    {38, Rule::Copy, 13, 0.0f},
    {39, Rule::Copy, 14, 0.0f},
    {40, Rule::OffWhenEquals, 16, 0.0f}, // a gain of 0 dB needs no shelf
    {41, Rule::Copy, 15, 0.0f},
    {42, Rule::Copy, 16, 0.0f},
    {43, Rule::Copy, 17, 0.0f},
    {49, Rule::OffWhenEquals, 19, 0.0f},
    {50, Rule::Copy, 18, 0.0f},
    {51, Rule::Copy, 19, 0.0f},
    {52, Rule::Copy, 20, 0.0f},
    {53, Rule::Constant, -1, 1.0f},
    {54, Rule::Copy, 21, 0.0f},
    {55, Rule::Copy, 22, 0.0f},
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
