#include "plugin/ProcessorEditorWrapper.h"

#include "plugin/ProcessorWrapper.h"
#include "ui/ProcessorUI.h"

#include <stdexcept>

namespace duvo
{

namespace
{

std::unique_ptr<duvo::audio::ProcessorUI> takeUserInterface(juce::Component* component)
{
    auto* ui = dynamic_cast<duvo::audio::ProcessorUI*>(component);
    if (ui == nullptr)
    {
        delete component;
        throw std::invalid_argument("The editor component is not a processor editor");
    }
    return std::unique_ptr<duvo::audio::ProcessorUI>(ui);
}

} // namespace

ProcessorEditorWrapper::ProcessorEditorWrapper(juce::Component* component, ProcessorWrapper* owner)
    : juce::AudioProcessorEditor(owner), ui(takeUserInterface(component)),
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

void ProcessorEditorWrapper::setControlHighlight(juce::AudioProcessorEditor::ParameterControlHighlightInfo info)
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
