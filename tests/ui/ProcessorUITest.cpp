/*
 * Exercises the editor base class against a test processor whose factory and user preset folders
 * live in a temporary directory. A recording subclass counts the whole-editor and per-parameter
 * refreshes the base asks for, and collects the problem messages it would show. Each test drives
 * the processor, the editor or the clipboard, then checks those records or the processor's state.
 * Changes reported from worker threads are expected to reach the editor only through the message
 * loop, so many checks pump the loop until a condition holds. Other tests cover size restoring,
 * property forwarding, tooltips, automation highlighting, the preferences page and the preset
 * commands and menu.
 */
#include "plugin/PresetTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"
#include "ui/MultipleChoiceUiElement.h"
#include "support/TemporaryFolder.h"
#include "ui/ProcessorUI.h"
#include "ui/PropertyEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace processor_ui_test
{

namespace
{

using duvo::presettest::PresetTestProcessor;
using duvo::testing::runMessageLoop;
using duvo::testing::runMessageLoopUntil;

// An editor that records which refreshes the base asks for, and what it would tell the user.
class RecordingUI : public duvo::audio::ProcessorUI
{
public:
    // The processor is passed as both base constructor arguments. The 400 by 300 size set here is
    // the first size, which later restored sizes may not go below.
    explicit RecordingUI(PresetTestProcessor* p) : ProcessorUI(p, p) { setSize(400, 300); }

    // Only whole-editor refreshes are counted here, so tests can tell them apart from the
    // per-control refreshes recorded below.
    void updateParameterControls() override { ++fullRefreshes; }
    void updateParameterControl(int index, float value) override
    {
        // Every refreshed index is appended in order, duplicates included, so a test can check
        // both which controls were refreshed and how often.
        refreshed.push_back(index);
        // Only the latest value per index is kept, which is what the coalescing test compares with
        // the final automation value.
        lastValues[index] = value;
    }
    void updateFormat() override { ++formatRefreshes; }

    int fullRefreshes = 0;
    int formatRefreshes = 0;
    std::vector<int> refreshed;
    std::map<int, float> lastValues;
    // Filled by reportPresetProblem, so a failing preset command adds one entry per report.
    juce::StringArray problems;

protected:
    // Messages are collected instead of shown, which lets tests count how many problems each
    // failed command reports.
    void reportPresetProblem(juce::String const& message) override { problems.add(message); }
};

struct ProcessorUIFixture : ::testing::Test
{
    // Both preset folders are created before setPresetFolders points the processor at them. Preset
    // handling is initialized before the editor exists, so the editor is built against a ready
    // processor.
    ProcessorUIFixture()
    {
        root.getChildFile("Factory").createDirectory();
        root.getChildFile("User").createDirectory();
        processor.initializePresetHandling(&processor);
        processor.setPresetFolders(root.getChildFile("Factory"), root.getChildFile("User"));
        ui = std::make_unique<RecordingUI>(&processor);
        // Delivers refreshes queued while the editor was being built; the records are then cleared
        // so every test starts from zero.
        runMessageLoop(20);
        ui->refreshed.clear();
        ui->fullRefreshes = 0;
    }
    // Destroys the editor first, while the processor it was built on is still alive.
    ~ProcessorUIFixture() override { ui.reset(); }

    // Declared before root and processor so the folder exists when root reads it and outlives the
    // processor that uses its preset folders.
    duvo::test::TemporaryFolder scratch{"duvo-ui-test"};
    juce::File root = scratch.get();
    PresetTestProcessor processor;
    std::unique_ptr<RecordingUI> ui;
};

// Sets Mix from a worker thread under three different senders. Only a change whose sender is the
// editor itself must leave the control untouched; a null sender or any other sender must refresh
// exactly that control.
TEST_F(ProcessorUIFixture, ChangesFromAnotherThreadRefreshTheirControlUnlessTheEditorSentThem)
{
    struct Case
    {
        char const* name;
        bool editorIsSender;
        void* otherSender;
        bool refreshed;
    };
    int other = 0;
    Case const cases[] = {{"editor as sender", true, nullptr, false},
                          {"no sender", false, nullptr, true},
                          {"another sender", false, &other, true}};
    // The value rises by 0.2 per case (0.3, 0.5, 0.7), so every case sets a new value and the
    // value a refresh shows can be matched to its case.
    float value = 0.1f;
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ui->refreshed.clear();
        value += 0.2f;
        // The editor pointer is used as the sender in the first case, which is how the base
        // recognises a change it made itself.
        void* sender = c.editorIsSender ? static_cast<void*>(ui.get()) : c.otherSender;
        // The thread is joined before any check, so the change is fully reported. The refresh can
        // then only arrive through the message loop and not on the worker thread.
        std::thread([&] { processor.setParameterValue(PresetTestProcessor::Mix, value, sender, true); })
            .join();
        if (c.refreshed)
        {
            EXPECT_TRUE(runMessageLoopUntil([&] { return !ui->refreshed.empty(); }));
            ASSERT_EQ(ui->refreshed, std::vector<int>{PresetTestProcessor::Mix});
            EXPECT_FLOAT_EQ(ui->lastValues[PresetTestProcessor::Mix], value);
        }
        else
        {
            // With nothing to wait for in the negative case, the loop runs a fixed 100 and then
            // checks that no refresh arrived.
            runMessageLoop(100);
            EXPECT_TRUE(ui->refreshed.empty());
        }
        // A single parameter change must never turn into a whole-editor refresh.
        EXPECT_EQ(ui->fullRefreshes, 0);
    }
}

TEST_F(ProcessorUIFixture, SettingsAndFormatReportsRefreshEverythingOnTheMessageThread)
{
    // After the join nothing has been refreshed yet: the report is only queued and is acted on
    // when the message loop runs.
    std::thread([&] { ui->settingsChanged(); }).join();
    // Nothing happens on the reporting thread.
    EXPECT_EQ(ui->fullRefreshes, 0);
    EXPECT_TRUE(runMessageLoopUntil([&] { return ui->fullRefreshes == 1; }));

    duvo::audio::AudioFormat format;
    format.sampleRate = 96000.0;
    // A format report from a worker thread follows the same queued path, but it is counted on its
    // own counter.
    std::thread([&] { ui->formatChanged(format, format); }).join();
    EXPECT_EQ(ui->formatRefreshes, 0);
    EXPECT_TRUE(runMessageLoopUntil([&] { return ui->formatRefreshes == 1; }));
    // The sample rate the editor reports afterwards comes from the format that was reported, 96000
    // here.
    EXPECT_DOUBLE_EQ(ui->getCurrentSampleRate(), 96000.0);
}

// Builds a history first. Level -6 is stored as an undo state and copied to the alternate slot,
// then the live value becomes -20. The cases run in order and depend on each other: undo returns
// to -6, redo goes back to -20, and the A/B switch brings in the copied -6.
TEST_F(ProcessorUIFixture, UndoRedoAndABSwitchRefreshEveryControl)
{
    processor.setParameterValue(PresetTestProcessor::Level, -6.0f, nullptr, true);
    processor.storeUndoState();
    processor.copyToAlternate();
    processor.setParameterValue(PresetTestProcessor::Level, -20.0f, nullptr, true);
    struct Case
    {
        char const* name;
        std::function<void()> action;
        float level;
    };
    Case const cases[] = {{"undo", [&] { processor.undo(); }, -6.0f},
                          {"redo", [&] { processor.redo(); }, -20.0f},
                          {"A/B switch", [&] { processor.switchToAlternateSettings(); }, -6.0f}};
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Drains refreshes left from the previous step before the count is zeroed, so only this
        // action's refresh is counted.
        runMessageLoop(20);
        ui->fullRefreshes = 0;
        c.action();
        EXPECT_FLOAT_EQ(processor.getParameterValue(PresetTestProcessor::Level), c.level);
        EXPECT_TRUE(runMessageLoopUntil([&] { return ui->fullRefreshes >= 1; }));
    }
}

TEST_F(ProcessorUIFixture, ABurstOfAutomationAllocatesNothingAndKeepsTheFinalValue)
{
    // The test can only run where allocations are hooked; elsewhere it is skipped rather than
    // passed.
    if (!duvo::audio::testing::AllocationCounter::isHooked())
        GTEST_SKIP() << "allocation counting is not available in this build";
    // Starts at -1 so the check fails if the worker thread never records a count.
    long allocations = -1;
    float const finalValue = 0.777f;
    std::thread(
        [&]
        {
            // Allocations are counted while this scope is alive, which covers the whole burst and
            // the final set.
            duvo::audio::testing::AllocationCounter::Scope scope;
            // 10000 changes cycle through the values 0.000 to 0.999. The final value is set last,
            // so the editor must end on it and not on any earlier value.
            for (int i = 0; i < 10000; ++i)
                processor.setParameterValue(PresetTestProcessor::Mix, float(i % 1000) / 1000.0f, nullptr,
                                            true);
            processor.setParameterValue(PresetTestProcessor::Mix, finalValue, nullptr, true);
            allocations = scope.count();
        })
        .join();
    // Reporting a parameter change from the automation thread must not allocate, even under a
    // burst.
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(runMessageLoopUntil([&] { return !ui->refreshed.empty(); }));
    // The extra wait lets late refreshes arrive, so they are counted in the limit below.
    runMessageLoop(50);
    // Coalesced: a handful of refreshes at most, the last one showing the final value.
    EXPECT_LE(ui->refreshed.size(), 3u);
    EXPECT_FLOAT_EQ(ui->lastValues[PresetTestProcessor::Mix], finalValue);
}

TEST_F(ProcessorUIFixture, RestoredSizeNeverGoesBelowTheFirstSize)
{
    struct Case
    {
        int width, height, expectedWidth, expectedHeight;
    };
    // A restored size below the first size (100 by 50) snaps back to 400 by 300. Larger sizes
    // (1200 by 900) and an equal size are kept as given.
    for (auto const& c : {Case{100, 50, 400, 300}, Case{1200, 900, 1200, 900}, Case{400, 300, 400, 300}})
    {
        ui->setProperty(duvo::audio::ProcessorUI::widthPropertyId, c.width, true);
        ui->setProperty(duvo::audio::ProcessorUI::heightPropertyId, c.height, true);
        // The check follows directly after setProperty, so the resize is expected to happen
        // synchronously without the message loop.
        EXPECT_EQ(ui->getWidth(), c.expectedWidth);
        EXPECT_EQ(ui->getHeight(), c.expectedHeight);
    }
}

TEST_F(ProcessorUIFixture, PersistentPropertiesAndProcessorForwarding)
{
    std::list<std::tuple<int, std::string>> persistent;
    ui->getPersistentProperties(persistent);
    std::list<std::tuple<int, std::string>> const expected{
        {duvo::audio::ProcessorUI::widthPropertyId, "Width"},
        {duvo::audio::ProcessorUI::heightPropertyId, "Height"},
        {duvo::audio::ProcessorUI::enableTooltipsPropertyId, "EnableTooltips"}};
    // The persistent list has exactly these three entries in this order, each pairing an id with
    // the name it is stored under.
    EXPECT_EQ(persistent, expected);

    // Ids from the first processor property on go to the processor; the editor keeps the ones below.
    ui->setProperty(duvo::audio::ProcessorUI::firstProcessorPropertyId, 1024, true);
    EXPECT_EQ(processor.getProperty<int>(duvo::audio::ProcessorUI::firstProcessorPropertyId, 0), 1024);
    constexpr int editorOwnPropertyId = 5000;
    ui->setProperty(editorOwnPropertyId, 7, true);
    // The test relies on 5000 lying below firstProcessorPropertyId, so the value stays with the
    // editor and never reaches the processor.
    EXPECT_FALSE(processor.hasProperty(editorOwnPropertyId));
}

// Enabling tooltips before setupAsPlugIn creates no tooltip window. After it, enabling adds
// exactly one TooltipWindow child and disabling removes it again.
TEST_F(ProcessorUIFixture, TooltipSwitchActsOnlyInPlugInMode)
{
    // Counts only direct children that are tooltip windows, so one window shows as exactly 1.
    auto tooltipWindows = [&]
    {
        int n = 0;
        for (auto* child : ui->getChildren())
            n += dynamic_cast<juce::TooltipWindow*>(child) != nullptr ? 1 : 0;
        return n;
    };
    ui->setProperty(duvo::audio::ProcessorUI::enableTooltipsPropertyId, false, true);
    EXPECT_EQ(tooltipWindows(), 0);
    ui->setupAsPlugIn();
    EXPECT_EQ(tooltipWindows(), 0);
    ui->setProperty(duvo::audio::ProcessorUI::enableTooltipsPropertyId, true, true);
    EXPECT_EQ(tooltipWindows(), 1);
    ui->setProperty(duvo::audio::ProcessorUI::enableTooltipsPropertyId, false, true);
    EXPECT_EQ(tooltipWindows(), 0);
}

TEST_F(ProcessorUIFixture, AutomationHighlightTintsControlsNamedAfterTheParameter)
{
    juce::Slider knob;
    knob.setName("Mix knob");
    juce::TextButton button;
    button.setName("Mix switch");
    juce::Label other;
    other.setName("Something else");
    for (juce::Component* c : std::initializer_list<juce::Component*>{&knob, &button, &other})
        ui->addAndMakeVisible(c);

    // The two controls whose names begin with "Mix" are expected to map to the Mix parameter; a
    // name with no parameter in it gives -1.
    EXPECT_EQ(ui->getControlParameterIndex(&knob), PresetTestProcessor::Mix);
    EXPECT_EQ(ui->getControlParameterIndex(&other), -1);

    // Highlighting sets the slider's fill colour and both of the button's text colours, and
    // records the colour per parameter.
    ui->setAutomationHighlight(PresetTestProcessor::Mix, true, juce::Colours::red);
    EXPECT_EQ(knob.findColour(juce::Slider::rotarySliderFillColourId), juce::Colours::red);
    EXPECT_EQ(button.findColour(juce::TextButton::textColourOnId), juce::Colours::red);
    EXPECT_EQ(button.findColour(juce::TextButton::textColourOffId), juce::Colours::red);
    EXPECT_EQ(ui->getHighlightColours().count(PresetTestProcessor::Mix), 1u);

    ui->setAutomationHighlight(PresetTestProcessor::Mix, false, {});
    // Switching the highlight off returns the slider to the look-and-feel colour and drops the
    // recorded entry.
    EXPECT_EQ(knob.findColour(juce::Slider::rotarySliderFillColourId),
              ui->getLookAndFeel().findColour(juce::Slider::rotarySliderFillColourId));
    EXPECT_EQ(ui->getHighlightColours().count(PresetTestProcessor::Mix), 0u);

    ui->setAutomationHighlight(PresetTestProcessor::Mix, true, juce::Colours::green);
    // A colour set on the control after highlighting is overwritten when the highlighting is
    // refreshed, because the recorded highlight is applied again.
    knob.setColour(juce::Slider::rotarySliderFillColourId, juce::Colours::blue);
    ui->refreshAutomationHighlighting();
    EXPECT_EQ(knob.findColour(juce::Slider::rotarySliderFillColourId), juce::Colours::green);
    // The controls are local objects, so they are detached before they are destroyed at the end of
    // the test, while the editor still lists them as children.
    for (juce::Component* c : std::initializer_list<juce::Component*>{&knob, &button, &other})
        ui->removeChildComponent(c);
}

// ---- preferences page
// ----------------------------------------------------------------------------------------

juce::StringArray choicesOf(duvo::PropertyEditor const& page, std::size_t row)
{
    // Returns an empty array when the row is not a multiple-choice row, so a wrong row kind shows
    // up as a failed comparison. at() throws when the row index is out of range.
    juce::StringArray texts;
    auto* choice = dynamic_cast<duvo::MultipleChoiceUiElement*>(page.getRows().at(row).get());
    if (choice == nullptr)
        return texts;
    for (int i = 0; i < choice->getComboBox().getNumItems(); ++i)
        texts.add(choice->getComboBox().getItemText(i));
    return texts;
}

TEST_F(ProcessorUIFixture, PreferencesPageOffersTheEditorsChoicesOnlyAsAPlugIn)
{
    // Outside plug-in mode the editor has no rows, and this processor none either: no page.
    ui->showPreferences();
    // With no rows from either side, showing the preferences creates no page at all.
    EXPECT_EQ(ui->getPreferencesPage(), nullptr);

    ui->setupAsPlugIn();
    ui->showPreferences();
    auto* page = ui->getPreferencesPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    // The page fills the editor below a 40-pixel strip: 300 - 40 = 260 high and the full 400 wide.
    EXPECT_EQ(page->getBounds(), juce::Rectangle<int>(0, 40, 400, 260));
    ASSERT_EQ(page->getRows().size(), 3u);
    EXPECT_EQ(choicesOf(*page, 1), juce::StringArray({"English (US)", "German (DE)"}));
    EXPECT_EQ(choicesOf(*page, 2), juce::StringArray({"No", "Yes"}));

    // A second showing refills the same page; added languages keep the fixed order.
    ui->availableLanguages.insert(duvo::editing::UILanguage::ChineseSimplified);
    ui->availableLanguages.insert(duvo::editing::UILanguage::Japanese);
    ui->showPreferences();
    EXPECT_EQ(ui->getPreferencesPage(), page);
    ASSERT_EQ(page->getRows().size(), 3u);
    EXPECT_EQ(choicesOf(*page, 1), juce::StringArray({"English (US)", "German (DE)", "Japanese (JP)",
                                                      "Simplified Chinese (ZH-HANS)"}));

    // Choosing "No" for tooltips and accepting stores false under the tooltip id.
    auto* tooltips = dynamic_cast<duvo::MultipleChoiceUiElement*>(page->getRows().at(2).get());
    ASSERT_NE(tooltips, nullptr);
    // Item 0 is "No", as the earlier check of this row's choices shows.
    tooltips->getComboBox().setSelectedItemIndex(0, juce::sendNotificationSync);
    page->apply();
    // The default here is true, so only a stored false makes the check pass.
    EXPECT_FALSE(ui->getProperty<bool>(duvo::audio::ProcessorUI::enableTooltipsPropertyId, true));
}

// ---- preset commands
// ----------------------------------------------------------------------------------------

TEST_F(ProcessorUIFixture, PresetFileSaveAndLoadRoundTripAndLoadCanBeUndone)
{
    processor.setParameterValue(PresetTestProcessor::Level, -12.0f, nullptr, true);
    juce::File const file = root.getChildFile("User").getChildFile("Mine.xml");
    ASSERT_TRUE(ui->savePresetFile(file.getFullPathName()));
    EXPECT_TRUE(file.existsAsFile());
    // Saving makes the file name without its extension the current preset name.
    EXPECT_EQ(processor.getCurrentPresetName(), "Mine");

    processor.setParameterValue(PresetTestProcessor::Level, 6.0f, nullptr, true);
    auto const undoSteps = processor.getNumOfUndoSteps();
    // Loading a preset counts as exactly one undo step, so a single undo brings back the value set
    // before loading.
    ASSERT_TRUE(ui->loadPresetFile(file.getFullPathName()));
    EXPECT_FLOAT_EQ(processor.getParameterValue(PresetTestProcessor::Level), -12.0f);
    EXPECT_EQ(processor.getNumOfUndoSteps(), undoSteps + 1);
    processor.undo();
    EXPECT_FLOAT_EQ(processor.getParameterValue(PresetTestProcessor::Level), 6.0f);

    // The saved file is listed at the next opening.
    ui->updatePresetMenu();
    bool listed = false;
    // The iterator searches submenus too, so the preset is found whatever folder submenu it sits
    // in.
    for (juce::PopupMenu::MenuItemIterator it(ui->getPresetMenu(), true); it.next();)
        listed |= it.getItem().text == "Mine";
    EXPECT_TRUE(listed);
}

TEST_F(ProcessorUIFixture, ClipboardRoundTripIsUndoable)
{
    processor.setParameterValue(PresetTestProcessor::Taps, 7.0f, nullptr, true);
    ASSERT_TRUE(ui->copyPresetToClipboard());
    processor.setParameterValue(PresetTestProcessor::Taps, 2.0f, nullptr, true);
    auto const undoSteps = processor.getNumOfUndoSteps();
    // Pasting, like loading a file, adds exactly one undo step, which a single undo reverts.
    ASSERT_TRUE(ui->pastePresetFromClipboard());
    EXPECT_FLOAT_EQ(processor.getParameterValue(PresetTestProcessor::Taps), 7.0f);
    EXPECT_EQ(processor.getNumOfUndoSteps(), undoSteps + 1);
    processor.undo();
    EXPECT_FLOAT_EQ(processor.getParameterValue(PresetTestProcessor::Taps), 2.0f);
}

TEST_F(ProcessorUIFixture, BadPresetTextChangesNothingAndSaysWhy)
{
    juce::String const foreign =
        "<Preset><ParameterSettings processor-id=\"{00000000-0000-0000-0000-000000000001}\">"
        "<Parameter id=\"1\" value=\"9\"/></ParameterSettings></Preset>";
    struct Case
    {
        char const* name;
        juce::String text;
    };
    // Each text must make both paste and file load fail. The "too large" text holds 2 << 20 =
    // 2097152 characters between the tags.
    Case const cases[] = {
        {"empty", ""},
        {"not XML", "hello"},
        {"document type", "<!DOCTYPE x [<!ENTITY a \"b\">]><Preset/>"},
        {"no settings", "<Preset/>"},
        {"foreign processor", foreign},
        {"too large", "<Preset>" + juce::String::repeatedString("x", 2 << 20) + "</Preset>"},
    };
    processor.setParameterValue(PresetTestProcessor::Taps, 4.0f, nullptr, true);
    // Snapshot taken after the last real change, so any write by a failed command would show as a
    // difference.
    auto const before = processor.values();
    auto const undoSteps = processor.getNumOfUndoSteps();
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ui->problems.clear();
        juce::SystemClipboard::copyTextToClipboard(c.text);
        EXPECT_FALSE(ui->pastePresetFromClipboard());
        juce::File const file = root.getChildFile("bad.xml");
        // The same text is written to a file, so both entry points are checked with identical
        // input.
        file.replaceWithText(c.text);
        EXPECT_FALSE(ui->loadPresetFile(file.getFullPathName()));
        // Two problems are expected: one from the failed paste and one from the failed load.
        EXPECT_EQ(ui->problems.size(), 2);
        EXPECT_TRUE(ui->problems[0].isNotEmpty());
        EXPECT_EQ(processor.values(), before);
        EXPECT_EQ(processor.getNumOfUndoSteps(), undoSteps);
    }
    ui->problems.clear();
    // A missing file involves only the load command, so exactly one problem is reported.
    EXPECT_FALSE(ui->loadPresetFile(root.getChildFile("missing.xml").getFullPathName()));
    EXPECT_EQ(ui->problems.size(), 1);
}

TEST_F(ProcessorUIFixture, PresetMenuListsFoldersAndEnablesPasteOnlyWithText)
{
    // The clipboard is emptied first, so the paste item is expected to be disabled.
    juce::SystemClipboard::copyTextToClipboard({});
    ui->updatePresetMenu();
    juce::StringArray headers;
    bool resetListed = false;
    // Starts as true, so the check below also fails when the paste item is missing from the menu.
    bool pasteEnabled = true;
    for (juce::PopupMenu::MenuItemIterator it(ui->getPresetMenu(), true); it.next();)
    {
        auto const& item = it.getItem();
        if (item.isSectionHeader)
            headers.add(item.text);
        // The item with firstPresetItemId only has to be present anywhere in the menu, submenus
        // included.
        resetListed |= item.itemID == duvo::audio::ProcessorUI::firstPresetItemId;
        if (item.itemID == duvo::audio::ProcessorUI::pasteFromClipboardItemId)
            pasteEnabled = item.isEnabled;
    }
    EXPECT_TRUE(headers.contains("User presets"));
    EXPECT_TRUE(headers.contains("Import & export"));
    EXPECT_TRUE(resetListed);
    EXPECT_FALSE(pasteEnabled);

    juce::SystemClipboard::copyTextToClipboard("text");
    ui->updatePresetMenu();
    for (juce::PopupMenu::MenuItemIterator it(ui->getPresetMenu(), true); it.next();)
        if (it.getItem().itemID == duvo::audio::ProcessorUI::pasteFromClipboardItemId)
            pasteEnabled = it.getItem().isEnabled;
    EXPECT_TRUE(pasteEnabled);

    // A dismissed menu changes nothing.
    auto const before = processor.values();
    // 0 is what a dismissed JUCE popup menu returns; it must leave all values unchanged.
    ui->handlePresetMenuResult(0);
    EXPECT_EQ(processor.values(), before);
}

TEST_F(ProcessorUIFixture, PresetMenuTicksTheCurrentPresetAndItsFolder)
{
    processor.setParameterValue(PresetTestProcessor::Level, -12.0f, nullptr, true);
    ASSERT_TRUE(processor.exportToPresetFile(root.getChildFile("User").getChildFile("Mine.xml"), false));
    ASSERT_TRUE(processor.exportToPresetFile(root.getChildFile("User").getChildFile("Other.xml"), false));
    // The tree is rebuilt after exporting, so both new files are indexed before the index of Mine
    // is looked up.
    processor.updatePresetTree();
    int mine = -1;
    for (int i = 0; i < processor.getNumOfPresets(); ++i)
        if (processor.getPresetName(i) == "Mine")
            mine = i;
    ASSERT_GE(mine, 0);
    ASSERT_TRUE(processor.setCurrentPresetIndex(mine));

    ui->updatePresetMenu();
    juce::StringArray ticked;
    for (juce::PopupMenu::MenuItemIterator it(ui->getPresetMenu(), true); it.next();)
        if (it.getItem().isTicked)
            ticked.add(it.getItem().text);
    // Exactly one item is ticked, Mine. Other, which sits in the same folder, stays unticked.
    EXPECT_EQ(ticked, juce::StringArray({"Mine"}));
}

} // namespace

} // namespace processor_ui_test
