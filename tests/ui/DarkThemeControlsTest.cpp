/*
 * Paints standard toolkit controls through the dark theme and measures the resulting pixels to
 * check sizes, shapes and colours. Each test uses the shared dark-theme fixture and a snapshot
 * helper that paints a component over a chosen background. A pixel finder then returns the
 * bounding box of matching pixels, and tests compare its position or size against numbers or a
 * reference. Colour tests go by brightness and saturation thresholds, or by nearness to the
 * theme's amber.
 */
#include "ui/DarkTheme.h"
#include "ui/FontAwesome.h"
#include "ui/IconButton.h"

#include "support/Snapshot.h"
#include "support/ThemeFixture.h"

#include <gtest/gtest.h>

namespace dark_theme_controls_test
{

namespace
{

using duvo::test::differsFrom;
using duvo::test::findPixels;
using duvo::test::isNear;
using duvo::test::near;
using duvo::test::paintComponent;

// Fixture in which the dark theme is in use, with helpers to measure text and the theme's amber.
class DarkControls : public duvo::test::DarkThemeDefault
{
protected:
    // Height in pixels of the dark ink of "HHH" drawn in the font: the reference a control's text is compared
    // to.
    static int capHeight(juce::Font const& font)
    {
        // A transparent ARGB image, filled white so the black text ink stands out when brightness
        // is tested.
        juce::Image image(juce::Image::ARGB, 200, 60, true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        g.setColour(juce::Colours::black);
        g.setFont(font);
        g.drawText("HHH", 0, 0, 200, 60, juce::Justification::centred, false);
        // Only the height of the ink box matters, so width and position are never checked.
        return findPixels(image, [](juce::Colour c) { return c.getBrightness() < 0.5f; }).getHeight();
    }

    // The theme's accent colour, expected in toggle marks, value arcs and the "on" text of window
    // buttons.
    juce::Colour amber{0xFFEEAC18};
};

TEST_F(DarkControls, TextSizesFollowTheControlHeight)
{
    struct Case
    {
        int buttonHeight;
        float expectedFontHeight;
    };
    // A height of 20 gives a 12-pixel font, 25 gives 15, and 40 stays at 15, so the font grows
    // with the control up to 15.
    for (auto const& c : {Case{20, 12.0f}, Case{25, 15.0f}, Case{40, 15.0f}})
    {
        SCOPED_TRACE(c.buttonHeight);
        juce::TextButton button("HHH");
        button.setSize(120, c.buttonHeight);
        auto const ink = findPixels(paintComponent(button, juce::Colours::white),
                                    [](juce::Colour p) { return p.getBrightness() < 0.3f; });
        // Cap heights are compared with a 1-pixel tolerance to allow for antialiasing.
        EXPECT_NEAR(ink.getHeight(), capHeight(juce::Font(c.expectedFontHeight)), 1);
    }

    // A label keeps its own font size.
    juce::Label label({}, "HHH");
    // The label keeps its own 20-pixel font, unlike the button, whose font follows its height.
    label.setFont(juce::Font(20.0f));
    label.setColour(juce::Label::textColourId, juce::Colours::black);
    label.setSize(200, 40);
    auto const ink = findPixels(paintComponent(label, juce::Colours::white),
                                [](juce::Colour p) { return p.getBrightness() < 0.3f; });
    EXPECT_NEAR(ink.getHeight(), capHeight(juce::Font(20.0f)), 1);
}

TEST_F(DarkControls, ConnectedEdgesAreSquare)
{
    struct Case
    {
        int edges;
        bool leftCornersSquare;
        bool rightCornersSquare;
    };
    // Connected edges are given as bit flags; the last case connects both sides.
    Case const cases[] = {
        {0, false, false},
        {juce::Button::ConnectedOnRight, false, true},
        {juce::Button::ConnectedOnLeft, true, false},
        {juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight, true, true},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.edges);
        juce::TextButton button;
        button.setConnectedEdges(c.edges);
        button.setSize(60, 24);
        auto const image = paintComponent(button);
        // A corner pixel counts as filled above brightness 0.25. Rounded corners leave it dark,
        // while connected sides fill it.
        auto filled = [&](int x, int y) { return image.getPixelAt(x, y).getBrightness() > 0.25f; };
        EXPECT_EQ(filled(0, 0), c.leftCornersSquare);
        EXPECT_EQ(filled(0, 23), c.leftCornersSquare);
        EXPECT_EQ(filled(59, 0), c.rightCornersSquare);
        EXPECT_EQ(filled(59, 23), c.rightCornersSquare);
        // The face is lighter at the top than at the bottom.
        EXPECT_GT(image.getPixelAt(30, 2).getBrightness(), image.getPixelAt(30, 21).getBrightness());
    }
}

TEST_F(DarkControls, TogglesShowPowerGlyphTickBoxOrRadio)
{
    struct Case
    {
        char const* name;
        juce::String text;
        int radioGroup;
        bool on;
        bool amberInBox;       // an amber mark in the box area
        bool amberAtBoxCorner; // with text: an amber square reaches the inner corner (not a circle)
    };
    // No text gives a power switch and text gives a tick box; a radio group id makes the mark
    // round, so only the tick box has amber at the inner corner.
    Case const cases[] = {
        {"power switch off", {}, 0, false, false, false},   {"power switch on", {}, 0, true, true, false},
        {"tick box off", "Option", 0, false, false, false}, {"tick box on", "Option", 0, true, true, true},
        {"radio on", "Option", 3, true, true, false},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::ToggleButton button(c.text);
        button.setRadioGroupId(c.radioGroup, juce::dontSendNotification);
        button.setToggleState(c.on, juce::dontSendNotification);
        button.setSize(120, 24);
        // Painted over the theme's own background so that the amber and white matches behave as in
        // use.
        auto const image = paintComponent(button, theme.findColour(duvo::BaseTheme::backgroundColourId));
        // The box is 16.8 pixels from x 4; the inner mark is 0.6 of its 0.9 part, centred at (11.6, 12).
        auto const amberBox = findPixels(image.getClippedImage({0, 0, 24, 24}), isNear(amber, 50));
        EXPECT_EQ(!amberBox.isEmpty(), c.amberInBox);
        if (c.text.isNotEmpty())
        {
            // Pixel (8, 8) lies in the box corner, which a square mark reaches and a round one
            // does not.
            EXPECT_EQ(near(image.getPixelAt(8, 8), amber, 50), c.amberAtBoxCorner);
        }
        // Text, when there is some, starts right of the box.
        auto const text =
            findPixels(image.getClippedImage({24, 0, 96, 24}), isNear(juce::Colours::white, 60));
        EXPECT_EQ(!text.isEmpty(), c.text.isNotEmpty());
    }
}

TEST_F(DarkControls, HorizontalSliderGrooveValueBarAndPill)
{
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange(0.0, 1.0);
    slider.setValue(0.5, juce::dontSendNotification);
    slider.setSize(200, 20);
    // The thumb radius of 12 sets where the track starts and ends.
    EXPECT_EQ(theme.getSliderThumbRadius(slider), 12);

    auto const background = juce::Colour(0xFF808080);
    // A neutral grey background has no saturation, so saturation alone separates the value bar.
    auto const image = paintComponent(slider, background);
    // Slider track from x 12 to 188; groove 12 high (rows 4 to 15) from x 9 to 191; value bar 6 high.
    auto const bar = findPixels(image, [](juce::Colour p) { return p.getSaturation() > 0.4f; });
    ASSERT_FALSE(bar.isEmpty());
    // The 6-row bar sits centred in the 12-row groove, from row 7.
    EXPECT_EQ(bar.getY(), 7);
    EXPECT_EQ(bar.getHeight(), 6);
    EXPECT_NEAR(bar.getX(), 12, 1);
    auto const groove = findPixels(image, [background](juce::Colour p)
                                   { return p.getBrightness() < background.getBrightness() - 0.05f; });
    EXPECT_EQ(groove.getY(), 4);
    // The bottom edge is exclusive: rows 4 to 15 end at 16.
    EXPECT_EQ(groove.getBottom(), 16);
    EXPECT_EQ(groove.getX(), 9);
    EXPECT_EQ(groove.getRight(), 191);
    // The knob: a pill 16.8 wide and 12 high centred on the value (x 100).
    auto const pill = findPixels(image, [](juce::Colour p)
                                 { return p.getBrightness() > 0.65f && p.getSaturation() < 0.2f; });
    EXPECT_NEAR(pill.getCentreX(), 100, 1);
    // The pill's 16.8-pixel width shows up as about 17 pixels.
    EXPECT_NEAR(pill.getWidth(), 17, 1);
    EXPECT_NEAR(pill.getHeight(), 12, 1);
}

TEST_F(DarkControls, RotarySliderArcFollowsTheValue)
{
    struct Case
    {
        double value;
        bool amber;
    };
    // A value of 0 shows no coloured arc; any larger value shows one.
    for (auto const& c : {Case{0.0, false}, Case{0.5, true}, Case{1.0, true}})
    {
        SCOPED_TRACE(c.value);
        juce::Slider slider(juce::Slider::Rotary, juce::Slider::NoTextBox);
        slider.setRange(0.0, 1.0);
        slider.setValue(c.value, juce::dontSendNotification);
        slider.setSize(60, 60);
        auto const image = paintComponent(slider);
        EXPECT_EQ(!findPixels(image, [](juce::Colour p)
                              { return p.getSaturation() > 0.5f && p.getBrightness() > 0.4f; })
                       .isEmpty(),
                  c.amber);
    }
}

TEST_F(DarkControls, ScrollbarThumbIsAtLeastTenPixels)
{
    juce::ScrollBar bar(true);
    bar.setSize(20, 200);
    struct Case
    {
        int thumbSize;
        int drawnRows;
    };
    // Thumb size 4 is raised to 10; 4 and 10 both count 2 rows of the exact thumb colour, and 40
    // counts 32, so 8 rows of each thumb fall outside the 4-step tolerance.
    for (auto const& c : {Case{4, 2}, Case{10, 2}, Case{40, 32}})
    {
        SCOPED_TRACE(c.thumbSize);
        juce::Image image(juce::Image::ARGB, 20, 200, true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        // Draws a vertical bar into the area from y 20, 160 high, with the thumb starting at 50
        // and neither hovered nor pressed.
        theme.drawScrollbar(g, bar, 0, 20, 20, 160, true, 50, c.thumbSize, false, false);
        auto const thumb = findPixels(image, isNear(juce::Colour(0xFFC3C6CC), 4));
        EXPECT_EQ(thumb.getHeight(), c.drawnRows);
        EXPECT_EQ(thumb.getY(), 54);
        EXPECT_EQ(thumb.getX(), 4);
        EXPECT_EQ(thumb.getWidth(), 11);
    }
}

TEST_F(DarkControls, ProgressBarKnownValueOrStripes)
{
    struct Case
    {
        double progress;
        bool stripes;
    };
    // A half-finished bar shows one fill edge, while 1.0 and negative progress both show stripes.
    for (auto const& c : {Case{0.5, false}, Case{1.0, true}, Case{-1.0, true}})
    {
        SCOPED_TRACE(c.progress);
        // The progress bar keeps a reference to this variable, so it needs a variable that lives
        // through the loop body.
        double value = c.progress;
        juce::ProgressBar bar(value);
        bar.setSize(200, 20);
        juce::Image image(juce::Image::ARGB, 200, 20, true);
        juce::Graphics g(image);
        theme.drawProgressBar(g, bar, 200, 20, c.progress, {});
        // Count changes between fill and background along the middle row.
        int changes = 0;
        // Starts at 2 and stops before 198 so that the bar's ends do not count as changes.
        for (int x = 2; x < 198; ++x)
            if ((image.getPixelAt(x, 10).getSaturation() > 0.5f) !=
                (image.getPixelAt(x - 1, 10).getSaturation() > 0.5f))
                ++changes;
        if (c.stripes)
        {
            EXPECT_GE(changes, 4);
        }
        else
        {
            // A single change, with fill at x 50 and background at x 150, puts the fill edge in
            // the middle at 0.5.
            EXPECT_EQ(changes, 1);
            EXPECT_GT(image.getPixelAt(50, 10).getSaturation(), 0.5f);
            EXPECT_LT(image.getPixelAt(150, 10).getSaturation(), 0.5f);
        }
    }
}

TEST_F(DarkControls, DocumentWindowButtonsAreFlatIconButtons)
{
    struct Case
    {
        int type;
        char const* name;
        juce::juce_wchar glyph;
    };
    // Types 1, 2 and 4 are the toolkit's minimise, maximise and close buttons; 0, 3 and 8 are not
    // single button types and must give no button.
    for (auto const& c : {Case{1, "minimize", 0xF068}, Case{2, "maximize", 0xF096}, Case{4, "close", 0xF00D},
                          Case{3, nullptr, 0}, Case{0, nullptr, 0}, Case{8, nullptr, 0}})
    {
        SCOPED_TRACE(c.type);
        // The theme returns a new button that this pointer owns, or null.
        std::unique_ptr<juce::Button> button(theme.createDocumentWindowButton(c.type));
        if (c.name == nullptr)
        {
            EXPECT_EQ(button, nullptr);
            continue;
        }
        auto* icon = dynamic_cast<duvo::IconButton*>(button.get());
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->getName(), c.name);
        // Each button draws one icon glyph from the icon font.
        EXPECT_EQ(icon->getGlyph()[0], c.glyph);
        EXPECT_EQ(icon->getButtonStyle(), duvo::IconButton::Flat);
        EXPECT_EQ(icon->findColour(juce::TextButton::textColourOnId), amber);
    }
}

TEST_F(DarkControls, GroupBoxTabAndTableHeaderArrow)
{
    juce::GroupComponent group({}, "Group");
    group.setSize(200, 80);
    auto const image = paintComponent(group, juce::Colours::black);
    // The tab ends shortly after the title; the body spans the whole width.
    auto const tabRow =
        findPixels(image.getClippedImage({0, 2, 200, 1}), differsFrom(juce::Colours::black, 2));
    auto const bodyRow =
        findPixels(image.getClippedImage({0, 60, 200, 1}), differsFrom(juce::Colours::black, 2));
    EXPECT_LT(tabRow.getRight(), 100);
    EXPECT_EQ(bodyRow.getWidth(), 200);

    juce::TableHeaderComponent header;
    header.addColumn("Name", 1, 120);
    header.setSortColumnId(1, true);
    header.setSize(200, 24);
    auto const headerImage = paintComponent(header);
    // Column 1 is 120 wide, so pixel 150 on the last row lies past it and stays black.
    EXPECT_TRUE(near(headerImage.getPixelAt(150, 23), juce::Colours::black, 2));
    // The sort arrow is looked for in the right half of the sorted column, from x 60 to x 120.
    auto const arrow = findPixels(headerImage.getClippedImage({60, 0, 60, 23}),
                                  [](juce::Colour p) { return p.getBrightness() < 0.2f; });
    EXPECT_FALSE(arrow.isEmpty());
}

} // namespace

} // namespace dark_theme_controls_test
