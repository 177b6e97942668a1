#include "core/InputStream.h"

#include "core/LittleEndian.h"

#include <cstdint>
#include <stdexcept>

namespace duvo::files
{

std::string InputStream::readString()
{
    std::int32_t length = 0;
    if (!LittleEndian::readI32(*this, length))
        throw std::length_error("InputStream::readString: missing length");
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
