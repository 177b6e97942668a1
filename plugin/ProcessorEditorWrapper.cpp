#include "plugin/ProcessorEditorWrapper.h"

#include "plugin/ProcessorWrapper.h"
#include "ui/ProcessorUI.h"

#include <stdexcept>

namespace duvo
{

namespace
{

std::unique_ptr<duvo::audio::ProcessorUI> requireUserInterface(std::unique_ptr<duvo::audio::ProcessorUI> ui)
{
    if (ui == nullptr)
        throw std::invalid_argument("The editor bridge needs an editor");
    return ui;
}

} // namespace

ProcessorEditorWrapper::ProcessorEditorWrapper(std::unique_ptr<duvo::audio::ProcessorUI> editor,
                                               ProcessorWrapper* owner)
    : juce::AudioProcessorEditor(owner), ui(requireUserInterface(std::move(editor))),
      processor(owner->getBaseAudioProcessor()), wrapper(owner)
{
    ui->setupAsPlugIn();
    addAndMakeVisible(*ui);
    ui->addComponentListener(this);
    setSize(ui->getWidth(), ui->getHeight());
}

ProcessorEditorWrapper::~ProcessorEditorWrapper()
{
    // Closing the window must never end the host: a settings file that cannot be written is lost quietly.
    try
    {
        wrapper->saveUiProperties(ui.get());
    }
    catch (...)
    {
    }
    ui->removeComponentListener(this);
    ui.reset();
    processor.reset();
}

void ProcessorEditorWrapper::paint(juce::Graphics&) {}

void ProcessorEditorWrapper::resized()
{
    if (ui != nullptr)
        ui->setSize(getWidth(), getHeight());
}

void ProcessorEditorWrapper::setControlHighlight(
    juce::AudioProcessorEditor::ParameterControlHighlightInfo info)
{
    ui->setAutomationHighlight(info.parameterIndex, info.isHighlighted, info.suggestedColour);
}

int ProcessorEditorWrapper::getControlParameterIndex(juce::Component& component)
{
    return ui->getControlParameterIndex(&component);
}

void ProcessorEditorWrapper::componentMovedOrResized(juce::Component& component, bool, bool wasResized)
{
    if (wasResized && &component == ui.get())
        setSize(ui->getWidth(), ui->getHeight());
}

} // namespace duvo
