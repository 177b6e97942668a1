#include "plugin/VidozevozOzuduzozaPlugIn.h"

#include "editor/VidozevozOzuduzozaUI.h"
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
    // The editor is made here, where the product's parts meet: the processor knows nothing of editors.
    // The wrapper keeps the processor alive as long as it can make editors.
    auto* product = processor.get();
    setEditorFactory(
        [product]() -> std::unique_ptr<duvo::audio::ProcessorUI> {
            return std::make_unique<duvo::audio::VidozevozOzuduzozaUI>(product,
                                                                       &product->getSettingsManager());
        });
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The wrapper, its host parameters and the editor bridge share the processor; the entry keeps none.
    return new VidozevozOzuduzozaWrapper(std::make_shared<duvo::audio::VidozevozOzuduzozaProcessor>());
}
