#include "support/TestTheme.h"
#include "ui/BaseTheme.h"

#include <gtest/gtest.h>

namespace base_theme_test
{

namespace
{

using PlainTheme = duvo::testing::TestTheme;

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

} // namespace base_theme_test
