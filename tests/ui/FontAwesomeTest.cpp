/*
 * Checks the icon font. Each glyph constant must carry its expected code point, encode it as three
 * UTF-8 bytes and convert to a one-character juce::String, and the typeface must hold an outline
 * for it. FontAwesome_ptr must give the same typeface on repeated reads and a new one after
 * release(), and a font built from it must measure glyphs.
 */
#include "ui/FontAwesome.h"

#include "support/ThemeFixture.h"

#include <gtest/gtest.h>

namespace font_awesome_test
{

namespace
{

using duvo::test::hasGlyphOutlines;

TEST(FontAwesome, EveryGlyphTheEditorUsesHasAnOutline)
{
    struct Case
    {
        char const* name;
        FontAwesomeIcons::Glyph glyph;
        juce::juce_wchar codePoint;
    };
    // REMOVE and TIMES share 0xF00D. Every code point lies between U+0800 and U+FFFF, so each
    // UTF-8 form is three bytes long.
    Case const cases[] = {
        {"SEARCH", FontAwesomeIcons::SEARCH, 0xF002},
        {"REMOVE", FontAwesomeIcons::REMOVE, 0xF00D},
        {"TIMES", FontAwesomeIcons::TIMES, 0xF00D},
        {"POWER_OFF", FontAwesomeIcons::POWER_OFF, 0xF011},
        {"LOCK", FontAwesomeIcons::LOCK, 0xF023},
        {"CHEVRON_LEFT", FontAwesomeIcons::CHEVRON_LEFT, 0xF053},
        {"CHEVRON_RIGHT", FontAwesomeIcons::CHEVRON_RIGHT, 0xF054},
        {"ARROW_LEFT", FontAwesomeIcons::ARROW_LEFT, 0xF060},
        {"ARROW_RIGHT", FontAwesomeIcons::ARROW_RIGHT, 0xF061},
        {"MINUS", FontAwesomeIcons::MINUS, 0xF068},
        {"SQUARE_O", FontAwesomeIcons::SQUARE_O, 0xF096},
        {"WRENCH", FontAwesomeIcons::WRENCH, 0xF0AD},
        {"CARET_DOWN", FontAwesomeIcons::CARET_DOWN, 0xF0D7},
        {"CARET_UP", FontAwesomeIcons::CARET_UP, 0xF0D8},
        {"CARET_LEFT", FontAwesomeIcons::CARET_LEFT, 0xF0D9},
        {"CARET_RIGHT", FontAwesomeIcons::CARET_RIGHT, 0xF0DA},
    };
    juce::Typeface::Ptr typeface = FontAwesome_ptr;
    ASSERT_NE(typeface, nullptr);
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.glyph.codePoint, c.codePoint);
        EXPECT_EQ(std::strlen(c.glyph.utf8), 3u);
        juce::String const text = c.glyph;
        ASSERT_EQ(text.length(), 1);
        EXPECT_EQ(text[0], c.codePoint);
        EXPECT_TRUE(hasGlyphOutlines(*typeface, text));
    }
}

TEST(FontAwesome, TypefaceIsSharedAndMadeAgainAfterRelease)
{
    juce::Typeface::Ptr first = FontAwesome_ptr;
    juce::Typeface::Ptr again = FontAwesome_ptr;
    EXPECT_EQ(first.get(), again.get());

    // Drops the shared typeface. The next read is expected to build a different object, which is
    // checked by address and by drawing SEARCH.
    FontAwesome_ptr.release();
    juce::Typeface::Ptr renewed = FontAwesome_ptr;
    ASSERT_NE(renewed, nullptr);
    EXPECT_NE(renewed.get(), first.get());
    EXPECT_TRUE(hasGlyphOutlines(*renewed, FontAwesomeIcons::SEARCH));
}

TEST(FontAwesome, FontMadeFromTheTypefaceMeasuresGlyphs)
{
    juce::Font const font = juce::Font(FontAwesome_ptr).withHeight(20.0f);
    // At 20 px height, SEARCH must measure over 5 px wide.
    EXPECT_GT(font.getStringWidthFloat(FontAwesomeIcons::SEARCH), 5.0f);
}

} // namespace

} // namespace font_awesome_test
