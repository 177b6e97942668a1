#include "ui/AboutDialog.h"
#include "ui/DarkTheme.h"
#include "ui/SteelTheme.h"

#include "support/Snapshot.h"
#include "support/ThemeFixture.h"

#include <gtest/gtest.h>

namespace about_dialog_test
{

namespace
{

// The editor's dark theme is the default; the About box still uses its own steel theme.
class About : public duvo::test::DarkThemeDefault
{
protected:
    void TearDown() override
    {
        juce::LocalisedStrings::setCurrentMappings(nullptr);
        DarkThemeDefault::TearDown();
    }
};

TEST_F(About, FixedPanelWithItsOwnSteelTheme)
{
    duvo::AboutDialog about;
    EXPECT_EQ(about.getWidth(), 400);
    EXPECT_EQ(about.getHeight(), 240);
    EXPECT_NE(dynamic_cast<duvo::SteelTheme*>(&about.getLookAndFeel()), nullptr);
    EXPECT_NE(dynamic_cast<duvo::SteelTheme*>(&about.getOkButton().getLookAndFeel()), nullptr);
    EXPECT_EQ(about.getOkButton().getBounds(), juce::Rectangle<int>(288, 200, 94, 24));
    EXPECT_EQ(about.getOkButton().findColour(juce::TextButton::buttonColourId), juce::Colour(0xFFFFDA73));
    EXPECT_EQ(about.getVendorLabel().getText(), "Duvo Digital");
    EXPECT_EQ(about.getProductNameLabel().getText(), "#NAME");
    EXPECT_EQ(about.getVersionLabel().getText(), "Version 2.2.1");
    EXPECT_TRUE(about.getRightsLabel().getText().contains("Roboto"));
    EXPECT_TRUE(about.getRightsLabel().getText().contains("Font Awesome"));

    about.setPlugInName("Dovidevar Immersive 2");
    EXPECT_EQ(about.getProductNameLabel().getText(), "Dovidevar Immersive 2");

    // White panel with the wave logo across the upper part; labels in black.
    ASSERT_NE(about.getLogo(), nullptr);
    auto const image = duvo::test::paintComponent(about);
    EXPECT_EQ(image.getPixelAt(5, 150), juce::Colours::white);
    EXPECT_GT(image.getPixelAt(390, 110).getGreen(), image.getPixelAt(390, 110).getRed());
    auto const ink = duvo::test::findPixels(image.getClippedImage({13, 64, 371, 48}),
                                            [](juce::Colour p) { return p.getBrightness() < 0.3f; });
    EXPECT_GT(ink.getHeight(), 25);
}

TEST_F(About, VersionWordIsTranslatedNumberIsNot)
{
    juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(
        "language: German\n\"Version\" = \"Fassung\"\n\"#NAME\" = \"Produkt\"\n\"2.2.1\" = \"nie\"\n",
        false));
    duvo::AboutDialog about;
    EXPECT_EQ(about.getVersionLabel().getText(), "Fassung 2.2.1");
    EXPECT_EQ(about.getProductNameLabel().getText(), "Produkt");
}

TEST_F(About, OkHidesTheWindowHoldingTheDialog)
{
    juce::Component window;
    auto about = std::make_unique<duvo::AboutDialog>();
    window.addAndMakeVisible(*about);
    window.setVisible(true);
    about->buttonClicked(&about->getOkButton());
    EXPECT_FALSE(window.isVisible());

    // Other buttons are ignored.
    window.setVisible(true);
    juce::TextButton other;
    about->buttonClicked(&other);
    EXPECT_TRUE(window.isVisible());
    window.removeChildComponent(about.get());
}

} // namespace

} // namespace about_dialog_test
