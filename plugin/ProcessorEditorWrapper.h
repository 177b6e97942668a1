#pragma once

#include "core/BaseAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace duvo
{

class ProcessorWrapper;

namespace audio
{
class ProcessorUI;
}

// The editor window the framework gets from the wrapper: holds the processor's editor component as its
// only child and keeps its own size equal to the child's, passes the host's highlight and
// control-to-parameter questions on, and saves the editor's persistent properties when it closes.
// Sizes are in unscaled units: a host's display scale reaches the child as a transform, never as a size.
//
// Threads: message thread only.
class ProcessorEditorWrapper : public juce::AudioProcessorEditor, private juce::ComponentListener
{
public:
    // Takes ownership of ui; a null ui throws std::invalid_argument.
    ProcessorEditorWrapper(std::unique_ptr<duvo::audio::ProcessorUI> ui, ProcessorWrapper* wrapper);
    ~ProcessorEditorWrapper() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void setControlHighlight(juce::AudioProcessorEditor::ParameterControlHighlightInfo info) override;
    int getControlParameterIndex(juce::Component& component) override;

    duvo::audio::ProcessorUI* getUserInterface() const { return ui.get(); }

private:
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;

    std::unique_ptr<duvo::audio::ProcessorUI> ui;
    std::shared_ptr<duvo::audio::BaseAudioProcessor> processor;
    ProcessorWrapper* wrapper;
};

} // namespace duvo
