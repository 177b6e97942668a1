#pragma once

#include "core/AudioFormat.h"
#include "ui/IconButton.h"
#include "ui/ProcessorParameterSlider.h"
#include "ui/components/Axis.h"
#include "ui/components/LevelMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace duvo::audio
{

class BaseAudioProcessor;
class UndoableParameterWriter;

// The level faders at the top left (dry, reverb, early-reflection boost) with their captions and mute
// switches, the level lock between the dry and reverb faders, and the output level meter with its axis.
// While the lock is on, moving one of the two faders moves the other by the same amount.
//
// Not a component: its controls are children of the editor window, placed in its coordinates. Message
// thread only.
class LevelSection
{
public:
    LevelSection(UndoableParameterWriter& writer, juce::Slider::Listener& sliderListener,
                 juce::Button::Listener& buttonListener);

    LevelSection(LevelSection const&) = delete;
    LevelSection& operator=(LevelSection const&) = delete;

    // The controls into the editor, in their stacking order.
    void addTo(juce::Component& parent);
    // Set-up once the controls sit in the editor: the meter shows the output format.
    void setUp(AudioFormat const& output);
    // Places the section for an editor h high.
    void layOut(int h);
    // The controls from the processor's parameters.
    void refresh(BaseAudioProcessor& processor);

    // A click of one of the mute switches (its parameter set to the opposite of the shown state); false
    // for any other button.
    bool muteClicked(juce::Button* button);
    // A drag of the dry or reverb fader takes the current distance between the two.
    void sliderDragStarted(juce::Slider* slider);
    // With the lock on, the other fader follows.
    void sliderValueChanged(juce::Slider* slider);
    // The lock's state, shown on its button; the faders' distance is taken anew.
    void setLocked(bool locked);

    juce::Button& getLockButton() { return lockButton; }
    LevelMeter& getLevelMeter() { return levelMeter; }
    float getLevelOffset() const { return levelOffset; }
    // The slider or mute switch of a level parameter, else null.
    juce::Component* findControlFor(int parameterIndex);

private:
    void takeLevelOffset();

    UndoableParameterWriter& writer;
    // Dry minus reverb level, dB.
    float levelOffset = 0.0f;

    ProcessorParameterSlider erBoostSlider{"ER Boost"};
    ProcessorParameterSlider reverbLevelSlider{"Reverb Level"};
    juce::Label reverbLevelLabel;
    ProcessorParameterSlider dryLevelSlider{"Dry Level"};
    juce::Label dryLevelLabel;
    juce::Label erLevelLabel;
    juce::ToggleButton dryMuteButton{"Dry Mute"};
    juce::ToggleButton reverbMuteButton{"Reverb Mute"};
    juce::ToggleButton erMuteButton{"ER Mute"};
    IconButton lockButton{"lockLevelsButton", {}};
    LevelMeter levelMeter;
    Axis levelAxis;
};

} // namespace duvo::audio
