#pragma once

#include "core/ProcessorDataElement.h"

#include <vector>

namespace duvo::audio
{

// Optional second base of a processor that stores data besides its parameters in its state stream.
// The processor base finds it with a dynamic cast when it saves or loads a state (message thread).
class BaseCustomData
{
public:
    virtual ~BaseCustomData() = default;

    // Appends the processor's elements.
    virtual bool getCustomData(std::vector<ProcessorDataElement>& elements) = 0;
    // Takes elements back from a loaded state.
    virtual void setCustomData(std::vector<ProcessorDataElement> const& elements) = 0;
};

} // namespace duvo::audio
