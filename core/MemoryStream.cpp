#include "core/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace duvo::files
{

MemoryStream::MemoryStream(int growth) : growthIncrement(growth > 0 ? growth : 0) {}

MemoryStream::~MemoryStream() = default;

void MemoryStream::ensureSize(long long size)
{
    // Compared as sizes: the buffer never holds more than the signed range, and the optimiser then sees
    // no path on which the resize would shrink it.
    if (size > 0 && static_cast<std::size_t>(size) > buffer.size())
        buffer.resize(static_cast<std::size_t>(size + growthIncrement), 0);
}

int MemoryStream::write(void const* data, int numBytes)
{
    if (numBytes <= 0)
        return 0;
    long long const end = position + numBytes;
    ensureSize(end);
    std::memcpy(buffer.data() + position, data, static_cast<std::size_t>(numBytes));
    position = end;
    length = std::max(length, end);
    return numBytes;
}

int MemoryStream::read(void* destination, int numBytes)
{
    if (numBytes <= 0)
        return 0;
    long long const available = std::max(length - position, 0LL);
    auto const delivered = static_cast<int>(std::min(static_cast<long long>(numBytes), available));
    if (delivered > 0)
        std::memcpy(destination, buffer.data() + position, static_cast<std::size_t>(delivered));
    position += delivered;
    return delivered;
}

bool MemoryStream::setPosition(long long newPosition)
{
    if (newPosition < 0)
        return false;
    if (newPosition > length)
        ensureSize(newPosition);
    position = newPosition;
    return true;
}

long long MemoryStream::getPosition() const
{
    return position;
}

long long MemoryStream::getLength() const
{
    return length;
}

unsigned char* MemoryStream::getDataPtr()
{
    return buffer.data();
}

unsigned char const* MemoryStream::getDataPtr() const
{
    return buffer.data();
}

} // namespace duvo::files
