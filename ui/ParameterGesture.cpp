#include "ui/ParameterGesture.h"

#include "ui/GuardedCall.h"

namespace duvo
{

ParameterGesture::~ParameterGesture()
{
    end();
}

void ParameterGesture::begin(audio::BaseAudioProcessor& target, int parameterIndex)
{
    if (processor != nullptr)
        return;
    processor = &target;
    index = parameterIndex;
    owner = false;
    if (!target.hasParameter(parameterIndex))
        return;
    auto* parameter = target.parameters[static_cast<std::size_t>(parameterIndex)];
    if (parameter->gesture.exchange(true))
        return; // another control holds the host gesture on this parameter
    owner = true;
    for (auto* listener : target.getListeners())
        guardedCall("Starting a parameter gesture", [&] { listener->parameterStartGesture(parameterIndex); });
}

void ParameterGesture::end()
{
    if (processor == nullptr)
        return;
    auto* target = processor;
    int const parameterIndex = index;
    bool const told = owner;
    processor = nullptr;
    index = -1;
    owner = false;
    if (!told || !target->hasParameter(parameterIndex))
        return;
    target->parameters[static_cast<std::size_t>(parameterIndex)]->gesture = false;
    for (auto* listener : target->getListeners())
        guardedCall("Ending a parameter gesture", [&] { listener->parameterEndGesture(parameterIndex); });
}

} // namespace duvo
