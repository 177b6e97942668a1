#include "ui/BaseTheme.h"

#include <gtest/gtest.h>

namespace
{

// A theme that paints nothing: just enough to check what the base itself gives.
class PlainTheme : public duvo::BaseTheme
{
public:
    void paintBackground(juce::Graphics&, int, int) override {}
    void paintHeaderBackground(juce::Graphics&, int, int, int, juce::String const&, juce::String const&,
                               juce::Colour const&) override
    {
    }
    float getTitleWidth(juce::String const&) override { return 0.0f; }
    float getDefaultCurveThickness() override { return 1.0f; }
    void getActiveBandCurveColours(juce::Colour, juce::Colour&, juce::Colour&) override {}
};

TEST(BaseTheme, DefaultsGiveNoShadowAndUnitFontScale)
{
    PlainTheme theme;
    EXPECT_TRUE(theme.getShadowColour().isTransparent());
    EXPECT_FLOAT_EQ(theme.getFontScaling(), 1.0f);
    EXPECT_FLOAT_EQ(theme.baseFontSize, 14.0f);
}

TEST(BaseTheme, ComponentFindsItsThemeThroughItsLookAndFeel)
{
    PlainTheme theme;
    juce::Component component;
    component.setLookAndFeel(&theme);
    EXPECT_NE(dynamic_cast<duvo::BaseTheme*>(&component.getLookAndFeel()), nullptr);
    component.setLookAndFeel(nullptr);
}

} // namespace
