/*
 * Pins down Variant's behaviour through its public surface. It checks typed reads that refuse any
 * other type, text and little-endian binary forms, and parsing that keeps the old value on
 * failure. It also shows that copies share one holder, and that number text ignores the C library
 * locale. The locale check first looks for an installed locale with a decimal comma; failing that,
 * it builds a private German locale for the test's duration, and it skips the check when neither
 * works.
 */
#include "core/UILanguage.h"
#include "core/Variant.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace variant_test
{

using duvo::editing::UILanguage;

namespace
{
// A type with no text or binary form, used to show what Variant does with such a value.
struct Opaque
{
    int x = 0;
};

// Returns the message of a std::runtime_error thrown by read; any other exception propagates. When
// nothing is thrown, a fixed placeholder is returned so the mismatch shows in the failing check.
std::string thrownText(std::function<void()> const& read)
{
    try
    {
        read();
    }
    catch (std::runtime_error const& e)
    {
        return e.what();
    }
    return "(nothing thrown)";
}

using Bytes = std::vector<unsigned char>;

TEST(VariantTest, ReadingAnotherTypeThrowsTheExactText)
{
    struct Case
    {
        char const* what;
        std::function<void()> read;
    };
    // get<T> matches the stored type exactly: none of these neighbouring types are converted, not
    // even unsigned to int, float to double or bool to int.
    std::vector<Case> const cases = {
        {"empty as int", [] { (void)Variant().get<int>(); }},
        {"unsigned as int", [] { (void)Variant(5u).get<int>(); }},
        {"int as unsigned", [] { (void)Variant(5).get<unsigned int>(); }},
        {"float as double", [] { (void)Variant(0.5f).get<double>(); }},
        {"double as float", [] { (void)Variant(0.5).get<float>(); }},
        {"enum as int", [] { (void)Variant(UILanguage::German).get<int>(); }},
        {"int as enum", [] { (void)Variant(1).get<UILanguage>(); }},
        {"bool as int", [] { (void)Variant(true).get<int>(); }},
        {"string as int", [] { (void)Variant(std::string("1")).get<int>(); }},
    };
    for (auto const& c : cases)
        EXPECT_EQ(thrownText(c.read), "Variant::get: Invalid type exception.") << c.what;

    EXPECT_EQ(Variant(5u).get<unsigned int>(), 5u);
    EXPECT_EQ(Variant(UILanguage::Japanese).get<UILanguage>(), UILanguage::Japanese);
    EXPECT_EQ(Variant("text").get<std::string>(), "text");
}

TEST(VariantTest, TextForms)
{
    struct Case
    {
        Variant value;
        std::string text;
    };
    // Integers and bools print as plain numbers, an enum as its underlying value, and float and
    // double with six decimals. An opaque type and an empty Variant both give an empty string.
    std::vector<Case> const cases = {
        {Variant(-5), "-5"},
        {Variant(4000000000u), "4000000000"},
        {Variant(true), "1"},
        {Variant(false), "0"},
        {Variant(UILanguage::Japanese), "7"},
        {Variant(0.5f), "0.500000"},
        {Variant(2.5), "2.500000"},
        {Variant(-1.0 / 3.0), "-0.333333"},
        {Variant(std::string("a b")), "a b"},
        {Variant(Opaque{}), ""},
        {Variant(), ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.value.toString(), c.text);
}

TEST(VariantTest, ReadingTextStoresTheParsedValue)
{
    auto readInt = [](std::string const& s)
    {
        // The initial value fixes the type that fromString parses into.
        Variant v(0);
        v.fromString(s);
        return v.get<int>();
    };
    EXPECT_EQ(readInt("7"), 7);
    EXPECT_EQ(readInt("12abc"), 12); // characters after the number are ignored
    EXPECT_EQ(readInt("  -3"), -3);

    auto readBool = [](std::string const& s)
    {
        Variant v(false);
        v.fromString(s);
        return v.get<bool>();
    };
    // Any nonzero integer text reads as true, including negatives.
    EXPECT_TRUE(readBool("2"));
    EXPECT_TRUE(readBool("-1"));
    EXPECT_FALSE(readBool("0"));

    Variant f(0.5f);
    f.fromString("0.25");
    EXPECT_EQ(f.get<float>(), 0.25f);
    Variant d(0.0);
    d.fromString("1e3x");
    EXPECT_EQ(d.get<double>(), 1000.0);
    // Hexadecimal float text is accepted: 0x1p-2 is 1 times 2 to the power -2, that is 0.25.
    d.fromString(" -0x1p-2");
    EXPECT_EQ(d.get<double>(), -0.25);
    Variant e(UILanguage::English);
    e.fromString("3");
    // An enum is read through its underlying number.
    EXPECT_EQ(e.get<UILanguage>(), UILanguage::Spanish);
    Variant s(std::string("old"));
    s.fromString("new text");
    EXPECT_EQ(s.get<std::string>(), "new text");

    // An unsigned value above the signed range reads back as written.
    Variant u(0u);
    u.fromString(Variant(4000000000u).toString());
    EXPECT_EQ(u.get<unsigned int>(), 4000000000u);

    Variant opaque(Opaque{3});
    opaque.fromString("9");
    // For a type without a text form, fromString neither throws nor changes the value.
    EXPECT_EQ(opaque.get<Opaque>().x, 3);
}

TEST(VariantTest, UnreadableTextThrowsAndKeepsTheValue)
{
    struct Case
    {
        Variant value;
        std::string text;
        bool outOfRange;
    };
    // Text that is not a number throws std::invalid_argument; a number outside the type's range
    // throws std::out_of_range, as with 99999999999 for int, -1 or 4294967296 for unsigned, and
    // 1e999 for double.
    std::vector<Case> const cases = {
        {Variant(1), "abc", false},   {Variant(1), "", false},           {Variant(1), "99999999999", true},
        {Variant(1u), "-1", true},    {Variant(1u), "4294967296", true}, {Variant(1.0f), "x1", false},
        {Variant(1.0), "+-1", false}, {Variant(1.0), "1e999", true},     {Variant(true), "yes", false},
    };
    for (auto const& c : cases)
    {
        std::string const before = c.value.toString();
        if (c.outOfRange)
            EXPECT_THROW(c.value.fromString(c.text), std::out_of_range) << c.text;
        else
            EXPECT_THROW(c.value.fromString(c.text), std::invalid_argument) << c.text;
        // The value must be unchanged after a failed read.
        EXPECT_EQ(c.value.toString(), before) << c.text;
    }
}

TEST(VariantTest, CopiesShareTheHolder)
{
    Variant a(1);
    Variant const b = a;
    // fromString and fromBinary can be called through the const copy because they write into the
    // shared holder, which is also why the const case tables below can be rewritten in place.
    b.fromString("7");
    EXPECT_EQ(a.get<int>(), 7);
    b.fromBinary(Bytes{8, 0, 0, 0});
    EXPECT_EQ(a.get<int>(), 8);
    EXPECT_EQ(a.getImpl(), b.getImpl());
}

TEST(VariantTest, BinaryFormsRoundTripLittleEndian)
{
    struct Case
    {
        Variant value;
        Bytes bytes;
    };
    std::vector<Case> const cases = {
        {Variant(0x01020304), {4, 3, 2, 1}},
        {Variant(0xfffffffeu), {0xfe, 0xff, 0xff, 0xff}},
        {Variant(true), {1}},
        {Variant(UILanguage::ChineseTraditional), {6, 0, 0, 0}},
        {Variant(1.0f), {0, 0, 0x80, 0x3f}},
        {Variant(-2.0), {0, 0, 0, 0, 0, 0, 0, 0xc0}},
        {Variant(std::string("ab")), {'a', 'b'}},
        {Variant(std::string()), {}},
    };
    for (auto const& c : cases)
    {
        std::string const text = c.value.toString();
        EXPECT_EQ(c.value.toBinary(), c.bytes) << text;
        // Overwriting the value with other text first means the final comparison passes only if
        // fromBinary really restored it.
        c.value.fromString(c.value.getImpl() ? "0" : "");
        c.value.fromBinary(c.bytes);
        EXPECT_EQ(c.value.toString(), text);
    }
    // A type with no binary form yields no bytes.
    EXPECT_TRUE(Variant(Opaque{}).toBinary().empty());

    Variant b(false);
    // Any nonzero byte reads back as true.
    b.fromBinary(Bytes{2});
    EXPECT_TRUE(b.get<bool>());
}

TEST(VariantTest, BinaryFormOfAnotherSizeIsRefused)
{
    struct Case
    {
        Variant value;
        Bytes bytes;
    };
    std::vector<Case> const cases = {
        {Variant(7), {}},
        {Variant(7), {1, 2, 3}},
        {Variant(7), {1, 2, 3, 4, 5}},
        {Variant(7u), Bytes(8, 0xff)},
        {Variant(true), {}},
        {Variant(true), {0, 0}},
        {Variant(UILanguage::German), {1}},
        {Variant(0.5f), Bytes(8, 0)},
        {Variant(0.5), Bytes(4, 0)},
        {Variant(0.5), Bytes(1000, 0)},
    };
    for (auto const& c : cases)
    {
        std::string const before = c.value.toString();
        // The byte count must equal the stored type's size exactly: 4 for int, unsigned, enum and
        // float, 1 for bool and 8 for double. Otherwise std::invalid_argument is thrown and the
        // value is kept.
        EXPECT_THROW(c.value.fromBinary(c.bytes), std::invalid_argument) << before << " " << c.bytes.size();
        EXPECT_EQ(c.value.toString(), before);
    }
}

// Switches the C library to a locale that writes a decimal comma; returns its name or nullptr.
char const* selectCommaLocale()
{
    static char const* const names[] = {"de_DE.UTF-8", "de_DE.utf8",  "de_DE",
                                        "fr_FR.UTF-8", "fr_FR.utf8",  "es_ES.UTF-8",
                                        "it_IT.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8"};
    // A name counts only if setlocale accepts it and the locale's decimal point really is a comma.
    for (char const* name : names)
        if (std::setlocale(LC_ALL, name) != nullptr && std::string(std::localeconv()->decimal_point) == ",")
            return name;
    return nullptr;
}

// Machines without compiled locales often still carry the locale sources: this builds de_DE into a
// private folder, points the C library at it for the scope's lifetime and removes it afterwards.
class PrivateGermanLocale
{
public:
    PrivateGermanLocale()
    {
        // Nothing is done if LOCPATH is already set or the de_DE source is unreadable, so an
        // existing setting is never overwritten.
        if (std::getenv("LOCPATH") != nullptr || ::access("/usr/share/i18n/locales/de_DE", R_OK) != 0)
            return;
        char pattern[] = "/tmp/duvo-locale-XXXXXX";
        // mkdtemp replaces the trailing XXXXXX in the array in place, which is why a writable
        // array is used.
        if (::mkdtemp(pattern) == nullptr)
            return;
        // folder is set only once the directory exists, so the destructor cleans up exactly what
        // was created.
        folder = pattern;
        std::string const command =
            "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0)
            ::setenv("LOCPATH", folder.c_str(), 1);
    }

    ~PrivateGermanLocale()
    {
        // An empty folder means the constructor returned early and there is nothing to undo;
        // otherwise LOCPATH was unset beforehand, so unsetting it restores the prior state.
        if (folder.empty())
            return;
        ::unsetenv("LOCPATH");
        std::string const command = "rm -rf '" + folder + "'";
        (void)std::system(command.c_str());
    }

private:
    std::string folder;
};

TEST(VariantTest, NumberTextsIgnoreTheProcessLocale)
{
    // Copied into a string because the pointer setlocale returns may be overwritten by the later
    // setlocale calls.
    std::string const previous = std::setlocale(LC_ALL, nullptr);
    std::optional<PrivateGermanLocale> privateLocale;
    char const* chosen = selectCommaLocale();
    if (chosen == nullptr)
    {
        // The private locale is built only when no installed one qualifies; the optional destroys
        // it, removing its folder, when the test ends.
        privateLocale.emplace();
        chosen = selectCommaLocale();
    }
    if (chosen == nullptr)
    {
        // GTEST_SKIP returns from the test, so the original locale is restored first.
        std::setlocale(LC_ALL, previous.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is available (install de_DE.UTF-8 to run this check)";
    }

    Variant d(2.5);
    std::string const written = d.toString();
    Variant f(0.0f);
    f.fromString("0.25");
    Variant back(0.0);
    back.fromString(written);
    std::string const fixed = Variant::formatFixed(-1234.5678, 2);
    // All results are gathered under the comma locale and the original locale is restored before
    // any check, so the checks and later tests run under it.
    std::setlocale(LC_ALL, previous.c_str());

    EXPECT_EQ(written, "2.500000") << chosen;
    EXPECT_EQ(f.get<float>(), 0.25f) << chosen;
    EXPECT_EQ(back.get<double>(), 2.5) << chosen;
    // formatFixed rounds to the requested decimals and writes a dot with no grouping: -1234.5678
    // becomes -1234.57.
    EXPECT_EQ(fixed, "-1234.57") << chosen;
}

} // namespace
} // namespace variant_test
