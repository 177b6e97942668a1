#pragma once

#include "core/BinaryOutputStream.h"

namespace duvo::files
{

// The output stream the processor state is written to (MemoryStream is the implementation).
// Threads and allocation: as the implementation says; one thread at a time.
class OutputStream : public BinaryOutputStream
{
public:
    ~OutputStream() override = default;
};

} // namespace duvo::files
