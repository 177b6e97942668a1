#include "editor/DecaySection.h"

#include "core/BaseAudioProcessor.h"
#include "core/LogarithmicValueMapping.h"
#include "core/MathEx.h"
#include "editor/EditorControls.h"
#include "editor/ReverbBandMap.h"
#include "reverb/EqualizerParameters.h"
#include "reverb/ReverbParameterTable.h"

#include <cmath>

namespace duvo::audio
{

DecaySection::DecaySection(BaseAudioProcessor& processorToEdit, UndoableParameterWriter& parameterWriter,
                           juce::Button::Listener& buttonListener)
    : BandEditorSection(reverbTimeEditor, true, processorToEdit, parameterWriter,
                        {"Decay Low Cut Enable", "Decay Low Shelf Enable", "Decay Peak Enable",
                         "Decay High Shelf Enable", "Decay High Cut Enable"},
                        buttonListener),
      caption("reverbTimeEditorLabel", EditorControls::tr("Decay Editor"))
{
    valueAxis.setName("timeAxis");
    frequencyAxis.setName("rtFrequencyAxis");
    reverbTimeEditor.setName("reverbTimeEditor");
    EditorControls::label(caption, true);
}

void DecaySection::addCaption(juce::Component& parent)
{
    parent.addAndMakeVisible(caption);
}

void DecaySection::setUp(float lower, float upper, EqualizerCurveEditor::Listener& listener)
{
    float decayMinimum = 50.0f;
    float decayMaximum = 200.0f;
    processor.getParameterRange(getBase() + EqualizerParameters::lowShelfGainSlot, decayMinimum,
                                decayMaximum);
    valueAxis.setValueRange({decayMinimum, decayMaximum});
    valueAxis.setValueMapping(std::make_shared<duvo::LogarithmicValueMapping>());
    valueAxis.setLabelText(EditorControls::tr("Decay (% of reverb time)"));
    BandEditorSection::setUp(
        lower, upper,
        {duvo::MathEx::toDecibel(decayMinimum / 100.0f), duvo::MathEx::toDecibel(decayMaximum / 100.0f)},
        listener);
}

void DecaySection::layOut(int w, int p1)
{
    caption.setBounds(360, 50, w - 528, 24);
    valueAxis.setBounds(320, 56, 44, p1 - 32);
    reverbTimeEditor.setBounds(364, 72, w - 380, p1 - 64);
    frequencyAxis.setBounds(348, p1 + 8, w - 348, 40);
    bandButtons.setTopLeft(w - 157, 52);
}

int DecaySection::getBase() const
{
    return ReverbParameterTable::decayEqualizerBase;
}

bool DecaySection::firstAlgorithm() const
{
    return static_cast<int>(std::nearbyint(value(ReverbParameterId::algorithm))) == 0;
}

void DecaySection::updateBands()
{
    bool const first = firstAlgorithm();
    for (int band = 0; band < BandButtonRow::numBands; ++band)
        showBand(band,
                 ReverbBandMap::decayBand(getBase(), band, first, [this](int id) { return value(id); }));
    reverbTimeEditor.repaint();
}

void DecaySection::updateBandButtons()
{
    bool const first = firstAlgorithm();
    for (int band = 0; band < BandButtonRow::numBands; ++band)
    {
        bool const shelf = band == 1 || band == 3;
        auto& button = bandButtons[band];
        bool const available = shelf || first;
        button.setEnabled(available);
        button.setToggleState(available &&
                                  value(getBase() + ReverbBandMap::layout(band).enableOffset) >= 0.5f,
                              juce::dontSendNotification);
    }
}

void DecaySection::setFrequencyRange(float lower, float upper)
{
    BandEditorSection::setFrequencyRange(lower, upper);
    lowerFrequency = lower;
    upperFrequency = upper;
    updateGrid();
}

void DecaySection::updateGrid()
{
    std::vector<float> horizontal;
    std::vector<float> vertical;
    ReverbBandMap::decayGrid(lowerFrequency, upperFrequency, horizontal, vertical);
    reverbTimeEditor.setGridPositions(horizontal, vertical);
    reverbTimeEditor.repaint();
}

std::vector<juce::Component*> DecaySection::getCoveredControls()
{
    auto covered = BandEditorSection::getCoveredControls();
    covered.push_back(&caption);
    return covered;
}

} // namespace duvo::audio
