/*
 * Checks Utf8Text::isWellFormed against a table of byte strings. Each entry is labelled with the
 * form it shows and whether it must be accepted. The table covers the well-formed multibyte
 * lengths and each broken kind the labels name: stray continuation, overlong, surrogate, out of
 * range, bad lead and truncated.
 */
#include "core/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace utf8_text_test
{

using duvo::Utf8Text;

namespace
{

struct Utf8Case
{
    char const* what;
    std::string bytes;
    bool wellFormed;
};

TEST(Utf8Text, AcceptsWellFormedTextAndRefusesEveryBrokenForm)
{
    // Lengths are passed explicitly, so the embedded zero byte counts as text instead of ending
    // the string. Some literals are split so that a following letter, which is also a hex digit,
    // is not absorbed into the hex escape before it.
    Utf8Case const cases[] = {
        {"empty", "", true},
        {"ASCII", "Concert Hall", true},
        {"zero byte inside", std::string("a\0b", 3), true},
        {"two-byte form",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         true},
        {"three-byte form", "\xE2\x88\x9E", true},
        {"four-byte form", "\xF0\x9F\x8E\xB5", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"last before surrogates", "\xED\x9F\xBF", true},
        {"stray continuation byte", "a\x80", false},
        {"overlong zero", "\xC0\x80", false},
        {"overlong two-byte form", "\xC1\xBF", false},
        {"overlong three-byte form", "\xE0\x9F\xBF", false},
        {"overlong four-byte form", "\xF0\x87\x87\x87", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"lead byte F5", "\xF5\x80\x80\x80", false},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", false},
        {"cut short at the end", "ab\xE2\x88", false},
        {"cut short by a letter",
         "\xE2\x88"
         "a",
         false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Utf8Text::isWellFormed(c.bytes.data(), c.bytes.size()), c.wellFormed) << c.what;
}

} // namespace
} // namespace utf8_text_test
