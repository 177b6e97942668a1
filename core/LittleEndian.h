#pragma once

#include "core/InputStream.h"
#include "core/OutputStream.h"

#include <cstdint>

namespace duvo::files
{

// Little-endian fields of the binary streams (the processor state, the host chunk, the settings
// snapshots): one place for the byte order whatever the machine's.
//
// Threads and allocation: none of their own; the stream's rules apply.
class LittleEndian
{
public:
    static void writeU32(OutputStream& stream, std::uint32_t value);
    static void writeI32(OutputStream& stream, std::int32_t value);
    // The float's bit pattern as a u32.
    static void writeF32(OutputStream& stream, float value);
    static void writeU64(OutputStream& stream, std::uint64_t value);

    // The readers take exactly the field's bytes (a stream may deliver them in pieces) and return false
    // when the stream ends first; the value is then unchanged and the position wherever the stream ended.
    static bool readU32(InputStream& stream, std::uint32_t& value);
    static bool readI32(InputStream& stream, std::int32_t& value);
    static bool readF32(InputStream& stream, float& value);
    static bool readU64(InputStream& stream, std::uint64_t& value);

    // Reads exactly numBytes bytes; false when the stream ends first.
    static bool readExactly(InputStream& stream, void* destination, int numBytes);

    static std::uint32_t decodeU32(unsigned char const* bytes);
};

} // namespace duvo::files
