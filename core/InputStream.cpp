#include "core/InputStream.h"

#include <cstdint>
#include <stdexcept>

namespace duvo::files
{

std::string InputStream::readString()
{
    unsigned char field[4] = {0, 0, 0, 0};
    if (read(field, 4) != 4)
        throw std::length_error("InputStream::readString: missing length");

    auto const length = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(field[0]) | (static_cast<std::uint32_t>(field[1]) << 8) |
        (static_cast<std::uint32_t>(field[2]) << 16) | (static_cast<std::uint32_t>(field[3]) << 24));
    if (length < 0)
        throw std::length_error("InputStream::readString: negative length");
    if (length == 0)
        return {};

    long long const bytesLeft = getLength() - getPosition();
    if (static_cast<long long>(length) > bytesLeft)
        throw std::length_error("InputStream::readString: length beyond the end of the stream");

    std::string text(static_cast<std::size_t>(length), '\0');
    int const delivered = read(text.data(), length);
    if (delivered != length)
        throw std::length_error("InputStream::readString: stream ended inside the string");
    return text;
}

} // namespace duvo::files
