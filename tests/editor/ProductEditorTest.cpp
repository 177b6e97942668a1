// The product editor on the real processor: layout, choices, buttons, the equaliser selector, the
// automation highlight, refresh coalescing and format changes.

#include "support/EditorRig.h"
#include "support/MessageLoop.h"

#include "reverb/AllocationCounter.h"
#include "reverb/ReverberationTestSupport.h"
#include "ui/IconButton.h"
#include "ui/ProcessorHeaderComponent.h"
#include "ui/components/LevelMeter.h"
#include "support/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <thread>

namespace
{

using duvo::audio::VidozevozOzuduzozaUI;
using duvo::testing::EditorRig;
namespace Id = duvo::test::ParameterId;

juce::Component* child(VidozevozOzuduzozaUI& ui, juce::String const& name)
{
    for (auto* c : ui.getChildren())
        if (c->getName() == name)
            return c;
    return nullptr;
}

struct Placement
{
    char const* name;
    juce::Rectangle<int> bounds;
};

TEST(ProductEditorLayout, EveryNamedControlLandsOnItsPlaceAtTheConstructedSize)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    ASSERT_EQ(ui.getWidth(), 880);
    ASSERT_EQ(ui.getHeight(), 608);
    Placement const table[] = {
        {"header", {0, 0, 880, 48}},
        {"upperPanel", {320, 48, 560, 274}},
        {"lowerPanel", {320, 328, 560, 274}},
        {"Popup panner", {336, 56, 528, 536}},
        {"reverbTimeEditorLabel", {360, 50, 352, 24}},
        {"timeAxis", {320, 56, 44, 242}},
        {"reverbTimeEditor", {364, 72, 500, 210}},
        {"rtFrequencyAxis", {348, 282, 532, 40}},
        {"Decay Low Cut Enable", {723, 52, 28, 20}},
        {"Decay Low Shelf Enable", {751, 52, 28, 20}},
        {"Decay Peak Enable", {779, 52, 28, 20}},
        {"Decay High Shelf Enable", {807, 52, 28, 20}},
        {"Decay High Cut Enable", {835, 52, 28, 20}},
        {"inputEqButton", {364, 325, 120, 24}},
        {"outputEqButton", {484, 325, 120, 24}},
        {"gainAxis", {320, 332, 44, 246}},
        {"equalizerEditor", {364, 349, 500, 213}},
        {"eqFrequencyAxis", {348, 562, 532, 40}},
        {"dryLevelLabel", {20, 48, 72, 32}},
        {"reverbLevelLabel", {100, 48, 72, 32}},
        {"erLevelLabel", {180, 48, 72, 32}},
        {"Dry Level", {20, 84, 72, 148}},
        {"Reverb Level", {100, 84, 72, 148}},
        {"ER Boost", {180, 84, 72, 148}},
        {"lockLevelsButton", {84, 143, 20, 20}},
        {"Dry Mute", {10, 209, 24, 24}},
        {"Reverb Mute", {90, 209, 24, 24}},
        {"ER Mute", {170, 209, 24, 24}},
        {"levelAxis", {241, 46, 44, 236}},
        {"levelMeter", {284, 62, 28, 204}},
        {"Dry Signal Pan", {32, 232, 48, 48}},
        {"Reverb Signal Pan", {112, 232, 48, 48}},
        {"Early Reflections Boost Pan", {192, 232, 48, 48}},
        {"lockDryRevPanButton", {86, 244, 20, 20}},
        {"lockRevErPanButton", {166, 244, 20, 20}},
        {"lateReverbModeLabel", {16, 288, 120, 24}},
        {"Algorithm", {136, 290, 176, 22}},
        {"earlyReflectionsModeLabel", {16, 316, 120, 24}},
        {"EarlyReflectionsType", {136, 318, 176, 22}},
        {"reverbTimeLabel", {24, 352, 96, 16}},
        {"Reverb Time", {24, 376, 96, 96}},
        {"roomSizeLabel", {132, 352, 96, 16}},
        {"Room Size", {132, 376, 96, 96}},
        {"preDelayLabel", {240, 360, 88, 32}},
        {"Pre-Delay", {248, 400, 72, 72}},
        {"Freeze", {12, 450, 24, 24}},
        {"stereoSpreadLabel", {0, 488, 88, 32}},
        {"Spread", {8, 520, 72, 72}},
        {"dispersionLabel", {80, 488, 88, 32}},
        {"Dispersion", {88, 520, 72, 72}},
        {"swirlLabel", {160, 488, 88, 32}},
        {"modulationRateLabel", {160, 488, 88, 32}},
        {"Swirl", {168, 520, 72, 72}},
        {"Modulation Rate", {168, 520, 72, 72}},
        {"bloomLabel", {240, 488, 88, 32}},
        {"modulationDepthLabel", {240, 488, 88, 32}},
        {"Bloom", {248, 520, 72, 72}},
        {"Modulation Depth", {248, 520, 72, 72}},
    };
    for (auto const& row : table)
    {
        auto* c = child(ui, row.name);
        ASSERT_NE(c, nullptr) << row.name;
        EXPECT_EQ(c->getBounds(), row.bounds) << row.name;
    }
    for (int band = 0; band < VidozevozOzuduzozaUI::numBands; ++band)
        EXPECT_EQ(ui.getEqualizerBandButton(band).getBounds(),
                  juce::Rectangle<int>(722 + 28 * band, 329, 28, 20));
    auto* ignore = child(ui, "ignoreLevelsButton");
    ASSERT_NE(ignore, nullptr);
    EXPECT_EQ(ignore->getBounds(), juce::Rectangle<int>(ui.getHeader().getPresetBoxIndent() - 32, 8, 24, 24));
}

TEST(ProductEditorLayout, EnlargingStretchesFadersAndCurveEditorsAndKeepsBandButtonsAtTheRightEdge)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    ui.setSize(1000, 700);
    EXPECT_EQ(child(ui, "Dry Level")->getBounds(), juce::Rectangle<int>(20, 84, 72, 240));
    EXPECT_EQ(child(ui, "Reverb Time")->getY(), 700 - 232);
    EXPECT_EQ(child(ui, "reverbTimeEditor")->getWidth(), 620);
    EXPECT_EQ(child(ui, "equalizerEditor")->getWidth(), 620);
    EXPECT_EQ(child(ui, "Decay High Cut Enable")->getRight(), 1000 - 17);
    EXPECT_EQ(ui.getEqualizerBandButton(4).getRight(), 1000 - 18);
    // The base never lets the window shrink below the constructed size.
    ui.setProperty(VidozevozOzuduzozaUI::widthPropertyId, 600, true);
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
    EXPECT_TRUE(rig.processor.getPresetParametersToIgnore().empty());

    std::list<std::tuple<int, std::string>> keys;
    ui.getPersistentProperties(keys);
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
    rig.setFromHost(Id::decayEqualizer(Id::Eq::lowShelfSlopeSlot), 40.0f);
    rig.setFromHost(Id::decayEqualizer(Id::Eq::highShelfSlopeSlot), 60.0f);
    for (int id :
         {Id::decayEqualizer(Id::Eq::lowCutEnableSlot), Id::decayEqualizer(Id::Eq::lowShelfEnableSlot),
          Id::decayEqualizer(Id::Eq::peakEnableSlot), Id::decayEqualizer(Id::Eq::highShelfEnableSlot),
          Id::decayEqualizer(Id::Eq::highCutEnableSlot)})
        rig.setFromHost(id, 1.0f);
    auto const undoBefore = rig.undoSteps();
    rig.gestures.clear();

    auto* algorithm = dynamic_cast<juce::ComboBox*>(ui.findControlFor(Id::algorithm));
    algorithm->setSelectedId(2, juce::sendNotificationSync);

    EXPECT_EQ(rig.value(Id::algorithm), 1.0f);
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
        EXPECT_EQ(ui.getReverbTimeEditor().getBand(band).type, duvo::EqualizerCurveEditor::offType);
    }
    for (int band : {Id::dryMute, Id::reverbMute})
    {
        auto const shelf = ui.getReverbTimeEditor().getBand(band);
        EXPECT_TRUE(ui.getDecayBandButton(band).isEnabled());
        EXPECT_TRUE(ui.getDecayBandButton(band).getToggleState());
        EXPECT_FLOAT_EQ(shelf.slope, 18.0f);
        EXPECT_TRUE(shelf.slopeFixed);
    }
    // The fixed slope is only drawn: the shelves' own slopes stay for the other algorithm.
    rig.ui->handlePendingUpdates();
    EXPECT_FLOAT_EQ(rig.value(Id::decayEqualizer(Id::Eq::lowShelfSlopeSlot)), 40.0f);
    EXPECT_FLOAT_EQ(rig.value(Id::decayEqualizer(Id::Eq::highShelfSlopeSlot)), 60.0f);
    EXPECT_EQ(rig.gestures.starts[Id::algorithm], 1);
    EXPECT_EQ(rig.gestures.starts[Id::decayEqualizer(Id::Eq::lowShelfSlopeSlot)] +
                  rig.gestures.starts[Id::decayEqualizer(Id::Eq::highShelfSlopeSlot)],
              0);
    EXPECT_TRUE(rig.gestures.balanced());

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
    rig.ui->buttonClicked(&button);
    EXPECT_EQ(rig.value(Id::decayEqualizer(Id::Eq::highCutEnableSlot)), 0.0f);
    EXPECT_TRUE(button.getToggleState());
    EXPECT_EQ(rig.undoSteps(), undoBefore + 1);
    rig.ui->handlePendingUpdates();
    EXPECT_FALSE(button.getToggleState());

    rig.processor.undo();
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

    int const refreshes = ui.getFullRefreshCount();
    ui.buttonClicked(&ui.getOutputEqButton());
    EXPECT_TRUE(ui.getOutputEqButton().getToggleState());
    EXPECT_EQ(ui.getFullRefreshCount(), refreshes + 1);

    ui.buttonClicked(&ui.getInputEqButton());
    EXPECT_TRUE(ui.getInputEqButton().getToggleState());
    EXPECT_FALSE(ui.getOutputEqButton().getToggleState());
    EXPECT_EQ(ui.getEqualizerBase(), VidozevozOzuduzozaUI::inputEqualizerBase);
    EXPECT_FLOAT_EQ(ui.getEqualizerEditor().getBand(2).frequency, 321.0f);

    // Band buttons now write the input block.
    rig.setFromHost(Id::inputEqualizer(Id::Eq::peakEnableSlot), 0.0f);
    ui.buttonClicked(&ui.getEqualizerBandButton(2));
    EXPECT_EQ(rig.value(Id::inputEqualizer(Id::Eq::peakEnableSlot)), 1.0f);
    EXPECT_EQ(rig.value(Id::outputEqualizer(Id::Eq::peakEnableSlot)), 0.0f);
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
    EXPECT_EQ(lowCut.findColour(juce::TextButton::textColourOnId), red);
    EXPECT_EQ(lowCut.findColour(juce::TextButton::textColourOffId), red);

    juce::Colour const green(0xFF00FF00);
    ui.setAutomationHighlight(Id::inputEqualizer(Id::Eq::lowCutEnableSlot), true, green);
    EXPECT_EQ(lowCut.findColour(juce::TextButton::textColourOnId), red);
    EXPECT_EQ(ui.getHighlightColours().count(Id::inputEqualizer(Id::Eq::lowCutEnableSlot)), 1u);

    ui.setAutomationHighlight(Id::outputEqualizer(Id::Eq::lowCutEnableSlot), false, red);
    EXPECT_NE(lowCut.findColour(juce::TextButton::textColourOnId), red);
}

TEST(ProductEditor, APresetsWorthOfChangesCostsOneFullRefresh)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    int const before = ui.getFullRefreshCount();
    for (int id = 0; id < Id::ReverbParameterTable::panningBase; ++id)
    {
        auto const d = rig.processor.getParameterDescription(id);
        rig.processor.setParameterValue(id, d.minValue + 0.25f * (d.maxValue - d.minValue), nullptr, true);
    }
    ui.handlePendingUpdates();
    EXPECT_EQ(ui.getFullRefreshCount(), before + 1);
    EXPECT_NEAR(dynamic_cast<juce::Slider*>(ui.findControlFor(Id::reverbTime))->getValue(),
                rig.value(Id::reverbTime), 0.051);

    // Pan changes refresh their panner only.
    rig.processor.setParameterValue(Id::reverbPanning(Id::Pan::panXOffset), 50.0f, nullptr, true);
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
    std::thread host([&] { rig.processor.setFormat(format, format); });
    host.join();
    // Nothing of the editor moved on the host's thread.
    EXPECT_NE(ui.getDryPanner().getAudioFormat().getNumChannels(), 6);
    EXPECT_FLOAT_EQ(ui.getUpperFrequency(), 24000.0f);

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
    int const presets = rig.processor.getNumOfPresets();
    ASSERT_GT(presets, 10);
    auto const format = makeFormat(surround714Layout());
    ASSERT_TRUE(rig.processor.setFormat(format, format));
    std::atomic<bool> running{true};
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
        header.buttonClicked(&header.getNextPresetButton());
        duvo::testing::runMessageLoop(5);
    }
    running.store(false);
    audio.join();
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
    EXPECT_EQ(meter.getOversamplingFactor(), 1);

    auto const format = makeFormat(surround51Layout());
    ASSERT_TRUE(rig.processor.setFormat(format, format));
    rig.setFromHost(Id::dryMute, 0.0f); // dry signal on
    ASSERT_TRUE(duvo::testing::runMessageLoopUntil(
        [&] { return rig.ui->getLevelMeter().getPeakDisplayLevels().size() == 6u; }));
    auto const input = noiseSignal(6, 512, 3u);
    bool seen = false;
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
            for (int k = 0; k < 400; ++k)
                rig.processor.process(input, false);
            AllocationCounter::Scope scope;
            for (int k = 0; k < 188; ++k)
            {
                if (automate)
                    rig.processor.setParameterValue(Id::reverbPanning(Id::Pan::panXOffset),
                                                    static_cast<float>(k % 100) - 50.0f, nullptr, true);
                rig.processor.process(input, false);
            }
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
    if (!AllocationCounter::isHooked())
        GTEST_SKIP() << "operator new is not counted in this build";
    auto const format = makeFormat(surround714Layout());
    EditorRig closed;
    closed.ui.reset();
    ASSERT_TRUE(closed.processor.setFormat(format, format));
    closed.processor.setParameterValue(Id::dryMute, 0.0f, nullptr, true);
    long const withoutEditor = audioThreadAllocations(closed, true);

    EditorRig open;
    ASSERT_TRUE(open.processor.setFormat(format, format));
    open.setFromHost(Id::dryMute, 0.0f);
    duvo::testing::runMessageLoop(50);
    EXPECT_EQ(audioThreadAllocations(open, false), 0) << "the meter's feed allocates nothing";
    long const withEditor = audioThreadAllocations(open, true);
    std::cout << "audio-thread allocations per second of 7.1.4: editor closed " << withoutEditor << ", open "
              << withEditor << std::endl;
    EXPECT_LE(withEditor, withoutEditor);
    open.ui->handlePendingUpdates();
    EXPECT_NEAR(open.ui->getReverbPanner().getPanPosition()[0] * 100.0f,
                open.value(Id::reverbPanning(Id::Pan::panXOffset)), 1e-3f);
}

} // namespace
