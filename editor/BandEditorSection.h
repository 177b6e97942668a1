#pragma once

#include "editor/BandButtonRow.h"
#include "ui/components/Axis.h"
#include "ui/components/EqualizerCurveEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace duvo::audio
{

class BaseAudioProcessor;
class UndoableParameterWriter;

// What the decay section and the equaliser section share: a band editor over a block of 19 parameters (see
// ReverbBandMap), its row of band switches, a frequency axis below it and a value axis on its left. The
// section writes what the user draws into the block's parameters (through the writer, with gestures and
// undo) and draws the parameters' values back into the editor.
//
// Not a component: the section's controls are children of the editor window itself, placed in its
// coordinates. Message thread only.
class BandEditorSection
{
public:
    virtual ~BandEditorSection() = default;

    BandEditorSection(BandEditorSection const&) = delete;
    BandEditorSection& operator=(BandEditorSection const&) = delete;

    // The value axis, the frequency axis and the editor into the editor window, in this order.
    void addAxesAndEditor(juce::Component& parent);
    EqualizerCurveEditor& getEditor() const { return editor; }
    BandButtonRow& getBandButtons() { return bandButtons; }
    BandButtonRow const& getBandButtons() const { return bandButtons; }
    // First parameter of the block the editor shows.
    virtual int getBase() const = 0;
    // The parameters' values into the band editor (nothing is written back).
    virtual void updateBands() = 0;
    // The band switches from their parameters.
    virtual void updateBandButtons() = 0;
    // The frequency range of the editor and its axis.
    virtual void setFrequencyRange(float lower, float upper);
    // For a parameter of the shown block: its band switch, or the editor for a value slot; else null.
    juce::Component* findControlFor(int parameterIndex);
    // The controls the popup panner covers while it is shown.
    virtual std::vector<juce::Component*> getCoveredControls();

    // ---- the band editor's reports ---------------------------------------------------------------------
    void bandDefinitionChanged(int band, EqualizerCurveEditor::BandDefinition& definition);
    void resetBand(int band);
    // A handle drag of the active band: one undo step, the band's gestures open for the drag.
    void handleDragStarted();
    void handleDragEnded();
    // One wheel step of a band (the editor brackets each this way).
    void bandGestureChange(bool starting, int band);
    // A click of one of the band switches: the switch's parameter set to the opposite of its state.
    void bandButtonClicked(int band, bool wasOn);

protected:
    // decay: the block holds percentages of the reverb time (see ReverbBandMap).
    BandEditorSection(EqualizerCurveEditor& editor, bool decay, BaseAudioProcessor& processor,
                      UndoableParameterWriter& writer,
                      std::array<char const*, BandButtonRow::numBands> const& names,
                      juce::Button::Listener& buttonListener);

    // Shared set-up once the controls sit in the editor: the frequency axis, the listener, the gain range
    // the editor draws and the band drawings.
    void setUp(float lowerFrequency, float upperFrequency, types::Range<float> const& gainRange,
               EqualizerCurveEditor::Listener& listener);
    // Hands a band to the editor as the parameters' own values.
    void showBand(int band, EqualizerCurveEditor::BandDefinition const& definition);
    float value(int parameterIndex) const;

    EqualizerCurveEditor& editor;
    bool const decay;
    BaseAudioProcessor& processor;
    UndoableParameterWriter& writer;
    BandButtonRow bandButtons;
    Axis frequencyAxis;
    Axis valueAxis;

private:
    // Set while a refresh hands bands to the editor: they are the parameters' own values.
    bool updatingBands = false;
};

} // namespace duvo::audio
