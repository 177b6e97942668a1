#include "editor/ReverbControlsSection.h"

#include "core/BaseAudioProcessor.h"
#include "editor/EditorControls.h"
#include "editor/UndoableParameterWriter.h"
#include "reverb/ReverbParameterTable.h"
#include "ui/EmbeddedResources.h"

#include <array>
#include <cmath>
#include <utility>

namespace duvo::audio
{

namespace
{

namespace Id = ReverbParameterId;

} // namespace

ReverbControlsSection::ReverbControlsSection(UndoableParameterWriter& parameterWriter,
                                             juce::Slider::Listener& sliderListener,
                                             juce::ComboBox::Listener& comboListener,
                                             juce::Button::Listener& buttonListener)
    : writer(parameterWriter), roomSizeLabel("roomSizeLabel", EditorControls::tr("Room size (%)")),
      modulationRateLabel("modulationRateLabel", EditorControls::tr("Modulation\nrate (Hz)")),
      modulationDepthLabel("modulationDepthLabel", EditorControls::tr("Modulation\ndepth (%)")),
      preDelayLabel("preDelayLabel", EditorControls::tr("Pre-delay\n(ms)")),
      earlyReflectionsModeLabel("earlyReflectionsModeLabel", EditorControls::tr("Early reflections:")),
      stereoSpreadLabel("stereoSpreadLabel", EditorControls::tr("Spread\n(%)")),
      reverbTimeLabel("reverbTimeLabel", EditorControls::tr("Reverb time (s)")),
      swirlLabel("swirlLabel", EditorControls::tr("Swirl\n(%)")),
      lateReverbModeLabel("lateReverbModeLabel", EditorControls::tr("Algorithm:")),
      bloomLabel("bloomLabel", EditorControls::tr("Bloom\n(%)")),
      dispersionLabel("dispersionLabel", EditorControls::tr("Dispersion\n(%)"))
{
    auto& s = sliderListener;
    EditorControls::slider(roomSizeSlider, EditorControls::tr("The size of the room"), false, 0.7, s);
    EditorControls::slider(modulationRateSlider, EditorControls::tr("The output modulation rate in Hertz"),
                           false, 0.7, s);
    EditorControls::slider(modulationDepthSlider,
                           EditorControls::tr("The output modulation depth in percent"), false, 0.7, s);
    EditorControls::slider(preDelaySlider, EditorControls::tr("The pre-delay in milliseconds"), false, 0.4,
                           s);
    EditorControls::slider(spreadSlider, EditorControls::tr("The stereo width in percent (0% = mono)"), false,
                           0.0, s);
    EditorControls::slider(reverbTimeSlider, EditorControls::tr("The reverberation time in seconds"), false,
                           0.5, s);
    EditorControls::slider(
        swirlSlider,
        EditorControls::tr(
            "The swirl effect smooths the frequency spectrum as the reverb tail fades out, thus giving "
            "it a vintage \"swirley\" or \"cloudy\" effect. You can specify the effect strength in "
            "percent. Positive Swirl values produce a more modulated reverb tail, whereas negative "
            "values calm down the fluctuations in the Vized Iviz algorithm."),
        false, 0.0, s);
    EditorControls::slider(
        bloomSlider,
        EditorControls::tr("The bloom parameter changes build-up time of the reverb and is specified in "
                           "percent relative to the room size."),
        false, 0.0, s);
    EditorControls::slider(
        dispersionSlider,
        EditorControls::tr("Controls the frequency dispersion effect of real plate reverbs."), false, 0.0, s);
    for (auto* label : {&roomSizeLabel, &modulationRateLabel, &modulationDepthLabel, &preDelayLabel,
                        &stereoSpreadLabel, &reverbTimeLabel, &swirlLabel, &bloomLabel, &dispersionLabel})
        EditorControls::label(*label, false);
    for (auto* label : {&earlyReflectionsModeLabel, &lateReverbModeLabel})
        EditorControls::label(*label, true);
    EditorControls::combo(earlyReflectionsCombo, "List of available early reflection models",
                          {"Room", "Hall (near)", "Hall (middle)", "Hall (far)", "Chamber", "Mono plate",
                           "Stereo plate", "Outdoor", "Digital 1 (short)", "Digital 2 (long)", "Tiles",
                           "Wide (short)", "Wide (medium)", "Wide (long)", "Reverse"},
                          comboListener);
    EditorControls::combo(algorithmCombo, "List of available reverb algorithms",
                          {"Vized Iviz", "Zozaro Zozi"}, comboListener);
    EditorControls::iconButton(freezeButton, "Freeze reverb (infinite reverb time)", "", buttonListener);
}

void ReverbControlsSection::addRoomControls(juce::Component& parent)
{
    EditorControls::addAll(parent, {&roomSizeSlider, &roomSizeLabel, &modulationRateSlider,
                                    &modulationRateLabel, &modulationDepthSlider, &modulationDepthLabel,
                                    &preDelaySlider, &preDelayLabel, &earlyReflectionsCombo,
                                    &earlyReflectionsModeLabel, &spreadSlider, &stereoSpreadLabel});
}

void ReverbControlsSection::addAlgorithmControls(juce::Component& parent)
{
    EditorControls::addAll(parent, {&reverbTimeSlider, &reverbTimeLabel, &swirlLabel, &lateReverbModeLabel,
                                    &swirlSlider, &algorithmCombo, &freezeButton, &bloomLabel, &bloomSlider,
                                    &dispersionLabel, &dispersionSlider});
}

void ReverbControlsSection::setUp()
{
    EditorControls::setIcon(freezeButton, IconSet::SnowFlake_svg, IconSet::SnowFlake_svgSize, 0.2f);
}

void ReverbControlsSection::layOut(int h)
{
    lateReverbModeLabel.setBounds(16, h - 320, 120, 24);
    algorithmCombo.setBounds(136, h - 318, 176, 22);
    earlyReflectionsModeLabel.setBounds(16, h - 292, 120, 24);
    earlyReflectionsCombo.setBounds(136, h - 290, 176, 22);
    reverbTimeLabel.setBounds(24, h - 256, 96, 16);
    reverbTimeSlider.setBounds(24, h - 232, 96, 96);
    roomSizeLabel.setBounds(132, h - 256, 96, 16);
    roomSizeSlider.setBounds(132, h - 232, 96, 96);
    preDelayLabel.setBounds(240, h - 248, 88, 32);
    preDelaySlider.setBounds(248, h - 208, 72, 72);
    freezeButton.setBounds(12, h - 158, 24, 24);
    stereoSpreadLabel.setBounds(0, h - 120, 88, 32);
    spreadSlider.setBounds(8, h - 88, 72, 72);
    dispersionLabel.setBounds(80, h - 120, 88, 32);
    dispersionSlider.setBounds(88, h - 88, 72, 72);
    // Each algorithm's own knobs share two places.
    swirlLabel.setBounds(160, h - 120, 88, 32);
    modulationRateLabel.setBounds(160, h - 120, 88, 32);
    swirlSlider.setBounds(168, h - 88, 72, 72);
    modulationRateSlider.setBounds(168, h - 88, 72, 72);
    bloomLabel.setBounds(240, h - 120, 88, 32);
    modulationDepthLabel.setBounds(240, h - 120, 88, 32);
    bloomSlider.setBounds(248, h - 88, 72, 72);
    modulationDepthSlider.setBounds(248, h - 88, 72, 72);
}

void ReverbControlsSection::refresh(BaseAudioProcessor& processor)
{
    std::array<std::pair<ProcessorParameterSlider*, int>, 9> const sliders{
        {{&reverbTimeSlider, Id::reverbTime},
         {&preDelaySlider, Id::preDelay},
         {&roomSizeSlider, Id::roomSize},
         {&spreadSlider, Id::spread},
         {&modulationRateSlider, Id::modulationRate},
         {&modulationDepthSlider, Id::modulationDepth},
         {&swirlSlider, Id::swirl},
         {&bloomSlider, Id::bloom},
         {&dispersionSlider, Id::dispersion}}};
    for (auto const& [slider, index] : sliders)
        slider->attach(&processor, index);

    auto value = [&processor](int id) { return processor.getParameterValue(id); };
    algorithmCombo.setSelectedId(static_cast<int>(value(Id::algorithm) + 1.5f), juce::dontSendNotification);
    earlyReflectionsCombo.setSelectedId(static_cast<int>(value(Id::earlyReflectionsType) + 1.5f),
                                        juce::dontSendNotification);

    int const algorithm = static_cast<int>(std::nearbyint(value(Id::algorithm)));
    for (juce::Component* c :
         std::initializer_list<juce::Component*>{&swirlSlider, &swirlLabel, &bloomSlider, &bloomLabel})
        c->setVisible(algorithm == 0);
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &modulationDepthSlider, &modulationDepthLabel, &modulationRateSlider, &modulationRateLabel})
        c->setVisible(algorithm == 1);
    freezeButton.setToggleState(value(Id::freeze) >= 0.5f, juce::dontSendNotification);
}

bool ReverbControlsSection::comboChanged(juce::ComboBox* combo)
{
    int const id = combo->getSelectedId();
    if (id <= 0)
        return false;
    if (combo == &earlyReflectionsCombo)
        writer.writeAsGesture(Id::earlyReflectionsType, static_cast<float>(id - 1));
    else if (combo == &algorithmCombo)
    {
        writer.writeAsGesture(Id::algorithm, static_cast<float>(id - 1));
        return true;
    }
    return false;
}

bool ReverbControlsSection::freezeClicked(juce::Button* button)
{
    if (button != &freezeButton)
        return false;
    writer.writeAsGesture(Id::freeze, button->getToggleState() ? 0.0f : 1.0f);
    return true;
}

juce::Component* ReverbControlsSection::findControlFor(int parameterIndex)
{
    switch (parameterIndex)
    {
    case Id::algorithm:
        return &algorithmCombo;
    case Id::earlyReflectionsType:
        return &earlyReflectionsCombo;
    case Id::reverbTime:
        return &reverbTimeSlider;
    case Id::freeze:
        return &freezeButton;
    case Id::roomSize:
        return &roomSizeSlider;
    case Id::preDelay:
        return &preDelaySlider;
    case Id::spread:
        return &spreadSlider;
    case Id::dispersion:
        return &dispersionSlider;
    case Id::swirl:
        return &swirlSlider;
    case Id::bloom:
        return &bloomSlider;
    case Id::modulationRate:
        return &modulationRateSlider;
    case Id::modulationDepth:
        return &modulationDepthSlider;
    default:
        return nullptr;
    }
}

} // namespace duvo::audio
