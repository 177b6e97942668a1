#include "editor/EqualizerSection.h"

#include "core/BaseAudioProcessor.h"
#include "editor/EditorControls.h"
#include "editor/ReverbBandMap.h"
#include "reverb/EqualizerParameters.h"
#include "reverb/ReverbParameterTable.h"

namespace duvo::audio
{

EqualizerSection::EqualizerSection(BaseAudioProcessor& processorToEdit,
                                   UndoableParameterWriter& parameterWriter,
                                   juce::Button::Listener& buttonListener)
    : BandEditorSection(equalizerEditor, false, processorToEdit, parameterWriter, {"", "", "", "", ""},
                        buttonListener)
{
    using juce::Button;
    valueAxis.setName("gainAxis");
    frequencyAxis.setName("eqFrequencyAxis");
    equalizerEditor.setName("equalizerEditor");
    EditorControls::textButton(inputButton, "Show the input equalizer settings", "Input Equalizer",
                               Button::ConnectedOnRight | Button::ConnectedOnBottom, buttonListener);
    EditorControls::textButton(outputButton, "Show the output equalizer settings", "Output Equalizer",
                               Button::ConnectedOnLeft | Button::ConnectedOnBottom, buttonListener);
}

void EqualizerSection::addChoiceButtons(juce::Component& parent)
{
    EditorControls::addAll(parent, {&inputButton, &outputButton});
}

void EqualizerSection::setUp(float lower, float upper, EqualizerCurveEditor::Listener& listener)
{
    float gainMinimum = -12.0f;
    float gainMaximum = 12.0f;
    processor.getParameterRange(ReverbParameterTable::outputEqualizerBase +
                                    EqualizerParameters::lowShelfGainSlot,
                                gainMinimum, gainMaximum);
    valueAxis.setValueRange({gainMinimum, gainMaximum});
    valueAxis.setLabelText(EditorControls::tr("Gain (dB)"));
    BandEditorSection::setUp(lower, upper, {gainMinimum, gainMaximum}, listener);
}

void EqualizerSection::layOut(int w, int p1, int p2)
{
    bandButtons.setTopLeft(w - 158, p2 + 1);
    inputButton.setBounds(364, p2 - 3, 120, 24);
    outputButton.setBounds(484, p2 - 3, 120, 24);
    valueAxis.setBounds(320, p2 + 4, 44, p1 - 28);
    equalizerEditor.setBounds(364, p2 + 21, w - 380, p1 - 61);
    frequencyAxis.setBounds(348, p2 + p1 - 40, w - 348, 40);
}

int EqualizerSection::getBase() const
{
    return outputButton.getToggleState() ? ReverbParameterTable::outputEqualizerBase
                                         : ReverbParameterTable::inputEqualizerBase;
}

void EqualizerSection::updateBands()
{
    int const base = getBase();
    for (int band = 0; band < BandButtonRow::numBands; ++band)
        showBand(band, ReverbBandMap::equalizerBand(base, band, [this](int id) { return value(id); }));
    equalizerEditor.repaint();
}

void EqualizerSection::updateBandButtons()
{
    int const base = getBase();
    for (int band = 0; band < BandButtonRow::numBands; ++band)
        bandButtons[band].setToggleState(value(base + ReverbBandMap::layout(band).enableOffset) >= 0.5f,
                                         juce::dontSendNotification);
}

std::vector<juce::Component*> EqualizerSection::getCoveredControls()
{
    auto covered = BandEditorSection::getCoveredControls();
    covered.push_back(&outputButton);
    covered.push_back(&inputButton);
    return covered;
}

void EqualizerSection::chooseOutput(bool output)
{
    outputButton.setToggleState(output, juce::dontSendNotification);
    inputButton.setToggleState(!output, juce::dontSendNotification);
}

int EqualizerSection::getBandSwitchParameter(juce::Component const* control) const
{
    for (int band = 0; band < BandButtonRow::numBands; ++band)
        if (control == &bandButtons[band])
            return getBase() + ReverbBandMap::layout(band).enableOffset;
    return -1;
}

void EqualizerSection::highlightBandSwitch(int parameterIndex, juce::Colour colour)
{
    int const base = getBase();
    for (int band = 0; band < BandButtonRow::numBands; ++band)
    {
        if (parameterIndex != base + ReverbBandMap::layout(band).enableOffset)
            continue;
        auto& button = bandButtons[band];
        button.setColour(juce::TextButton::textColourOnId, colour);
        button.setColour(juce::TextButton::textColourOffId, colour);
    }
}

} // namespace duvo::audio
