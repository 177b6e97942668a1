// The product editor's switches (ignore list, level and pan locks), the popup panner and the mapping of
// the equaliser and decay parameters onto the two curve editors.

#include "support/EditorRig.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/ParameterIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace locks_and_bands_test
{

namespace
{

using duvo::EqualizerCurveEditor;
using duvo::SurroundPanComponent;
using duvo::audio::VidozevozOzuduzozaUI;
using duvo::testing::EditorRig;
namespace Id = duvo::test::ParameterId;

// Holds modifier keys for the duration of a scope.
struct HeldModifiers
{
    // Sets the framework's process-wide modifier state, so code that reads the current modifiers
    // sees these keys held; the destructor clears it to no keys at all, not to whatever was held
    // before the scope.
    explicit HeldModifiers(int flags) { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(flags); }
    ~HeldModifiers() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }
};

// A drag of the popup panner's position handle to p, as the panner reports it.
void dragPopup(VidozevozOzuduzozaUI& ui, float x, float y, float z)
{
    // x, y and z are in the panner's own units: 0.5 ends up as 50 in the percent parameter, as the
    // chain cases below show.
    auto& popup = ui.getPopupPanner();
    // The start and end calls bracket the position change the way a real drag does; the tests
    // below expect everything written in between to become one undo step with balanced host
    // gestures.
    ui.panChangeStarted(&popup);
    popup.setPanPosition(x, y, z, juce::sendNotification);
    ui.panChangeEnded(&popup);
}

void setSwitch(EditorRig& rig, int id, bool on)
{
    // A click toggles the switch, so it is sent only when the state differs; calling this with the
    // state already set does nothing.
    if (rig.ui->getSwitchButton(id).getToggleState() != on)
        rig.ui->buttonClicked(&rig.ui->getSwitchButton(id));
    // A failing ASSERT here only returns from this helper, and the calling test goes on.
    ASSERT_EQ(rig.ui->getSwitchButton(id).getToggleState(), on);
}

// Places the reverb and early-reflections panners (x, percent; dry stays at 0), then sets both pan locks,
// which take their offsets from these places.
void placeAndLock(EditorRig& rig, float reverbX, float erX, bool dryRevLock, bool revErLock)
{
    rig.setFromHost(Id::reverbPanning(Id::Pan::panXOffset), reverbX);
    rig.setFromHost(Id::earlyReflectionsPanning(Id::Pan::panXOffset), erX);
    // Both locks are switched off first and then on again, so each lock that ends up on takes its
    // offset from the places just set. A lock that was already on would otherwise keep its old
    // offset. With reverbX 10 and erX 30 the offsets are 10 from dry to reverb and 20 from reverb
    // to early reflections.
    setSwitch(rig, VidozevozOzuduzozaUI::lockDryRevPanPropertyId, false);
    setSwitch(rig, VidozevozOzuduzozaUI::lockRevErPanPropertyId, false);
    setSwitch(rig, VidozevozOzuduzozaUI::lockDryRevPanPropertyId, dryRevLock);
    setSwitch(rig, VidozevozOzuduzozaUI::lockRevErPanPropertyId, revErLock);
}

TEST(ProductEditorSwitches, IgnoreLevelsHandsLevelsDryMuteAndPanningToThePresetManager)
{
    EditorRig rig;
    rig.useFactoryPresets();
    setSwitch(rig, VidozevozOzuduzozaUI::ignoreLevelsPropertyId, true);
    // The three named parameters plus the eighteen consecutive ids 75 to 92 make the 21 checked
    // below.
    std::set<int> expected{Id::dryLevel, Id::dryMute, Id::reverbLevel};
    for (int id = 75; id <= 92; ++id)
        expected.insert(id);
    EXPECT_EQ(rig.processor.getSettingsManager().getPresetParametersToIgnore(), expected);
    EXPECT_EQ(expected.size(), 21u);

    // A preset load then leaves them alone.
    rig.setFromHost(Id::dryLevel, -7.0f);
    rig.setFromHost(Id::reverbPanning(Id::Pan::panXOffset), 33.0f);
    // Loading preset 1 must leave the dry level at -7 and the reverb X at 33, because both are on
    // the ignore list.
    ASSERT_TRUE(rig.processor.getSettingsManager().setCurrentPresetIndex(1));
    EXPECT_FLOAT_EQ(rig.value(Id::dryLevel), -7.0f);
    EXPECT_FLOAT_EQ(rig.value(Id::reverbPanning(Id::Pan::panXOffset)), 33.0f);

    setSwitch(rig, VidozevozOzuduzozaUI::ignoreLevelsPropertyId, false);
    // Switching the option off empties the list entirely, not just the ids it added.
    EXPECT_TRUE(rig.processor.getSettingsManager().getPresetParametersToIgnore().empty());
}

TEST(ProductEditorSwitches, LevelLockMovesTheOtherFaderByTheSameAmountWithItsOwnGestures)
{
    EditorRig rig;
    auto& dry = *dynamic_cast<juce::Slider*>(rig.ui->findControlFor(Id::dryLevel));
    auto& reverb = *dynamic_cast<juce::Slider*>(rig.ui->findControlFor(Id::reverbLevel));
    // Dry at 6 and reverb at 0 make the locked offset 6, which the lock records at the moment it
    // is switched on.
    rig.setFromHost(Id::dryLevel, 6.0f);
    rig.setFromHost(Id::reverbLevel, 0.0f);
    setSwitch(rig, VidozevozOzuduzozaUI::lockLevelsPropertyId, true);
    EXPECT_FLOAT_EQ(rig.ui->getLevelOffset(), 6.0f);

    rig.gestures.clear();
    auto const undoBefore = rig.undoSteps();
    // The drag start on the reverb fader is what lets the lock open a gesture for the dry fader
    // too. The expected one undo step covers both faders' writes.
    rig.ui->sliderDragStarted(&reverb);
    reverb.setValue(-10.0, juce::sendNotificationSync);
    duvo::testing::runMessageLoop(30);
    EXPECT_FLOAT_EQ(rig.value(Id::reverbLevel), -10.0f);
    // The reverb moves to -10, so the dry fader follows to -10 + 6 = -4.
    EXPECT_FLOAT_EQ(rig.value(Id::dryLevel), -4.0f);
    EXPECT_EQ(rig.undoSteps(), undoBefore + 1);
    EXPECT_EQ(rig.gestures.starts[Id::dryLevel], 1);
    EXPECT_EQ(rig.gestures.ends[0], 1);

    // The dry fader stops at the top of its range; its own report pulls the reverb fader back.
    reverb.setValue(15.0, juce::sendNotificationSync);
    // Reverb 15 would put dry at 21, but dry stops at 18. Dry's own report then moves the reverb
    // back to 18 - 6 = 12. That pull-back arrives through the message loop, hence the wait for it.
    EXPECT_TRUE(
        duvo::testing::runMessageLoopUntil([&] { return std::abs(reverb.getValue() - 12.0) < 1.0e-4; }));
    EXPECT_FLOAT_EQ(rig.value(Id::dryLevel), 18.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(reverb.getValue()), 12.0f);
    EXPECT_FLOAT_EQ(rig.value(Id::reverbLevel), 12.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(dry.getValue()), 18.0f);

    // Without the lock nothing follows.
    setSwitch(rig, VidozevozOzuduzozaUI::lockLevelsPropertyId, false);
    reverb.setValue(0.0, juce::sendNotificationSync);
    duvo::testing::runMessageLoop(30);
    EXPECT_FLOAT_EQ(rig.value(Id::dryLevel), 18.0f);
}

TEST(ProductEditorPopup, ClickLinksShowsAndHidesThePopupOverTheCurveEditors)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    auto& popup = ui.getPopupPanner();
    // Opening the popup from a panner links it to that panner and marks the panner selected. It
    // also hides both curve editors and the band buttons, which share the popup's place.
    ui.panComponentClicked(&ui.getDryPanner());
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.getLinkedPanner(), &ui.getDryPanner());
    EXPECT_TRUE(ui.getDryPanner().isSelected());
    EXPECT_FALSE(ui.getEqualizerEditor().isVisible());
    EXPECT_FALSE(ui.getReverbTimeEditor().isVisible());
    EXPECT_FALSE(ui.getEqualizerBandButton(2).isVisible());

    // Another panner relinks and keeps the popup open; the linked one closes it.
    ui.panComponentClicked(&ui.getReverbPanner());
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.getLinkedPanner(), &ui.getReverbPanner());
    EXPECT_FALSE(ui.getDryPanner().isSelected());
    // A second click on the linked panner closes the popup and brings the curve editors and band
    // buttons back.
    ui.panComponentClicked(&ui.getReverbPanner());
    EXPECT_FALSE(popup.isVisible());
    EXPECT_FALSE(ui.getReverbPanner().isSelected());
    EXPECT_TRUE(ui.getEqualizerEditor().isVisible());
    EXPECT_TRUE(ui.getDecayBandButton(0).isVisible());

    ui.panComponentClicked(&ui.getEarlyReflectionsPanner());
    // A close request hides the popup whichever panner it is linked to.
    ui.panComponentClosed(&popup);
    EXPECT_FALSE(popup.isVisible());
}

// One row of the chain table. The popup is linked to the panner given by linked and dragged to X
// 50 %. The three floats are the X percentages expected afterwards for dry, reverb and early
// reflections.
struct ChainCase
{
    char const* what;
    int linked; // 0 dry, 1 reverb, 2 early reflections
    bool dryRevLock;
    bool revErLock;
    float dryX;
    float reverbX;
    float erX;
};

// Printed as its description: a byte dump holds the text's address, and the registered test names would
// change from run to run.
void PrintTo(ChainCase const& c, std::ostream* os)
{
    *os << c.what;
}

class PopupChain : public ::testing::TestWithParam<ChainCase>
{
};

// Worked example, "reverb, both locks": the starting places 0/10/30 keep offsets 10 and 20.
// Dragging reverb to 50 puts dry at 50 - 10 = 40 and early reflections at 50 + 20 = 70. In "ER,
// only dry-to-reverb lock", early reflections moves alone to 50, because no lock ties it to the
// others.
TEST_P(PopupChain, MovesTheLockedPannersAndWritesTheirParametersInsideOneAction)
{
    auto const c = GetParam();
    EditorRig rig;
    auto& ui = *rig.ui;
    // Offsets: reverb 10 % right of dry, early reflections 20 % right of reverb.
    placeAndLock(rig, 10.0f, 30.0f, c.dryRevLock, c.revErLock);
    SurroundPanComponent* panners[] = {&ui.getDryPanner(), &ui.getReverbPanner(),
                                       &ui.getEarlyReflectionsPanner()};
    // The panner's index in this array matches ChainCase::linked.
    ui.panComponentClicked(panners[c.linked]);

    rig.gestures.clear();
    auto const undoBefore = rig.undoSteps();
    dragPopup(ui, 0.5f, 0.0f, 0.0f);
    EXPECT_NEAR(rig.value(Id::dryPanning(Id::Pan::panXOffset)), c.dryX, 1e-3f) << c.what;
    EXPECT_NEAR(rig.value(Id::reverbPanning(Id::Pan::panXOffset)), c.reverbX, 1e-3f) << c.what;
    EXPECT_NEAR(rig.value(Id::earlyReflectionsPanning(Id::Pan::panXOffset)), c.erX, 1e-3f) << c.what;
    // The reverb panner component shows its position as a fraction, so it is scaled by 100 to
    // compare with the percent parameter.
    EXPECT_NEAR(ui.getReverbPanner().getPanPosition()[0] * 100.0f, c.reverbX, 1e-3f) << c.what;
    EXPECT_EQ(rig.undoSteps(), undoBefore + 1) << c.what;
    EXPECT_TRUE(rig.gestures.balanced()) << c.what;
    // Each of the three X parameters gets exactly one gesture start in every case. This holds even
    // where a panner does not move, such as dry in "reverb, no locks".
    for (int id : {Id::dryPanning(Id::Pan::panXOffset), Id::reverbPanning(Id::Pan::panXOffset),
                   Id::earlyReflectionsPanning(Id::Pan::panXOffset)})
        EXPECT_EQ(rig.gestures.starts[static_cast<std::size_t>(id)], 1) << c.what << " id " << id;
}

INSTANTIATE_TEST_SUITE_P(
    Locks, PopupChain,
    ::testing::Values(ChainCase{"dry, both locks", 0, true, true, 50.0f, 60.0f, 80.0f},
                      ChainCase{"dry, only reverb-to-ER lock", 0, false, true, 50.0f, 10.0f, 30.0f},
                      ChainCase{"dry, only dry-to-reverb lock", 0, true, false, 50.0f, 60.0f, 30.0f},
                      ChainCase{"reverb, both locks", 1, true, true, 40.0f, 50.0f, 70.0f},
                      ChainCase{"reverb, no locks", 1, false, false, 0.0f, 50.0f, 30.0f},
                      ChainCase{"ER, only reverb-to-ER lock", 2, false, true, 0.0f, 30.0f, 50.0f},
                      ChainCase{"ER, both locks", 2, true, true, 20.0f, 30.0f, 50.0f},
                      ChainCase{"ER, only dry-to-reverb lock", 2, true, false, 0.0f, 10.0f, 50.0f}));

// Control held during the drag moves all three panners to the dragged place and zeroes both
// offsets. It does this even though the locks were set with offsets 10 and 20.
TEST(ProductEditorPopup, ControlPutsAllPannersTogetherAndZeroesTheOffsets)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    placeAndLock(rig, 10.0f, 30.0f, true, true);
    ui.panComponentClicked(&ui.getReverbPanner());
    {
        HeldModifiers const control(juce::ModifierKeys::ctrlModifier);
        dragPopup(ui, -0.2f, 0.3f, 0.0f);
    }
    for (int base : {Id::dryPanning(Id::Pan::panXOffset), Id::reverbPanning(Id::Pan::panXOffset),
                     Id::earlyReflectionsPanning(Id::Pan::panXOffset)})
    {
        // The drag to (-0.2, 0.3) writes -20 to every X parameter and 30 to every Y parameter.
        EXPECT_NEAR(rig.value(base), -20.0f, 1e-3f);
        EXPECT_NEAR(rig.value(base + Id::Pan::panYOffset), 30.0f, 1e-3f);
    }
    for (float offset : ui.getPanOffsets())
        EXPECT_EQ(offset, 0.0f);
    // The locks now keep the three together.
    dragPopup(ui, 0.4f, 0.3f, 0.0f);
    EXPECT_NEAR(rig.value(Id::dryPanning(Id::Pan::panXOffset)), 40.0f, 1e-3f);
    EXPECT_NEAR(rig.value(Id::earlyReflectionsPanning(Id::Pan::panXOffset)), 40.0f, 1e-3f);
}

TEST(ProductEditorPopup, AChainedPositionOutsideTheRoomIsClampedAndTheOffsetKept)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    // Only the dry-to-reverb lock is on, with the reverb 50 right of dry, which is an offset of
    // 0.5 in panner units.
    placeAndLock(rig, 50.0f, 0.0f, true, false);
    ui.panComponentClicked(&ui.getDryPanner());
    // Dry at 0.8 would put the reverb at 1.3. The reverb stops at the room's edge instead: 1.0, or
    // 100 %. The stored offset stays 0.5, so the distance comes back once dry moves left again.
    dragPopup(ui, 0.8f, 0.0f, 0.0f);
    EXPECT_NEAR(rig.value(Id::reverbPanning(Id::Pan::panXOffset)), 100.0f, 1e-3f);
    EXPECT_FLOAT_EQ(ui.getReverbPanner().getPanPosition()[0], 1.0f);
    EXPECT_NEAR(ui.getPanOffsets()[0], 0.5f, 1e-6f);
}

TEST(ProductEditorPopup, LinkingAfterAutomationRestoresTheLockedDistanceAsOneUndoStep)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    ui.panComponentClicked(&ui.getReverbPanner());
    // Automation moves only the reverb, so the popup linked to it follows to 0.4, while the lock's
    // distance stays at the editor's starting value.
    rig.setFromHost(Id::reverbPanning(Id::Pan::panXOffset),
                    40.0f); // automation moves the reverb panner while the lock holds D = 0
    EXPECT_FLOAT_EQ(ui.getPopupPanner().getPanPosition()[0], 0.4f);

    rig.gestures.clear();
    auto const undoBefore = rig.undoSteps();
    // Relinking to dry pulls the reverb back to dry's place: 40 to 0. This is a single action with
    // its own gesture, and one undo takes it back to 40.
    ui.panComponentClicked(&ui.getDryPanner());
    EXPECT_EQ(ui.getPopupPanner().getLinkedPanner(), &ui.getDryPanner());
    EXPECT_NEAR(rig.value(Id::reverbPanning(Id::Pan::panXOffset)), 0.0f, 1e-3f);
    EXPECT_EQ(rig.undoSteps(), undoBefore + 1);
    EXPECT_EQ(rig.gestures.starts[Id::reverbPanning(Id::Pan::panXOffset)], 1);
    EXPECT_TRUE(rig.gestures.balanced());

    rig.processor.getSettingsManager().undo();
    EXPECT_NEAR(rig.value(Id::reverbPanning(Id::Pan::panXOffset)), 40.0f, 1e-3f);
}

TEST(ProductEditorPopup, ResetIsOneActionWithBalancedGestures)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    rig.setFromHost(Id::dryPanning(Id::Pan::panXOffset), 30.0f);
    rig.setFromHost(Id::dryPanning(Id::Pan::divergenceXOffset), 40.0f);
    ui.panComponentClicked(&ui.getDryPanner());
    auto& popup = ui.getPopupPanner();
    // The popup gets a real size so that its pan area has a centre to double-click.
    popup.setBounds(0, 0, 400, 400);
    auto const centre = popup.getPanArea().getCentre().toFloat();
    rig.gestures.clear();
    auto const undoBefore = rig.undoSteps();
    // A double-click at the centre resets both dry values set above, X from 30 to 0 and divergence
    // from 40 to 100, as one undo step. Each of the two parameters gets one gesture start.
    popup.mouseDoubleClick(juce::MouseEvent(
        juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &popup,
        &popup, juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 2, false));
    EXPECT_NEAR(rig.value(Id::dryPanning(Id::Pan::panXOffset)), 0.0f, 1e-3f);
    EXPECT_NEAR(rig.value(Id::dryPanning(Id::Pan::divergenceXOffset)), 100.0f, 1e-3f);
    EXPECT_EQ(rig.undoSteps(), undoBefore + 1);
    EXPECT_TRUE(rig.gestures.balanced());
    EXPECT_EQ(rig.gestures.starts[Id::dryPanning(Id::Pan::panXOffset)], 1);
    EXPECT_EQ(rig.gestures.starts[Id::dryPanning(Id::Pan::divergenceXOffset)], 1);
}

// ---- band mapping
// --------------------------------------------------------------------------------------------

TEST(ProductEditorBands, DecayTimesAndSlopesConvertBetweenPercentAndDecibels)
{
    struct Case
    {
        float percent;
        float decibel;
    };
    // The slope pairs fit dB = -20·log10(1 - p/100). For example, 50 % gives -20·log10(0.5) =
    // 6.021 and 99 % gives 40. The inverse of 18 dB is 1 - 10^(-0.9) = 87.41 %.
    for (auto c : {Case{10.0f, 0.915f}, Case{25.0f, 2.499f}, Case{50.0f, 6.021f}, Case{99.0f, 40.0f}})
    {
        EXPECT_NEAR(VidozevozOzuduzozaUI::slopePercentToDecibel(c.percent), c.decibel, 2e-3f);
        EXPECT_NEAR(VidozevozOzuduzozaUI::decibelToSlopePercent(c.decibel), c.percent, 2e-2f);
    }
    EXPECT_NEAR(VidozevozOzuduzozaUI::decibelToSlopePercent(18.0f), 87.41f, 1e-2f);
    // Time percent maps as dB = 20·log10(p/100). So 50 % is -6.02 dB, and +6.02 dB is back at 200
    // %.
    EXPECT_NEAR(VidozevozOzuduzozaUI::timePercentToDecibel(50.0f), -6.0206f, 1e-3f);
    EXPECT_NEAR(VidozevozOzuduzozaUI::decibelToTimePercent(6.0206f), 200.0f, 1e-2f);
}

TEST(ProductEditorBands, DecayShelfDragWritesTheTimeAndIsClampedToTheRange)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    auto& decay = ui.getReverbTimeEditor();
    rig.setFromHost(Id::decayEqualizer(Id::Eq::lowShelfEnableSlot), 1.0f);
    rig.setFromHost(Id::decayEqualizer(Id::Eq::lowShelfGainSlot), 100.0f);
    rig.setFromHost(Id::decayEqualizer(Id::Eq::lowShelfSlopeSlot), 50.0f);
    // Band 1 of the decay editor shows the low shelf. A gain of 100 % is 0 dB, and a slope of 50 %
    // is 6.02 dB, by the conversions tested above.
    auto band = decay.getBand(1);
    EXPECT_EQ(band.type, 0);
    EXPECT_NEAR(band.gain, 0.0f, 1e-5f);
    EXPECT_NEAR(band.slope, 6.0206f, 1e-3f);
    EXPECT_EQ(band.colour, juce::Colour::fromHSV(0.2f, 1.0f, 1.0f, 1.0f));

    band.gain = 6.0206f;
    // A band gain of 6.02 dB is written back as 200 %, the top of the time range.
    ui.bandDefinitionChanged(&decay, 1, band);
    EXPECT_NEAR(rig.value(Id::decayEqualizer(Id::Eq::lowShelfGainSlot)), 200.0f, 0.05f);

    band.gain = 9.0f;
    // A gain of 9 dB would be about 282 %. The write stops at 200 %, and the handler also rewrites
    // the caller's band to 6.02 dB, which is why the band object changes after the call.
    ui.bandDefinitionChanged(&decay, 1, band);
    EXPECT_NEAR(rig.value(Id::decayEqualizer(Id::Eq::lowShelfGainSlot)), 200.0f, 0.05f);
    EXPECT_NEAR(band.gain, 6.0206f, 1e-3f) << "the definition is drawn back inside the range";

    // Another editor's report changes nothing.
    EqualizerCurveEditor stranger;
    band.gain = -6.0f;
    // The handler checks which editor reported, so a band from an editor it does not own writes
    // nothing.
    ui.bandDefinitionChanged(&stranger, 1, band);
    EXPECT_NEAR(rig.value(Id::decayEqualizer(Id::Eq::lowShelfGainSlot)), 200.0f, 0.05f);
}

TEST(ProductEditorBands, ResettingTheDecayPeakRestoresItsValuesButNotItsSwitch)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    // The peak switch is turned on, and each of its four values is moved to 10 % of its range, so
    // the reset has something to restore.
    rig.setFromHost(Id::decayEqualizer(Id::Eq::peakEnableSlot), 1.0f);
    for (int id : {Id::decayEqualizer(Id::Eq::peakFrequencySlot), Id::decayEqualizer(Id::Eq::peakGainSlot),
                   Id::decayEqualizer(Id::Eq::peakBandwidthSlot), Id::decayEqualizer(Id::Eq::peakSlopeSlot)})
    {
        auto const d = rig.processor.getParameterDescription(id);
        rig.setFromHost(id, d.minValue + 0.1f * (d.maxValue - d.minValue));
    }
    rig.gestures.clear();
    auto const undoBefore = rig.undoSteps();
    // Band 2 of the decay editor is the peak. The reset writes the four values as one undo step
    // and leaves the switch on.
    ui.resetBand(&ui.getReverbTimeEditor(), 2);
    for (int id : {Id::decayEqualizer(Id::Eq::peakFrequencySlot), Id::decayEqualizer(Id::Eq::peakGainSlot),
                   Id::decayEqualizer(Id::Eq::peakBandwidthSlot), Id::decayEqualizer(Id::Eq::peakSlopeSlot)})
        EXPECT_FLOAT_EQ(rig.value(id), rig.processor.getParameterDescription(id).defaultValue) << id;
    EXPECT_EQ(rig.value(Id::decayEqualizer(Id::Eq::peakEnableSlot)), 1.0f);
    EXPECT_FLOAT_EQ(
        ui.getReverbTimeEditor().getBand(2).frequency,
        rig.processor.getParameterDescription(Id::decayEqualizer(Id::Eq::peakFrequencySlot)).defaultValue);
    EXPECT_TRUE(rig.gestures.balanced());
    EXPECT_EQ(rig.undoSteps(), undoBefore + 1);
    rig.processor.getSettingsManager().undo();
    // After undo, the frequency is no longer at its default, so the reset was a real undoable
    // step.
    EXPECT_NE(
        rig.value(Id::decayEqualizer(Id::Eq::peakFrequencySlot)),
        rig.processor.getParameterDescription(Id::decayEqualizer(Id::Eq::peakFrequencySlot)).defaultValue);
}

TEST(ProductEditorBands, GesturesOfABandCoverTheShownEqualisersValueSlotsOnly)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    // The input equaliser button makes the equaliser editor show the input block. From then on,
    // band gestures go to input ids, not output ones.
    ui.buttonClicked(&ui.getInputEqButton());
    rig.gestures.clear();
    // Opening a gesture on band 2 starts the four value parameters of the input peak only. The
    // output peak and the peak's own switch get none.
    ui.bandGestureChange(true, &ui.getEqualizerEditor(), 2);
    for (int id : {Id::inputEqualizer(Id::Eq::peakFrequencySlot), Id::inputEqualizer(Id::Eq::peakGainSlot),
                   Id::inputEqualizer(Id::Eq::peakBandwidthSlot), Id::inputEqualizer(Id::Eq::peakSlopeSlot)})
        EXPECT_EQ(rig.gestures.starts[static_cast<std::size_t>(id)], 1) << id;
    for (int id : {Id::outputEqualizer(Id::Eq::peakFrequencySlot), Id::outputEqualizer(Id::Eq::peakGainSlot),
                   Id::outputEqualizer(Id::Eq::peakBandwidthSlot), Id::outputEqualizer(Id::Eq::peakSlopeSlot),
                   Id::inputEqualizer(Id::Eq::peakEnableSlot)})
        EXPECT_EQ(rig.gestures.starts[static_cast<std::size_t>(id)], 0) << id;
    auto band = ui.getEqualizerEditor().getBand(2);
    band.gain = 3.0f;
    // A write made while the gesture is open adds no second start to the gain.
    ui.bandDefinitionChanged(&ui.getEqualizerEditor(), 2, band);
    EXPECT_FLOAT_EQ(rig.value(Id::inputEqualizer(Id::Eq::peakGainSlot)), 3.0f);
    EXPECT_EQ(rig.gestures.starts[Id::inputEqualizer(Id::Eq::peakGainSlot)], 1)
        << "the open gesture carries the write";
    ui.bandGestureChange(false, &ui.getEqualizerEditor(), 2);
    EXPECT_TRUE(rig.gestures.balanced());
    // Out-of-range band ids change nothing.
    ui.bandGestureChange(true, &ui.getEqualizerEditor(), 7);
    EXPECT_TRUE(rig.gestures.balanced());
}

TEST(ProductEditorBands, EqualiserBandsMirrorTheirBlockAndOffBandsHaveTypeEight)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    // The output block is shown by default here, and band 0 follows its low-cut switch. With the
    // switch off, the band reports offType.
    rig.setFromHost(Id::outputEqualizer(Id::Eq::lowCutEnableSlot), 0.0f);
    rig.setFromHost(Id::outputEqualizer(Id::Eq::peakEnableSlot), 1.0f);
    rig.setFromHost(Id::outputEqualizer(Id::Eq::peakBandwidthSlot), 2.5f);
    auto const peak = ui.getEqualizerEditor().getBand(2);
    EXPECT_EQ(peak.type, 1);
    EXPECT_FLOAT_EQ(peak.bandwidth, 2.5f);
    EXPECT_EQ(ui.getEqualizerEditor().getBand(0).type, EqualizerCurveEditor::offType);
    rig.setFromHost(Id::outputEqualizer(Id::Eq::highCutEnableSlot), 1.0f);
    // Turning on the high cut makes band 4 report type 6.
    EXPECT_EQ(ui.getEqualizerEditor().getBand(4).type, 6);
}

TEST(ProductEditorBands, DraggingTheDecayLowShelfIsOneActionInOneGestureShownInPercent)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    auto& decay = ui.getReverbTimeEditor();
    rig.setFromHost(Id::decayEqualizer(Id::Eq::lowShelfEnableSlot), 1.0f);
    rig.setFromHost(Id::decayEqualizer(Id::Eq::lowShelfGainSlot), 100.0f);
    auto const handle = decay.getHandle(1);
    // The handle's curve coordinates are turned into pixels. The check that follows confirms that
    // this point hits handle 1, so the synthetic press lands on it.
    juce::Point<float> const from(decay.toPixelX(handle.x), decay.toPixelY(handle.y));
    ASSERT_EQ(decay.getHandleFromPoint(from.toInt()), 1);

    rig.gestures.clear();
    auto const undoBefore = rig.undoSteps();
    juce::ModifierKeys const pressed(juce::ModifierKeys::leftButtonModifier);
    // The press makes band 1 active and opens gestures on the shelf's frequency, gain and slope
    // together. The cursor text shows the gain as a percentage, 100.0 % here.
    decay.mouseDown(duvo::test::mouseEventAt(decay, from, from, pressed));
    EXPECT_EQ(decay.getActiveBand(), 1);
    EXPECT_TRUE(decay.getCursorInfo().endsWith(", 100.0%")) << decay.getCursorInfo();
    for (int id :
         {Id::decayEqualizer(Id::Eq::lowShelfFrequencySlot), Id::decayEqualizer(Id::Eq::lowShelfGainSlot),
          Id::decayEqualizer(Id::Eq::lowShelfSlopeSlot)})
        EXPECT_EQ(rig.gestures.starts[static_cast<std::size_t>(id)], 1) << id;
    auto const to = from + juce::Point<float>(0.0f, -40.0f);
    decay.mouseDrag(duvo::test::mouseEventAt(decay, from + juce::Point<float>(0.0f, -5.0f), from, pressed));
    // Dragging 40 pixels up raises the time percentage. The release closes the gestures opened at
    // the press, and the whole drag is one undo step that undo returns to 100 %.
    decay.mouseDrag(duvo::test::mouseEventAt(decay, to, from, pressed));
    EXPECT_GT(rig.value(Id::decayEqualizer(Id::Eq::lowShelfGainSlot)), 100.5f);
    EXPECT_TRUE(decay.getCursorInfo().endsWith("%")) << decay.getCursorInfo();
    decay.mouseUp(duvo::test::mouseEventAt(decay, to, from, {}));
    EXPECT_TRUE(rig.gestures.balanced());
    EXPECT_EQ(rig.gestures.starts[Id::decayEqualizer(Id::Eq::lowShelfGainSlot)], 1);
    EXPECT_EQ(rig.undoSteps(), undoBefore + 1);
    rig.processor.getSettingsManager().undo();
    EXPECT_NEAR(rig.value(Id::decayEqualizer(Id::Eq::lowShelfGainSlot)), 100.0f, 0.05f);
}

} // namespace

namespace
{

// Ten wheel notches on a control, as the framework delivers them, with nothing else in between.
void turnWheel(juce::Component& control, juce::Point<float> at, int notches)
{
    // Every notch moves the wheel by 0.1 upward.
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 0.1f;
    // Each notch has a time of its own (a slider takes two events of one time for one).
    static juce::int64 lastMs = 0;
    for (int i = 0; i < notches; ++i)
    {
        lastMs = std::max(lastMs + 1, juce::Time::currentTimeMillis());
        juce::Time const time(lastMs);
        juce::MouseEvent const e(
            juce::Desktop::getInstance().getMainMouseSource(), at, {},
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY, &control, &control, time, at, time, 0, false);
        control.mouseWheelMove(e, wheel);
    }
}

} // namespace

TEST(ProductEditorUndo, AWheelGestureIsOneUndoStepAndAnotherActionStartsTheNext)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    auto& eq = ui.getEqualizerEditor();
    // The wheel over the equaliser changes its active band, so one must exist for the first case
    // to change anything.
    ASSERT_GE(eq.getActiveBand(), 0) << "the first band shown becomes the active one";
    auto& reverbTime = *dynamic_cast<juce::Slider*>(ui.findControlFor(Id::reverbTime));
    // Snapshot of every parameter value, used to show that the wheel changed something and that
    // one undo restores everything.
    auto values = [&]
    {
        std::vector<float> all;
        for (int id = 0; id < rig.processor.getNumOfParameters(); ++id)
            all.push_back(rig.value(id));
        return all;
    };

    struct Case
    {
        char const* control;
        juce::Component* component;
    };
    Case const cases[] = {{"equaliser band", &eq}, {"knob", &reverbTime}};
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.control);
        auto const centre = c.component->getLocalBounds().getCentre().toFloat();
        auto const before = values();
        auto const undoBefore = rig.undoSteps();
        rig.gestures.clear();
        // Ten notches arrive with no other action in between, so they merge into one undo step
        // with balanced gestures.
        turnWheel(*c.component, centre, 10);
        EXPECT_NE(values(), before);
        EXPECT_EQ(rig.undoSteps(), undoBefore + 1) << "ten notches, one step";
        EXPECT_TRUE(rig.gestures.balanced());
        rig.processor.getSettingsManager().undo();
        EXPECT_EQ(values(), before) << "one undo takes back the whole gesture";

        // After an undo (or any other snapshot) the next notch starts a gesture of its own.
        turnWheel(*c.component, centre, 2);
        // The button click between the two short turns is a separate action. It ends the wheel
        // gesture, so the second pair of notches cannot join the first pair's step.
        ui.buttonClicked(&ui.getOutputEqButton());
        turnWheel(*c.component, centre, 2);
        EXPECT_EQ(rig.undoSteps(), undoBefore + 3);
    }
}

} // namespace locks_and_bands_test
