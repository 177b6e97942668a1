#include "editor/LevelSection.h"

#include "core/BaseAudioProcessor.h"
#include "editor/EditorControls.h"
#include "editor/UndoableParameterWriter.h"
#include "reverb/ReverbParameterTable.h"
#include "ui/BaseTheme.h"
#include "ui/EmbeddedResources.h"

namespace duvo::audio
{

namespace
{

namespace Id = ReverbParameterId;

} // namespace

LevelSection::LevelSection(UndoableParameterWriter& parameterWriter, juce::Slider::Listener& sliderListener,
                           juce::Button::Listener& buttonListener)
    : writer(parameterWriter), reverbLevelLabel("reverbLevelLabel", EditorControls::tr("Reverb\nlevel (dB)")),
      dryLevelLabel("dryLevelLabel", EditorControls::tr("Dry level\n(dB)")),
      erLevelLabel("erLevelLabel", EditorControls::tr("ER\nboost (dB)"))
{
    EditorControls::slider(
        erBoostSlider,
        EditorControls::tr("The amount of early reflections relative to the reverb level in dB."), true, 0.0,
        sliderListener);
    EditorControls::slider(reverbLevelSlider,
                           EditorControls::tr("The amount of reverberation in the output mix in dB."), true,
                           0.0, sliderListener);
    EditorControls::slider(dryLevelSlider,
                           EditorControls::tr("The amount of dry signal in the output mix in dB."), true, 0.0,
                           sliderListener);
    for (auto* label : {&reverbLevelLabel, &dryLevelLabel, &erLevelLabel})
        EditorControls::label(*label, false);
    reverbLevelLabel.setBounds(100, 48, 72, 32);
    dryLevelLabel.setBounds(20, 48, 72, 32);
    erLevelLabel.setBounds(180, 48, 72, 32);
    levelMeter.setName("levelMeter");
    levelAxis.setName("levelAxis");
    EditorControls::toggle(dryMuteButton, "Enable or disable the dry signal", buttonListener);
    EditorControls::toggle(reverbMuteButton, "Enable or disable the late reverberation", buttonListener);
    EditorControls::toggle(erMuteButton, "Enable or disable the early reflections", buttonListener);
    EditorControls::iconButton(lockButton,
                               "Activate this to lock the relationship between the dry and the reverb level.",
                               "L", buttonListener);
}

void LevelSection::addTo(juce::Component& parent)
{
    EditorControls::addAll(parent, {&erBoostSlider, &reverbLevelSlider, &reverbLevelLabel, &dryLevelSlider,
                                    &dryLevelLabel, &erLevelLabel, &dryMuteButton, &reverbMuteButton,
                                    &erMuteButton, &lockButton, &levelMeter, &levelAxis});
}

void LevelSection::setUp(AudioFormat const& output)
{
    levelOffset = 0.0f;
    EditorControls::setIcon(lockButton, IconSet::Chain_svg, IconSet::Chain_svgSize, 0.2f);
    levelAxis.setValueRange({-60.0, 0.0});
    levelAxis.setLabelText(EditorControls::tr("Output level (dB)"));
    levelMeter.setViewMode(LevelMeter::compactView);
    levelMeter.setPeakHoldTime(5.0f);
    levelMeter.setColour(BaseTheme::darkBackgroundColourId, juce::Colour(0x1000000Au));
    levelMeter.setFormat(output);
    levelMeter.setLevelMeterMode(LevelMeter::digitalFullScale, -60.0f, -60.0f);
    levelMeter.setOversamplingFactor(1);
    levelMeter.setChannelSorting(LevelMeter::bySpeaker);
}

void LevelSection::layOut(int h)
{
    dryLevelSlider.setBounds(20, 84, 72, h - 460);
    reverbLevelSlider.setBounds(100, 84, 72, h - 460);
    erBoostSlider.setBounds(180, 84, 72, h - 460);
    lockButton.setBounds(84, (h - 460) / 2 + 69, 20, 20);
    dryMuteButton.setBounds(10, h - 399, 24, 24);
    reverbMuteButton.setBounds(90, h - 399, 24, 24);
    erMuteButton.setBounds(170, h - 399, 24, 24);
    levelAxis.setBounds(241, 46, 44, h - 372);
    levelMeter.setBounds(284, 62, 28, h - 404);
}

void LevelSection::refresh(BaseAudioProcessor& processor)
{
    dryLevelSlider.attach(&processor, Id::dryLevel);
    reverbLevelSlider.attach(&processor, Id::reverbLevel);
    erBoostSlider.attach(&processor, Id::earlyReflectionsBoost);
    auto showOn = [&processor](juce::Button& button, int muteId)
    { button.setToggleState(processor.getParameterValue(muteId) < 0.5f, juce::dontSendNotification); };
    showOn(dryMuteButton, Id::dryMute);
    showOn(reverbMuteButton, Id::reverbMute);
    showOn(erMuteButton, Id::earlyReflectionsMute);
}

bool LevelSection::muteClicked(juce::Button* button)
{
    int const id = button == &dryMuteButton      ? Id::dryMute
                   : button == &reverbMuteButton ? Id::reverbMute
                   : button == &erMuteButton     ? Id::earlyReflectionsMute
                                                 : -1;
    if (id < 0)
        return false;
    writer.writeAsGesture(id, button->getToggleState() ? 0.0f : 1.0f);
    return true;
}

void LevelSection::sliderDragStarted(juce::Slider* slider)
{
    if (slider == &dryLevelSlider || slider == &reverbLevelSlider)
        takeLevelOffset();
}

void LevelSection::sliderValueChanged(juce::Slider* slider)
{
    if (!lockButton.getToggleState())
        return;
    if (slider == &reverbLevelSlider)
        dryLevelSlider.setValue(reverbLevelSlider.getValue() + levelOffset, juce::sendNotificationAsync);
    else if (slider == &dryLevelSlider)
        reverbLevelSlider.setValue(dryLevelSlider.getValue() - levelOffset, juce::sendNotificationAsync);
}

void LevelSection::setLocked(bool locked)
{
    lockButton.setToggleState(locked, juce::dontSendNotification);
    takeLevelOffset();
}

void LevelSection::takeLevelOffset()
{
    levelOffset = static_cast<float>(dryLevelSlider.getValue() - reverbLevelSlider.getValue());
}

juce::Component* LevelSection::findControlFor(int parameterIndex)
{
    switch (parameterIndex)
    {
    case Id::dryLevel:
        return &dryLevelSlider;
    case Id::dryMute:
        return &dryMuteButton;
    case Id::reverbLevel:
        return &reverbLevelSlider;
    case Id::reverbMute:
        return &reverbMuteButton;
    case Id::earlyReflectionsBoost:
        return &erBoostSlider;
    case Id::earlyReflectionsMute:
        return &erMuteButton;
    default:
        return nullptr;
    }
}

} // namespace duvo::audio
