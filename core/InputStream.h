#pragma once

#include "core/BinaryInputStream.h"

#include <string>

namespace duvo::files
{

// The input stream the processor state is read from (MemoryStream is the implementation).
// readString allocates; message thread.
class InputStream : public BinaryInputStream
{
public:
    ~InputStream() override = default;

    // Reads a little-endian signed 32-bit length n, then n bytes, and returns them as a string of n
    // characters. Throws std::length_error, with the position just after the length field, when the
    // length field is incomplete, when n is negative or when fewer than n bytes are left: damaged data
    // never turns into a huge allocation.
    std::string readString();
};

} // namespace duvo::files
