/*
 * Paints steel-theme parts into small images and checks them by probing pixels. The checks cover
 * five behaviours: whether a glass rectangle is drawn at all, which side a button's shading falls
 * on, that the header ignores its subtitle and marker, the size of the slider knob, and that the
 * texture wraps without a seam. The local helpers make an opaque white canvas and score how blue a
 * pixel is. The shared snapshot helpers `findPixels` and `differsFrom` are used for the region of
 * pixels that match a test, which is checked for emptiness, size and centre.
 */
#include "ui/SteelTheme.h"

#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace steel_theme_test
{

namespace
{

using duvo::test::differsFrom;
using duvo::test::findPixels;

// The canvas is cleared and then filled with opaque white, so any pixel a drawing touches can be
// found by comparing it with white.
juce::Image blank(int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics(image).fillAll(juce::Colours::white);
    return image;
}

// Blue minus red, scaled by 255, so the result lies between -1 and 1. For the button colour
// 0xFF2040E0 it is (224 - 32) / 255, about 0.75, and shading moves it up or down from there.
float blueness(juce::Colour c)
{
    return static_cast<float>(c.getBlue() - c.getRed()) / 255.0f;
}

TEST(SteelTheme, GlassRectNeedsMoreRoomThanItsOutline)
{
    duvo::SteelTheme theme;
    struct Case
    {
        float size;
        float outline;
        bool drawn;
    };
    // An outline equal to or wider than the 10-pixel rectangle leaves nothing drawn. An outline of
    // 1 leaves room for a body, so pixels appear.
    for (auto const& c : {Case{10.0f, 10.0f, false}, Case{10.0f, 12.0f, false}, Case{10.0f, 1.0f, true}})
    {
        auto image = blank(20, 20);
        juce::Graphics g(image);
        theme.drawGlassRect(g, 5.0f, 5.0f, c.size, c.size, 2.0f, juce::Colours::red, c.outline);
        // A tolerance of 2 lets near-white pixels from anti-aliasing count as untouched.
        EXPECT_EQ(!findPixels(image, differsFrom(juce::Colours::white, 2)).isEmpty(), c.drawn);
    }
}

TEST(SteelTheme, PressedButtonIsEngravedReleasedIsBevelled)
{
    duvo::SteelTheme theme;
    juce::TextButton button;
    button.setSize(60, 30);
    for (bool down : {false, true})
    {
        SCOPED_TRACE(down);
        auto image = blank(60, 30);
        juce::Graphics g(image);
        // The button is drawn once released and once pressed, in a strong blue, without the
        // highlighted state.
        theme.drawButtonBackground(g, button, juce::Colour(0xFF2040E0), false, down);
        // Each probe sits 3 pixels in from one edge of the 60 x 30 button, at its middle along
        // that edge.
        float const top = blueness(image.getPixelAt(30, 3));
        float const bottom = blueness(image.getPixelAt(30, 26));
        float const left = blueness(image.getPixelAt(3, 15));
        float const right = blueness(image.getPixelAt(56, 15));
        // Engraved: colour gathers at the top and left; bevelled: at the bottom and right.
        EXPECT_EQ(top > bottom, down);
        EXPECT_EQ(left > right, down);
    }
}

TEST(SteelTheme, HeaderIgnoresTrackNameAndColour)
{
    duvo::SteelTheme theme;
    auto paint = [&theme](juce::String const& subtitle, juce::Colour marker)
    {
        juce::Image image(juce::Image::ARGB, 500, 40, true);
        juce::Graphics g(image);
        theme.paintHeaderBackground(g, 500, 40, 300, "Dovidevar Immersive 2", subtitle, marker);
        return image;
    };
    // The subtitle is empty and the marker transparent here, against a named track with a red
    // marker. The two images must match pixel for pixel.
    auto const plain = paint({}, juce::Colours::transparentBlack);
    auto const withTrack = paint("Vocals", juce::Colours::red);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 500; ++x)
            ASSERT_EQ(plain.getPixelAt(x, y), withTrack.getPixelAt(x, y)) << x << ", " << y;
    // The waves are drawn to the right of the title start.
    EXPECT_TRUE(theme.headerWaves != nullptr);
    EXPECT_FALSE(findPixels(plain.getClippedImage({400, 20, 100, 20}), differsFrom(juce::Colours::white, 4))
                     .isEmpty());
}

TEST(SteelTheme, SliderKnobSizeFollowsThumbRadius)
{
    duvo::SteelTheme theme;
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setSize(200, 20);
    // A 20-pixel-high horizontal slider gets a thumb radius of 9.
    EXPECT_EQ(theme.getSliderThumbRadius(slider), 9);

    slider.setRange(0.0, 1.0);
    slider.setValue(0.5, juce::dontSendNotification);
    slider.setLookAndFeel(&theme);
    auto const image = duvo::test::paintComponent(slider, juce::Colours::white);
    // The glass knob, in the orange thumb colour, is 14 x 14 around the value.
    auto const knob = findPixels(image, [](juce::Colour p) { return p.getSaturation() > 0.25f; });
    // 14 x 14, plus up to one pixel of anti-aliased outline on each side.
    EXPECT_NEAR(knob.getWidth(), 14, 1);
    // A one-pixel-wide column through the knob's centre, over the full 20-pixel height. The looser
    // tolerance of 40 also catches the pale outline, so the column is 14 to 16 pixels tall and
    // centred near y 10.
    auto const column = findPixels(image.getClippedImage({knob.getCentreX(), 0, 1, 20}),
                                   differsFrom(juce::Colours::white, 40));
    EXPECT_GE(column.getHeight(), 14);
    EXPECT_LE(column.getHeight(), 16);
    EXPECT_NEAR(column.getCentreY(), 10, 1);
    slider.setLookAndFeel(nullptr);
}

TEST(SteelTheme, TextureTilesWithoutASeam)
{
    // The texture is asked for at 350 pixels wide and must come back at exactly that width, so the
    // wrap is between columns 349 and 0.
    auto const texture = duvo::SteelTheme::makeSteelTexture(350);
    ASSERT_EQ(texture.getWidth(), 350);
    // Neighbouring columns across the wrap differ no more than neighbours inside the tile.
    auto columnDifference = [&texture](int a, int b)
    {
        float sum = 0.0f;
        for (int y = 0; y < texture.getHeight(); ++y)
            sum +=
                std::abs(texture.getPixelAt(a, y).getBrightness() - texture.getPixelAt(b, y).getBrightness());
        return sum / static_cast<float>(texture.getHeight());
    };
    // The seam pair (349, 0) is measured against a pair from the middle of the tile. Allowing
    // twice that difference plus 0.005 keeps ordinary grain from failing the check.
    EXPECT_LT(columnDifference(349, 0), 2.0f * columnDifference(174, 175) + 0.005f);
}

} // namespace

} // namespace steel_theme_test
