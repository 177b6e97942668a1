#pragma once

#include "editor/BandEditorSection.h"
#include "editor/ReverbTimeEditor.h"

namespace duvo::audio
{

// The decay editor at the top right: the reverberation time per frequency region, in percent of the reverb
// time (the decay block of parameters), with its caption, its band switches, the decay axis on its left and
// the frequency axis below. With the second algorithm only the two shelves work, at a fixed slope.
class DecaySection : public BandEditorSection
{
public:
    DecaySection(BaseAudioProcessor& processor, UndoableParameterWriter& writer,
                 juce::Button::Listener& buttonListener);

    // The rest of the controls into the editor (see the editor's constructor).
    void addCaption(juce::Component& parent);
    // Set-up once the controls sit in the editor.
    void setUp(float lowerFrequency, float upperFrequency, EqualizerCurveEditor::Listener& listener);
    // Places the section for an editor of width w whose upper panel is p1 high.
    void layOut(int w, int p1);

    int getBase() const override;
    void updateBands() override;
    void updateBandButtons() override;
    // Also the grid, which follows the frequency range.
    void setFrequencyRange(float lower, float upper) override;
    std::vector<juce::Component*> getCoveredControls() override;

    ReverbTimeEditor& getReverbTimeEditor() { return reverbTimeEditor; }
    // The grid for the current frequency range.
    void updateGrid();

private:
    bool firstAlgorithm() const;

    ReverbTimeEditor reverbTimeEditor;
    juce::Label caption;
    float lowerFrequency = 20.0f;
    float upperFrequency = 24000.0f;
};

} // namespace duvo::audio
