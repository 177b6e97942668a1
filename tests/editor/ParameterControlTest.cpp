// Every parameter of the engine's table against the control the editor binds to it: a value set by the
// host shows on the control, and moving the control writes the parameter inside one balanced gesture.

#include "support/EditorRig.h"

#include "ui/IconButton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace parameter_control_test
{

namespace
{

using duvo::EqualizerCurveEditor;
using duvo::SurroundPanComponent;
using duvo::audio::VidozevozOzuduzozaUI;
using duvo::testing::EditorRig;

// Parameter units to band units and back (the decay block converts times and slopes).
using BandField = VidozevozOzuduzozaUI::BandField;
using BandDefinition = EqualizerCurveEditor::BandDefinition;

// Converts a parameter value into the unit its band field stores. Only the decay editor's gain and
// slope need a conversion, so an equaliser gain of 3 stays 3.
float toBand(bool decay, BandField field, float p)
{
    if (decay && field == &BandDefinition::gain)
        return VidozevozOzuduzozaUI::timePercentToDecibel(p);
    if (decay && field == &BandDefinition::slope)
        return VidozevozOzuduzozaUI::slopePercentToDecibel(p);
    return p;
}

// The inverse of toBand, used by shownValue to read a band back in parameter units. Fields other
// than the decay gain and slope come back unchanged.
float fromBand(bool decay, BandField field, float b)
{
    if (decay && field == &BandDefinition::gain)
        return VidozevozOzuduzozaUI::decibelToTimePercent(b);
    if (decay && field == &BandDefinition::slope)
        return VidozevozOzuduzozaUI::decibelToSlopePercent(b);
    return b;
}

// Where one parameter lives in a curve editor. A null editor means the control is not a curve
// editor, or the id has no band slot in it.
struct BandSlot
{
    EqualizerCurveEditor* editor = nullptr;
    bool decay = false;
    int band = -1;
    BandField field = nullptr;
};

BandSlot bandSlotOf(VidozevozOzuduzozaUI& ui, juce::Component* control, int id)
{
    BandSlot slot;
    // A control of any other type yields an empty slot here, before any band lookup.
    slot.editor = dynamic_cast<EqualizerCurveEditor*>(control);
    if (slot.editor == nullptr)
        return slot;
    // Decay is decided by identity with the reverb-time editor. The other curve editor takes its
    // base from whichever equaliser block the editor currently shows.
    slot.decay = slot.editor == &ui.getReverbTimeEditor();
    int const base = slot.decay ? VidozevozOzuduzozaUI::decayBase : ui.getEqualizerBase();
    // When findBandSlot finds no band for the id, the editor is cleared, so callers need to test
    // only the editor pointer.
    if (!VidozevozOzuduzozaUI::findBandSlot(base, id, slot.band, slot.field))
        slot.editor = nullptr;
    return slot;
}

// What the control bound to the parameter shows, in parameter units.
float shownValue(VidozevozOzuduzozaUI& ui, int id)
{
    auto* control = ui.findControlFor(id);
    // ToggleButton is tested before the generic juce::Button because it derives from it. Swapping
    // these branches would read mute switches as icon buttons.
    if (auto* slider = dynamic_cast<juce::Slider*>(control))
        return static_cast<float>(slider->getValue());
    if (auto* toggle = dynamic_cast<juce::ToggleButton*>(control))
        return toggle->getToggleState() ? 0.0f : 1.0f; // a mute switch is on while the signal plays
    if (auto* button = dynamic_cast<juce::Button*>(control))
        return button->getToggleState() ? 1.0f : 0.0f;
    // Combo item ids are one above the parameter value: choice 0 shows as id 1, and value 10 shows
    // as id 11.
    if (auto* combo = dynamic_cast<juce::ComboBox*>(control))
        return static_cast<float>(combo->getSelectedId() - 1);
    if (auto* panner = dynamic_cast<SurroundPanComponent*>(control))
    {
        // Within each run of six ids from 75, the first three are pan position and the last three
        // divergence. For example, id 79 gives k 4, which is divergence[1]; 0.5 shows as 50.
        int const k = (id - 75) % 6;
        auto const& values = k < 3 ? panner->getPanPosition() : panner->getDivergence();
        return values[static_cast<std::size_t>(k % 3)] * 100.0f;
    }
    auto slot = bandSlotOf(ui, control, id);
    if (slot.editor != nullptr)
    {
        auto band = slot.editor->getBand(slot.band);
        return fromBand(slot.decay, slot.field, band.*slot.field);
    }
    // NaN makes any EXPECT_NEAR against it fail, so an unrecognised control is reported rather
    // than passing.
    return std::numeric_limits<float>::quiet_NaN();
}

// Works the control as a user would, towards the value.
void moveControl(VidozevozOzuduzozaUI& ui, int id, float target)
{
    auto* control = ui.findControlFor(id);
    if (auto* slider = dynamic_cast<juce::Slider*>(control))
        slider->setValue(target, juce::sendNotificationSync);
    else if (auto* toggle = dynamic_cast<juce::ToggleButton*>(control))
    {
        // The toggle is set to the inverted state without notification, then the click is
        // delivered directly, so the editor writes whatever the toggle now shows. Target 0 gives a
        // checked toggle.
        toggle->setToggleState(target < 0.5f, juce::dontSendNotification);
        ui.buttonClicked(toggle);
    }
    else if (auto* button = dynamic_cast<juce::Button*>(control))
        ui.buttonClicked(button); // an icon button writes the opposite of what it shows
    else if (auto* combo = dynamic_cast<juce::ComboBox*>(control))
        combo->setSelectedId(static_cast<int>(target) + 1, juce::sendNotificationSync);
    else if (auto* panner = dynamic_cast<SurroundPanComponent*>(control))
    {
        int const k = (id - 75) % 6;
        // All three values are copied and one is replaced, so the other two axes are written back
        // unchanged.
        auto values = k < 3 ? panner->getPanPosition() : panner->getDivergence();
        values[static_cast<std::size_t>(k % 3)] = target * 0.01f;
        if (k < 3)
            panner->setPanPosition(values[0], values[1], values[2], juce::sendNotification);
        else
            panner->setDivergence(values[0], values[1], values[2], juce::sendNotification);
    }
    else
    {
        auto slot = bandSlotOf(ui, control, id);
        // In a void helper a failed ASSERT only returns from moveControl; the test then fails on
        // its later checks.
        ASSERT_NE(slot.editor, nullptr) << "parameter " << id << " has no control";
        auto band = slot.editor->getBand(slot.band);
        // Only the one field changes; the whole band is written back with setBand.
        band.*slot.field = toBand(slot.decay, slot.field, target);
        slot.editor->setBand(slot.band, band, true);
    }
}

float roundTo(float x, int decimals)
{
    // roundTo(12.345, 1): scale 10, 123.45 rounds to 123, giving 12.3.
    float const scale = std::pow(10.0f, static_cast<float>(decimals));
    return std::round(x * scale) / scale;
}

class EveryParameter : public ::testing::TestWithParam<int>
{
};

TEST_P(EveryParameter, HostValueShowsOnItsControlAndTheControlWritesItInOneGesture)
{
    int const id = GetParam();
    EditorRig rig;
    auto const d = rig.processor.getParameterDescription(id);
    ASSERT_TRUE(d.exists);
    // Input equaliser parameters, from inputEqualizerBase up to 75, are bound only while the input
    // block is shown. The selector is switched first, or findControlFor would find nothing.
    if (id >= VidozevozOzuduzozaUI::inputEqualizerBase && id < 75)
        rig.ui->buttonClicked(&rig.ui->getInputEqButton());
    ASSERT_NE(rig.ui->findControlFor(id), nullptr) << d.name;

    // Integer ranges spanning at most 20 are treated like choices. Stepping to 30% and 60% of such
    // a range could land between steps.
    bool const discrete = d.discrete || (d.decimals == 0 && d.maxValue - d.minValue <= 20.0f);
    float first = 0.0f;
    float second = 0.0f;
    if (discrete)
    {
        // first always differs from the default. For example, min 0 and default 0 give first 1 and
        // second 0, so the move is a real change.
        first = d.defaultValue > d.minValue ? d.minValue : d.minValue + 1.0f;
        second = d.defaultValue;
    }
    else
    {
        // For a range of 0..100 with one decimal, first is 30.0 and second 60.0.
        first = roundTo(d.minValue + 0.3f * (d.maxValue - d.minValue), d.decimals);
        second = roundTo(d.minValue + 0.6f * (d.maxValue - d.minValue), d.decimals);
    }
    // No decimals gives 0.6, half a step plus a margin; two decimals gives 0.006, so the 0.02
    // floor applies.
    float const tolerance = std::max(0.02f, 0.6f * std::pow(0.1f, static_cast<float>(d.decimals)));

    rig.setFromHost(id, first);
    EXPECT_NEAR(shownValue(*rig.ui, id), first, tolerance) << d.name;

    // Gestures raised by setFromHost are dropped, so only the control's own move is counted.
    rig.gestures.clear();
    moveControl(*rig.ui, id, second);
    EXPECT_NEAR(rig.value(id), second, tolerance) << d.name;
    EXPECT_EQ(rig.gestures.starts[static_cast<std::size_t>(id)], 1) << d.name;
    EXPECT_TRUE(rig.gestures.balanced()) << d.name;
    int total = 0;
    for (int n : rig.gestures.starts)
        total += n;
    // The sum over every parameter being 1 also rules out side gestures on linked parameters.
    EXPECT_EQ(total, 1) << d.name << ": only the moved parameter has a gesture";
}

// Ids 0 to 92, one test instance each.
INSTANTIATE_TEST_SUITE_P(Table, EveryParameter, ::testing::Range(0, 93));

} // namespace

} // namespace parameter_control_test
