#pragma once

#include "ui/IconButton.h"
#include "ui/ProcessorParameterSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace duvo::audio
{

class BaseAudioProcessor;
class UndoableParameterWriter;

// The reverb's own controls at the bottom left: the algorithm and early-reflection choices, the reverb time
// knob with the freeze switch, room size, pre-delay, spread and dispersion, and the two knobs each
// algorithm has of its own (swirl and bloom for the first, modulation rate and depth for the second, shown
// in the same places).
//
// Not a component: its controls are children of the editor window, placed in its coordinates. Message
// thread only.
class ReverbControlsSection
{
public:
    ReverbControlsSection(UndoableParameterWriter& writer, juce::Slider::Listener& sliderListener,
                          juce::ComboBox::Listener& comboListener, juce::Button::Listener& buttonListener);

    ReverbControlsSection(ReverbControlsSection const&) = delete;
    ReverbControlsSection& operator=(ReverbControlsSection const&) = delete;

    // The controls into the editor, in their stacking order: the room controls lie under the equaliser's
    // axis, the algorithm's knobs above it.
    void addRoomControls(juce::Component& parent);
    void addAlgorithmControls(juce::Component& parent);
    // Set-up once the controls sit in the editor.
    void setUp();
    // Places the section for an editor h high.
    void layOut(int h);
    // The controls from the processor's parameters; the algorithm's knobs shown for the current algorithm.
    void refresh(BaseAudioProcessor& processor);

    // A choice of one of the lists; true when it was the algorithm (the whole editor changes with it).
    bool comboChanged(juce::ComboBox* combo);
    // A click of the freeze switch; false for any other button.
    bool freezeClicked(juce::Button* button);

    // The control of one of the section's parameters, else null.
    juce::Component* findControlFor(int parameterIndex);

private:
    UndoableParameterWriter& writer;

    ProcessorParameterSlider roomSizeSlider{"Room Size"};
    juce::Label roomSizeLabel;
    ProcessorParameterSlider modulationRateSlider{"Modulation Rate"};
    juce::Label modulationRateLabel;
    ProcessorParameterSlider modulationDepthSlider{"Modulation Depth"};
    juce::Label modulationDepthLabel;
    ProcessorParameterSlider preDelaySlider{"Pre-Delay"};
    juce::Label preDelayLabel;
    juce::ComboBox earlyReflectionsCombo{"EarlyReflectionsType"};
    juce::Label earlyReflectionsModeLabel;
    ProcessorParameterSlider spreadSlider{"Spread"};
    juce::Label stereoSpreadLabel;
    ProcessorParameterSlider reverbTimeSlider{"Reverb Time"};
    juce::Label reverbTimeLabel;
    juce::Label swirlLabel;
    juce::Label lateReverbModeLabel;
    ProcessorParameterSlider swirlSlider{"Swirl"};
    juce::ComboBox algorithmCombo{"Algorithm"};
    IconButton freezeButton{"Freeze", {}};
    juce::Label bloomLabel;
    ProcessorParameterSlider bloomSlider{"Bloom"};
    juce::Label dispersionLabel;
    ProcessorParameterSlider dispersionSlider{"Dispersion"};
};

} // namespace duvo::audio
