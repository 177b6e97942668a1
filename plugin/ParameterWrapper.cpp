#include "plugin/ParameterWrapper.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <utility>

namespace duvo
{

ParameterWrapper::ParameterWrapper(std::shared_ptr<duvo::audio::BaseAudioProcessor> processorToWrap,
                                   int index)
    : processor(std::move(processorToWrap)), parameterIndex(index)
{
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
    return juce::String::fromUTF8(description.name.c_str()).substring(0, maximumLength);
}

juce::String ParameterWrapper::getLabel() const
{
    return juce::String::fromUTF8(description.unit.c_str());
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

juce::String ParameterWrapper::getText(float normalisedValue, int maximumLength) const
{
    float const v = std::isfinite(normalisedValue) ? std::clamp(normalisedValue, 0.0f, 1.0f) : getValue();
    auto const text =
        juce::String::fromUTF8(processor->formatParameterValue(parameterIndex, plain(v)).c_str());
    return maximumLength >= 1 ? text.substring(0, maximumLength) : text;
}

float ParameterWrapper::getValueForText(juce::String const& text) const
{
    // The number the text starts with ("12 dB" reads 12); locale-independent.
    std::string const s = text.toStdString();
    char const* first = s.data();
    char const* const last = s.data() + s.size();
    while (first != last && std::isspace(static_cast<unsigned char>(*first)))
        ++first;
    if (first != last && *first == '+')
        ++first;
    double parsed = 0.0;
    auto const [end, error] = std::from_chars(first, last, parsed);
    float const value = static_cast<float>(parsed);
    bool const valid = error == std::errc() && end != first && std::isfinite(value) &&
                       value >= description.minValue && value <= description.maxValue &&
                       (description.scale != 1 || value > 0.0f);
    return valid ? normalise(value) : getValue();
}

bool ParameterWrapper::isAutomatable() const
{
    return description.automatable;
}

bool ParameterWrapper::isMetaParameter() const
{
    return description.meta;
}

void ParameterWrapper::parameterChanged(int id, float value, void* sender)
{
    if (!inGesture.load() || id != parameterIndex || sender == static_cast<void*>(this) ||
        sender == static_cast<void*>(processor.get()))
        return;
    float const normalised = normalise(value);
    if (std::isfinite(normalised))
        sendValueChangedMessageToListeners(std::clamp(normalised, 0.0f, 1.0f));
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
