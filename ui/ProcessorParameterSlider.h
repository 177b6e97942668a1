#pragma once

#include "core/BaseAudioProcessor.h"
#include "ui/ParameterGesture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace duvo
{

// A slider bound to one processor parameter: range, step (0.1 to the power of the parameter's decimals)
// and default come from the parameter; every value change is written straight into the processor
// (no sender, with notification) inside a host gesture; a double-click or Alt-click resets to the
// default.
//
// Fine adjustment: with Ctrl, Alt or Command held, a drag moves the value by a quarter step per pixel
// and the wheel by one step, each at most once every 50 ms (drag and wheel share that clock). The
// momentum tail of a fine wheel gesture never reaches the coarse wheel handling.
//
// Gestures: a gesture opens at the first change and closes when the framework's drag bracket around it
// ends (mouse drag, wheel step, text entry, double-click reset). A change outside any bracket (keyboard)
// is a gesture of its own. A gesture still open when the slider goes away is closed then, so the host
// always hears one end per start.
//
// Typed values are refused unless they are a number inside the range (the number may be followed by the
// parameter's unit): the parameter keeps its value and the box shows its text again.
// Message thread only.
class ProcessorParameterSlider : public juce::Slider
{
public:
    // Time in milliseconds between two fine steps.
    static constexpr double fineStepIntervalMs = 50.0;

    explicit ProcessorParameterSlider(juce::String const& name);
    ~ProcessorParameterSlider() override;

    // Binds the slider to the parameter and shows its value (without notification). An index outside
    // the processor's table throws std::out_of_range; such a slider must not be used.
    void attach(audio::BaseAudioProcessor* processor, int parameterIndex);

    audio::BaseAudioProcessor* getProcessor() const { return processor; }
    int getParameterIndex() const { return parameterIndex; }
    float getStep() const { return step; }
    float getDefaultValue() const { return defaultValue; }
    bool isGestureOpen() const { return gesture.isOpen(); }

    void mouseDown(juce::MouseEvent const& e) override;
    void mouseDrag(juce::MouseEvent const& e) override;
    void mouseUp(juce::MouseEvent const& e) override;
    void mouseWheelMove(juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel) override;
    void startedDragging() override;
    void stoppedDragging() override;
    void valueChanged() override;
    double getValueFromText(juce::String const& text) override;

    static bool isFineModifier(juce::ModifierKeys const& mods);

private:
    audio::BaseAudioProcessor* processor = nullptr;
    int parameterIndex = -1;
    float step = 1.0f;
    float defaultValue = 0.0f;
    juce::Point<int> lastPosition;
    double lastStepTimeMs = 0.0;
    bool fineWheel = false;
    ParameterGesture gesture;
    // Depth of the framework's drag brackets (they nest: a double-click inside a mouse press).
    int dragDepth = 0;
    // Bracket held over the fine steps of a press that the framework did not bracket itself (Alt-drag
    // after the Alt-click reset), released at mouse-up.
    std::unique_ptr<ScopedDragNotification> fineDrag;
};

} // namespace duvo
