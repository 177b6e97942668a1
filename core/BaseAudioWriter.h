#pragma once

#include "core/Signal.h"

namespace duvo::audio
{

// A sink for processed blocks (the editors' analyzers). write is called on the processing thread with
// every block; implementations must not block or allocate there.
class BaseAudioWriter
{
public:
    virtual ~BaseAudioWriter() = default;
    virtual void write(Signal32 const& signal) = 0;
};

} // namespace duvo::audio
