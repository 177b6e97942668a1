#pragma once

#include "core/BaseAudioProcessor.h"
#include "core/UUID.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <list>
#include <memory>
#include <set>

namespace duvo
{

// The preset document: a "Preset" element holding "ParameterSettings" (one "Parameter" per parameter with
// id, unit, value and name; the processor's identifier in "processor-id", the name in "preset-name" when
// there is one) and "CustomData" (one element per custom-data element, its bytes in base 64 under
// "binaryData"). Numbers are written and read with a decimal point whatever the locale.
//
// Threads: message thread. Allocation: everything here allocates.
class PresetDocumentCodec
{
public:
    // Preset text above this size is refused unparsed.
    static constexpr std::int64_t maxDocumentBytes = 1 << 20;

    // The document of the processor's current settings; presetName is stored when not empty.
    static std::unique_ptr<juce::XmlElement> createPresetXml(duvo::audio::BaseAudioProcessor& processor,
                                                             juce::String const& presetName);
    // The "CustomData" element (empty unless the processor carries custom data).
    static std::unique_ptr<juce::XmlElement>
    createCustomDataElements(duvo::audio::BaseAudioProcessor& processor);

    // Whether the settings element belongs to one of these processors: true without "processor-id", false
    // for an id that is not one of them or is not a well-formed identifier.
    static bool isCompatible(juce::XmlElement const& settings, std::list<duvo::UUID> const& compatibleIds);
    // Sets every parameter the settings element names, as a one-value gesture each, except the ignored
    // ones, ids without parameter and values that are not finite numbers (a missing value is 0).
    static void applyParameterValues(juce::XmlElement const& settings,
                                     duvo::audio::BaseAudioProcessor& processor,
                                     std::set<int> const& ignoredParameters);
    // Hands the elements of a "CustomData" element to a processor that carries custom data.
    static void loadCustomDataElements(duvo::audio::BaseAudioProcessor& processor,
                                       juce::XmlElement const* customData);

    // The document element of preset text; null for text over the size limit, text with a DOCTYPE, text
    // nested too deep or text that is not well-formed XML. External entities are never read.
    static std::unique_ptr<juce::XmlElement> parse(juce::String const& text);
};

} // namespace duvo
