// The gallery: every themed control in its states, the header with and without a track name, and the About
// box, painted into PNG files for people to look at. The files go to $DUVO_GALLERY_DIR, or to a "gallery"
// folder in the working directory (the build's tests folder under ctest).
#include "plugin/ProcessorWrapper.h"
#include "ui/AboutDialog.h"
#include "ui/DarkTheme.h"
#include "ui/EmbeddedResources.h"
#include "ui/FontAwesome.h"
#include "ui/IconButton.h"
#include "ui/SteelTheme.h"
#include "ui/components/SurroundPanComponent.h"

#include "support/Gallery.h"
#include "support/PictureChecks.h"
#include "support/Snapshot.h"
#include "support/ThemeFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace gallery_test
{

namespace
{

// An ASSERT inside a helper returns only from the helper, so a failed save is reported and the
// test still checks the image.
void save(juce::Image const& image, juce::String const& name)
{
    ASSERT_TRUE(duvo::test::saveToGallery(image, name));
}

// A panel of controls laid out in rows, painted with the theme's background.
class Board : public juce::Component
{
public:
    // The theme is held by reference and must outlive the board.
    Board(duvo::BaseTheme& theme, int width) : theme(theme), boardWidth(width) { setLookAndFeel(&theme); }
    // Children lose their look-and-feel before the vector destroys them after this body, so none
    // is destroyed still pointing at the theme.
    ~Board() override
    {
        for (auto& c : children)
            c->setLookAndFeel(nullptr);
        setLookAndFeel(nullptr);
    }

    // Places components left to right with 10 px gaps and wraps when the right edge would pass
    // boardWidth - 10. On a 900 px board at x = 810, a 90 px button would end at 900, beyond 890,
    // so it starts a new row. The board owns each component and returns a reference for further
    // setup.
    template <typename T> T& add(std::unique_ptr<T> component, int width, int height)
    {
        if (x + width > boardWidth - 10)
            newRow();
        component->setBounds(x, y, width, height);
        x += width + 10;
        rowHeight = std::max(rowHeight, height);
        auto& ref = *component;
        addAndMakeVisible(ref);
        children.push_back(std::move(component));
        return ref;
    }

    // The next row starts 12 px below the tallest component of the current row.
    void newRow()
    {
        x = 10;
        y += rowHeight + 12;
        rowHeight = 0;
    }

    // Height is the last row's bottom plus 10 px, so this is called once every row is added.
    void finish() { setSize(boardWidth, y + rowHeight + 10); }

    void paint(juce::Graphics& g) override { theme.paintBackground(g, getWidth(), getHeight()); }

private:
    duvo::BaseTheme& theme;
    int boardWidth;
    int x = 10, y = 10, rowHeight = 0;
    std::vector<std::unique_ptr<juce::Component>> children;
};

// A component that paints with a function (for look-and-feel calls that have no component of their own).
struct Painter : juce::Component
{
    // For theme drawing calls that need a component's size but no real control.
    explicit Painter(std::function<void(juce::Graphics&, Painter&)> f) : paintFunction(std::move(f)) {}
    void paint(juce::Graphics& g) override { paintFunction(g, *this); }
    std::function<void(juce::Graphics&, Painter&)> paintFunction;
};

// A text button in the given state (set once it is on the board: joining a parent resets the state).
juce::TextButton& textButton(Board& board, juce::String const& text, juce::Button::ButtonState state,
                             bool on = false, bool enabled = true, int connected = 0)
{
    // Every text button is 90 × 24; callers may resize it afterwards, as with "Tall 40".
    auto& button = board.add(std::make_unique<juce::TextButton>(text), 90, 24);
    button.setToggleState(on, juce::dontSendNotification);
    button.setEnabled(enabled);
    button.setConnectedEdges(connected);
    button.setState(state);
    return button;
}

std::unique_ptr<juce::ToggleButton> toggle(juce::String const& text, bool on, bool enabled = true,
                                           int radioGroup = 0)
{
    auto button = std::make_unique<juce::ToggleButton>(text);
    button->setToggleState(on, juce::dontSendNotification);
    button->setEnabled(enabled);
    button->setRadioGroupId(radioGroup, juce::dontSendNotification);
    return button;
}

// Every slider spans 0 to 1 without a text box. Two-value styles put the lower thumb at 0.25 and
// the upper at value. The three-value style spans 0.1 to 0.9 with value as the middle thumb. Other
// styles show value alone.
std::unique_ptr<juce::Slider> slider(juce::Slider::SliderStyle style, double value, bool enabled = true)
{
    auto s = std::make_unique<juce::Slider>(style, juce::Slider::NoTextBox);
    s->setRange(0.0, 1.0);
    if (style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical)
    {
        s->setMinAndMaxValues(0.25, value, juce::dontSendNotification);
    }
    else if (style == juce::Slider::ThreeValueHorizontal)
    {
        s->setMinAndMaxValues(0.1, 0.9, juce::dontSendNotification);
        s->setValue(value, juce::dontSendNotification);
    }
    else
    {
        s->setValue(value, juce::dontSendNotification);
    }
    s->setEnabled(enabled);
    return s;
}

void addControls(Board& board, duvo::BaseTheme& theme)
{
    using S = juce::Button::ButtonState;
    textButton(board, "Normal", S::buttonNormal);
    textButton(board, "Over", S::buttonOver);
    textButton(board, "Down", S::buttonDown);
    textButton(board, "On", S::buttonNormal, true);
    textButton(board, "Disabled", S::buttonNormal, false, false);
    textButton(board, "Tall 40", S::buttonNormal).setSize(90, 40);
    board.newRow();
    // A connected group: left | middle | right, the edges between them square.
    auto& left = textButton(board, "Left", S::buttonNormal, false, true, juce::Button::ConnectedOnRight);
    auto& mid = textButton(board, "Mid", S::buttonNormal, true, true,
                           juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    auto& right = textButton(board, "Right", S::buttonOver, false, true, juce::Button::ConnectedOnLeft);
    // The three buttons are moved edge to edge, closing the 10 px gaps the board left between
    // them.
    mid.setTopLeftPosition(left.getRight(), left.getY());
    right.setTopLeftPosition(mid.getRight(), left.getY());
    board.newRow();

    board.add(toggle("Toggle off", false), 120, 24);
    board.add(toggle("Toggle on", true), 120, 24);
    board.add(toggle("Disabled on", true, false), 120, 24);
    // Both radio toggles share group 7.
    board.add(toggle("Radio off", false, true, 7), 110, 24);
    board.add(toggle("Radio on", true, true, 7), 110, 24);
    // Toggles with empty text show the tick box alone.
    board.add(toggle({}, false), 30, 24);
    board.add(toggle({}, true), 30, 24);
    board.add(toggle({}, true, false), 30, 24);
    board.newRow();

    board.add(slider(juce::Slider::LinearHorizontal, 0.3), 200, 20);
    board.add(slider(juce::Slider::LinearHorizontal, 0.7, false), 200, 20);
    board.add(slider(juce::Slider::TwoValueHorizontal, 0.75), 200, 30);
    board.add(slider(juce::Slider::ThreeValueHorizontal, 0.5), 200, 30);
    board.newRow();
    board.add(slider(juce::Slider::LinearVertical, 0.6), 24, 120);
    board.add(slider(juce::Slider::TwoValueVertical, 0.8), 30, 120);
    // Rotaries at the start, at 0.35 and at the end, plus a disabled one in the middle.
    board.add(slider(juce::Slider::Rotary, 0.0), 60, 60);
    board.add(slider(juce::Slider::Rotary, 0.35), 60, 60);
    board.add(slider(juce::Slider::Rotary, 1.0), 60, 60);
    board.add(slider(juce::Slider::Rotary, 0.5, false), 60, 60);
    // A slider with a text box on the right, stepping by 0.1 over 0 to 100.
    auto& withBox = board.add(
        std::make_unique<juce::Slider>(juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight), 240, 24);
    withBox.setRange(0.0, 100.0, 0.1);
    withBox.setValue(42.0);
    board.newRow();

    auto& combo = board.add(std::make_unique<juce::ComboBox>(), 160, 24);
    combo.addItem("Concert Hall", 1);
    combo.addItem("Plate", 2);
    combo.setSelectedId(1, juce::dontSendNotification);
    auto& disabledCombo = board.add(std::make_unique<juce::ComboBox>(), 160, 24);
    disabledCombo.addItem("Disabled", 1);
    disabledCombo.setSelectedId(1, juce::dontSendNotification);
    disabledCombo.setEnabled(false);
    auto& label = board.add(std::make_unique<juce::Label>(juce::String(), "Label 15 px"), 120, 24);
    label.setFont(juce::Font(15.0f));
    auto& editor = board.add(std::make_unique<juce::TextEditor>(), 160, 24);
    editor.setText("Text editor");
    board.newRow();

    // Progress bars (drawn directly: a bar only takes up its value on its timer).
    for (double progress : {0.4, 1.0})
    {
        // A ProgressBar is built on each paint only so that drawProgressBar has a bar to take.
        // value is declared first because the bar keeps a reference to it while it exists.
        board.add(std::make_unique<Painter>(
                      [&theme, progress](juce::Graphics& g, Painter& p)
                      {
                          double value = progress;
                          juce::ProgressBar bar(value);
                          bar.setLookAndFeel(&theme);
                          bar.setSize(p.getWidth(), p.getHeight());
                          theme.drawProgressBar(g, bar, p.getWidth(), p.getHeight(), progress,
                                                progress < 1.0 ? "40%" : "Working");
                          bar.setLookAndFeel(nullptr);
                      }),
                  200, 20);
    }
    board.newRow();

    // The title is set twice, so the box shows "Group box".
    auto& group = board.add(std::make_unique<juce::GroupComponent>(juce::String(), "Group"), 220, 90);
    group.setText("Group box");
    auto& list = board.add(std::make_unique<juce::Viewport>(), 160, 130);
    auto content = std::make_unique<juce::Component>();
    content->setSize(400, 400);
    // The 400 × 400 content is larger than the 160 × 130 view, so both scroll bars appear.
    // release() hands the content to the viewport, which deletes it because of the true argument.
    list.setViewedComponent(content.release(), true);
    list.setScrollBarsShown(true, true);
    auto& header = board.add(std::make_unique<juce::TableHeaderComponent>(), 300, 24);
    header.addColumn("Name", 1, 120);
    header.addColumn("Size", 2, 80);
    header.addColumn("Date", 3, 100);
    // Column 2 is marked as the sort column, ascending.
    header.setSortColumnId(2, true);
    board.newRow();

    // Icon buttons: glyphs, every drawing of the editor, the flat style, the drop-down zone, text beside.
    for (auto glyph :
         {FontAwesomeIcons::SEARCH, FontAwesomeIcons::CHEVRON_LEFT, FontAwesomeIcons::CHEVRON_RIGHT,
          FontAwesomeIcons::LOCK, FontAwesomeIcons::WRENCH, FontAwesomeIcons::ARROW_RIGHT})
    {
        auto button = std::make_unique<duvo::IconButton>("glyph", juce::String());
        button->setIconFromFontAwesome(glyph);
        board.add(std::move(button), 24, 24);
    }
    // Only SVG resources other than logo, header and duvo artwork become icon buttons, each added
    // twice: plain and toggled on.
    for (int i = 0; i < DuvoBinaryData::namedResourceListSize; ++i)
    {
        juce::String const name = DuvoBinaryData::namedResourceList[i];
        int size = 0;
        // The lookup fills size, which createFromImageData needs.
        auto const* data = DuvoBinaryData::getNamedResource(name.toRawUTF8(), size);
        if (!name.endsWith("_svg") || name.startsWithIgnoreCase("logo") ||
            name.startsWithIgnoreCase("header") || name.startsWithIgnoreCase("duvo"))
            continue;
        auto button = std::make_unique<duvo::IconButton>(name, juce::String());
        button->setIcon(juce::Drawable::createFromImageData(data, static_cast<size_t>(size)));
        button->setTooltip(name);
        board.add(std::move(button), 28, 28);
        auto on = std::make_unique<duvo::IconButton>(name, juce::String());
        on->setIcon(juce::Drawable::createFromImageData(data, static_cast<size_t>(size)));
        on->setToggleState(true, juce::dontSendNotification);
        board.add(std::move(on), 28, 28);
    }
    board.newRow();
    auto flat = std::make_unique<duvo::IconButton>("flat", juce::String());
    flat->setIconFromFontAwesome(FontAwesomeIcons::WRENCH);
    // The flat style, shown off here and on below.
    flat->setButtonStyle(duvo::IconButton::Flat);
    board.add(std::move(flat), 24, 24);
    auto flatOn = std::make_unique<duvo::IconButton>("flat on", juce::String());
    flatOn->setIconFromFontAwesome(FontAwesomeIcons::WRENCH);
    flatOn->setButtonStyle(duvo::IconButton::Flat);
    flatOn->setToggleState(true, juce::dontSendNotification);
    board.add(std::move(flatOn), 24, 24);
    auto zone = std::make_unique<duvo::IconButton>("zone", juce::String());
    zone->setIconFromFontAwesome(FontAwesomeIcons::SEARCH);
    zone->setButtonStyle(duvo::IconButton::DropDownZone);
    board.add(std::move(zone), 48, 24);
    auto beside = std::make_unique<duvo::IconButton>("Presets", juce::String());
    beside->setIconFromFontAwesome(FontAwesomeIcons::SEARCH);
    // Styles are flags, so text beside the icon combines with the drop-down zone.
    beside->setButtonStyle(duvo::IconButton::TextBesideIcon | duvo::IconButton::DropDownZone);
    board.add(std::move(beside), 130, 24);
    board.newRow();

    // Window title bar and buttons, toolbar and menu bar, drawn through the theme directly.
    board.add(std::make_unique<Painter>(
                  [&theme](juce::Graphics& g, Painter& p)
                  {
                      // A temporary window only gives drawDocumentWindowTitleBar a window to read.
                      // The title area starts at x 4 and ends 90 px before the right edge.
                      juce::DocumentWindow window("Analyzer settings",
                                                  theme.findColour(duvo::BaseTheme::backgroundColourId),
                                                  juce::DocumentWindow::allButtons, false);
                      window.setLookAndFeel(&theme);
                      theme.drawDocumentWindowTitleBar(window, g, p.getWidth(), p.getHeight(), 4,
                                                       p.getWidth() - 90, nullptr, false);
                      window.setLookAndFeel(nullptr);
                  }),
              400, 26);
    // In JUCE, types 1, 2 and 4 are the minimise, maximise and close buttons. The board takes
    // ownership, and null results are skipped.
    for (int type : {1, 2, 4})
        if (auto* button = theme.createDocumentWindowButton(type))
            board.add(std::unique_ptr<juce::Component>(button), 26, 26);
    board.newRow();
    board.add(std::make_unique<Painter>(
                  [&theme](juce::Graphics& g, Painter& p)
                  {
                      // Menu background and text drawn with the theme's colours and menu font,
                      // with no menu opened.
                      theme.drawPopupMenuBackground(g, p.getWidth(), p.getHeight());
                      g.setColour(theme.findColour(juce::PopupMenu::textColourId));
                      g.setFont(theme.getPopupMenuFont());
                      g.drawText("Pop-up menu in the menu font", 10, 0, p.getWidth() - 20, p.getHeight(),
                                 juce::Justification::centredLeft);
                  }),
              300, 28);
    board.finish();
}

juce::Image snapshot(juce::Component& component)
{
    // Clipped to the component's bounds at scale 1, so image pixels match component pixels.
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

// A header bar painted by the theme, with the logo drawing on the plate.
juce::Image header(duvo::BaseTheme& theme, int width, int titleAreaRight, juce::String const& subtitle,
                   juce::Colour marker)
{
    // A 40 px high image cleared to transparent, so anything the theme leaves unpainted stays
    // transparent.
    juce::Image image(juce::Image::ARGB, width, 40, true);
    juce::Graphics g(image);
    theme.paintHeaderBackground(g, width, 40, titleAreaRight, "Dovidevar Immersive 2", subtitle, marker);
    if (auto logo = juce::Drawable::createFromImageData(
            DuvoBinaryData::duvoDigital_svg, static_cast<size_t>(DuvoBinaryData::duvoDigital_svgSize)))
        logo->drawWithin(g, {8.0f, 0.0f, 80.0f, 40.0f}, juce::RectanglePlacement::centred, 1.0f);
    return image;
}

using duvo::test::countColours;
using duvo::test::differsFrom;
using duvo::test::isNear;
using duvo::test::near;
using duvo::test::shareOfPixels;

// The dark theme's background where its gradient has not started yet (the upper half).
juce::Colour darkBackgroundTop(duvo::BaseTheme& theme)
{
    return theme.findColour(duvo::BaseTheme::backgroundColourId).withMultipliedBrightness(0.75f);
}

// A board of controls shows its theme's background in the margin and, over a good part of it, controls
// drawn in many shades (antialiased edges and text).
void expectControlsOn(juce::Image const& image, juce::Colour margin)
{
    // Pixel (3, 3) lies in the 10 px margin the board leaves free, so only background shows there.
    EXPECT_TRUE(near(image.getPixelAt(3, 3), margin)) << image.getPixelAt(3, 3).toDisplayString(true);
    // At least 200 distinct colours, and over 10 % of pixels differing from the margin colour
    // beyond tolerance 24, show that controls were drawn across much of the board.
    EXPECT_GE(countColours(image), 200);
    EXPECT_GT(shareOfPixels(image, image.getBounds(), differsFrom(margin, 24)), 0.1);
}

using Gallery = duvo::test::DarkThemeDefault;

TEST_F(Gallery, DarkThemeControls)
{
    Board board(theme, 900);
    addControls(board, theme);
    auto const image = snapshot(board);
    save(image, "dark-controls");
    expectControlsOn(image, darkBackgroundTop(theme));
}

TEST_F(Gallery, SteelThemeControls)
{
    duvo::SteelTheme steel;
    Board board(steel, 900);
    addControls(board, steel);
    auto const image = snapshot(board);
    save(image, "steel-controls");
    // The steel texture, light where the dark theme is dark.
    auto const margin = image.getPixelAt(3, 3);
    // The steel margin must be at least 0.2 brighter than the dark theme's top colour.
    EXPECT_GT(margin.getBrightness(), darkBackgroundTop(theme).getBrightness() + 0.2f);
    expectControlsOn(image, margin);
}

TEST_F(Gallery, Headers)
{
    duvo::SteelTheme steel;
    // Five bars 40 px high on a 52 px pitch from y 6, over a grey fill so the gaps stay visible;
    // the last bar spans y 214 to 253 of 260.
    juce::Image image(juce::Image::ARGB, 900, 5 * 52, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::grey);
    struct Case
    {
        duvo::BaseTheme* theme;
        int titleAreaRight;
        char const* subtitle;
        juce::Colour marker;
    };
    // The cases are: no track name, a track name, a marker colour, a title area too narrow for the
    // name, and the steel theme.
    Case const cases[] = {
        {&theme, 400, "", juce::Colours::transparentBlack},
        {&theme, 400, "Vocals 2 (bus)", juce::Colours::transparentBlack},
        {&theme, 400, "Drums", juce::Colour(0xFF3FA7F5)},
        {&theme, 130, "Too narrow for the track name", juce::Colours::transparentBlack},
        {&steel, 400, "Track names are not shown", juce::Colours::red},
    };
    int y = 6;
    for (auto const& c : cases)
    {
        g.drawImageAt(header(*c.theme, 900, c.titleAreaRight, c.subtitle, c.marker), 0, y);
        y += 52;
    }
    save(image, "headers");

    // Grey between the bars; each bar covers its band; the dark bars are dark right of the plate and the
    // steel one white left of its title.
    EXPECT_TRUE(near(image.getPixelAt(450, 2), juce::Colours::grey));
    for (int row = 0; row < 5; ++row)
    {
        SCOPED_TRACE("bar " + std::to_string(row));
        int const top = 6 + 52 * row;
        // Over 90 % of each bar's area must differ from the grey, so the bar covers its band.
        EXPECT_GT(shareOfPixels(image, {0, top, 900, 39}, differsFrom(juce::Colours::grey, 4)), 0.9);
        // The first four bars use the dark theme and are checked at x 600. The steel bar is
        // checked at x 104, just right of the logo's 8 to 88 area.
        if (row < 4)
            EXPECT_LT(image.getPixelAt(600, top + 20).getBrightness(), 0.5f);
        else
            EXPECT_TRUE(near(image.getPixelAt(104, top + 20), juce::Colours::white));
    }
}

TEST_F(Gallery, Backgrounds)
{
    duvo::SteelTheme steel;
    juce::Image image(juce::Image::ARGB, 820, 300, true);
    juce::Graphics g(image);
    {
        // The saved state confines the 400 px clip to the dark background, so the steel background
        // is not clipped.
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(0, 0, 400, 300);
        theme.paintBackground(g, 400, 300);
    }
    // The origin at 420 leaves x 400 to 419 untouched, still transparent from the cleared image.
    g.setOrigin(420, 0);
    steel.paintBackground(g, 400, 300);
    save(image, "backgrounds");

    // Dark on the left (a gradient in its lower half), nothing in the gap, the lighter texture on the right.
    EXPECT_TRUE(near(image.getPixelAt(200, 50), darkBackgroundTop(theme)));
    // The bottom row is darker than y 50, which confirms the gradient in the lower half.
    EXPECT_LT(image.getPixelAt(200, 299).getBrightness(), image.getPixelAt(200, 50).getBrightness());
    EXPECT_EQ(image.getPixelAt(410, 150).getAlpha(), 0);
    EXPECT_GT(image.getPixelAt(600, 150).getBrightness(), image.getPixelAt(200, 50).getBrightness() + 0.2f);
}

// The surround panner over stereo, 5.1 and 7.1.4: the large panner with its header, and the small one; last,
// 7.1.4 panned into the front-right corner at full divergence (the arrows wait at the edges of the view).
TEST_F(Gallery, SurroundPanners)
{
    struct Column
    {
        juce::AudioChannelSet layout;
        juce::Point<float> pan;
        float divergence;
    };
    // The first three columns share pan position and divergence, so they differ only in layout.
    Column const columns[] = {{juce::AudioChannelSet::stereo(), {-0.35f, 0.4f}, 0.45f},
                              {juce::AudioChannelSet::create5point1(), {-0.35f, 0.4f}, 0.45f},
                              {juce::AudioChannelSet::create7point1point4(), {-0.35f, 0.4f}, 0.45f},
                              {juce::AudioChannelSet::create7point1point4(), {1.0f, 1.0f}, 1.0f}};
    // Four 528 px panners on a 538 px pitch plus a 10 px margin make 2162 px. Large panners sit at
    // y 10, small 90 × 90 ones at y 556.
    juce::Image image(juce::Image::ARGB, 4 * 538 + 10, 536 + 120, true);
    juce::Graphics g(image);
    theme.paintBackground(g, image.getWidth(), image.getHeight());
    int x = 10;
    for (auto const& column : columns)
    {
        auto const& layout = column.layout;
        for (bool const small : {false, true})
        {
            duvo::SurroundPanComponent panner;
            // Small panners use static mode and are shown selected.
            panner.setStaticMode(small);
            panner.setSize(small ? 90 : 528, small ? 90 : 536);
            // The channel set becomes the panner's format at 48 kHz.
            panner.setAudioFormat(duvo::ProcessorWrapper::getFormatFromChannelSet(layout, 48000.0));
            panner.setPanPosition(column.pan.x, column.pan.y, 0.3f, juce::dontSendNotification);
            // The second divergence value is two thirds of the first.
            panner.setDivergence(column.divergence, column.divergence * 2.0f / 3.0f, 0.25f,
                                 juce::dontSendNotification);
            panner.getTitleLabel().setText(layout.getDescription(), juce::dontSendNotification);
            panner.setSelected(small);
            g.drawImageAt(snapshot(panner), x, small ? 556 : 10);
        }
        x += 538;
    }
    save(image, "surround-panners");

    // Each panner, large and small, draws its speakers and handles over its own background.
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(columns[k].layout.getDescription().toStdString());
        // The same rectangles the drawing loop used for the large and small panner of column k.
        for (auto const area : {juce::Rectangle<int>(10 + 538 * k, 10, 528, 536),
                                juce::Rectangle<int>(10 + 538 * k, 556, 90, 90)})
        {
            auto const panner = image.getClippedImage(area);
            EXPECT_GE(countColours(panner), 8);
            auto const centre = panner.getPixelAt(panner.getWidth() / 2, panner.getHeight() / 2);
            // Over 2 % of pixels must differ from the centre pixel beyond tolerance 24, so more
            // than plain background was drawn.
            EXPECT_GT(shareOfPixels(panner, panner.getBounds(), differsFrom(centre, 24)), 0.02);
        }
    }
}

TEST_F(Gallery, AboutBox)
{
    duvo::AboutDialog about;
    about.setPlugInName("Dovidevar Immersive 2");
    auto const image = snapshot(about);
    save(image, "about");
    // Opaque all over, with the texts and the logo in many shades.
    EXPECT_GT(shareOfPixels(image, image.getBounds(), [](juce::Colour c) { return c.getAlpha() == 255; }),
              0.99);
    EXPECT_GE(countColours(image), 200);
}

} // namespace

} // namespace gallery_test
