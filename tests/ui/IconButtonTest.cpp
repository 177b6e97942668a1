/*
 * Checks how IconButton paints its icon, text and drop-down caret, and how it handles presses.
 * Each test configures a button, paints it into an image with the snapshot helpers, and finds the
 * bounding box of pixels of one colour. FlatButton's flat style leaves the snapshot black wherever
 * nothing is drawn. That makes the box of non-black or red pixels the icon's box, and the box of
 * white pixels the text's. Box edges are compared with small tolerances to allow for
 * anti-aliasing.
 */
#include "ui/FontAwesome.h"
#include "ui/IconButton.h"

#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace icon_button_test
{

namespace
{

using duvo::IconButton;
using duvo::test::differsFrom;
using duvo::test::findPixels;
using duvo::test::isNear;
using duvo::test::paintComponent;

// Each part of the button gets its own colour so it can be found on a snapshot: red for the icon
// when off, blue when on, white for text, and grey for backgrounds.
juce::Colour const red = juce::Colours::red;
juce::Colour const blue = juce::Colours::blue;
juce::Colour const white = juce::Colours::white;
juce::Colour const grey = juce::Colour(0xFF808080);

// A flat button (no background) with the icon in red: whatever is not black on the snapshot is the icon.
struct FlatButton : IconButton
{
    // The icon colours differ when off and when on, and the text colour differs from both, so a
    // search for one colour finds one part of the button.
    explicit FlatButton(int width, int height, juce::String const& text = {}) : IconButton(text, {})
    {
        setButtonStyle(Flat);
        setColour(juce::TextButton::textColourOffId, red);
        setColour(juce::TextButton::textColourOnId, white);
        setColour(juce::TextButton::buttonOnColourId, blue);
        setSize(width, height);
    }
};

// A black rectangle drawing of the given size.
std::unique_ptr<juce::Drawable> blackRectangle(float width, float height)
{
    // The fill is black because the button recolours a black drawing with its icon colour, as
    // BlackDrawingTakesTheIconColour checks; the size only sets the drawing's aspect.
    auto path = std::make_unique<juce::DrawablePath>();
    juce::Path p;
    p.addRectangle(0.0f, 0.0f, width, height);
    path->setPath(p);
    path->setFill(juce::Colours::black);
    return path;
}

TEST(IconButton, GlyphSitsInsideTheMarginsAndIsCentred)
{
    // 24 x 24 with the default indent: margin 6, glyph height 12, centred horizontally.
    FlatButton button(24, 24);
    button.setIconFromFontAwesome(FontAwesomeIcons::SQUARE);
    // A tolerance of 40 keeps anti-aliased edge pixels that are nearly black out of the box.
    auto const box = findPixels(paintComponent(button), differsFrom(juce::Colours::black, 40));
    ASSERT_FALSE(box.isEmpty());
    EXPECT_GE(box.getY(), 6);
    EXPECT_LE(box.getBottom(), 18);
    EXPECT_GE(box.getHeight(), 8);
    // The box is centred when left plus right equals the width; for example, a glyph spanning 7 to
    // 17 gives 24.
    EXPECT_NEAR(box.getX() + box.getRight(), 24, 2);
}

// The drawing is set after the glyph, and the drawing is what gets painted.
TEST(IconButton, DrawingWinsOverGlyph)
{
    // A wide drawing fills the icon box (limited to the button width less the margins), a glyph would not.
    FlatButton button(48, 24);
    button.setIconFromFontAwesome(FontAwesomeIcons::SQUARE);
    button.setIcon(blackRectangle(40.0f, 10.0f));
    // The drawing is black, so it is painted in red, the off colour, and searching for red finds
    // it.
    auto const box = findPixels(paintComponent(button), isNear(red, 40));
    ASSERT_FALSE(box.isEmpty());
    // The margins are 6 on each side of 48, leaving 36: a 40 x 10 rectangle scaled into that space
    // spans x 6 to 42.
    EXPECT_NEAR(box.getX(), 6, 1);
    EXPECT_NEAR(box.getRight(), 42, 1);
}

TEST(IconButton, BlackDrawingTakesTheIconColour)
{
    // Black is included to show that the icon colour is used even when it equals the drawing's own
    // fill.
    for (auto colour : {white, juce::Colours::black, red})
    {
        SCOPED_TRACE(colour.toDisplayString(true).toStdString());
        FlatButton button(24, 24);
        button.setColour(juce::TextButton::textColourOffId, colour);
        button.setIcon(blackRectangle(10.0f, 10.0f));
        // The snapshot is painted on grey so that both a black icon and a white icon stand out
        // from the background.
        auto const image = paintComponent(button, grey);
        // The centre pixel lies inside the icon; the pixel at (2, 2) lies inside the margin and
        // must stay background.
        EXPECT_TRUE(duvo::test::near(image.getPixelAt(12, 12), colour));
        EXPECT_TRUE(duvo::test::near(image.getPixelAt(2, 2), grey));
    }
}

// When off, hovering brightens the off colour by 0.4 and pressing darkens it by 0.4; when on, the
// on colour is used in every state.
TEST(IconButton, FlatIconColourFollowsStateAndToggle)
{
    struct Case
    {
        char const* name;
        bool on;
        juce::Button::ButtonState state;
        juce::Colour expected;
    };
    Case const cases[] = {
        {"off, normal", false, juce::Button::buttonNormal, red},
        {"off, over", false, juce::Button::buttonOver, red.brighter(0.4f)},
        {"off, down", false, juce::Button::buttonDown, red.darker(0.4f)},
        {"on, normal", true, juce::Button::buttonNormal, blue},
        {"on, over", true, juce::Button::buttonOver, blue},
        {"on, down", true, juce::Button::buttonDown, blue},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        FlatButton button(24, 24);
        button.setIcon(blackRectangle(10.0f, 10.0f));
        button.setToggleState(c.on, juce::dontSendNotification);
        button.setState(c.state);
        // A tolerance of 3 allows for rounding in brighter and darker.
        EXPECT_TRUE(duvo::test::near(paintComponent(button).getPixelAt(12, 12), c.expected, 3));
    }
}

// A disabled icon is drawn at half alpha: white over the black snapshot blends to mid grey.
TEST(IconButton, DisabledIconIsHalfTransparent)
{
    FlatButton button(24, 24);
    button.setColour(juce::TextButton::textColourOffId, white);
    button.setIcon(blackRectangle(10.0f, 10.0f));
    button.setEnabled(false);
    EXPECT_TRUE(duvo::test::near(paintComponent(button).getPixelAt(12, 12), juce::Colour(0xFF808080), 3));
}

// The first case has no icon at all. In the second, an indent of 0.5 on a 10-pixel-wide button
// leaves negative room for the icon.
TEST(IconButton, NothingButTheBackgroundWithoutAnIconOrRoomForIt)
{
    struct Case
    {
        char const* name;
        int width;
        int height;
        float indent;
        bool withGlyph;
    };
    Case const cases[] = {
        {"neither drawing nor glyph", 60, 24, 0.25f, false},
        {"no room: w - 2i is negative", 10, 24, 0.5f, true},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        FlatButton button(c.width, c.height, "Text");
        // Text and a drop-down zone are both requested, yet neither may appear when there is no
        // icon to place them beside.
        button.setButtonStyle(IconButton::Flat | IconButton::TextBesideIcon | IconButton::DropDownZone);
        button.setIndent(c.indent);
        if (c.withGlyph)
            button.setIconFromFontAwesome(FontAwesomeIcons::SQUARE);
        // A tolerance of 0 makes any pixel that is not pure black a failure.
        EXPECT_TRUE(findPixels(paintComponent(button), differsFrom(juce::Colours::black, 0)).isEmpty());

        // With a background: only the look-and-feel's button background, no text and no caret.
        button.setButtonStyle(IconButton::IconOnly | IconButton::TextBesideIcon);
        button.setColour(juce::TextButton::buttonColourId, grey);
        auto const image = paintComponent(button);
        EXPECT_TRUE(findPixels(image, isNear(red, 60)).isEmpty());
        EXPECT_TRUE(findPixels(image, isNear(white, 30)).isEmpty());
    }
}

TEST(IconButton, TextBesideIconOnlyWhenThereIsRoom)
{
    juce::String const text = "Presets";
    // This is the label's width in a 15-pixel font; one case gives ample spare room and the other
    // too little.
    float const textWidth = juce::Font(15.0f).getStringWidthFloat(text);
    struct Case
    {
        char const* name;
        int width;
        bool textShown;
    };
    // The glyph is 12 high and about as wide: text, icon and 12 pixels need textWidth + ~24.
    Case const cases[] = {
        {"wide", static_cast<int>(textWidth) + 60, true},
        {"too narrow", static_cast<int>(textWidth) + 8, false},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        FlatButton button(c.width, 24, text);
        button.setButtonStyle(IconButton::Flat | IconButton::TextBesideIcon);
        button.setIconFromFontAwesome(FontAwesomeIcons::SQUARE);
        auto const image = paintComponent(button);
        auto const icon = findPixels(image, isNear(red, 60));
        auto const textBox = findPixels(image, isNear(white, 60));
        ASSERT_FALSE(icon.isEmpty());
        // Text is painted only in the wide case.
        EXPECT_EQ(!textBox.isEmpty(), c.textShown);
        if (c.textShown)
        {
            // Icon left of the text, 6 pixels apart, the pair centred in the button.
            EXPECT_NEAR(textBox.getX() - icon.getRight(), 6, 3);
            // The icon and text are centred as a pair when the gap on the left equals the gap on
            // the right.
            EXPECT_NEAR(icon.getX(), c.width - textBox.getRight(), 3);
        }
        else
        {
            // Without room for text, the icon alone is centred.
            EXPECT_NEAR(icon.getX() + icon.getRight(), c.width, 2);
        }
    }
}

TEST(IconButton, DropDownZoneShowsACaretAndSwallowsPresses)
{
    FlatButton button(48, 24);
    button.setColour(juce::TextButton::textColourOffId, juce::Colours::lime);
    button.setButtonStyle(IconButton::Flat | IconButton::DropDownZone);
    button.setIconFromFontAwesome(FontAwesomeIcons::SQUARE);
    button.setVisible(true);
    auto const image = paintComponent(button);
    // The caret is painted in the button's fixed caret colour, not in the icon colour.
    auto const caret = findPixels(image, isNear(juce::Colour(IconButton::dropDownCaretArgb), 30));
    ASSERT_FALSE(caret.isEmpty());
    // The zone takes the right-hand 12 of the 48 pixels, so the caret starts at x 36 or further
    // right.
    EXPECT_GE(caret.getX(), 36);
    EXPECT_NEAR(caret.getCentreY(), 12, 2);
    // The icon is centred in the part left of the zone.
    auto const icon = findPixels(image, isNear(juce::Colours::lime, 60));
    // The icon is centred in x 0 to 36, so left plus right is about 36.
    EXPECT_NEAR(icon.getX() + icon.getRight(), 36, 2);

    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    // A press is simulated by building one left-button event at height 12 and passing it to
    // mouseDown and then to mouseUp directly.
    auto press = [&button](float x)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        auto const now = juce::Time::getCurrentTime();
        juce::MouseEvent const e(source, {x, 12.0f}, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &button, &button, now, {x, 12.0f}, now, 1, false);
        button.mouseDown(e);
        button.mouseUp(e);
    };
    // A press at x 40 falls inside the drop-down zone, so onClick does not run.
    press(40.0f);
    EXPECT_EQ(clicks, 0);
    // A press at x 10 falls on the icon part and triggers onClick once.
    press(10.0f);
    EXPECT_EQ(clicks, 1);
}

} // namespace

} // namespace icon_button_test
