#pragma once

#include "editor/BandEditorSection.h"

namespace duvo::audio
{

// The equaliser at the bottom right: one band editor that shows the output or the input equaliser (the
// two buttons above it choose), its band switches, the gain axis on its left and the frequency axis below.
class EqualizerSection : public BandEditorSection
{
public:
    EqualizerSection(BaseAudioProcessor& processor, UndoableParameterWriter& writer,
                     juce::Button::Listener& buttonListener);

    // The rest of the controls into the editor (see the editor's constructor).
    void addChoiceButtons(juce::Component& parent);
    // Set-up once the controls sit in the editor.
    void setUp(float lowerFrequency, float upperFrequency, EqualizerCurveEditor::Listener& listener);
    // Places the section for an editor of width w whose panels are p1 high, the lower one from p2 down.
    void layOut(int w, int p1, int p2);

    // 37 (output) or 56 (input): the block the editor shows.
    int getBase() const override;
    void updateBands() override;
    void updateBandButtons() override;
    std::vector<juce::Component*> getCoveredControls() override;

    juce::TextButton& getInputButton() { return inputButton; }
    juce::TextButton& getOutputButton() { return outputButton; }
    // Shows the output (true) or the input equaliser: the buttons' states only, the caller refreshes.
    void chooseOutput(bool output);
    // The parameter of a band switch of the shown equaliser, or -1.
    int getBandSwitchParameter(juce::Component const* control) const;
    // Colours the band switch of the parameter (of the shown equaliser) in colour.
    void highlightBandSwitch(int parameterIndex, juce::Colour colour);

private:
    EqualizerCurveEditor equalizerEditor;
    juce::TextButton inputButton{"inputEqButton"};
    juce::TextButton outputButton{"outputEqButton"};
};

} // namespace duvo::audio
