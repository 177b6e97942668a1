#include "core/LittleEndian.h"

#include <bit>

namespace duvo::files
{

void LittleEndian::writeU32(OutputStream& stream, std::uint32_t value)
{
    unsigned char const bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    stream.write(bytes, 4);
}

void LittleEndian::writeI32(OutputStream& stream, std::int32_t value)
{
    writeU32(stream, static_cast<std::uint32_t>(value));
}

void LittleEndian::writeF32(OutputStream& stream, float value)
{
    writeU32(stream, std::bit_cast<std::uint32_t>(value));
}

void LittleEndian::writeU64(OutputStream& stream, std::uint64_t value)
{
    writeU32(stream, static_cast<std::uint32_t>(value));
    writeU32(stream, static_cast<std::uint32_t>(value >> 32));
}

std::uint32_t LittleEndian::decodeU32(unsigned char const* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

bool LittleEndian::readExactly(InputStream& stream, void* destination, int numBytes)
{
    auto* bytes = static_cast<unsigned char*>(destination);
    int got = 0;
    while (got < numBytes)
    {
        int const delivered = stream.read(bytes + got, numBytes - got);
        if (delivered <= 0)
            return false;
        got += delivered;
    }
    return true;
}

bool LittleEndian::readU32(InputStream& stream, std::uint32_t& value)
{
    unsigned char bytes[4] = {};
    if (!readExactly(stream, bytes, 4))
        return false;
    value = decodeU32(bytes);
    return true;
}

bool LittleEndian::readI32(InputStream& stream, std::int32_t& value)
{
    std::uint32_t bits = 0;
    if (!readU32(stream, bits))
        return false;
    value = static_cast<std::int32_t>(bits);
    return true;
}

bool LittleEndian::readF32(InputStream& stream, float& value)
{
    std::uint32_t bits = 0;
    if (!readU32(stream, bits))
        return false;
    value = std::bit_cast<float>(bits);
    return true;
}

bool LittleEndian::readU64(InputStream& stream, std::uint64_t& value)
{
    unsigned char bytes[8] = {};
    if (!readExactly(stream, bytes, 8))
        return false;
    value = static_cast<std::uint64_t>(decodeU32(bytes)) |
            (static_cast<std::uint64_t>(decodeU32(bytes + 4)) << 32);
    return true;
}

} // namespace duvo::files
