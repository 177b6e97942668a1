#pragma once

#include "ui/ProcessorHeaderComponent.h"
#include "ui/ProcessorUI.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace duvo::audio
{

// The product's editor window (880 x 608): the header bar (presets, A/B, undo, the plug-in menu) and one
// labelled slider per parameter.
class VidozevozOzuduzozaUI : public ProcessorUI
{
public:
    static constexpr int editorWidth = 880;
    static constexpr int editorHeight = 608;

    explicit VidozevozOzuduzozaUI(BaseAudioProcessor* processor);
    ~VidozevozOzuduzozaUI() override;

    void updateParameterControls() override;
    void updateParameterControl(int parameterIndex, float value) override;
    void resized() override;

    // The control bound to a parameter (null when the parameter has none).
    juce::Slider* getParameterSlider(int parameterIndex) const;
    ProcessorHeaderComponent& getHeader() { return header; }

private:
    class ParameterRow;

    ProcessorHeaderComponent header;
    juce::Viewport viewport;
    juce::Component rowHolder;
    std::vector<std::unique_ptr<ParameterRow>> rows;
};

} // namespace duvo::audio
