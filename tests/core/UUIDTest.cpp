/*
 * Checks how a UUID is written as text, which text forms parse back to it, how equality is
 * decided, and which exceptions malformed text raises. A sample identifier with small, easily read
 * fields anchors the text-form and parsing tests. Seeded random identifiers then check that
 * writing and parsing agree.
 */
#include "core/UUID.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

namespace uuid_test
{

using duvo::UUID;

namespace
{
// Fields 1, 2 and 3 print as 8, 4 and 4 hex digits, and the eight bytes 4..11 print as two digits
// each, giving "0405060708090a0b".
UUID const kSample(1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11});

TEST(UUIDTest, TextFormIsLowerCase8_4_4_16)
{
    EXPECT_EQ(kSample.to_string(), "00000001-0002-0003-0405060708090a0b");
    EXPECT_EQ(duvo::stock_uuids::emptyUUID.to_string(), "00000000-0000-0000-0000000000000000");
    EXPECT_EQ(UUID(0xdeadbeef, 0xabcd, 0xef01, {0xff, 0, 0x10, 0xa, 0xb, 0xc, 0xd, 0xe}).to_string(),
              "deadbeef-abcd-ef01-ff00100a0b0c0d0e");
}

TEST(UUIDTest, BothGroupingsAndUpperCaseParse)
{
    for (char const* text : {"00000001-0002-0003-0405060708090a0b", "00000001-0002-0003-0405-060708090a0b",
                             "00000001-0002-0003-0405060708090A0B", "00000001-0002-0003-0405-060708090A0B",
                             "00000001000200030405060708090a0b"})
    {
        EXPECT_EQ(UUID(std::string(text)), kSample) << text;
    }
}

TEST(UUIDTest, RandomIdentifiersRoundTrip)
{
    std::mt19937 random(1234); // fixed seed
    for (int i = 0; i < 200; ++i)
    {
        std::array<unsigned char, 8> bytes{};
        for (auto& b : bytes)
            b = static_cast<unsigned char>(random());
        UUID const id(static_cast<std::uint32_t>(random()), static_cast<std::uint16_t>(random()),
                      static_cast<std::uint16_t>(random()), bytes);
        std::string const text = id.to_string();
        // 35 is 8 + 4 + 4 + 16 hex digits plus three dashes.
        ASSERT_EQ(text.size(), 35u);
        EXPECT_EQ(UUID(text), id) << text;
        EXPECT_EQ(text.find_first_of("ABCDEF"), std::string::npos) << text;
    }
}

TEST(UUIDTest, EqualityComparesEveryByte)
{
    UUID other = kSample;
    EXPECT_EQ(other, kSample);
    // Flipping the low bit of the last byte alone is enough to break equality.
    other.data4[7] ^= 1;
    EXPECT_FALSE(other == kSample);
    EXPECT_FALSE(UUID(1, 2, 4, kSample.data4) == kSample);
    EXPECT_EQ(UUID(), duvo::stock_uuids::emptyUUID);
}

TEST(UUIDTest, MalformedTextThrows)
{
    // Empty or truncated text raises out_of_range, while full-length text with non-hex characters
    // or surrounding braces raises invalid_argument.
    EXPECT_THROW(UUID(std::string()), std::out_of_range);
    EXPECT_THROW(UUID(std::string("00000001-0002-0003-04050607")), std::out_of_range);
    EXPECT_THROW(UUID(std::string("zzzzzzzz-0002-0003-0405060708090a0b")), std::invalid_argument);
    EXPECT_THROW(UUID(std::string("{00000001-0002-0003-0405060708090a0b}")), std::invalid_argument);
}

} // namespace
} // namespace uuid_test
