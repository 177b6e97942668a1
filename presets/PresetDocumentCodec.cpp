#include "presets/PresetDocumentCodec.h"

#include "core/BaseCustomData.h"
#include "core/ProcessorDataElement.h"
#include "presets/XmlSafety.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace duvo
{

namespace
{

std::string_view trimmed(std::string_view text)
{
    auto const isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The whole text (blanks around it aside) as a decimal number of type T; nothing for any other text
// (words, trailing junk, numbers beyond the type's range). Independent of the C locale.
template <typename T> std::optional<T> parseWhole(juce::String const& text)
{
    std::string const utf8 = text.toStdString();
    std::string_view const number = trimmed(utf8);
    T value{};
    auto const [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size() || number.empty())
        return std::nullopt;
    return value;
}

std::optional<int> parseInteger(juce::String const& text)
{
    return parseWhole<int>(text);
}

// A whole decimal number that is finite as a double; nothing for any other text ("nan", "inf" too).
// Finite values beyond the float range are held at its limits, so the parameter clamps them to its range.
std::optional<double> parseFiniteNumber(juce::String const& text)
{
    std::optional<double> const value = parseWhole<double>(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    double const limit = std::numeric_limits<float>::max();
    return std::clamp(*value, -limit, limit);
}

// The shortest text that reads back to exactly this double, with a decimal point whatever the C++ or C
// locale says (the framework's own number-to-text conversion follows the global locale and would write a
// decimal comma under some user locales).
juce::String numberText(double value)
{
    std::array<char, 32> buffer{};
    auto const [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc())
        return "0";
    return juce::String(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

// The strict identifier text: 32 hexadecimal digits once the dashes are removed.
bool looksLikeIdentifier(juce::String const& text)
{
    juce::String const digits = text.removeCharacters("-");
    return digits.length() == 32 && digits.containsOnly("0123456789abcdefABCDEF");
}

} // namespace

std::unique_ptr<juce::XmlElement>
PresetDocumentCodec::createPresetXml(duvo::audio::BaseAudioProcessor& processor,
                                     juce::String const& presetName)
{
    auto preset = std::make_unique<juce::XmlElement>("Preset");
    auto settings = std::make_unique<juce::XmlElement>("ParameterSettings");

    for (int id = 0; id < processor.getNumOfParameters(); ++id)
    {
        if (!processor.hasParameter(id))
            continue;
        duvo::audio::ParameterDescription const description = processor.getParameterDescription(id);
        auto* parameter = settings->createNewChildElement("Parameter");
        parameter->setAttribute("id", id);
        parameter->setAttribute("unit", juce::String::fromUTF8(description.unit.c_str()));
        parameter->setAttribute("value", numberText(static_cast<double>(processor.getParameterValue(id))));
        parameter->setAttribute("name", juce::String::fromUTF8(description.name.c_str()));
    }

    auto* settingsElement = settings.release();
    preset->addChildElement(settingsElement);
    settingsElement->setAttribute("processor-id", juce::String(processor.getUniqueIdentifier().to_string()));
    if (presetName.isNotEmpty())
        settingsElement->setAttribute("preset-name", presetName);

    preset->addChildElement(createCustomDataElements(processor).release());
    return preset;
}

std::unique_ptr<juce::XmlElement>
PresetDocumentCodec::createCustomDataElements(duvo::audio::BaseAudioProcessor& processor)
{
    auto customData = std::make_unique<juce::XmlElement>("CustomData");
    auto* custom = dynamic_cast<duvo::audio::BaseCustomData*>(&processor);
    if (custom == nullptr)
        return customData;

    std::vector<duvo::audio::ProcessorDataElement> elements;
    if (!custom->getCustomData(elements))
        return customData;

    for (auto const& element : elements)
    {
        juce::String const tag = juce::String::fromUTF8(element.name.c_str());
        // A name that cannot be an element tag would make the document unreadable.
        if (!juce::XmlElement::isValidXmlName(tag))
            continue;
        juce::MemoryBlock bytes;
        if (element.data && element.data->getLength() > 0)
            bytes.append(element.data->getDataPtr(), static_cast<std::size_t>(element.data->getLength()));
        customData->createNewChildElement(tag)->setAttribute("binaryData", bytes.toBase64Encoding());
    }
    return customData;
}

bool PresetDocumentCodec::isCompatible(juce::XmlElement const& settings,
                                       std::list<duvo::UUID> const& compatibleProcessorIds)
{
    juce::String const idText = settings.getStringAttribute("processor-id");
    if (idText.isEmpty())
        return true;
    if (!looksLikeIdentifier(idText))
        return false;

    duvo::UUID id;
    try
    {
        id = duvo::UUID(idText.toStdString());
    }
    catch (std::invalid_argument const&)
    {
        return false;
    }
    catch (std::out_of_range const&)
    {
        return false;
    }
    return std::find(compatibleProcessorIds.begin(), compatibleProcessorIds.end(), id) !=
           compatibleProcessorIds.end();
}

void PresetDocumentCodec::applyParameterValues(juce::XmlElement const& settings,
                                               duvo::audio::BaseAudioProcessor& processor,
                                               std::set<int> const& ignoredParameters)
{
    for (auto* child : settings.getChildIterator())
    {
        std::optional<int> const id = child->hasAttribute("id")
                                          ? parseInteger(child->getStringAttribute("id"))
                                          : std::optional<int>(-1);
        if (!id || *id < 0 || ignoredParameters.count(*id) != 0 || !processor.hasParameter(*id))
            continue;
        std::optional<double> const value =
            child->hasAttribute("value") ? parseFiniteNumber(child->getStringAttribute("value")) : 0.0;
        if (!value)
            continue;
        processor.setParameterValueAndNotifyAsGesture(*id, static_cast<float>(*value));
    }
}

void PresetDocumentCodec::loadCustomDataElements(duvo::audio::BaseAudioProcessor& processor,
                                                 juce::XmlElement const* customData)
{
    auto* custom = dynamic_cast<duvo::audio::BaseCustomData*>(&processor);
    if (custom == nullptr || customData == nullptr)
        return;

    std::vector<duvo::audio::ProcessorDataElement> elements;
    for (auto* child : customData->getChildIterator())
    {
        juce::MemoryBlock bytes;
        bytes.fromBase64Encoding(child->getStringAttribute("binaryData"));
        elements.emplace_back(child->getTagName().toStdString(), bytes.getData(),
                              static_cast<int>(bytes.getSize()));
    }
    custom->setCustomData(elements);
}

std::unique_ptr<juce::XmlElement> PresetDocumentCodec::parse(juce::String const& text)
{
    // Size, document type declarations (entities that expand without bound) and nesting (the reader's
    // recursion) are checked first; the text alone is parsed, so no external entity is ever opened.
    return XmlSafety::parse(text, maxDocumentBytes);
}

} // namespace duvo
