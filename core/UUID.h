#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace duvo
{

// A 128-bit identifier. Text form: lower-case hexadecimal grouped 8-4-4-16 (35 characters), the
// eight bytes of data4 written together, e.g. "00000001-0002-0003-0405060708090a0b".
//
// Threads: a plain value, any thread. Allocation: the text constructor and to_string allocate.
class UUID
{
public:
    constexpr UUID() = default;
    constexpr UUID(std::uint32_t d1, std::uint16_t d2, std::uint16_t d3, std::array<unsigned char, 8> d4)
        : data1(d1), data2(d2), data3(d3), data4(d4)
    {
    }

    // Parses the text form. Every "-" is dropped first, so the 8-4-4-4-12 grouping reads the same;
    // upper- and lower-case digits are accepted, braces are not. Throws std::out_of_range when the text
    // is too short and std::invalid_argument when a field does not start with a hexadecimal digit.
    explicit UUID(std::string const& text);

    constexpr bool operator==(UUID const& other) const = default;

    std::string to_string() const;

    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<unsigned char, 8> data4{};
};

namespace stock_uuids
{
// Reported by processors that have no identifier of their own.
inline constexpr UUID emptyUUID{};
} // namespace stock_uuids

} // namespace duvo
