#include "plugin/HostParameterNotifier.h"

#include "plugin/ParameterWrapper.h"

#include <utility>

namespace duvo
{

HostParameterNotifier::HostParameterNotifier(std::vector<ParameterWrapper*> parametersToWatch,
                                             MessageThreadDoorbell* doorbell)
    : parameters(std::move(parametersToWatch))
{
    for (auto* parameter : parameters)
        parameter->setDoorbell(doorbell);
}

int HostParameterNotifier::flush()
{
    int sent = 0;
    for (auto* parameter : parameters)
        if (parameter->flushPendingHostUpdate())
            ++sent;
    return sent;
}

} // namespace duvo
