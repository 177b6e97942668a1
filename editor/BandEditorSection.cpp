#include "editor/BandEditorSection.h"

#include "core/BaseAudioProcessor.h"
#include "core/LogarithmicValueMapping.h"
#include "editor/EditorControls.h"
#include "editor/ReverbBandMap.h"
#include "editor/UndoableParameterWriter.h"
#include "reverb/EqualizerParameters.h"
#include "ui/BaseTheme.h"

namespace duvo::audio
{

BandEditorSection::BandEditorSection(EqualizerCurveEditor& bandEditor, bool decayBlock,
                                     BaseAudioProcessor& processorToEdit,
                                     UndoableParameterWriter& parameterWriter,
                                     std::array<char const*, BandButtonRow::numBands> const& names,
                                     juce::Button::Listener& buttonListener)
    : editor(bandEditor), decay(decayBlock), processor(processorToEdit), writer(parameterWriter),
      bandButtons(names, buttonListener)
{
}

void BandEditorSection::addAxesAndEditor(juce::Component& parent)
{
    EditorControls::addAll(parent, {&valueAxis, &frequencyAxis, &editor});
}

void BandEditorSection::setUp(float lowerFrequency, float upperFrequency,
                              types::Range<float> const& gainRange, EqualizerCurveEditor::Listener& listener)
{
    frequencyAxis.setPlacement(AxisPlacement::below);
    frequencyAxis.setValueMapping(std::make_shared<duvo::LogarithmicValueMapping>());
    frequencyAxis.setLabelText(EditorControls::tr("Frequency (Hz)"));
    setFrequencyRange(lowerFrequency, upperFrequency);
    editor.addListener(&listener);
    editor.setGainRange(gainRange);
    editor.largeGainlessHandles = false;
    editor.setColour(BaseTheme::sumCurveFillColourId, juce::Colours::steelblue.withAlpha(0.15f));
    bandButtons.setIcons();
}

void BandEditorSection::setFrequencyRange(float lower, float upper)
{
    frequencyAxis.setValueRange({lower, upper});
    editor.setFrequencyRange({lower, upper});
}

juce::Component* BandEditorSection::findControlFor(int parameterIndex)
{
    int const base = getBase();
    if (parameterIndex < base || parameterIndex >= base + EqualizerParameters::numParameters)
        return nullptr;
    for (int band = 0; band < BandButtonRow::numBands; ++band)
        if (parameterIndex == base + ReverbBandMap::layout(band).enableOffset)
            return &bandButtons[band];
    return &editor;
}

std::vector<juce::Component*> BandEditorSection::getCoveredControls()
{
    std::vector<juce::Component*> covered{&valueAxis, &frequencyAxis, &editor};
    for (int band = 0; band < BandButtonRow::numBands; ++band)
        covered.push_back(&bandButtons[band]);
    return covered;
}

float BandEditorSection::value(int parameterIndex) const
{
    return processor.getParameterValue(parameterIndex);
}

void BandEditorSection::showBand(int band, EqualizerCurveEditor::BandDefinition const& definition)
{
    juce::ScopedValueSetter<bool> const refreshing(updatingBands, true);
    editor.setBand(band, definition, true);
}

void BandEditorSection::bandDefinitionChanged(int band, EqualizerCurveEditor::BandDefinition& definition)
{
    if (band < 0 || band >= BandButtonRow::numBands)
        return;
    auto const values = ReverbBandMap::bandValues(decay, getBase(), band, definition,
                                                  [this](int id, float& minimum, float& maximum)
                                                  { processor.getParameterRange(id, minimum, maximum); });
    // A refresh hands the parameters' own values over: nothing to write back.
    if (updatingBands)
        return;
    for (auto const& [index, p] : values)
        writer.write(index, p);
}

void BandEditorSection::resetBand(int band)
{
    if (band < 0 || band >= BandButtonRow::numBands)
        return;
    writer.storeUndoStep();
    for (int index : ReverbBandMap::getBandValueSlots(getBase(), band))
        processor.resetParameterValue(index);
    updateBands();
}

void BandEditorSection::handleDragStarted()
{
    writer.beginGestures(ReverbBandMap::getBandValueSlots(getBase(), editor.getActiveBand()));
}

void BandEditorSection::handleDragEnded()
{
    writer.endGestures(ReverbBandMap::getBandValueSlots(getBase(), editor.getActiveBand()));
}

void BandEditorSection::bandGestureChange(bool starting, int band)
{
    if (starting)
    {
        writer.storeUndoForWheelStep(&editor);
        writer.beginGestures(ReverbBandMap::getBandValueSlots(getBase(), band));
    }
    else
    {
        writer.endGestures(ReverbBandMap::getBandValueSlots(getBase(), band));
    }
}

void BandEditorSection::bandButtonClicked(int band, bool wasOn)
{
    writer.writeAsGesture(getBase() + ReverbBandMap::layout(band).enableOffset, wasOn ? 0.0f : 1.0f);
}

} // namespace duvo::audio
