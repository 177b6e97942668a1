#include "plugin/ParameterWrapper.h"

#include "core/BoolProcessorParameter.h"
#include "core/Localization.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace duvo
{

ParameterWrapper::ParameterWrapper(std::shared_ptr<duvo::audio::BaseAudioProcessor> processorToWrap,
                                   int index)
    : processor(std::move(processorToWrap)), parameterIndex(index)
{
    auto const& table = processor->parameters;
    isSwitch = index >= 0 && static_cast<std::size_t>(index) < table.size() &&
               dynamic_cast<duvo::audio::BoolProcessorParameter const*>(
                   table[static_cast<std::size_t>(index)]) != nullptr;
    update();
    processor->addListener(this);
}

ParameterWrapper::~ParameterWrapper()
{
    processor->removeListener(this);
}

void ParameterWrapper::update()
{
    description = processor->getParameterDescription(parameterIndex);
    processor->getParameterRange(parameterIndex, rangeMin, rangeMax);
    if (description.scale == 1)
    {
        rangeMin = log10f(rangeMin);
        rangeMax = log10f(rangeMax);
    }
}

float ParameterWrapper::normalise(float plainValue) const
{
    float mapped = plainValue;
    if (description.scale == 1)
    {
        if (!(plainValue > 0.0f))
            return 0.0f;
        mapped = log10f(plainValue);
    }
    float const span = rangeMax - rangeMin;
    if (span == 0.0f || !std::isfinite(span))
        return 0.0f;
    return (mapped - rangeMin) / span;
}

float ParameterWrapper::plain(float normalisedValue) const
{
    float const mapped = rangeMin + (rangeMax - rangeMin) * normalisedValue;
    return description.scale == 1 ? powf(10.0f, mapped) : mapped;
}

float ParameterWrapper::getValue() const
{
    return normalise(processor->getParameterValue(parameterIndex));
}

void ParameterWrapper::setValue(float newValue)
{
    if (!std::isfinite(newValue))
        return;
    // A host sends every value it was told back at its next block. When the plug-in has changed the value
    // again since (a second program before the host's next block), that echo is stale: the plug-in's
    // change wins, and the host hears of it right after. Any other host value is the host's own.
    if (hostUpdatePending.load() && newValue == lastToldValue.load())
        return;
    hostUpdatePending.store(false);
    processor->setParameterValue(parameterIndex, plain(std::clamp(newValue, 0.0f, 1.0f)), this, true);
}

float ParameterWrapper::getDefaultValue() const
{
    return normalise(description.defaultValue);
}

juce::String ParameterWrapper::getName(int maximumLength) const
{
    if (maximumLength <= 0)
        return {};
    // Shown in the user's language; hosts keep automation by the parameter's id, not by its name.
    return juce::String::fromUTF8(duvo::localization::translate(description.name).c_str())
        .substring(0, maximumLength);
}

juce::String ParameterWrapper::getLabel() const
{
    return juce::String::fromUTF8(duvo::localization::translate(description.unit).c_str());
}

int ParameterWrapper::getNumSteps() const
{
    if (description.discrete)
        return juce::roundToInt(description.maxValue - description.minValue) + 1;
    return juce::AudioProcessorParameter::getNumSteps();
}

bool ParameterWrapper::isDiscrete() const
{
    return description.discrete;
}

bool ParameterWrapper::isBoolean() const
{
    return isSwitch && description.discrete;
}

juce::String ParameterWrapper::getText(float normalisedValue, int maximumLength) const
{
    float const v = std::isfinite(normalisedValue) ? std::clamp(normalisedValue, 0.0f, 1.0f) : getValue();
    std::string shown = processor->formatParameterValue(parameterIndex, plain(v));
    // The names of switch and choice steps in the user's language (getValueForText reads them back); numbers
    // stay as they are.
    if (description.discrete)
        shown = duvo::localization::translate(shown);
    auto const text = juce::String::fromUTF8(shown.c_str());
    return maximumLength >= 1 ? text.substring(0, maximumLength) : text;
}

float ParameterWrapper::getValueForText(juce::String const& text) const
{
    // The parameter's own texts first: a switch or choice name never reads as a number.
    if (description.discrete)
    {
        int const numSteps = getNumSteps();
        if (numSteps >= 2 && numSteps <= maxNamedSteps)
        {
            juce::String const trimmed = text.trim();
            std::vector<juce::String> shown;
            shown.reserve(static_cast<std::size_t>(numSteps));
            for (int k = 0; k < numSteps; ++k)
                shown.push_back(juce::String::fromUTF8(
                    processor
                        ->formatParameterValue(parameterIndex, description.minValue + static_cast<float>(k))
                        .c_str()));
            auto const stepValue = [&](int k)
            { return normalise(description.minValue + static_cast<float>(k)); };
            for (int k = 0; k < numSteps; ++k)
                if (shown[static_cast<std::size_t>(k)] == text)
                    return stepValue(k);
            for (int k = 0; k < numSteps; ++k)
                if (shown[static_cast<std::size_t>(k)].trim().equalsIgnoreCase(trimmed))
                    return stepValue(k);
            for (int k = 0; k < numSteps; ++k)
            {
                auto const& original = shown[static_cast<std::size_t>(k)];
                auto const translated =
                    juce::String::fromUTF8(duvo::localization::translate(original.toStdString()).c_str());
                if (translated != original && translated.trim().equalsIgnoreCase(trimmed))
                    return stepValue(k);
            }
        }
    }

    // The number the text starts with ("12 dB" reads 12). Locale-independent: a comma is never a decimal
    // mark, and "2,5" is no number rather than a silent 2.
    std::string const s = text.toStdString();
    char const* first = s.data();
    char const* const last = s.data() + s.size();
    while (first != last && std::isspace(static_cast<unsigned char>(*first)))
        ++first;
    if (first != last && *first == '+')
        ++first;
    double parsed = 0.0;
    auto const [end, error] = std::from_chars(first, last, parsed);
    bool const isNumber = error == std::errc() && end != first && std::isfinite(parsed) &&
                          (end == last || (*end != ',' && *end != '.'));
    if (!isNumber)
        return getValue();
    // Beyond the range (a huge number included) means the nearest end.
    double const clamped = std::clamp(parsed, static_cast<double>(description.minValue),
                                      static_cast<double>(description.maxValue));
    return std::clamp(normalise(static_cast<float>(clamped)), 0.0f, 1.0f);
}

bool ParameterWrapper::isAutomatable() const
{
    return description.automatable;
}

bool ParameterWrapper::isMetaParameter() const
{
    return description.meta;
}

void ParameterWrapper::parameterChanged(int id, float, void* sender)
{
    if (id != parameterIndex || sender == static_cast<void*>(this) ||
        sender == static_cast<void*>(processor.get()))
        return;
    // Off the message thread only a flag: the notifier sends the value from the message thread. Without a
    // message manager (a plain test program) every thread may tell the listeners directly.
    auto* const messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager != nullptr && !messageManager->isThisTheMessageThread())
    {
        hostUpdatePending.store(true);
        if (doorbell != nullptr)
            doorbell->ring();
        return;
    }
    hostUpdatePending.store(false);
    // The value as stored (clamped), not as requested.
    sendToHost(getValue());
}

bool ParameterWrapper::flushPendingHostUpdate()
{
    if (!hostUpdatePending.exchange(false))
        return false;
    sendToHost(getValue());
    return true;
}

void ParameterWrapper::sendToHost(float normalisedValue)
{
    if (!std::isfinite(normalisedValue))
        return;
    float const value = std::clamp(normalisedValue, 0.0f, 1.0f);
    lastToldValue.store(value);
    if (inGesture.load())
    {
        sendValueChangedMessageToListeners(value);
        return;
    }
    beginChangeGesture();
    sendValueChangedMessageToListeners(value);
    endChangeGesture();
}

void ParameterWrapper::parameterStartGesture(int id)
{
    if (id != parameterIndex)
        return;
    beginChangeGesture();
    inGesture.store(true);
}

void ParameterWrapper::parameterEndGesture(int id)
{
    if (id != parameterIndex)
        return;
    endChangeGesture();
    inGesture.store(false);
}

void ParameterWrapper::formatChanged(duvo::audio::AudioFormat const&, duvo::audio::AudioFormat const&)
{
    update();
}

} // namespace duvo
