/*
 * Tests processor parameters: rounding of floats to integers, clamping and change flags in
 * setFromFloatValue, the ignoring of non-finite input, value texts, and published descriptions.
 * Integer, enum and bool parameters round ties to even and saturate before they clamp; float
 * parameters only clamp. Bool texts are translated once, at initialize. Value texts must not
 * depend on the global locale, which the last test checks by switching to a locale with a decimal
 * comma.
 */
#include "core/BoolProcessorParameter.h"
#include "core/Localization.h"
#include "core/TypedProcessorParameter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <string>
#include <vector>

namespace processor_parameter_test
{

using duvo::audio::BoolProcessorParameter;
using duvo::audio::ProcessorParameter;
using duvo::audio::TypedProcessorParameter;

namespace
{

// Last = 14 matches the fifteen choices built below, indices 0 to 14.
enum class Pattern : std::int32_t
{
    First = 0,
    Last = 14
};

std::vector<std::string> fifteenChoices()
{
    std::vector<std::string> choices;
    for (int i = 0; i < 15; ++i)
        choices.push_back(std::string(1, 'P').append(std::to_string(i)));
    return choices;
}

// Installs a translator for the lifetime of the object.
struct ScopedTranslator
{
    explicit ScopedTranslator(duvo::localization::Translator const& t)
    {
        duvo::localization::initTranslation(t);
    }
    // Installing an empty translator on exit keeps the translated texts away from later tests.
    ~ScopedTranslator() { duvo::localization::initTranslation({}); }
};

TEST(ProcessorParameter, RoundsTiesToEvenAndSaturates)
{
    constexpr auto maxInt = std::numeric_limits<std::int32_t>::max();
    constexpr auto minInt = std::numeric_limits<std::int32_t>::min();
    struct Case
    {
        float in;
        std::int32_t out;
    };
    // Ties go to the even neighbour, so 2.5 gives 2 and -1.5 gives -2. 0.49999997 is the float
    // just below 0.5; adding 0.5 and flooring in float would round it up to 1. Values beyond the
    // int32 range, including 2^31 = 2147483648, saturate at the nearest limit.
    Case const cases[] = {{0.5f, 0},
                          {1.5f, 2},
                          {2.5f, 2},
                          {-0.5f, 0},
                          {-0.7f, -1},
                          {-1.5f, -2},
                          {0.49999997f, 0},
                          {14.6f, 15},
                          {1e10f, maxInt},
                          {-1e10f, minInt},
                          {4294967296.0f, maxInt},
                          {-4294967296.0f, minInt},
                          {2147483648.0f, maxInt}};
    for (Case const& c : cases)
        EXPECT_EQ(ProcessorParameter::roundToInt(c.in), c.out) << c.in;
}

TEST(ProcessorParameter, SetRoundsThenClamps)
{
    TypedProcessorParameter<int, void> taps;
    // Arguments are name, unit, minimum, maximum, default, scale and decimals, as the description
    // test below shows.
    taps.initialize("Taps", "", -5, 5, 0, 0, 0);
    TypedProcessorParameter<Pattern, void> pattern;
    pattern.initialize("Pattern", "", fifteenChoices(), Pattern::First);
    BoolProcessorParameter onOff;
    onOff.initialize("Switch", "", false);

    struct Case
    {
        ProcessorParameter* parameter;
        float set;
        float expected;
    };
    // Rounding comes first, then the clamp: 14.6 rounds to 15 and is clamped to choice 14. For the
    // bool, 0.5 rounds to 0 and stays off, while -0.7 rounds to -1 and counts as on.
    Case const cases[] = {
        {&taps, 2.5f, 2},
        {&taps, 3.5f, 4},
        {&taps, -4.5f, -4},
        {&taps, 7.0f, 5},
        {&taps, 1e10f, 5},
        {&taps, -1e10f, -5},
        {&taps, 4294967296.0f, 5}, // would wrap to 0
        {&pattern, 14.6f, 14},
        {&pattern, 2.5f, 2},
        {&pattern, 3.5f, 4},
        {&pattern, -3.0f, 0},
        {&pattern, 4294967296.0f, 14},
        {&onOff, 0.5f, 0},
        {&onOff, 0.6f, 1},
        {&onOff, -0.7f, 1},
        {&onOff, 1.5f, 1},
        {&onOff, 0.0f, 0},
        {&onOff, 1e30f, 1},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.parameter->name + " " + std::to_string(c.set));
        // changed is lowered before each set so the check below sees only the flag this set
        // raised.
        c.parameter->changed = false;
        c.parameter->setFromFloatValue(c.set);
        EXPECT_EQ(c.parameter->getAsFloatValue(), c.expected);
        EXPECT_TRUE(c.parameter->changed.load());
    }
}

TEST(ProcessorParameter, FloatClampsAndAlwaysRaisesChanged)
{
    TypedProcessorParameter<float, void> p;
    p.initialize("Size", "%", 0.0f, 100.0f, 50.0f, 0, 1);
    EXPECT_FALSE(p.discrete);
    EXPECT_FALSE(p.changed.load());

    p.setFromFloatValue(1000.0f);
    EXPECT_EQ(p.value.load(), 100.0f);
    EXPECT_TRUE(p.changed.load());

    p.changed = false;
    p.setFromFloatValue(1000.0f); // same stored value: still a set
    EXPECT_TRUE(p.changed.load());

    p.setFromFloatValue(-3.0f);
    EXPECT_EQ(p.value.load(), 0.0f);
}

TEST(ProcessorParameter, NonFiniteValuesAreIgnored)
{
    TypedProcessorParameter<float, void> f;
    f.initialize("F", "", -1.0f, 1.0f, 0.25f, 0, 2);
    TypedProcessorParameter<int, void> i;
    i.initialize("I", "", -10, 10, 3, 0, 0);
    BoolProcessorParameter b;
    b.initialize("B", "", true);

    // NaN and both infinities must leave the value alone and must not raise changed, for every
    // kind of parameter.
    float const bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (ProcessorParameter* p : std::vector<ProcessorParameter*>{&f, &i, &b})
        for (float v : bad)
        {
            float const before = p->getAsFloatValue();
            p->setFromFloatValue(v);
            EXPECT_EQ(p->getAsFloatValue(), before) << p->name << " " << v;
            EXPECT_FALSE(p->changed.load()) << p->name << " " << v;
        }
}

TEST(ProcessorParameter, ChoiceFormatterAndInvalid)
{
    ScopedTranslator const german([](std::string const& t) { return t == "Invalid" ? "Ungueltig" : t; });
    TypedProcessorParameter<bool, void> twoChoices;
    twoChoices.initialize("Mode", "", {"Narrow", "Wide"}, false);

    struct Case
    {
        float v;
        char const* text;
    };
    // formatFloatValue rounds but does not clamp. 1.4 gives 1, and 0.5 and -0.4 give 0. 2.0 and
    // -0.6, which rounds to -1, fall outside the two choices and show the translated "Invalid".
    Case const cases[] = {
        {1.4f, "Wide"}, {2.0f, "Ungueltig"}, {-0.6f, "Ungueltig"}, {-0.4f, "Narrow"}, {0.5f, "Narrow"}};
    for (Case const& c : cases)
        EXPECT_EQ(twoChoices.formatFloatValue(c.v), c.text) << c.v;

    TypedProcessorParameter<bool, void> single;
    single.initialize("One", "", {"Only"}, false);
    // With one choice the maximum index is 0, so setting 1.0 is clamped back to 0.
    EXPECT_FALSE(single.maxValue);
    single.setFromFloatValue(1.0f);
    EXPECT_EQ(single.getAsFloatValue(), 0.0f);
}

TEST(ProcessorParameter, BoolTextsAreFixedAtInitialize)
{
    BoolProcessorParameter before;
    before.initialize("Freeze", "", false);
    BoolProcessorParameter after;
    {
        ScopedTranslator const german([](std::string const& t)
                                      { return t == "On"    ? "Ein"
                                               : t == "Off" ? "Aus"
                                                            : t; });
        // The translator is removed before the checks below run, so these texts must have been
        // translated and stored here.
        after.initialize("Freeze", "", true);
    }
    EXPECT_EQ(before.formatFloatValue(1.0f), "On");
    EXPECT_EQ(before.formatFloatValue(0.0f), "Off");
    EXPECT_EQ(after.formatFloatValue(1.0f), "Ein");
    EXPECT_EQ(after.formatFloatValue(0.0f), "Aus");
    EXPECT_EQ(after.getAsFloatValue(), 1.0f);
}

TEST(ProcessorParameter, Descriptions)
{
    BoolProcessorParameter b;
    b.initialize("Freeze", "", false);
    auto const bd = b.getDescription();
    EXPECT_EQ(bd.name, "Freeze");
    EXPECT_EQ(bd.minValue, 0.0f);
    EXPECT_EQ(bd.maxValue, 1.0f);
    EXPECT_EQ(bd.decimals, 0);
    EXPECT_TRUE(bd.discrete);
    EXPECT_TRUE(bd.exists);
    EXPECT_TRUE(bd.automatable);
    EXPECT_FALSE(bd.meta);

    TypedProcessorParameter<float, void> f;
    f.initialize("Cutoff", "Hz", 20.0f, 20000.0f, 1000.0f, 1, 0);
    auto const fd = f.getDescription();
    EXPECT_EQ(fd.unit, "Hz");
    EXPECT_EQ(fd.minValue, 20.0f);
    EXPECT_EQ(fd.maxValue, 20000.0f);
    EXPECT_EQ(fd.defaultValue, 1000.0f);
    EXPECT_EQ(fd.scale, 1);
    EXPECT_FALSE(fd.discrete);
    EXPECT_TRUE(fd.exists);

    // A default-constructed description; the values checked are its defaults.
    duvo::audio::ParameterDescription const none;
    EXPECT_EQ(none.decimals, 2);
    EXPECT_TRUE(none.automatable);
    EXPECT_FALSE(none.exists);
}

struct TextCase
{
    float value;
    int decimals;
    char const* unit;
    char const* text;
};

// Each text is the value with the given decimals, a space, then the unit. An empty unit still
// leaves the space, and 1234.5678 with three decimals rounds to 1234.568.
std::vector<TextCase> const textCases = {
    {-48.0f, 1, "dB", "-48.0 dB"}, {20000.0f, 0, "Hz", "20000 Hz"}, {0.5f, 2, "", "0.50 "},
    {100.0f, 1, "%", "100.0 %"},   {2.5f, 2, "dB", "2.50 dB"},      {1234.5678f, 3, "ms", "1234.568 ms"},
};

void expectTexts()
{
    for (TextCase const& c : textCases)
    {
        TypedProcessorParameter<float, void> p;
        p.initialize("P", c.unit, -100000.0f, 100000.0f, 0.0f, 0, c.decimals);
        EXPECT_EQ(p.formatFloatValue(c.value), c.text);
    }
    TypedProcessorParameter<int, void> count;
    count.initialize("Count", "", 0, 100, 64, 0, 0);
    // An integer parameter prints its value with no decimals, here the default 64.
    EXPECT_EQ(count.formatFloatValue(count.getAsFloatValue()), "64 ");
}

TEST(ProcessorParameter, ValueTexts)
{
    expectTexts();
}

TEST(ProcessorParameter, ValueTextsIgnoreACommaLocale)
{
    // Tried in order until one is installed and uses a comma; std::locale throws
    // std::runtime_error for a name it cannot load.
    char const* const names[] = {"de_DE.UTF-8", "de_DE.utf8",  "de_DE",
                                 "de_AT.UTF-8", "fr_FR.UTF-8", "German"};
    std::locale comma;
    bool found = false;
    for (char const* name : names)
    {
        try
        {
            comma = std::locale(name);
            found = std::use_facet<std::numpunct<char>>(comma).decimal_point() == ',';
        }
        catch (std::runtime_error const&)
        {
        }
        if (found)
            break;
    }
    if (!found)
        GTEST_SKIP() << "no locale with a decimal comma is installed (tried de_DE.UTF-8 and others)";

    // A named global locale switches the C library's locale as well.
    std::locale const previous = std::locale::global(comma);
    // Confirms the switch reached the C library, so formatting through C functions would also see
    // the comma.
    EXPECT_EQ(*std::localeconv()->decimal_point, ',');
    expectTexts();
    std::locale::global(previous);
}

} // namespace
} // namespace processor_parameter_test
