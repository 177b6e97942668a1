#include "editor/UndoableParameterWriter.h"

#include "core/BaseAudioProcessor.h"
#include "presets/ProcessorSettingsManager.h"

#include <algorithm>
#include <cmath>

namespace duvo::audio
{

namespace
{

bool isTableId(int id)
{
    return id >= 0 && id < ReverbParameterTable::numParameters;
}

} // namespace

UndoableParameterWriter::UndoableParameterWriter(BaseAudioProcessor& processorToWrite,
                                                 std::function<ProcessorSettingsManager*()> manager)
    : processor(processorToWrite), settingsManager(std::move(manager))
{
}

UndoableParameterWriter::~UndoableParameterWriter()
{
    endAllGestures();
}

void UndoableParameterWriter::beginGestures(std::vector<int> const& ids)
{
    for (int id : ids)
        if (isTableId(id))
            gestures[static_cast<std::size_t>(id)].begin(processor, id);
}

void UndoableParameterWriter::endGestures(std::vector<int> const& ids)
{
    for (int id : ids)
        if (isTableId(id))
            gestures[static_cast<std::size_t>(id)].end();
}

void UndoableParameterWriter::endAllGestures()
{
    for (auto& gesture : gestures)
        gesture.end();
}

void UndoableParameterWriter::write(int parameterIndex, float newValue)
{
    if (!isTableId(parameterIndex) || !processor.hasParameter(parameterIndex))
        return;
    auto& gesture = gestures[static_cast<std::size_t>(parameterIndex)];
    if (gesture.isOpen())
    {
        processor.setParameterValue(parameterIndex, newValue, nullptr, true);
        return;
    }
    // A write outside any drag: skip it when it changes nothing the user could see, else bracket it alone.
    auto const description = processor.getParameterDescription(parameterIndex);
    float const clamped = std::clamp(newValue, description.minValue, description.maxValue);
    float const resolution = 0.5f * std::pow(0.1f, static_cast<float>(description.decimals));
    if (std::abs(clamped - processor.getParameterValue(parameterIndex)) < resolution)
        return;
    if (undoPending)
    {
        undoPending = false;
        storeUndoStep();
    }
    gesture.begin(processor, parameterIndex);
    processor.setParameterValue(parameterIndex, newValue, nullptr, true);
    gesture.end();
}

void UndoableParameterWriter::writeAsGesture(int parameterIndex, float newValue)
{
    processor.setParameterValueAndNotifyAsGesture(parameterIndex, newValue);
}

void UndoableParameterWriter::storeUndoStep()
{
    wheelControl = nullptr;
    if (auto* manager = settingsManager())
        manager->storeUndoState();
}

void UndoableParameterWriter::storeUndoForWheelStep(void const* control)
{
    auto* manager = settingsManager();
    if (manager == nullptr)
        return;
    auto const now = juce::Time::getMillisecondCounter();
    // An undo, a redo or another snapshot in between changes the list's length and starts a new gesture.
    bool const continues = control == wheelControl && manager->getNumOfUndoSteps() == wheelUndoSteps &&
                           now - lastWheelStepMs < wheelPauseMs;
    lastWheelStepMs = now;
    if (continues)
        return;
    storeUndoStep();
    wheelControl = control;
    wheelUndoSteps = manager->getNumOfUndoSteps();
}

} // namespace duvo::audio
