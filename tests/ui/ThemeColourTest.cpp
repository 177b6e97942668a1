#include "ui/DarkTheme.h"
#include "ui/SteelTheme.h"

#include <gtest/gtest.h>

namespace theme_colour_test
{

namespace
{

using duvo::BaseTheme;
using juce::Colour;

TEST(ThemeColours, BothThemesDefineEveryProductColour)
{
    // id, dark theme, steel theme
    struct Case
    {
        int id;
        Colour dark;
        Colour steel;
    };
    Colour const face(0xFFC3C6CC), accent(0xFFEEAC18);
    Case const cases[] = {
        {BaseTheme::controlFaceColourId, face, face},
        {BaseTheme::controlTextColourId, Colour(0xFF000000), Colour(0xFF000000)},
        {BaseTheme::highlightColourId, accent, accent},
        {BaseTheme::backgroundColourId, Colour(0xFF454954), Colour(0xFFFFFFFF)},
        {BaseTheme::darkBackgroundColourId, Colour(0xFF16161C), Colour(0xFF16161C)},
        {BaseTheme::meterWarningColourId, Colour(0xFFFFDE6F), Colour(0xFFFFDE6F)},
        {BaseTheme::meterOverColourId, Colour(0xFFCD5C5C), Colour(0xFFCD5C5C)},
        {BaseTheme::meterNormalColourId, Colour(0xFF40D040), Colour(0xFF40D040)},
        {BaseTheme::axisLineColourId, face, Colour(0xFF000000)},
        {BaseTheme::axisTextColourId, face, Colour(0xFF000000)},
        {BaseTheme::curveBackgroundColourId, Colour(0xFF232429), Colour(0xFFFFFFFF)},
        {BaseTheme::curveFrameColourId, juce::Colours::white.withBrightness(0.3f), Colour(0xFF828282)},
        {BaseTheme::curveGridColourId, juce::Colours::white.withBrightness(0.3f),
         juce::Colours::black.withMultipliedAlpha(0.15f)},
        {BaseTheme::curveHandleTextColourId, Colour(0xFFFFFFFF), Colour(0xFFFFFFFF)},
        {BaseTheme::sumCurveLineColourId, Colour(0xFFFFFFFF), Colour(0xFF000000)},
        {BaseTheme::sumCurveFillColourId, accent.withAlpha(0.15f), juce::Colours::transparentBlack},
    };
    duvo::DarkTheme dark;
    duvo::SteelTheme steel;
    for (auto const& c : cases)
    {
        SCOPED_TRACE(juce::String::toHexString(c.id).toStdString());
        ASSERT_TRUE(dark.isColourSpecified(c.id));
        ASSERT_TRUE(steel.isColourSpecified(c.id));
        EXPECT_EQ(dark.findColour(c.id), c.dark);
        EXPECT_EQ(steel.findColour(c.id), c.steel);
    }
    // The surround panner's extra ids are defined too, so no lookup of them is ever undefined.
    for (int id : {0x2001304, 0x2001305})
    {
        EXPECT_TRUE(dark.isColourSpecified(id));
        EXPECT_TRUE(steel.isColourSpecified(id));
    }
}

TEST(ThemeColours, UndefinedIdFallsBackAndComponentColourWins)
{
    duvo::DarkTheme dark;
    juce::LookAndFeel_V4 plain;
    juce::Component parent, child;
    parent.addChildComponent(child);
    int const unknownId = 0x2009999;

    child.setLookAndFeel(&plain);
    EXPECT_EQ(BaseTheme::findColourOr(child, unknownId, juce::Colours::orange), juce::Colours::orange);
    EXPECT_EQ(BaseTheme::findColourOr(child, BaseTheme::highlightColourId, juce::Colours::orange),
              juce::Colours::orange);

    child.setLookAndFeel(&dark);
    EXPECT_EQ(BaseTheme::findColourOr(child, BaseTheme::highlightColourId, juce::Colours::orange),
              Colour(0xFFEEAC18));
    parent.setColour(BaseTheme::highlightColourId, juce::Colours::red);
    EXPECT_EQ(BaseTheme::findColourOr(child, BaseTheme::highlightColourId, juce::Colours::orange),
              juce::Colours::red);
    child.setColour(BaseTheme::highlightColourId, juce::Colours::blue);
    EXPECT_EQ(child.findColour(BaseTheme::highlightColourId), juce::Colours::blue);
    child.setLookAndFeel(nullptr);
}

TEST(ThemeColours, ThemeOperations)
{
    duvo::DarkTheme dark;
    duvo::SteelTheme steel;
    Colour const band(0xFF20A0FF);
    Colour line = band, fill = juce::Colours::transparentBlack;

    EXPECT_EQ(dark.getShadowColour(), Colour(0x32000000));
    EXPECT_FLOAT_EQ(dark.getDefaultCurveThickness(), 1.5f);
    EXPECT_FLOAT_EQ(dark.getFontScaling(), 1.0f);
    dark.getActiveBandCurveColours(band, line, fill);
    EXPECT_NEAR(line.getFloatAlpha(), 0.5f, 0.01f);
    EXPECT_NEAR(fill.getFloatAlpha(), 0.2f, 0.01f);
    EXPECT_EQ(line.withAlpha(1.0f), band);

    EXPECT_TRUE(steel.getShadowColour().isTransparent());
    EXPECT_FLOAT_EQ(steel.getDefaultCurveThickness(), 1.0f);
    steel.getActiveBandCurveColours(band, line, fill);
    EXPECT_EQ(line, band);
    EXPECT_TRUE(fill.isTransparent());

    // The title width is the width of the title in the header's bold 24-pixel font, wider than in a plain
    // one.
    juce::String const title = "Dovidevar Immersive 2";
    EXPECT_GT(dark.getTitleWidth(title), juce::Font(24.0f).getStringWidthFloat(title));
    EXPECT_NEAR(dark.getTitleWidth(title), steel.getTitleWidth(title), 0.5f);
}

} // namespace

} // namespace theme_colour_test
