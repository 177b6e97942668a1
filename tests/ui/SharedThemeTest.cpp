#include "ui/SharedTheme.h"

#include <gtest/gtest.h>

namespace shared_theme_test
{

namespace
{

using namespace duvo::theme;

TEST(SharedTheme, InstancesShareOneThemeUntilTheLastGoes)
{
    ASSERT_EQ(themePtr, nullptr);
    ASSERT_EQ(themeRefCount, 0);

    acquireTheme(); // first plug-in instance
    auto* first = themePtr.get();
    ASSERT_NE(first, nullptr);
    // Mark it, to tell it from a later theme even if that one lands at the same address.
    first->setColour(0x2009000, juce::Colours::red);

    acquireTheme(); // second instance
    EXPECT_EQ(themePtr.get(), first);
    EXPECT_EQ(themeRefCount, 2);

    makeThemeDefault();
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), first);

    releaseTheme(); // the first instance goes: the theme stays
    EXPECT_EQ(themePtr.get(), first);
    EXPECT_EQ(themeRefCount, 1);

    releaseTheme(); // the second goes: the theme is deleted and no longer the default
    EXPECT_EQ(themePtr, nullptr);
    EXPECT_EQ(themeRefCount, 0);
    EXPECT_EQ(dynamic_cast<duvo::DarkTheme*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    releaseTheme(); // an unmatched release changes nothing
    EXPECT_EQ(themeRefCount, 0);

    acquireTheme(); // a third instance gets a new theme
    ASSERT_NE(themePtr, nullptr);
    EXPECT_FALSE(themePtr->isColourSpecified(0x2009000));
    EXPECT_EQ(themeRefCount, 1);
    releaseTheme();
    EXPECT_EQ(themePtr, nullptr);
}

} // namespace

} // namespace shared_theme_test
