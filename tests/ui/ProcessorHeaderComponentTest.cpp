/*
 * Tests ProcessorHeaderComponent, the bar across the top of a processor editor. It covers the
 * bar's layout, the undo, redo, A/B, copy and preset buttons, the preset search with its result
 * list and keys, what the header hands the theme to paint, the plug-in menu with help and About,
 * and starting the system viewer. HeaderFixture writes three presets into temporary Factory and
 * User folders, resets the processor and builds a HeaderTestUI. Its RecordingHeader keeps
 * problems, opened targets and custom commands instead of acting on them. Most checks click or
 * type and then run the message loop, because the header and editor refresh asynchronously. Tests
 * that set a local theme clear it again before the theme dies, while the UI still exists.
 */
#include "core/EditingCore.h"
#include "editor/VidozevozOzuduzozaUI.h"
#include "plugin/ProcessorEditorWrapper.h"
#include "plugin/VidozevozOzuduzozaPlugIn.h"
#include "plugin/PresetTestSupport.h"
#include "support/Gallery.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/TemporaryFolder.h"
#include "support/TestTheme.h"
#include "ui/DarkTheme.h"
#include "ui/FontAwesome.h"
#include "ui/ProcessorHeaderComponent.h"
#include "ui/ProcessorUI.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace processor_header_component_test
{

namespace
{

using duvo::audio::ProcessorHeaderComponent;
using duvo::presettest::PresetTestProcessor;
using duvo::testing::runMessageLoop;
using duvo::testing::runMessageLoopUntil;

// A theme that measures every title as 200 px wide and paints the header as a grey bar with the track
// colour as a marker square at its left; it records what the header handed it.
class HeaderTestTheme : public duvo::testing::TestTheme
{
public:
    // The pixel checks compare the bar against this value exactly, so it is fully opaque and
    // nothing underneath blends into it.
    static constexpr juce::uint32 barArgb = 0xFF404040;

    // A fixed title width makes the preset box position predictable. With indent 20 the box's left
    // edge is max(20 + 200, (width - 520) / 2), which is 220 at a width of 880.
    float getTitleWidth(juce::String const&) override { return 200.0f; }
    void paintHeaderBackground(juce::Graphics& g, int width, int height, int titleAreaRight,
                               juce::String const& title, juce::String const& subtitle,
                               juce::Colour const& markerColour) override
    {
        // Keeps every argument for the painting tests, then fills the whole bar and a 20 x 20
        // square at (100, 10) in the marker colour. A transparent marker leaves the bar showing at
        // (110, 20).
        ++calls;
        lastTitleAreaRight = titleAreaRight;
        lastTitle = title;
        lastSubtitle = subtitle;
        lastMarker = markerColour;
        g.setColour(juce::Colour(barArgb));
        g.fillRect(0, 0, width, height);
        g.setColour(markerColour);
        g.fillRect(100, 10, 20, 20);
    }

    int calls = 0;
    int lastTitleAreaRight = -1;
    juce::String lastTitle;
    juce::String lastSubtitle;
    juce::Colour lastMarker{0x12345678};
};

// The header with what it would tell the user and hand to the desktop recorded instead.
class RecordingHeader : public ProcessorHeaderComponent
{
public:
    // Menu ids the header does not handle arrive here and are kept in order.
    void customMenuCommand(int commandId) override { customCommands.push_back(commandId); }

    juce::StringArray problems;
    juce::StringArray opened;
    std::vector<int> customCommands;

protected:
    // Problems are collected instead of shown, so tests can count them and read their text.
    void reportProblem(juce::String const& message) override { problems.add(message); }
    // Records the target and reports success without launching anything. Help and logo clicks are
    // checked through the opened list.
    bool openWithSystemViewer(juce::String const& target) override
    {
        opened.add(target);
        return true;
    }
};

// An editor with the header on top and one slider for the level, which shows the processor's value after
// every refresh.
class HeaderTestUI : public duvo::audio::ProcessorUI
{
public:
    explicit HeaderTestUI(PresetTestProcessor* p) : ProcessorUI(p, p)
    {
        // The range -60 to 12 holds every level the tests reach (-40 to 0). setValue therefore
        // never clamps, and sliderShowsLevel can compare exactly.
        levelSlider.setRange(-60.0, 12.0);
        addAndMakeVisible(levelSlider);
        addAndMakeVisible(header);
        // attach connects the header to this UI. An unattached header ignores its buttons, as the
        // layout test shows. Indent 20 is the value the layout cases start from.
        header.attach(this);
        header.enablePresets(true, 20);
        // setSize comes last, so resized lays out the header and slider once both are children.
        setSize(880, 400);
    }

    void updateParameterControls() override
    {
        // The value is set without notification, so showing the processor's level never writes a
        // value back to it.
        levelSlider.setValue(getProcessor()->getParameterValue(PresetTestProcessor::Level),
                             juce::dontSendNotification);
    }
    void resized() override
    {
        ProcessorUI::resized();
        // The header is 48 px tall across the full width. The search list hangs below it in the
        // UI, starting at y 32.
        header.setBounds(0, 0, getWidth(), 48);
        levelSlider.setBounds(10, 60, 300, 24);
    }

    RecordingHeader header;
    juce::Slider levelSlider;
};

struct HeaderFixture : ::testing::Test
{
    HeaderFixture()
    {
        // Order matters here. The folders must exist before the processor is told about them. The
        // presets are written by setting Level and exporting. resetToDefaultSettings then returns
        // Level to 0 (the last export left it at -40), and updatePresetTree picks up the three
        // files before the UI reads them.
        auto const factory = root.getChildFile("Factory");
        auto const user = root.getChildFile("User");
        EXPECT_TRUE(factory.createDirectory().wasOk());
        EXPECT_TRUE(user.createDirectory().wasOk());
        processor.initializePresetHandling(&processor);
        processor.setPresetFolders(factory, user);
        writePreset(factory.getChildFile("Large Hall.xml"), -10.0f);
        writePreset(factory.getChildFile("Small Room.xml"), -30.0f);
        // A non-ASCII name lets the search cases check case-folding beyond ASCII.
        writePreset(user.getChildFile(juce::String::fromUTF8("Grüne Halle.xml")), -40.0f);
        processor.resetToDefaultSettings();
        processor.updatePresetTree();
        ui = std::make_unique<HeaderTestUI>(&processor);
        // The run lets the new UI's first asynchronous refreshes finish before any test acts.
        runMessageLoop(20);
    }
    ~HeaderFixture() override { ui.reset(); }

    void writePreset(juce::File const& file, float level)
    {
        processor.setParameterValue(PresetTestProcessor::Level, level, nullptr, true);
        ASSERT_TRUE(processor.exportToPresetFile(file, false));
    }
    RecordingHeader& header() { return ui->header; }
    float level() const { return processor.getParameterValue(PresetTestProcessor::Level); }
    // Looks a preset up by name, because its index depends on how the tree orders the files.
    // Returns -1 when no preset has that name.
    int presetIndex(juce::String const& name) const
    {
        for (int i = 0; i < processor.getNumOfPresets(); ++i)
            if (processor.getPresetName(i) == name)
                return i;
        return -1;
    }
    // The field reports text changes through the message loop.
    void type(juce::String const& text)
    {
        // The second argument makes the field send a change notification. That notification is
        // delivered through the message loop, which the following run drains.
        header().getPresetSearchField().setText(text, true);
        runMessageLoop(10);
    }
    void click(juce::Button& button)
    {
        button.triggerClick();
        runMessageLoop(10);
    }
    // The slider shows the processor's level once the editor's refreshes have run.
    bool sliderShowsLevel()
    {
        // Polls the message loop until the slider catches up. The tolerance absorbs the
        // float-to-double difference between the processor's level and the slider value.
        return runMessageLoopUntil([&] { return std::abs(ui->levelSlider.getValue() - level()) < 1.0e-4; });
    }

    // A folder of this process, straight under the temporary folder: CTest runs the fixture's tests side by
    // side, and two of them creating a shared parent at once would see one mkdir fail.
    duvo::test::TemporaryFolder scratch{"duvo-header-test"};
    // scratch is declared before root, so the folder exists before root reads it.
    juce::File root = scratch.get();
    PresetTestProcessor processor;
    std::unique_ptr<HeaderTestUI> ui;
};

// ---- layout -----------------------------------------------------------------------------------------------

TEST(ProcessorHeaderLayout, BeforeAttachTheBoxUsesTheDefaultTitleWidthAndReadsReset)
{
    // This header is never attached to a UI and never gets a theme.
    ProcessorHeaderComponent header;
    header.setSize(800, 48);
    EXPECT_EQ(header.getCurrentPresetButton().getButtonText(), juce::translate("Reset"));
    // left = max(0 + 120, (800 - 520) / 2) = 140
    EXPECT_EQ(header.getPresetBoxIndent(), 140 + 152);
    // The name box starts 176 px past the left edge (316) and ends 240 px before the right edge
    // (at 560), where the search button begins. The menu button sits 40 px from the right edge.
    EXPECT_EQ(header.getCurrentPresetButton().getBounds(), juce::Rectangle<int>(316, 8, 800 - 140 - 416, 24));
    EXPECT_EQ(header.getPresetSearchField().getBounds(), header.getCurrentPresetButton().getBounds());
    EXPECT_EQ(header.getSearchPresetButton().getBounds(), juce::Rectangle<int>(560, 8, 24, 24));
    EXPECT_EQ(header.getMenuButton().getBounds(), juce::Rectangle<int>(760, 8, 32, 24));
    // The search field shares the name box's bounds but stays hidden until the search opens.
    EXPECT_FALSE(header.getPresetSearchField().isVisible());
    EXPECT_TRUE(header.getASettingsButton().getToggleState());
    EXPECT_FALSE(header.getBSettingsButton().getToggleState());
    // A button clicked before anything is attached does nothing.
    juce::Button* const buttons[] = {&header.getUndoButton(),        &header.getRedoButton(),
                                     &header.getBSettingsButton(),   &header.getCopyButton(),
                                     &header.getNextPresetButton(),  &header.getCurrentPresetButton(),
                                     &header.getSearchPresetButton()};
    // buttonClicked is called directly, without any mouse events. With nothing attached, each call
    // is ignored: A stays active and no search opens.
    for (auto* button : buttons)
        header.buttonClicked(button);
    EXPECT_TRUE(header.getASettingsButton().getToggleState());
    EXPECT_FALSE(header.isSearchOpen());
}

TEST_F(HeaderFixture, TitleWidthAndIndentPlaceThePresetBox)
{
    HeaderTestTheme theme;
    ui->setLookAndFeel(&theme);
    struct Case
    {
        int width;
        int indent;
        int left;
    };
    // 880 with indent 20 and title 200: left 220 (previous at 372, name box 396 to 640); 1400: centred.
    for (auto const c : {Case{880, 20, 220}, Case{1400, 20, 440}, Case{880, 200, 400}})
    {
        SCOPED_TRACE(c.width);
        header().enablePresets(true, c.indent);
        header().setSize(c.width, 48);
        // setSize does not call resized when the size is unchanged. Here the header is already 880
        // wide and only the indent changed, so resized is called explicitly.
        header().resized();
        // For example, at 1400 wide: left = max(220, 440) = 440. The indent is then 592 and the
        // box runs from 616 to 1160.
        EXPECT_EQ(header().getPresetBoxIndent(), c.left + 152);
        auto const box = header().getCurrentPresetButton().getBounds();
        EXPECT_EQ(box.getX(), c.left + 176);
        EXPECT_EQ(box.getRight(), c.width - 240);
    }
    ui->setLookAndFeel(nullptr);
}

TEST_F(HeaderFixture, DisablingPresetsHidesExactlyThePresetBox)
{
    // Only the four preset controls are hidden. Undo, redo, A, B, copy and menu stay visible.
    header().enablePresets(false, 0);
    EXPECT_FALSE(header().getPreviousPresetButton().isVisible());
    EXPECT_FALSE(header().getNextPresetButton().isVisible());
    EXPECT_FALSE(header().getCurrentPresetButton().isVisible());
    EXPECT_FALSE(header().getSearchPresetButton().isVisible());
    juce::Button* const staying[] = {&header().getUndoButton(),      &header().getRedoButton(),
                                     &header().getASettingsButton(), &header().getBSettingsButton(),
                                     &header().getCopyButton(),      &header().getMenuButton()};
    for (auto* button : staying)
        EXPECT_TRUE(button->isVisible()) << button->getName();
    // Enabling presets again must bring the name box back.
    header().enablePresets(true, 20);
    EXPECT_TRUE(header().getCurrentPresetButton().isVisible());
}

// ---- actions
// ------------------------------------------------------------------------------------------------

TEST_F(HeaderFixture, EveryHeaderActionChangesTheSettingsItNamesAndTheControlsShowThem)
{
    int const large = presetIndex("Large Hall");
    int const green = presetIndex(juce::String::fromUTF8("Grüne Halle"));
    // The wrap-around cases start from the last index and expect to reach it again.
    int const last = processor.getNumOfPresets() - 1;
    ASSERT_GE(large, 0);
    ASSERT_GE(green, 0);

    struct Case
    {
        char const* name;
        std::function<void()> prepare;
        std::function<void()> act;
        float level;
        juce::String presetName; // empty: not checked
        bool aActive;
    };
    // The cases run in order on one processor, and each starts where the previous one left off.
    // For example, redo expects -20 because the undo case just went back to -6.
    std::vector<Case> const cases = {
        {"undo",
         [&]
         {
             // -6 is stored as an undo state and -20 becomes current, so one undo must return to
             // -6.
             processor.setParameterValue(PresetTestProcessor::Level, -6.0f, nullptr, true);
             processor.storeUndoState();
             processor.setParameterValue(PresetTestProcessor::Level, -20.0f, nullptr, true);
         },
         [&] { click(header().getUndoButton()); },
         -6.0f,
         {},
         true},
        {"redo", [] {}, [&] { click(header().getRedoButton()); }, -20.0f, {}, true},
        {"undo with nothing left to undo",
         [&]
         {
             // Draining every undo step ends at -6, so the click finds nothing to undo and the
             // level stays there.
             while (processor.getNumOfUndoSteps() > 0)
                 processor.undo();
         },
         [&] { click(header().getUndoButton()); },
         -6.0f,
         {},
         true},
        {"redo with nothing left to redo",
         [&]
         {
             // Draining every redo step goes back to -20. The click then has nothing to redo.
             while (processor.getNumOfRedoSteps() > 0)
                 processor.redo();
         },
         [&] { click(header().getRedoButton()); },
         -20.0f,
         {},
         true},
        // The alternate slot holds the settings of set-up (level 0).
        {"B", [] {}, [&] { click(header().getBSettingsButton()); }, 0.0f, {}, false},
        {"B again does nothing", [] {}, [&] { click(header().getBSettingsButton()); }, 0.0f, {}, false},
        {"A", [] {}, [&] { click(header().getASettingsButton()); }, -20.0f, {}, true},
        {"A again does nothing", [] {}, [&] { click(header().getASettingsButton()); }, -20.0f, {}, true},
        {"copy A to B, then B",
         [&] { click(header().getCopyButton()); },
         [&] { click(header().getBSettingsButton()); },
         -20.0f,
         {},
         false},
        {"back to A", [] {}, [&] { click(header().getASettingsButton()); }, -20.0f, {}, true},
        {"choose from the preset menu", [] {},
         [&] { ui->handlePresetMenuResult(duvo::audio::ProcessorUI::firstPresetItemId + large); }, -10.0f,
         "Large Hall", true},
        {"next wraps around after the last preset",
         [&] { ASSERT_TRUE(processor.setCurrentPresetIndex(last)); },
         [&] { click(header().getNextPresetButton()); }, 0.0f, processor.getPresetName(0), true},
        {"previous wraps around before the first", [] {}, [&] { click(header().getPreviousPresetButton()); },
         processor.getPresetName(last) == "Small Room" ? -30.0f : -40.0f, processor.getPresetName(last),
         true},
        {"search and pick", [] {},
         [&]
         {
             // Opens the search and types. Exactly one result must match. A click on row 0 is then
             // simulated with a synthetic mouse event on the UI.
             click(header().getSearchPresetButton());
             type("large");
             ASSERT_EQ(header().getSearchResults().size(), 1u);
             header().listBoxItemClicked(
                 0, juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, {}, {}, {},
                                     {}, {}, ui.get(), ui.get(), juce::Time::getCurrentTime(), {},
                                     juce::Time::getCurrentTime(), 1, false));
         },
         -10.0f, "Large Hall", true},
    };
    // The wrap cases rely on Reset being the first preset.
    ASSERT_EQ(processor.getPresetName(0), "Reset");
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.prepare();
        // The run lets the refreshes caused by prepare settle before act, so the checks see only
        // what act changed.
        runMessageLoop(10);
        c.act();
        EXPECT_FLOAT_EQ(level(), c.level);
        EXPECT_TRUE(sliderShowsLevel());
        EXPECT_EQ(header().getASettingsButton().getToggleState(), c.aActive);
        EXPECT_EQ(header().getBSettingsButton().getToggleState(), !c.aActive);
        // The copy glyph points right while A is active and left while B is active.
        EXPECT_EQ(header().getCopyButton().getGlyph(),
                  juce::String(c.aActive ? FontAwesomeIcons::ARROW_RIGHT : FontAwesomeIcons::ARROW_LEFT));
        if (c.presetName.isNotEmpty())
        {
            EXPECT_EQ(processor.getCurrentPresetName(), c.presetName);
            EXPECT_EQ(header().getCurrentPresetButton().getButtonText(), c.presetName);
        }
        // No action may leave the search open, including the search-and-pick case, which has to
        // close it.
        EXPECT_FALSE(header().isSearchOpen());
    }
}

TEST_F(HeaderFixture, TheCurrentPresetButtonOpensThePresetMenuAndFollowsTheName)
{
    // The menu is checked as the click opens it: no window of this test has the keyboard focus, and an
    // open menu closes itself on its first check of the focus (a twentieth of a second later; a loaded
    // machine may take longer than that to get back to the test).
    header().buttonClicked(&header().getCurrentPresetButton());
    // A modal component count above zero shows that the click opened the menu.
    EXPECT_GT(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    juce::PopupMenu::dismissAllActiveMenus();
    // The run lets the dismissed menu go away before the rename.
    runMessageLoop(20);
    // Renaming the current preset must reach the button's text immediately, with no message loop
    // run.
    processor.setCurrentPresetName("Renamed");
    EXPECT_EQ(header().getCurrentPresetButton().getButtonText(), "Renamed");
}

// ---- search
// -------------------------------------------------------------------------------------------------

TEST_F(HeaderFixture, OpeningTheSearchSwapsTheNameForAFocusedFieldAndClosingRestoresIt)
{
    click(header().getSearchPresetButton());
    ASSERT_TRUE(header().isSearchOpen());
    auto* list = header().getPresetSearchResults();
    ASSERT_NE(list, nullptr);
    // The list is a child of the UI rather than the header. It runs from y 32 to 272, past the 48
    // px header, which would clip a child of its own. Its x and width match the name box.
    EXPECT_EQ(list->getParentComponent(), ui.get());
    EXPECT_EQ(list->getBounds(), juce::Rectangle<int>(header().getCurrentPresetButton().getX(), 32,
                                                      header().getCurrentPresetButton().getWidth(), 240));
    EXPECT_FALSE(header().getCurrentPresetButton().isVisible());
    EXPECT_TRUE(header().getPresetSearchField().isVisible());
    EXPECT_TRUE(header().getPresetSearchField().getText().isEmpty());
    // Typing a query and closing the search again must leave every value untouched.
    auto const before = processor.values();
    type("hall");
    click(header().getSearchPresetButton());
    EXPECT_FALSE(header().isSearchOpen());
    EXPECT_EQ(header().getPresetSearchResults(), nullptr);
    EXPECT_TRUE(header().getCurrentPresetButton().isVisible());
    EXPECT_FALSE(header().getPresetSearchField().isVisible());
    EXPECT_EQ(processor.values(), before);
}

TEST_F(HeaderFixture, SearchFindsPlainTextIgnoringCaseAndSaysWhenNothingMatches)
{
    click(header().getSearchPresetButton());
    auto names = [&]
    {
        // Keeps only the name part of each result.
        juce::StringArray found;
        for (auto const& result : header().getSearchResults())
            found.add(std::get<0>(result));
        return found;
    };
    struct Case
    {
        char const* text;
        juce::StringArray expected;
    };
    juce::String const green = juce::String::fromUTF8("Grüne Halle");
    Case const cases[] = {
        {"", {"Reset", "Large Hall", "Small Room", green}},
        {"HALL", {"Large Hall", green}}, // a factory and a user preset, in list order
        {"room", {"Small Room"}},        // factory only
        {"grün", {green}},               // user preset, text beyond ASCII
        {"GRÜNE", {green}},
        {"l.*e", {}}, // pattern characters are plain text
        {"zzz", {}},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.text);
        type(juce::String::fromUTF8(c.text));
        EXPECT_EQ(names(), c.expected);
        auto* list = header().getPresetSearchResults();
        ASSERT_NE(list, nullptr);
        // A query that matches nothing still shows one row, which holds a message. Empty text
        // never counts as no match.
        bool const noMatch = c.expected.isEmpty() && juce::String(c.text).isNotEmpty();
        EXPECT_EQ(header().getNumRows(), noMatch ? 1 : c.expected.size());
        if (noMatch)
        {
            // The one row says so and loads nothing when clicked.
            juce::Image row(juce::Image::ARGB, 200, 20, true);
            {
                juce::Graphics g(row);
                // The message row must contain text drawn in a colour near white.
                header().paintListBoxItem(0, g, 200, 20, true);
            }
            EXPECT_FALSE(
                duvo::test::findPixels(row, duvo::test::isNear(juce::Colours::white, 100)).isEmpty());
            auto const before = processor.values();
            // Choosing the message row must load nothing.
            header().chooseSearchResult(0);
            EXPECT_EQ(processor.values(), before);
        }
    }
}

TEST_F(HeaderFixture, SearchKeysMoveTheHighlightLoadWithReturnAndCloseWithEscape)
{
    // Calls keyPressed on the field directly. The return value says whether the key was handled.
    auto press = [&](int keyCode)
    { return header().getPresetSearchField().keyPressed(juce::KeyPress(keyCode)); };
    // Escape closes the search without loading anything.
    click(header().getSearchPresetButton());
    type("hall");
    auto const before = processor.values();
    EXPECT_TRUE(press(juce::KeyPress::escapeKey));
    EXPECT_FALSE(header().isSearchOpen());
    EXPECT_TRUE(header().getCurrentPresetButton().isVisible());
    EXPECT_EQ(processor.values(), before);

    // "hall" finds "Large Hall" and then the user's "Grüne Halle": down, down, up highlights the first.
    click(header().getSearchPresetButton());
    type("hall");
    ASSERT_EQ(header().getSearchResults().size(), 2u);
    auto* list = header().getPresetSearchResults();
    ASSERT_NE(list, nullptr);
    // With nothing highlighted, the first down arrow highlights row 0.
    EXPECT_TRUE(press(juce::KeyPress::downKey));
    EXPECT_EQ(list->getSelectedRow(), 0);
    EXPECT_TRUE(press(juce::KeyPress::downKey));
    EXPECT_TRUE(press(juce::KeyPress::downKey));
    EXPECT_EQ(list->getSelectedRow(), 1) << "the highlight stops at the last row";
    EXPECT_TRUE(press(juce::KeyPress::upKey));
    EXPECT_EQ(list->getSelectedRow(), 0);
    EXPECT_TRUE(press(juce::KeyPress::returnKey));
    EXPECT_FLOAT_EQ(level(), -10.0f);
    EXPECT_EQ(header().getCurrentPresetButton().getButtonText(), "Large Hall");
    EXPECT_FALSE(header().isSearchOpen());

    // Return without a highlight loads the first result; with no result it keeps the search open.
    click(header().getSearchPresetButton());
    type("room");
    // With no row highlighted, Return loads the first result, Small Room, at -30.
    EXPECT_TRUE(press(juce::KeyPress::returnKey));
    EXPECT_FLOAT_EQ(level(), -30.0f);
    EXPECT_FALSE(header().isSearchOpen());
    click(header().getSearchPresetButton());
    type("zzz");
    auto const unchanged = processor.values();
    // Return is still consumed when there are no results, but the search stays open and nothing
    // loads.
    EXPECT_TRUE(press(juce::KeyPress::returnKey));
    EXPECT_TRUE(header().isSearchOpen());
    EXPECT_EQ(processor.values(), unchanged);
    // Other keys still edit the text.
    EXPECT_TRUE(press(juce::KeyPress::backspaceKey));
    // The edited text is checked only after a message loop run.
    runMessageLoop(10);
    EXPECT_EQ(header().getPresetSearchField().getText(), "zz");
}

TEST_F(HeaderFixture, PickingAResultCanBeUndoneLikeAMenuPick)
{
    // -3 is stored and -5 is current. Picking a result adds exactly one undo step, and that undo
    // returns to -5, the state just before the pick.
    processor.setParameterValue(PresetTestProcessor::Level, -3.0f, nullptr, true);
    processor.storeUndoState();
    processor.setParameterValue(PresetTestProcessor::Level, -5.0f, nullptr, true);
    auto const undoSteps = processor.getNumOfUndoSteps();
    click(header().getSearchPresetButton());
    type("small");
    header().chooseSearchResult(0);
    EXPECT_FLOAT_EQ(level(), -30.0f);
    EXPECT_EQ(header().getCurrentPresetButton().getButtonText(), "Small Room");
    EXPECT_FALSE(header().isSearchOpen());
    EXPECT_EQ(processor.getNumOfUndoSteps(), undoSteps + 1);
    click(header().getUndoButton());
    EXPECT_FLOAT_EQ(level(), -5.0f);
}

TEST_F(HeaderFixture, ResultRowsUseTheThemeColours)
{
    HeaderTestTheme theme;
    // Two colours that no default uses. They must reach the list background and the row highlight.
    theme.setColour(duvo::BaseTheme::backgroundColourId, juce::Colour(0xFF102030));
    theme.setColour(duvo::BaseTheme::highlightColourId, juce::Colour(0xFFE0C000));
    ui->setLookAndFeel(&theme);
    click(header().getSearchPresetButton());
    type("hall");
    ASSERT_NE(header().getPresetSearchResults(), nullptr);
    EXPECT_EQ(header().getPresetSearchResults()->findColour(juce::ListBox::backgroundColourId),
              juce::Colour(0xFF102030));
    for (bool selected : {false, true})
    {
        juce::Image row(juce::Image::ARGB, 200, 20, true);
        {
            juce::Graphics g(row);
            header().paintListBoxItem(0, g, 200, 20, selected);
        }
        // (198, 1) sits near the top right corner, away from any text, so it shows the row
        // background: the highlight when selected, the plain background otherwise.
        EXPECT_EQ(row.getPixelAt(198, 1), juce::Colour(selected ? 0xFFE0C000 : 0xFF102030));
        auto const textColour = selected ? juce::Colours::black : juce::Colours::white;
        // Text is drawn black on the highlight and white on the background.
        EXPECT_FALSE(duvo::test::findPixels(row, duvo::test::isNear(textColour, 40)).isEmpty());
    }
    // The search is closed before the theme is cleared, so the list is gone before the theme dies.
    click(header().getSearchPresetButton());
    ui->setLookAndFeel(nullptr);
}

// ---- painting
// -----------------------------------------------------------------------------------------------

TEST_F(HeaderFixture, PaintingHandsTheThemeTheTrackNameAndColourOrNothing)
{
    HeaderTestTheme theme;
    ui->setLookAndFeel(&theme);
    struct Case
    {
        char const* name;
        std::function<void()> setUp;
        juce::String subtitle;
        juce::Colour marker;
    };
    // Each case keeps the properties of the one before it. The third case overwrites the name and
    // colour with values of other types, and the header must treat those as no track information.
    Case const cases[] = {
        {"no track information", [] {}, {}, juce::Colours::transparentBlack},
        {"host track",
         [&]
         {
             processor.setProperty(duvo::audio::BaseAudioProcessor::trackNamePropertyId,
                                   std::string("Vocals"), false);
             processor.setProperty(duvo::audio::BaseAudioProcessor::trackColourPropertyId, 0xFF20C040u,
                                   false);
         },
         "Vocals", juce::Colour(0xFF20C040)},
        {"values of another type",
         [&]
         {
             processor.setProperty(duvo::audio::BaseAudioProcessor::trackNamePropertyId, 42, false);
             processor.setProperty(duvo::audio::BaseAudioProcessor::trackColourPropertyId, std::string("red"),
                                   false);
         },
         {},
         juce::Colours::transparentBlack},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.setUp();
        // The header is painted over white, so any area it leaves unpainted shows white.
        auto const image = duvo::test::paintComponent(header(), juce::Colours::white);
        EXPECT_EQ(theme.lastTitle, "Preset Test");
        EXPECT_EQ(theme.lastSubtitle, c.subtitle);
        EXPECT_EQ(theme.lastMarker, c.marker);
        // The title area ends 16 px before the preset box indent.
        EXPECT_EQ(theme.lastTitleAreaRight, header().getPresetBoxIndent() - 16);
        // The title area shows the bar; the marker square shows the track colour over it.
        EXPECT_EQ(image.getPixelAt(95, 4), juce::Colour(HeaderTestTheme::barArgb));
        EXPECT_EQ(image.getPixelAt(110, 20),
                  c.marker.isTransparent() ? juce::Colour(HeaderTestTheme::barArgb) : c.marker);
        // The shadow below the bar fades out over the white background.
        auto const top = image.getPixelAt(400, 40);
        auto const bottom = image.getPixelAt(400, 45);
        EXPECT_LT(top.getBrightness(), bottom.getBrightness());
        EXPECT_GT(top.getBrightness(), 0.7f);
    }
    ui->setLookAndFeel(nullptr);
}

TEST_F(HeaderFixture, TheDarkThemeShowsTheTitleAndTheTrackMarker)
{
    duvo::DarkTheme theme;
    ui->setLookAndFeel(&theme);
    // resized is called so the layout takes the dark theme's title width.
    header().resized();
    juce::Colour const trackColour(0xFF20C040);
    for (bool withTrack : {false, true})
    {
        SCOPED_TRACE(withTrack ? "host track" : "no track information");
        if (withTrack)
        {
            processor.setProperty(duvo::audio::BaseAudioProcessor::trackNamePropertyId, std::string("Vocals"),
                                  false);
            processor.setProperty(duvo::audio::BaseAudioProcessor::trackColourPropertyId,
                                  static_cast<unsigned int>(trackColour.getARGB()), false);
        }
        auto const image = duvo::test::paintComponent(header());
        // The title is written in white between the logo plate and the preset box.
        auto const titleArea = juce::Rectangle<int>(120, 0, header().getPresetBoxIndent() - 16 - 120, 40);
        auto const title = image.getClippedImage(titleArea).createCopy();
        EXPECT_FALSE(duvo::test::findPixels(title, duvo::test::isNear(juce::Colours::white, 30)).isEmpty());
        // The track marker (below the title, at its left) takes the track colour; without a track there is
        // none.
        auto const marker = duvo::test::findPixels(image.getClippedImage({118, 20, 20, 20}).createCopy(),
                                                   duvo::test::isNear(trackColour, 20));
        EXPECT_EQ(marker.isEmpty(), !withTrack);
    }
    ui->setLookAndFeel(nullptr);
}

TEST_F(HeaderFixture, WithoutAThemeTheBarIsWhite)
{
    // A stock look and feel is not one of the product themes, so the header falls back to a white
    // bar. The black background makes any unpainted pixel show.
    juce::LookAndFeel_V4 plain;
    ui->setLookAndFeel(&plain);
    auto const image = duvo::test::paintComponent(header(), juce::Colours::black);
    EXPECT_EQ(image.getPixelAt(100, 2), juce::Colours::white);
    EXPECT_EQ(image.getPixelAt(300, 38), juce::Colours::white);
    ui->setLookAndFeel(nullptr);
}

// ---- plug-in menu, help and About
// ------------------------------------------------------------------------------

TEST_F(HeaderFixture, PlugInMenuListsPreferencesOnlyWhenThereAreRows)
{
    // The menu is rebuilt before each read. Each entry's id is collected in order, with 0 marking
    // the separator.
    auto itemIds = [&]
    {
        header().updatePlugInMenu();
        std::vector<int> ids;
        for (juce::PopupMenu::MenuItemIterator it(header().getPlugInMenu()); it.next();)
            ids.push_back(it.getItem().itemID);
        return ids;
    };
    EXPECT_EQ(itemIds(), (std::vector<int>{8194, 0, 8193}));
    ui->setupAsPlugIn(); // the editor's language and tooltip rows
    // setupAsPlugIn gives the preferences page rows, and the preferences entry appears.
    EXPECT_EQ(itemIds(), (std::vector<int>{8194, 8196, 0, 8193}));
    juce::PopupMenu::MenuItemIterator it(header().getPlugInMenu());
    // Walks to the entry with id 8193, which the About text identifies.
    while (it.next() && it.getItem().itemID != 8193)
        ;
    EXPECT_EQ(it.getItem().text, "About Preset Test...");
}

TEST_F(HeaderFixture, PlugInMenuResultsReachTheirCommands)
{
    // The logo click goes through openWithSystemViewer and is recorded rather than launched.
    click(header().getLogoButton());
    EXPECT_EQ(header().opened, juce::StringArray(ProcessorHeaderComponent::vendorHomePage));

    // The header does not handle ids 0 and 4711. They go to customMenuCommand in order and change
    // no setting.
    header().handlePlugInMenuResult(0);
    header().handlePlugInMenuResult(4711);
    EXPECT_EQ(header().customCommands, (std::vector<int>{0, 4711}));
    EXPECT_FLOAT_EQ(level(), 0.0f);

    ui->setupAsPlugIn();
    // After setupAsPlugIn, the preferences item creates the UI's preferences page.
    header().handlePlugInMenuResult(ProcessorHeaderComponent::preferencesItemId);
    EXPECT_NE(ui->getPreferencesPage(), nullptr);

    header().handlePlugInMenuResult(ProcessorHeaderComponent::aboutItemId);
    juce::DialogWindow* about = nullptr;
    // The About window opens asynchronously. It is found by scanning the desktop's windows for a
    // dialog with that name.
    runMessageLoopUntil(
        [&]
        {
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                if (auto* window =
                        dynamic_cast<juce::DialogWindow*>(juce::Desktop::getInstance().getComponent(i)))
                    if (window->getName() == "About Preset Test")
                        about = window;
            return about != nullptr;
        });
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isAlwaysOnTop());
    EXPECT_TRUE(about->isCurrentlyModal());
    // The SafePointer becomes null once the window is deleted after leaving its modal state.
    juce::Component::SafePointer<juce::DialogWindow> window(about);
    about->exitModalState(0);
    runMessageLoopUntil([&] { return window == nullptr; });
    EXPECT_EQ(window, nullptr);
}

struct HelpFixture : HeaderFixture
{
    HelpFixture()
    {
        // Help is looked up under this Resources folder inside the temporary root.
        resources = root.getChildFile("Resources");
        header().setResourcesFolder(resources);
        // setLanguageFromCode changes a setting that outlives the fixture, so the language in use
        // is saved here and restored in the destructor.
        savedLanguage = duvo::editing::properties::getLanguageCode();
    }
    ~HelpFixture() override { duvo::editing::properties::setLanguageFromCode(savedLanguage); }

    juce::File page(juce::String const& language)
    {
        return resources.getChildFile("Help").getChildFile(language).getChildFile("presettest.html");
    }
    void writeHelp(juce::String const& language)
    {
        // Help needs both the bundle index (Help/<language>/index.html) and the product page
        // beside it. The missing-page test shows the index alone is not enough.
        auto const index = ProcessorHeaderComponent::getBundleHelpFile(resources, language);
        ASSERT_TRUE(index.create().wasOk());
        ASSERT_TRUE(page(language).replaceWithText("<html></html>"));
    }

    juce::File resources;
    std::string savedLanguage;
};

TEST_F(HelpFixture, HelpOpensThePageOfTheLanguageOrTheEnglishOne)
{
    writeHelp("en");
    struct Case
    {
        char const* language;
        bool germanPages;
        char const* opened;
    };
    // An English user gets English. A German user gets English while no German pages exist. The
    // same user gets German once the third case writes German pages.
    Case const cases[] = {{"en", false, "en"}, {"de", false, "en"}, {"de", true, "de"}};
    for (auto const& c : cases)
    {
        SCOPED_TRACE(juce::String(c.language) + (c.germanPages ? " with German pages" : ""));
        if (c.germanPages)
            writeHelp("de");
        duvo::editing::properties::setLanguageFromCode(c.language);
        header().opened.clear();
        header().handlePlugInMenuResult(ProcessorHeaderComponent::helpItemId);
        EXPECT_EQ(header().opened, juce::StringArray(page(c.opened).getFullPathName()));
        EXPECT_TRUE(header().problems.isEmpty());
    }
}

TEST_F(HelpFixture, AMissingHelpPageIsReportedAndNothingIsOpened)
{
    duvo::editing::properties::setLanguageFromCode("en");
    // With no help files at all, showHelp fails, opens nothing and reports one problem naming the
    // English page's path.
    EXPECT_FALSE(header().showHelp());
    ASSERT_EQ(header().problems.size(), 1);
    EXPECT_TRUE(header().problems[0].contains(page("en").getFullPathName())) << header().problems[0];
    EXPECT_TRUE(header().opened.isEmpty());

    // An index without the product's page is no help either.
    ASSERT_TRUE(ProcessorHeaderComponent::getBundleHelpFile(resources, "en").create().wasOk());
    EXPECT_FALSE(header().showHelp());
    EXPECT_EQ(header().problems.size(), 2);
    EXPECT_TRUE(header().opened.isEmpty());
}

TEST(ProcessorHeaderHelp, ProductPageNameDropsBlanksAndColons)
{
    auto const index = juce::File("/x/Help/en/index.html");
    // The page sits beside the index. Its name is the product name in lower case with blanks and
    // colons dropped, so "Verb: Two" becomes verbtwo.html.
    EXPECT_EQ(ProcessorHeaderComponent::getProductHelpPage(index, "Dovidevar Immersive 2").getFullPathName(),
              "/x/Help/en/dovidevarimmersive2.html");
    EXPECT_EQ(ProcessorHeaderComponent::getProductHelpPage(index, "Verb: Two").getFileName(), "verbtwo.html");
    EXPECT_EQ(ProcessorHeaderComponent::getBundleHelpFile(juce::File("/b/Contents/Resources"), "zh-hans")
                  .getFullPathName(),
              "/b/Contents/Resources/Help/zh-hans/index.html");
}

} // namespace

namespace
{

TEST(ProductEditorHeader, TheProductEditorCarriesTheHeaderWithItsPresetsAndPreferences)
{
    // The real plug-in is used here, not the test processor. The header must sit in the product UI
    // at full width, show the settings manager's current preset and offer preferences.
    std::unique_ptr<juce::AudioProcessor> plugIn(createPluginFilter());
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugIn->createEditor());
    auto* bridge = dynamic_cast<duvo::ProcessorEditorWrapper*>(editor.get());
    ASSERT_NE(bridge, nullptr);
    auto* ui = dynamic_cast<duvo::audio::VidozevozOzuduzozaUI*>(bridge->getUserInterface());
    ASSERT_NE(ui, nullptr);
    auto& header = ui->getHeader();
    EXPECT_EQ(header.getParentComponent(), ui);
    EXPECT_EQ(header.getBounds().getWidth(), ui->getWidth());
    EXPECT_EQ(header.getProductName(), "Dovidevar Immersive 2");
    EXPECT_TRUE(header.getCurrentPresetButton().isVisible());
    EXPECT_EQ(header.getCurrentPresetButton().getButtonText(),
              ui->getSettingsManager()->getCurrentPresetName());
    header.updatePlugInMenu();
    bool hasPreferences = false;
    for (juce::PopupMenu::MenuItemIterator it(header.getPlugInMenu()); it.next();)
        hasPreferences = hasPreferences || it.getItem().itemID == ProcessorHeaderComponent::preferencesItemId;
    EXPECT_TRUE(hasPreferences);
    // The product page is named after the processor.
    EXPECT_EQ(
        ProcessorHeaderComponent::getProductHelpPage(juce::File("/h/index.html"), header.getProductName())
            .getFileName(),
        "dovidevarimmersive2.html");
    editor.reset();
}

} // namespace

namespace
{

// The header's own viewer start, with what it would tell the user recorded.
class ViewerHeader : public ProcessorHeaderComponent
{
public:
    using ProcessorHeaderComponent::openWithSystemViewer;
    // Unlike RecordingHeader, this header keeps the real viewer start and records only the
    // problems it reports.
    juce::StringArray problems;

protected:
    void reportProblem(juce::String const& message) override { problems.add(message); }
};

// Runs the body with PATH set to the folder, then puts PATH back.
template <typename Body> void withPath(juce::File const& folder, Body&& body)
{
    // The viewer is looked up only in the given folder while the body runs. The caller's PATH is
    // saved first and put back afterwards.
    auto const saved = juce::SystemStats::getEnvironmentVariable("PATH", {});
    ::setenv("PATH", folder.getFullPathName().toRawUTF8(), 1);
    body();
    ::setenv("PATH", saved.toRawUTF8(), 1);
}

TEST(ProcessorHeaderViewer, TheTargetReachesTheViewerAsOneArgumentAndAMissingViewerIsReported)
{
    duvo::test::TemporaryFolder const scratch{"duvo-header-viewer"};
    auto const& folder = scratch.get();
    ASSERT_TRUE(folder.isDirectory());
    ViewerHeader header;

    withPath(folder,
             [&]
             {
                 // An empty folder on PATH means no viewer is found. The call fails and reports
                 // one problem naming xdg-open.
                 EXPECT_FALSE(header.openWithSystemViewer("/tmp/page.html"));
                 ASSERT_EQ(header.problems.size(), 1);
                 EXPECT_TRUE(header.problems[0].contains("xdg-open")) << header.problems[0];
             });

    // A stand-in viewer that writes its arguments, one a line, next to itself.
    auto const viewer = folder.getChildFile("xdg-open");
    auto const record = folder.getChildFile("arguments.txt");
    // Each argument becomes one line of the record. A target split into several arguments, or
    // changed by a shell, would show up as extra lines or different text.
    ASSERT_TRUE(viewer.replaceWithText("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                           record.getFullPathName() + "\"\n",
                                       false, false, "\n"));
    ASSERT_TRUE(viewer.setExecutePermission(true));
    // The target contains a blank, a semicolon, a command substitution and single quotes.
    juce::String const target = "/tmp/Help Pages/a;b $(touch x) 'c'.html";
    withPath(folder, [&] { EXPECT_TRUE(header.openWithSystemViewer(target)); });
    // The viewer runs in its own process, so the test waits up to 5000 ms for a non-empty record.
    EXPECT_TRUE(runMessageLoopUntil([&] { return record.existsAsFile() && record.getSize() > 0; }, 5000));
    // Exactly the target and one newline must appear: a single argument, unchanged.
    EXPECT_EQ(record.loadFileAsString(), target + "\n");
    // No file x appeared, so the command substitution in the target never ran.
    EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("x").exists());
    // The successful start added no problem to the one from the missing viewer.
    EXPECT_EQ(header.problems.size(), 1);
}

} // namespace

namespace
{

// For people to look at: the header under the dark theme with a track and the search open, written to the
// gallery folder ($DUVO_GALLERY_DIR, or "gallery" in the working directory) as header-search.png.
TEST_F(HeaderFixture, GalleryPictureOfTheSearch)
{
    duvo::DarkTheme theme;
    ui->setLookAndFeel(&theme);
    processor.setProperty(duvo::audio::BaseAudioProcessor::trackNamePropertyId, std::string("Vocals"), false);
    processor.setProperty(duvo::audio::BaseAudioProcessor::trackColourPropertyId, 0xFF3FA7F5u, false);
    // resized applies the dark theme's title width before the search opens.
    ui->resized();
    click(header().getSearchPresetButton());
    // "l" matches several presets. Highlighting row 1 puts the highlight colour into the picture.
    type("l");
    ASSERT_NE(header().getPresetSearchResults(), nullptr);
    header().getPresetSearchResults()->selectRow(1);
    // The top 300 px of the UI take in the header and the search list hanging below it.
    auto const image = ui->createComponentSnapshot({0, 0, ui->getWidth(), 300});
    EXPECT_TRUE(duvo::test::saveToGallery(image, "header-search"));
    click(header().getSearchPresetButton());
    ui->setLookAndFeel(nullptr);
}

} // namespace

} // namespace processor_header_component_test
