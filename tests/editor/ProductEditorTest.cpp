// The product editor on the real processor: layout, choices, buttons, the equaliser selector, the
// automation highlight, refresh coalescing and format changes.

#include "support/EditorRig.h"
#include "support/MessageLoop.h"

#include "support/AllocationCounter.h"
#include "reverb/ReverberationTestSupport.h"
#include "ui/IconButton.h"
#include "ui/ProcessorHeaderComponent.h"
#include "ui/components/LevelMeter.h"
#include "support/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <set>
#include <utility>
#include <vector>
#include <thread>

namespace product_editor_test
{

namespace
{

using duvo::audio::VidozevozOzuduzozaUI;
using duvo::testing::EditorRig;
namespace Id = duvo::test::ParameterId;

// Looks only at direct children of the editor; findIn below searches every level.
juce::Component* child(VidozevozOzuduzozaUI& ui, juce::String const& name)
{
    for (auto* c : ui.getChildren())
        if (c->getName() == name)
            return c;
    return nullptr;
}

// Where a component of the editor sits, in the editor's coordinates (it may live inside a section).
juce::Rectangle<int> boundsInEditor(VidozevozOzuduzozaUI& ui, juce::Component const& c)
{
    // getLocalArea converts from the parent's coordinates, so controls inside a panel compare
    // correctly with controls placed directly on the editor.
    return ui.getLocalArea(c.getParentComponent(), c.getBounds());
}

// Visible in the editor: itself and every parent up to the editor.
bool visibleInEditor(VidozevozOzuduzozaUI& ui, juce::Component const& c)
{
    // The walk stops at the editor, so the editor's own visibility is never checked.
    for (auto const* p = &c; p != nullptr && p != &ui; p = p->getParentComponent())
        if (!p->isVisible())
            return false;
    return true;
}

juce::Component* findIn(juce::Component& parent, juce::String const& name)
{
    for (auto* c : parent.getChildren())
    {
        if (c->getName() == name)
            return c;
        // Depth first: a match deep inside an earlier child wins over a later sibling with the
        // same name.
        if (auto* inner = findIn(*c, name))
            return inner;
    }
    return nullptr;
}

// The controls a user operates, with the size each has at every editor size (faders grow with the height,
// so only their width is fixed: height 0).
struct Control
{
    char const* name;
    int width;
    int height;
};

// Each name is looked up with findIn, so the first component with that name anywhere in the editor
// is the one checked.
Control const controls[] = {
    {"Decay Low Cut Enable", 28, 20},
    {"Decay Low Shelf Enable", 28, 20},
    {"Decay Peak Enable", 28, 20},
    {"Decay High Shelf Enable", 28, 20},
    {"Decay High Cut Enable", 28, 20},
    {"inputEqButton", 120, 24},
    {"outputEqButton", 120, 24},
    {"Dry Level", 72, 0},
    {"Reverb Level", 72, 0},
    {"ER Boost", 72, 0},
    {"lockLevelsButton", 20, 20},
    {"Dry Mute", 24, 24},
    {"Reverb Mute", 24, 24},
    {"ER Mute", 24, 24},
    {"Dry Signal Pan", 48, 48},
    {"Reverb Signal Pan", 48, 48},
    {"Early Reflections Boost Pan", 48, 48},
    {"lockDryRevPanButton", 20, 20},
    {"lockRevErPanButton", 20, 20},
    {"Algorithm", 176, 22},
    {"EarlyReflectionsType", 176, 22},
    {"Reverb Time", 96, 96},
    {"Room Size", 96, 96},
    {"Pre-Delay", 72, 72},
    {"Freeze", 24, 24},
    {"Spread", 72, 72},
    {"Dispersion", 72, 72},
    {"Swirl", 72, 72},
    {"Modulation Rate", 72, 72},
    {"Bloom", 72, 72},
    {"Modulation Depth", 72, 72},
    {"ignoreLevelsButton", 24, 24},
};

// True when two controls' boxes share more than a sliver: round knobs and buttons leave their boxes'
// corners empty, so neighbours may touch by a pixel or two.
bool covers(juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    auto const common = a.getIntersection(b);
    // Both extents must exceed 2 pixels. Two boxes sharing a 2-pixel strip do not count as
    // covering.
    return common.getWidth() > 2 && common.getHeight() > 2;
}

// Controls drawn over one another on purpose: the level lock between the first two faders, each fader's
// mute switch over its foot and the freeze switch in the empty lower left corner of the reverb time knob.
bool overlapsByDesign(juce::String const& a, juce::String const& b)
{
    static std::set<std::pair<juce::String, juce::String>> const pairs = {
        {"Dry Level", "lockLevelsButton"}, {"Reverb Level", "lockLevelsButton"},
        {"Dry Level", "Dry Mute"},         {"Reverb Level", "Reverb Mute"},
        {"ER Boost", "ER Mute"},           {"Reverb Time", "Freeze"},
    };
    // Both orders are tried, so each pair needs listing once.
    return pairs.count({a, b}) > 0 || pairs.count({b, a}) > 0;
}

// At any editor size: every control is present with its size, lies inside the editor (the right-hand
// ones inside their panel), the visible ones do not cover one another, and the curve editors sit inside
// their panels.
void expectSoundLayout(VidozevozOzuduzozaUI& ui)
{
    // The helper runs at several sizes and algorithms, so each failure carries the size it
    // happened at.
    SCOPED_TRACE("editor " + std::to_string(ui.getWidth()) + " x " + std::to_string(ui.getHeight()));
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> shown;
    for (auto const& control : controls)
    {
        auto* c = findIn(ui, control.name);
        // This assert ends the whole helper for this size, skipping its remaining checks.
        ASSERT_NE(c, nullptr) << control.name;
        auto const bounds = boundsInEditor(ui, *c);
        EXPECT_EQ(bounds.getWidth(), control.width) << control.name;
        // A height of 0 marks a fader: its height grows with the editor, so only a minimum of 100
        // is required.
        if (control.height > 0)
            EXPECT_EQ(bounds.getHeight(), control.height) << control.name;
        else
            EXPECT_GE(bounds.getHeight(), 100) << control.name;
        EXPECT_TRUE(ui.getLocalBounds().contains(bounds)) << control.name << " " << bounds.toString();
        // Only visible controls join the overlap check. The knobs hidden for the current algorithm
        // share places with the shown ones.
        if (visibleInEditor(ui, *c))
            shown.emplace_back(control.name, bounds);
    }
    // Band buttons are added whether visible or not, so they are always checked for overlaps.
    for (int band = 0; band < VidozevozOzuduzozaUI::numBands; ++band)
    {
        auto const bounds = boundsInEditor(ui, ui.getEqualizerBandButton(band));
        EXPECT_EQ(bounds.getWidth(), 28);
        EXPECT_EQ(bounds.getHeight(), 20);
        shown.emplace_back("equaliser band " + juce::String(band), bounds);
    }
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            if (!overlapsByDesign(shown[i].first, shown[j].first))
            {
                EXPECT_FALSE(covers(shown[i].second, shown[j].second))
                    << shown[i].first << " " << shown[i].second.toString() << " covers " << shown[j].first
                    << " " << shown[j].second.toString();
            }

    // The header spans the top; the two panels share the right side, one above the other; each curve
    // editor, its band switches and its axes lie in its panel.
    auto const header = boundsInEditor(ui, *findIn(ui, "header"));
    auto const upper = boundsInEditor(ui, *findIn(ui, "upperPanel"));
    auto const lower = boundsInEditor(ui, *findIn(ui, "lowerPanel"));
    // The header's rectangle starts at the origin and has the editor's full width.
    EXPECT_EQ(header, juce::Rectangle<int>(0, 0, ui.getWidth(), header.getHeight()));
    EXPECT_EQ(upper.getRight(), ui.getWidth());
    EXPECT_EQ(lower.getRight(), ui.getWidth());
    EXPECT_GE(upper.getY(), header.getBottom());
    // The upper panel ends at or above the lower panel's top, so the two never overlap.
    EXPECT_LE(upper.getBottom(), lower.getY());
    EXPECT_LE(lower.getBottom(), ui.getHeight());
    struct InPanel
    {
        char const* name;
        juce::Rectangle<int> panel;
    };
    for (auto const& [name, panel] :
         {InPanel{"reverbTimeEditor", upper}, InPanel{"Decay Low Cut Enable", upper},
          InPanel{"Decay High Cut Enable", upper}, InPanel{"equalizerEditor", lower},
          InPanel{"inputEqButton", lower}, InPanel{"outputEqButton", lower}})
    {
        auto const bounds = boundsInEditor(ui, *findIn(ui, name));
        // expanded(0, 4) lets a part stick out up to 4 pixels above or below the panel, but not
        // sideways.
        EXPECT_TRUE(panel.expanded(0, 4).contains(bounds)) << name << " " << bounds.toString();
    }
    // Every control left of the panels.
    for (auto const& [name, bounds] : shown)
        if (!name.startsWith("Decay") && !name.startsWith("equaliser") && !name.endsWith("EqButton") &&
            name != "ignoreLevelsButton")
        {
            // Everything else must end at or left of the upper panel's left edge, which is also
            // the right-hand side's boundary.
            EXPECT_LE(bounds.getRight(), upper.getX()) << name;
        }
}

TEST(ProductEditorLayout, ControlsKeepTheirSizesInsideTheEditorWithoutCoveringOneAnother)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    ASSERT_EQ(ui.getWidth(), VidozevozOzuduzozaUI::editorWidth);
    ASSERT_EQ(ui.getHeight(), VidozevozOzuduzozaUI::editorHeight);
    expectSoundLayout(ui);
    // The other algorithm shows its own pair of knobs in the same places.
    rig.setFromHost(Id::algorithm, 1.0f);
    // Switching the algorithm swaps which knobs are visible, which changes the set entering the
    // overlap check.
    expectSoundLayout(ui);
    ui.setSize(1000, 700);
    // Both a moderate and a large size are checked, since the layout stretches with the editor.
    expectSoundLayout(ui);
    ui.setSize(1600, 1000);
    expectSoundLayout(ui);
}

TEST(ProductEditorLayout, EnlargingStretchesFadersAndCurveEditorsAndKeepsBandButtonsAtTheRightEdge)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    ui.setSize(1000, 700);
    // At 1000 x 700 the dry fader keeps its width of 72 and grows to a height of 240.
    EXPECT_EQ(child(ui, "Dry Level")->getBounds(), juce::Rectangle<int>(20, 84, 72, 240));
    // The reverb-time knob stays anchored 232 pixels above the bottom edge.
    EXPECT_EQ(child(ui, "Reverb Time")->getY(), 700 - 232);
    EXPECT_EQ(child(ui, "reverbTimeEditor")->getWidth(), 620);
    EXPECT_EQ(child(ui, "equalizerEditor")->getWidth(), 620);
    // The decay and equaliser band switches keep fixed distances of 17 and 18 pixels from the
    // right edge.
    EXPECT_EQ(child(ui, "Decay High Cut Enable")->getRight(), 1000 - 17);
    EXPECT_EQ(ui.getEqualizerBandButton(4).getRight(), 1000 - 18);
    // The base never lets the window shrink below the constructed size.
    ui.setProperty(VidozevozOzuduzozaUI::widthPropertyId, 600, true);
    // Asking for width 600 through the persistent property still leaves the editor at least 880
    // wide.
    EXPECT_GE(ui.getWidth(), 880);
}

TEST(ProductEditor, StartsWithTheDefaultsOfItsRangesAndSwitches)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    EXPECT_FLOAT_EQ(ui.getLowerFrequency(), 20.0f);
    EXPECT_FLOAT_EQ(ui.getUpperFrequency(), 24000.0f); // no format yet: 48 kHz
    auto const gain = ui.getReverbTimeEditor().getGainRange();
    EXPECT_NEAR(gain.start, -6.0206f, 1e-3f);
    EXPECT_NEAR(gain.end, 6.0206f, 1e-3f);
    EXPECT_TRUE(ui.getOutputEqButton().getToggleState());
    EXPECT_FALSE(ui.getInputEqButton().getToggleState());
    EXPECT_FALSE(ui.getSwitchButton(VidozevozOzuduzozaUI::ignoreLevelsPropertyId).getToggleState());
    EXPECT_FALSE(ui.getSwitchButton(VidozevozOzuduzozaUI::lockLevelsPropertyId).getToggleState());
    EXPECT_TRUE(ui.getSwitchButton(VidozevozOzuduzozaUI::lockDryRevPanPropertyId).getToggleState());
    EXPECT_TRUE(ui.getSwitchButton(VidozevozOzuduzozaUI::lockRevErPanPropertyId).getToggleState());
    // The ignore-levels switch starts off, and the preset ignore list is empty with it.
    EXPECT_TRUE(rig.processor.getSettingsManager().getPresetParametersToIgnore().empty());

    std::list<std::tuple<int, std::string>> keys;
    ui.getPersistentProperties(keys);
    // Only the last four persistent properties are compared, each as a number and a key, so
    // properties earlier in the list do not affect this check.
    std::vector<std::tuple<int, std::string>> const tail(std::prev(keys.end(), 4), keys.end());
    EXPECT_EQ(tail, (std::vector<std::tuple<int, std::string>>{
                        {1, "LockLevels"}, {0, "IgnoreLevels"}, {2, "LockDryRevPan"}, {3, "LockRevErPan"}}));
}

TEST(ProductEditor, EarlyReflectionModelTenIsShownAsTiles)
{
    EditorRig rig;
    rig.setFromHost(Id::earlyReflectionsType, 10.0f);
    auto* combo = dynamic_cast<juce::ComboBox*>(rig.ui->findControlFor(Id::earlyReflectionsType));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->getSelectedId(), 11);
    EXPECT_EQ(combo->getText(), "Tiles");
}

TEST(ProductEditor, ChoosingZozaroZoziSwapsKnobsAndLeavesOnlyTheDecayShelvesWithoutWritingTheirSlopes)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    // The shelf slopes are given distinct values so the check below can tell whether the algorithm
    // switch rewrote them.
    rig.setFromHost(Id::decayEqualizer(Id::Eq::lowShelfSlopeSlot), 40.0f);
    rig.setFromHost(Id::decayEqualizer(Id::Eq::highShelfSlopeSlot), 60.0f);
    // Every decay band is switched on first, so the bands the switch disables are seen going off.
    for (int id :
         {Id::decayEqualizer(Id::Eq::lowCutEnableSlot), Id::decayEqualizer(Id::Eq::lowShelfEnableSlot),
          Id::decayEqualizer(Id::Eq::peakEnableSlot), Id::decayEqualizer(Id::Eq::highShelfEnableSlot),
          Id::decayEqualizer(Id::Eq::highCutEnableSlot)})
        rig.setFromHost(id, 1.0f);
    auto const undoBefore = rig.undoSteps();
    // The undo count and gesture counts start from here, so only the algorithm change is measured.
    rig.gestures.clear();

    auto* algorithm = dynamic_cast<juce::ComboBox*>(ui.findControlFor(Id::algorithm));
    // Combo id 2 is algorithm value 1, by the one-above rule of combo ids.
    algorithm->setSelectedId(2, juce::sendNotificationSync);

    EXPECT_EQ(rig.value(Id::algorithm), 1.0f);
    // The algorithm change costs exactly one undo step.
    EXPECT_EQ(rig.undoSteps(), undoBefore + 1);
    // Shown at once, before the processor's report arrives.
    EXPECT_FALSE(ui.findControlFor(Id::swirl)->isVisible());
    EXPECT_FALSE(ui.findControlFor(Id::bloom)->isVisible());
    EXPECT_TRUE(ui.findControlFor(Id::modulationRate)->isVisible());
    EXPECT_TRUE(ui.findControlFor(Id::modulationDepth)->isVisible());
    for (int band : {Id::dryLevel, Id::reverbLevel, Id::earlyReflectionsBoost})
    {
        EXPECT_FALSE(ui.getDecayBandButton(band).isEnabled());
        EXPECT_FALSE(ui.getDecayBandButton(band).getToggleState());
        // The disabled bands are also switched off in the curve editor, not just greyed out.
        EXPECT_EQ(ui.getReverbTimeEditor().getBand(band).type, duvo::EqualizerCurveEditor::offType);
    }
    for (int band : {Id::dryMute, Id::reverbMute})
    {
        auto const shelf = ui.getReverbTimeEditor().getBand(band);
        EXPECT_TRUE(ui.getDecayBandButton(band).isEnabled());
        EXPECT_TRUE(ui.getDecayBandButton(band).getToggleState());
        // Both shelves are drawn with a fixed slope of 18, marked slopeFixed.
        EXPECT_FLOAT_EQ(shelf.slope, 18.0f);
        EXPECT_TRUE(shelf.slopeFixed);
    }
    // The fixed slope is only drawn: the shelves' own slopes stay for the other algorithm.
    rig.ui->handlePendingUpdates();
    EXPECT_FLOAT_EQ(rig.value(Id::decayEqualizer(Id::Eq::lowShelfSlopeSlot)), 40.0f);
    EXPECT_FLOAT_EQ(rig.value(Id::decayEqualizer(Id::Eq::highShelfSlopeSlot)), 60.0f);
    // Only the algorithm raises a gesture; the shelf slopes are neither written nor touched.
    EXPECT_EQ(rig.gestures.starts[Id::algorithm], 1);
    EXPECT_EQ(rig.gestures.starts[Id::decayEqualizer(Id::Eq::lowShelfSlopeSlot)] +
                  rig.gestures.starts[Id::decayEqualizer(Id::Eq::highShelfSlopeSlot)],
              0);
    EXPECT_TRUE(rig.gestures.balanced());

    // Back to the first algorithm: the knobs swap again, and shelf band 1 shows the kept 40% slope
    // in decibels.
    algorithm->setSelectedId(1, juce::sendNotificationSync);
    EXPECT_TRUE(ui.findControlFor(Id::swirl)->isVisible());
    EXPECT_FALSE(ui.findControlFor(Id::modulationRate)->isVisible());
    EXPECT_NEAR(ui.getReverbTimeEditor().getBand(1).slope, VidozevozOzuduzozaUI::slopePercentToDecibel(40.0f),
                1e-4f);
}

TEST(ProductEditor, IconButtonWritesTheOppositeAndFollowsOnlyTheProcessorsReport)
{
    EditorRig rig;
    auto& button = rig.ui->getDecayBandButton(4);
    ASSERT_TRUE(button.getToggleState()); // decay high cut is on by default
    auto const undoBefore = rig.undoSteps();
    // The click writes 0, yet the button keeps showing on until the processor's report is handled
    // below.
    rig.ui->buttonClicked(&button);
    EXPECT_EQ(rig.value(Id::decayEqualizer(Id::Eq::highCutEnableSlot)), 0.0f);
    EXPECT_TRUE(button.getToggleState());
    EXPECT_EQ(rig.undoSteps(), undoBefore + 1);
    // Handling the pending report is what finally turns the button off.
    rig.ui->handlePendingUpdates();
    EXPECT_FALSE(button.getToggleState());

    // One undo brings the parameter back to 1.
    rig.processor.getSettingsManager().undo();
    EXPECT_EQ(rig.value(Id::decayEqualizer(Id::Eq::highCutEnableSlot)), 1.0f)
        << "one undo step brings the click back";
}

TEST(ProductEditor, EqualiserSelectorShowsTheChosenBlockAndStaysOnWhenClickedAgain)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    rig.setFromHost(Id::outputEqualizer(Id::Eq::peakFrequencySlot), 1234.0f); // output peak frequency
    rig.setFromHost(Id::inputEqualizer(Id::Eq::peakFrequencySlot), 321.0f);   // input peak frequency
    EXPECT_FLOAT_EQ(ui.getEqualizerEditor().getBand(2).frequency, 1234.0f);

    // Clicking the output selector while it is already on keeps it on and still costs one full
    // refresh.
    int const refreshes = ui.getFullRefreshCount();
    ui.buttonClicked(&ui.getOutputEqButton());
    EXPECT_TRUE(ui.getOutputEqButton().getToggleState());
    EXPECT_EQ(ui.getFullRefreshCount(), refreshes + 1);

    ui.buttonClicked(&ui.getInputEqButton());
    EXPECT_TRUE(ui.getInputEqButton().getToggleState());
    EXPECT_FALSE(ui.getOutputEqButton().getToggleState());
    // Choosing input switches the base, so the curve editor now shows the input block's peak
    // frequency of 321.
    EXPECT_EQ(ui.getEqualizerBase(), VidozevozOzuduzozaUI::inputEqualizerBase);
    EXPECT_FLOAT_EQ(ui.getEqualizerEditor().getBand(2).frequency, 321.0f);

    // Band buttons now write the input block.
    rig.setFromHost(Id::inputEqualizer(Id::Eq::peakEnableSlot), 0.0f);
    ui.buttonClicked(&ui.getEqualizerBandButton(2));
    EXPECT_EQ(rig.value(Id::inputEqualizer(Id::Eq::peakEnableSlot)), 1.0f);
    EXPECT_EQ(rig.value(Id::outputEqualizer(Id::Eq::peakEnableSlot)), 0.0f);
    // The band button's parameter index follows the shown block.
    EXPECT_EQ(ui.getControlParameterIndex(&ui.getEqualizerBandButton(2)),
              Id::inputEqualizer(Id::Eq::peakEnableSlot));
}

TEST(ProductEditor, AutomationHighlightRecoloursOnlyTheShownEqualisersBandButtons)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    auto& lowCut = ui.getEqualizerBandButton(0);
    juce::Colour const red(0xFFFF0000);
    ui.setAutomationHighlight(Id::outputEqualizer(Id::Eq::lowCutEnableSlot), true, red);
    // A highlight recolours both the on and the off text colours.
    EXPECT_EQ(lowCut.findColour(juce::TextButton::textColourOnId), red);
    EXPECT_EQ(lowCut.findColour(juce::TextButton::textColourOffId), red);

    juce::Colour const green(0xFF00FF00);
    ui.setAutomationHighlight(Id::inputEqualizer(Id::Eq::lowCutEnableSlot), true, green);
    // A highlight for the input block, which is not shown, leaves the button red but is still
    // stored for later.
    EXPECT_EQ(lowCut.findColour(juce::TextButton::textColourOnId), red);
    EXPECT_EQ(ui.getHighlightColours().count(Id::inputEqualizer(Id::Eq::lowCutEnableSlot)), 1u);

    ui.setAutomationHighlight(Id::outputEqualizer(Id::Eq::lowCutEnableSlot), false, red);
    // Clearing the highlight gives the button back a colour other than red.
    EXPECT_NE(lowCut.findColour(juce::TextButton::textColourOnId), red);
}

TEST(ProductEditor, APresetsWorthOfChangesCostsOneFullRefresh)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    int const before = ui.getFullRefreshCount();
    // Every parameter below panningBase is moved to 25% of its range, as loading a preset would;
    // for example, a range of 0..100 gets 25.
    for (int id = 0; id < Id::ReverbParameterTable::panningBase; ++id)
    {
        auto const d = rig.processor.getParameterDescription(id);
        rig.processor.setParameterValue(id, d.minValue + 0.25f * (d.maxValue - d.minValue), nullptr, true);
    }
    ui.handlePendingUpdates();
    // All those changes together cost only one full refresh.
    EXPECT_EQ(ui.getFullRefreshCount(), before + 1);
    // The reverb-time slider is compared with a tolerance of 0.051.
    EXPECT_NEAR(dynamic_cast<juce::Slider*>(ui.findControlFor(Id::reverbTime))->getValue(),
                rig.value(Id::reverbTime), 0.051);

    // Pan changes refresh their panner only.
    rig.processor.setParameterValue(Id::reverbPanning(Id::Pan::panXOffset), 50.0f, nullptr, true);
    // A pan offset of 50 moves the panner to position 0.5 without another full refresh.
    ui.handlePendingUpdates();
    EXPECT_EQ(ui.getFullRefreshCount(), before + 1);
    EXPECT_FLOAT_EQ(ui.getReverbPanner().getPanPosition()[0], 0.5f);
}

TEST(ProductEditor, FormatFromAnotherThreadReachesTheChildrenOnTheMessageThread)
{
    using namespace duvo::audio::testing;
    EditorRig rig;
    auto& ui = *rig.ui;
    auto const format = makeFormat(surround51Layout(), 44100.0);
    // The format is set on its own thread, and the thread is joined before any check.
    std::thread host([&] { rig.processor.setFormat(format, format); });
    host.join();
    // Nothing of the editor moved on the host's thread.
    EXPECT_NE(ui.getDryPanner().getAudioFormat().getNumChannels(), 6);
    EXPECT_FLOAT_EQ(ui.getUpperFrequency(), 24000.0f);

    // runMessageLoopUntil pumps messages until the upper frequency becomes 22050, half of 44100.
    ASSERT_TRUE(duvo::testing::runMessageLoopUntil([&] { return ui.getUpperFrequency() == 22050.0f; }));
    for (auto* panner : {&ui.getDryPanner(), &ui.getReverbPanner(), &ui.getEarlyReflectionsPanner()})
        EXPECT_EQ(panner->getAudioFormat().getNumChannels(), 6);
    EXPECT_EQ(ui.getEqualizerEditor().getFrequencyRange().end, 22050.0f);
    // The decay grid of 44.1 kHz: 20..90, 100..900, 1000..9000, 10000 and 20000 Hz; 50..190 %.
    EXPECT_EQ(ui.getReverbTimeEditor().getXGridPositions().size(), 28u);
    EXPECT_EQ(ui.getReverbTimeEditor().getYGridPositions().size(), 15u);
    EXPECT_NEAR(ui.getReverbTimeEditor().getYGridPositions().front(), 0.0f, 1e-6f);
}

TEST(ProductEditor, EveryFactoryPresetLoadsThroughTheHeaderWhileAudioRuns)
{
    using namespace duvo::audio::testing;
    EditorRig rig;
    rig.useFactoryPresets();
    int const presets = rig.processor.getSettingsManager().getNumOfPresets();
    // More than 10 factory presets are required, so the loop below does real work.
    ASSERT_GT(presets, 10);
    auto const format = makeFormat(surround714Layout());
    ASSERT_TRUE(rig.processor.setFormat(format, format));
    std::atomic<bool> running{true};
    // The audio thread processes 12-channel noise blocks of 256 samples until running is cleared,
    // racing the preset loads on this thread.
    std::thread audio(
        [&]
        {
            auto const input = noiseSignal(12, 256, 7u);
            while (running.load())
                rig.processor.process(input, false);
        });
    auto& header = rig.ui->getHeader();
    for (int i = 0; i < presets; ++i)
    {
        // One click per preset, with five message-loop passes between clicks so each load reaches
        // the editor.
        header.buttonClicked(&header.getNextPresetButton());
        duvo::testing::runMessageLoop(5);
    }
    running.store(false);
    audio.join();
    // After audio stops and pending updates are handled, the slider must match the loaded value
    // and every gesture must be closed.
    rig.ui->handlePendingUpdates();
    EXPECT_NEAR(dynamic_cast<juce::Slider*>(rig.ui->findControlFor(Id::reverbTime))->getValue(),
                rig.value(Id::reverbTime), 0.051);
    EXPECT_TRUE(rig.gestures.balanced());
}

} // namespace

namespace
{

TEST(ProductEditorMeter, ShowsTheEnginesOutputInCompactFullScaleViewSortedBySpeaker)
{
    using namespace duvo::audio::testing;
    EditorRig rig;
    auto& meter = rig.ui->getLevelMeter();
    EXPECT_EQ(meter.getViewMode(), duvo::LevelMeter::compactView);
    EXPECT_EQ(meter.getLevelMeterMode(), duvo::LevelMeter::digitalFullScale);
    EXPECT_FLOAT_EQ(meter.getMinimumLevel(), -60.0f);
    EXPECT_FLOAT_EQ(meter.getHoldTime(), 5.0f);
    // The meter's defaults are checked before any format is set.
    EXPECT_EQ(meter.getOversamplingFactor(), 1);

    auto const format = makeFormat(surround51Layout());
    ASSERT_TRUE(rig.processor.setFormat(format, format));
    rig.setFromHost(Id::dryMute, 0.0f); // dry signal on
    // Waits until the meter has picked up the six channels of the 5.1 format.
    ASSERT_TRUE(duvo::testing::runMessageLoopUntil(
        [&] { return rig.ui->getLevelMeter().getPeakDisplayLevels().size() == 6u; }));
    auto const input = noiseSignal(6, 512, 3u);
    bool seen = false;
    // Up to 40 blocks of 6-channel noise; the loop stops as soon as any displayed peak is above
    // 0.01.
    for (int block = 0; block < 40 && !seen; ++block)
    {
        rig.processor.process(input, false);
        duvo::testing::runMessageLoop(10);
        for (float level : meter.getPeakDisplayLevels())
            seen = seen || level > 0.01f;
    }
    EXPECT_TRUE(seen) << "the engine's output reaches the meter";
}

} // namespace

namespace
{

// Allocations of one second of 7.1.4 blocks on an audio thread, the host automating a pan every block when
// asked.
long audioThreadAllocations(EditorRig& rig, bool automate)
{
    using namespace duvo::audio::testing;
    auto const input = noiseSignal(12, 256, 11u);
    long allocations = -1;
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            // 400 blocks of warm-up run before counting, so allocations made while starting up are
            // left out.
            for (int k = 0; k < 400; ++k)
                rig.processor.process(input, false);
            // Only allocations made inside this scope are counted.
            AllocationCounter::Scope scope;
            // 188 blocks of 256 samples are 48128 samples.
            for (int k = 0; k < 188; ++k)
            {
                if (automate)
                    rig.processor.setParameterValue(Id::reverbPanning(Id::Pan::panXOffset),
                                                    static_cast<float>(k % 100) - 50.0f, nullptr, true);
                rig.processor.process(input, false);
            }
            // allocations is written before done is set, and it is read only after the thread is
            // joined.
            allocations = scope.count();
            done.store(true);
        });
    // The message thread keeps draining the meter and refreshing the panner meanwhile.
    duvo::testing::runMessageLoopUntil([&] { return done.load(); }, 60000);
    audio.join();
    return allocations;
}

TEST(ProductEditorAudio, AnOpenEditorAddsNoAllocationToTheAudioThread)
{
    using namespace duvo::audio::testing;
    // Without a hooked operator new, every count would read zero, so the test is skipped.
    if (!AllocationCounter::isHooked())
        GTEST_SKIP() << "operator new is not counted in this build";
    auto const format = makeFormat(surround714Layout());
    // Each rig is prepared as a host prepares it, with the length of the blocks it will play: rebuilt
    // early reflections that land while the blocks are counted are then primed in blocks of that length.
    EditorRig closed;
    // The closed rig drops its editor before preparing, so its count covers the processor alone.
    closed.ui.reset();
    closed.processor.setEstimatedBlockSize(256);
    ASSERT_TRUE(closed.processor.setFormat(format, format));
    // With no editor, the dry signal is switched on directly on the processor.
    closed.processor.setParameterValue(Id::dryMute, 0.0f, nullptr, true);
    long const withoutEditor = audioThreadAllocations(closed, true);

    EditorRig open;
    open.processor.setEstimatedBlockSize(256);
    ASSERT_TRUE(open.processor.setFormat(format, format));
    open.setFromHost(Id::dryMute, 0.0f);
    // Fifty message-loop passes let the open editor settle before counting starts.
    duvo::testing::runMessageLoop(50);
    // Without automation, an open editor adds no allocation at all.
    EXPECT_EQ(audioThreadAllocations(open, false), 0) << "the meter's feed allocates nothing";
    long const withEditor = audioThreadAllocations(open, true);
    std::cout << "audio-thread allocations per second of 7.1.4: editor closed " << withoutEditor << ", open "
              << withEditor << std::endl;
    // With automation, the open editor may not allocate more than the processor alone does.
    EXPECT_LE(withEditor, withoutEditor);
    open.ui->handlePendingUpdates();
    // After pending updates, the reverb panner shows the last automated offset, scaled by 100.
    EXPECT_NEAR(open.ui->getReverbPanner().getPanPosition()[0] * 100.0f,
                open.value(Id::reverbPanning(Id::Pan::panXOffset)), 1e-3f);
}

} // namespace

} // namespace product_editor_test
