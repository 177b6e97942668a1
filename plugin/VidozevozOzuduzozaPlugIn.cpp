#include "plugin/VidozevozOzuduzozaPlugIn.h"

#include "plugin/VidozevozOzuduzozaProcessor.h"

#include <utility>

VidozevozOzuduzozaWrapper::VidozevozOzuduzozaWrapper(
    std::shared_ptr<duvo::audio::BaseAudioProcessor> processor)
    : duvo::ProcessorWrapper(std::move(processor), "Dovidevar Immersive 2", "Dovidevar Immersive 2",
                             pluginCodeQRNZ, JucePlugin_VersionString, -1,
                             BusesProperties()
                                 .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                 .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The wrapper, its host parameters and the editor bridge share the processor; the entry keeps none.
    return new VidozevozOzuduzozaWrapper(std::make_shared<duvo::audio::VidozevozOzuduzozaProcessor>());
}
