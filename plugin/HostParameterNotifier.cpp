#include "plugin/HostParameterNotifier.h"

#include "plugin/ParameterWrapper.h"

#include <utility>

namespace duvo
{

HostParameterNotifier::HostParameterNotifier(std::vector<ParameterWrapper*> parametersToWatch)
    : parameters(std::move(parametersToWatch))
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimerHz(30);
}

HostParameterNotifier::~HostParameterNotifier()
{
    stopTimer();
}

int HostParameterNotifier::flush()
{
    int sent = 0;
    for (auto* parameter : parameters)
        if (parameter->flushPendingHostUpdate())
            ++sent;
    return sent;
}

void HostParameterNotifier::timerCallback()
{
    flush();
}

} // namespace duvo
