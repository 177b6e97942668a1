#include "plugin/VidozevozOzuduzozaPlugIn.h"

#include "ui/ProcessorUI.h"
#include "plugin/VidozevozOzuduzozaProcessor.h"

#include <utility>

VidozevozOzuduzozaWrapper::VidozevozOzuduzozaWrapper(
    std::shared_ptr<duvo::audio::VidozevozOzuduzozaProcessor> processor)
    : duvo::ProcessorWrapper(processor, &processor->getSettingsManager(), "Dovidevar Immersive 2",
                             "Dovidevar Immersive 2", pluginCodeQRNZ, JucePlugin_VersionString, -1,
                             BusesProperties()
                                 .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                 .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    // The wrapper knows editors only as the framework's ProcessorUI: the product processor makes its own.
    // The wrapper keeps the processor alive as long as it can make editors.
    auto* product = processor.get();
    setEditorFactory([product]
                     { return std::unique_ptr<duvo::audio::ProcessorUI>(product->createUserInterface()); });
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The wrapper, its host parameters and the editor bridge share the processor; the entry keeps none.
    return new VidozevozOzuduzozaWrapper(std::make_shared<duvo::audio::VidozevozOzuduzozaProcessor>());
}
