/*
 * Paints the dark theme's 40-pixel header bar into images and checks the plate, title, track name
 * and track-colour marker by where their colours appear. One helper paints a header of a given
 * width, title area and track name, and another finds the box of pixels near a colour within an
 * area, in image coordinates. Tests compare those boxes with expected positions, and with each
 * other where the title size changes.
 */
#include "ui/DarkTheme.h"

#include "support/Snapshot.h"
#include "support/ThemeFixture.h"

#include <gtest/gtest.h>

namespace dark_theme_header_test
{

namespace
{

using duvo::test::findPixels;
using duvo::test::isNear;

// The colour of the track name, which is also used for the marker when the host gives no track
// colour.
juce::Colour const subtitleColour(duvo::DarkTheme::subtitleArgb);

class DarkHeader : public duvo::test::DarkThemeDefault
{
protected:
    // Paints a 40-pixel-high header with a fixed title; a transparent marker means the host gives
    // no track colour.
    juce::Image paint(int width, int titleAreaRight, juce::String const& subtitle,
                      juce::Colour marker = juce::Colours::transparentBlack)
    {
        juce::Image image(juce::Image::ARGB, width, 40, true);
        juce::Graphics g(image);
        theme.paintHeaderBackground(g, width, 40, titleAreaRight, "Dovidevar Immersive 2", subtitle, marker);
        return image;
    }

    // Bounds of the pixels near the colour inside the area.
    static juce::Rectangle<int> find(juce::Image const& image, juce::Rectangle<int> area, juce::Colour colour,
                                     int tolerance = 40)
    {
        auto box = findPixels(image.getClippedImage(area), isNear(colour, tolerance));
        // Moves the box from clip coordinates back into image coordinates, leaving an empty result
        // empty so that isEmpty checks still work.
        return box.isEmpty() ? box : box + area.getPosition();
    }
};

TEST_F(DarkHeader, BarPlateAndBottomLine)
{
    auto const image = paint(600, 400, {});
    auto const c3 = theme.findColour(duvo::BaseTheme::backgroundColourId);
    // The plate: a light rectangle with a point reaching x 112 at mid-height.
    EXPECT_GT(image.getPixelAt(50, 20).getBrightness(), 0.85f);
    // At x 106 the plate is light at mid-height but dark at row 4, and x 115 is dark, so its right
    // edge narrows to a point near x 112.
    EXPECT_GT(image.getPixelAt(106, 20).getBrightness(), 0.85f);
    EXPECT_LT(image.getPixelAt(106, 4).getBrightness(), 0.4f);
    EXPECT_LT(image.getPixelAt(115, 20).getBrightness(), 0.4f);
    // The bar darkens towards the bottom; the bottom line is the background made a little darker.
    EXPECT_GT(image.getPixelAt(590, 2).getBrightness(), image.getPixelAt(590, 36).getBrightness());
    // Row 39 is the bottom line: the background at 90 % brightness, with a tolerance of 3.
    EXPECT_TRUE(duvo::test::near(image.getPixelAt(300, 39), c3.withMultipliedBrightness(0.9f), 3));
}

TEST_F(DarkHeader, TitleAloneIsLargeAndVerticallyCentred)
{
    // The title alone is searched over almost the full height; with a track name, only the upper
    // 20 rows are searched.
    auto const alone = find(paint(600, 400, {}), {114, 0, 486, 38}, juce::Colours::white, 60);
    auto const withTrack = find(paint(600, 400, "Vocals"), {114, 0, 486, 20}, juce::Colours::white, 60);
    ASSERT_FALSE(alone.isEmpty());
    ASSERT_FALSE(withTrack.isEmpty());
    EXPECT_NEAR(alone.getX(), 121, 2);
    EXPECT_NEAR(alone.getCentreY(), 19, 3);
    // 24-pixel title alone, 20-pixel title above a track name.
    EXPECT_NEAR(static_cast<float>(withTrack.getWidth()) / static_cast<float>(alone.getWidth()),
                20.0f / 24.0f, 0.04f);
}

TEST_F(DarkHeader, TrackNameAndMarker)
{
    struct Case
    {
        char const* name;
        int titleAreaRight;
        juce::Colour marker;
        bool subtitleVisible;
        juce::Colour expectedMarker;
    };
    // A transparent marker falls back to the track-name colour. With a title area ending at 130,
    // the name is hidden while the marker is still drawn.
    Case const cases[] = {
        {"room for the name, host without track colours", 400, juce::Colours::transparentBlack, true,
         subtitleColour},
        {"room for the name, track colour", 400, juce::Colour(0xFF3FA7F5), true, juce::Colour(0xFF3FA7F5)},
        {"title area narrower than the marker", 130, juce::Colours::transparentBlack, false, subtitleColour},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto const image = paint(600, c.titleAreaRight, "Vocals 2", c.marker);

        // The marker: a triangle centred at (126, 28) pointing right.
        auto const marker = find(image, {116, 18, 20, 20}, c.expectedMarker);
        ASSERT_FALSE(marker.isEmpty());
        EXPECT_NEAR(marker.getCentreX(), 127, 2);
        EXPECT_NEAR(marker.getCentreY(), 28, 1);
        auto columnHeight = [&](int x) { return find(image, {x, 18, 1, 20}, c.expectedMarker).getHeight(); };
        // A column near the marker's left is taller than one near its right, so the triangle
        // points right.
        EXPECT_GT(columnHeight(marker.getX() + 1), columnHeight(marker.getRight() - 2));

        // The track name: from x 136, in the lower part of the bar.
        auto const subtitle = find(image, {134, 0, 466, 40}, subtitleColour);
        // The track name must be absent whenever the title area is too narrow.
        EXPECT_EQ(!subtitle.isEmpty(), c.subtitleVisible);
        if (c.subtitleVisible)
        {
            EXPECT_NEAR(subtitle.getX(), 137, 2);
            EXPECT_GT(subtitle.getY(), 18);
            EXPECT_LE(subtitle.getBottom(), 35);
        }
    }
}

} // namespace

} // namespace dark_theme_header_test
