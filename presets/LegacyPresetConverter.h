#pragma once

#include "core/BaseAudioProcessor.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace duvo
{

// Converts presets of the stereo sibling product (legacy presets) onto the parameters of the multichannel
// reverb engine. A legacy preset is a preset document whose "ParameterSettings" holds an element with "id" 1
// named "ReverbLevel"; its values of the sibling's ids 0 to 22 are mapped by a fixed table of 31 settings.
//
// Threads: message thread (the preset reader's). Allocation: every call allocates.
class LegacyPresetConverter
{
public:
    // A legacy preset that cannot be converted: a value the conversion needs is not a finite number, the
    // processor lacks a parameter the conversion sets, or the processor refused a value by throwing.
    class Error : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    struct Setting
    {
        int id = 0;
        float value = 0.0f;
        bool operator==(Setting const&) const = default;
    };

    // True when the document's first "ParameterSettings" child has an element with "id" 1 and the exact
    // "name" "ReverbLevel".
    static bool isLegacyPreset(juce::XmlElement const* preset);

    // Old id ("id", -1 when absent) to value ("value" read as a double, 0 when absent, narrowed to float) of
    // every child in document order; a later child with the same id wins.
    static std::map<int, float> readValues(juce::XmlElement const& parameterSettings);

    // The early-reflections type for the sibling's type value: rounded to the nearest integer with halves
    // to even, then 0 and 1 give 0, 2 and 3 give 2, 4 to 10 give themselves; nothing for any other.
    static std::optional<int> convertEarlyReflectionsType(float oldType);

    // The settings for the old values, in the order they are to be applied (an old id the map lacks reads
    // as 0). Throws Error when a value it reads is not finite.
    static std::vector<Setting> convertValues(std::map<int, float> const& oldValues);

    // Converts a legacy preset onto the processor with setParameterValue(id, value, nullptr, true) for every
    // setting and returns true; returns false for any other document and changes nothing. Throws Error for
    // a legacy preset that cannot be converted: nothing is changed when the values or the processor's
    // parameters are at fault, the settings before the failing one stay applied when the processor throws.
    // The preset reader puts the settings back as they were before the load when this throws.
    static bool convert(juce::XmlElement const* preset, duvo::audio::BaseAudioProcessor& processor);
};

} // namespace duvo
