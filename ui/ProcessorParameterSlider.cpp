#include "ui/ProcessorParameterSlider.h"

#include "ui/GuardedCall.h"
#include "ui/NumberText.h"

#include <cmath>
#include <string>

namespace duvo
{

ProcessorParameterSlider::ProcessorParameterSlider(juce::String const& name) : juce::Slider(name) {}

ProcessorParameterSlider::~ProcessorParameterSlider()
{
    fineDrag.reset();
    gesture.end();
}

bool ProcessorParameterSlider::isFineModifier(juce::ModifierKeys const& mods)
{
    return mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown();
}

void ProcessorParameterSlider::attach(audio::BaseAudioProcessor* newProcessor, int index)
{
    if (newProcessor != processor || index != parameterIndex)
        gesture.end();
    processor = newProcessor;
    parameterIndex = index;
    auto const description = processor->getParameterDescription(index);
    defaultValue = description.defaultValue;
    step = std::pow(0.1f, static_cast<float>(description.decimals));
    setRange(description.minValue, description.maxValue, step);
    setValue(processor->getParameterValue(index), juce::dontSendNotification);
    setDoubleClickReturnValue(true, defaultValue, juce::ModifierKeys::altModifier);
}

void ProcessorParameterSlider::valueChanged()
{
    if (processor == nullptr)
        return;
    if (!gesture.isOpen())
        gesture.begin(*processor, parameterIndex);
    guardedCall(
        "Writing a parameter",
        [&] { processor->setParameterValue(parameterIndex, static_cast<float>(getValue()), nullptr, true); });
    if (dragDepth == 0)
        gesture.end();
}

void ProcessorParameterSlider::startedDragging()
{
    ++dragDepth;
}

void ProcessorParameterSlider::stoppedDragging()
{
    dragDepth = std::max(0, dragDepth - 1);
    if (dragDepth == 0)
        gesture.end();
}

// The fine steps are paced by the events' own times, so a busy message thread that delivers them late
// does not change how far a drag goes.
static double eventTimeMs(juce::MouseEvent const& e)
{
    return static_cast<double>(e.eventTime.toMilliseconds());
}

void ProcessorParameterSlider::mouseDown(juce::MouseEvent const& e)
{
    fineDrag.reset();
    juce::Slider::mouseDown(e);
    lastPosition = e.getPosition();
    lastStepTimeMs = eventTimeMs(e);
}

void ProcessorParameterSlider::mouseDrag(juce::MouseEvent const& e)
{
    if (!isFineModifier(e.mods))
    {
        juce::Slider::mouseDrag(e);
        return;
    }
    double const now = eventTimeMs(e);
    if (now - lastStepTimeMs <= fineStepIntervalMs || !isEnabled())
        return;
    auto const style = getSliderStyle();
    float const d = (isHorizontal() || style == RotaryHorizontalDrag)
                        ? e.position.x - static_cast<float>(lastPosition.x)
                        : static_cast<float>(lastPosition.y) - e.position.y;
    float const delta = (d * step) * 0.25f;
    if (dragDepth == 0 && fineDrag == nullptr)
        fineDrag = std::make_unique<ScopedDragNotification>(*this);
    setValue(getValue() + static_cast<double>(delta), juce::sendNotificationSync);
    lastPosition = e.getPosition();
    lastStepTimeMs = now;
}

void ProcessorParameterSlider::mouseUp(juce::MouseEvent const& e)
{
    juce::Slider::mouseUp(e);
    fineDrag.reset();
}

void ProcessorParameterSlider::mouseWheelMove(juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel)
{
    if (isFineModifier(e.mods))
    {
        fineWheel = true;
        double const now = eventTimeMs(e);
        if (now - lastStepTimeMs <= fineStepIntervalMs)
            return;
        if (!wheel.isInertial && isEnabled())
        {
            float direction = wheel.deltaY >= 0.0f ? 1.0f : -1.0f;
            if (wheel.isReversed)
                direction = -direction;
            ScopedDragNotification bracket(*this);
            setValue(getValue() + static_cast<double>(direction * step), juce::sendNotificationSync);
        }
        lastStepTimeMs = now;
        return;
    }
    if (wheel.isInertial)
    {
        if (!fineWheel)
            juce::Slider::mouseWheelMove(e, wheel);
        return;
    }
    fineWheel = false;
    juce::Slider::mouseWheelMove(e, wheel);
}

double ProcessorParameterSlider::getValueFromText(juce::String const& text)
{
    double const current = getValue();
    juce::String t = text.trim();
    for (auto const& suffix :
         {getTextValueSuffix().trim(),
          processor != nullptr
              ? juce::String::fromUTF8(processor->getParameterDescription(parameterIndex).unit.c_str())
              : juce::String()})
        if (suffix.isNotEmpty() && t.endsWith(suffix))
            t = t.dropLastCharacters(suffix.length()).trimEnd();
    auto const value = parseNumberText<double>(t);
    if (!value || *value < getMinimum() || *value > getMaximum())
        return current; // refused: nothing changes and the box shows the current text again
    return *value;
}

} // namespace duvo
