#include "core/UUID.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace duvo
{

namespace
{
// Reads length characters from pos as a hexadecimal number, as std::stoul with base 16 does
// (reading stops at the first character that is not a digit).
unsigned long readHex(std::string const& text, std::size_t pos, std::size_t length)
{
    if (pos >= text.size())
        throw std::out_of_range("UUID: text too short");
    return std::stoul(text.substr(pos, length), nullptr, 16);
}
} // namespace

UUID::UUID(std::string const& text)
{
    std::string digits = text;
    digits.erase(std::remove(digits.begin(), digits.end(), '-'), digits.end());

    data1 = static_cast<std::uint32_t>(readHex(digits, 0, 8));
    data2 = static_cast<std::uint16_t>(readHex(digits, 8, 4));
    data3 = static_cast<std::uint16_t>(readHex(digits, 12, 4));
    for (std::size_t i = 0; i < data4.size(); ++i)
        data4[i] = static_cast<unsigned char>(readHex(digits, 16 + 2 * i, 2));
}

std::string UUID::to_string() const
{
    char text[36];
    std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned>(data1), static_cast<unsigned>(data2), static_cast<unsigned>(data3),
                  data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return std::string(text, 35);
}

} // namespace duvo
