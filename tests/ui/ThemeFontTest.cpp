#include "ui/DarkTheme.h"
#include "ui/SteelTheme.h"

#include "support/ThemeFixture.h"

#include <gtest/gtest.h>

namespace theme_font_test
{

namespace
{

using duvo::test::hasGlyphOutlines;

struct FontCase
{
    char const* name;
    juce::Font font;
    char const* expectedStyle;
};

std::vector<FontCase> productFonts()
{
    return {
        {"default", juce::Font(15.0f), "Regular"},
        {"bold", juce::Font(15.0f, juce::Font::bold), "Bold"},
        {"italic", juce::Font(15.0f, juce::Font::italic), "Regular"},
        {"Lucida Grande", juce::Font("Lucida Grande", 15.0f, juce::Font::plain), "Regular"},
        {"Segoe UI", juce::Font("Segoe UI", 26.0f, juce::Font::plain), "Regular"},
        {"Segoe UI bold", juce::Font("Segoe UI", "Bold", 26.0f), "Bold"},
        {"unknown name", juce::Font("No Such Typeface 4711", 15.0f, juce::Font::plain), "Regular"},
    };
}

TEST(ThemeFonts, EveryFontTheEditorAsksForResolvesToTheEmbeddedRoboto)
{
    duvo::DarkTheme dark;
    duvo::SteelTheme steel;
    for (duvo::BaseTheme* theme :
         {static_cast<duvo::BaseTheme*>(&dark), static_cast<duvo::BaseTheme*>(&steel)})
        for (auto const& c : productFonts())
        {
            SCOPED_TRACE(c.name);
            auto typeface = theme->getTypefaceForFont(c.font);
            ASSERT_NE(typeface, nullptr);
            EXPECT_EQ(typeface->getName(), "Roboto");
            EXPECT_EQ(typeface->getStyle(), c.expectedStyle);
            EXPECT_TRUE(hasGlyphOutlines(*typeface, "Ag"));
        }
}

TEST(ThemeFonts, TextDrawnWithTheThemeAsDefaultUsesRoboto)
{
    // The framework resolves every font through the default look-and-feel and caches the result.
    duvo::DarkTheme dark;
    juce::LookAndFeel::setDefaultLookAndFeel(&dark);
    juce::Typeface::clearTypefaceCache();
    for (auto const& c : productFonts())
    {
        SCOPED_TRACE(c.name);
        auto typeface = c.font.getTypefacePtr();
        ASSERT_NE(typeface, nullptr);
        EXPECT_EQ(typeface->getName(), "Roboto");
        EXPECT_TRUE(hasGlyphOutlines(*typeface, "Ag"));
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    juce::Typeface::clearTypefaceCache();
}

TEST(ThemeFonts, InstalledFontsKeepTheirOwnTypeface)
{
    duvo::DarkTheme dark;
    for (auto const& name : juce::Font::findAllTypefaceNames())
    {
        if (name == "Roboto" || duvo::BaseTheme::resolvesToEmbeddedFont(name))
            continue;
        auto typeface = dark.getTypefaceForFont(juce::Font(name, 15.0f, juce::Font::plain));
        ASSERT_NE(typeface, nullptr);
        EXPECT_EQ(typeface->getName(), name);
        return;
    }
    GTEST_SKIP() << "no font other than Roboto installed";
}

} // namespace

} // namespace theme_font_test
