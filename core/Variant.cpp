#include "core/Variant.h"

#include <charconv>
#include <system_error>

namespace
{
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
} // namespace

std::string Variant::formatFixed(double value, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    // The largest double has 309 integer digits; add sign, point and the decimals.
    std::string text(static_cast<std::size_t>(decimals) + 320, '\0');
    auto const result =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    text.resize(static_cast<std::size_t>(result.ptr - text.data()));
    return text;
}

double Variant::parseDouble(std::string const& text)
{
    // std::stod follows the process locale (a German host reads "2,5"); this reads the "C" notation
    // with the same rules otherwise: leading blanks, an optional sign, decimal or hexadecimal
    // notation, inf and nan, and whatever follows the number is ignored.
    char const* p = text.data();
    char const* const end = p + text.size();
    while (p != end && isBlank(*p))
        ++p;

    bool negative = false;
    if (p != end && (*p == '+' || *p == '-'))
    {
        negative = *p == '-';
        ++p;
    }
    if (p == end || *p == '+' || *p == '-')
        throw std::invalid_argument("stod");

    double value = 0.0;
    std::from_chars_result result{};
    bool const hex = (end - p) > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
                     (isHexDigit(p[2]) || (p[2] == '.' && (end - p) > 3 && isHexDigit(p[3])));
    if (hex)
        result = std::from_chars(p + 2, end, value, std::chars_format::hex);
    else
        result = std::from_chars(p, end, value, std::chars_format::general);

    if (result.ec == std::errc::invalid_argument)
        throw std::invalid_argument("stod");
    if (result.ec == std::errc::result_out_of_range)
        throw std::out_of_range("stod");
    return negative ? -value : value;
}

long long Variant::parseInteger(std::string const& text)
{
    return std::stoll(text, nullptr, 10);
}

unsigned long long Variant::parseUnsigned(std::string const& text)
{
    return std::stoull(text, nullptr, 10);
}

void Variant::checkBinarySize(std::vector<unsigned char> const& bytes, std::size_t expected)
{
    if (bytes.size() != expected)
        throw std::invalid_argument("Variant::fromBinary: the data does not have the size of the value.");
}
