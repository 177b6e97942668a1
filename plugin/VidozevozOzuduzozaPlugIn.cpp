// Plug-in entry.
//
// TEMPORARY: until the product processor (the reverb engine with preset handling) and its wrapper
// subclass exist, the entry wraps a pass-through processor so that the VST3 bundle links and loads.
// This whole file is replaced when the product processor lands.

#include "core/BaseAudioProcessor.h"
#include "plugin/ProcessorWrapper.h"

#include <memory>

namespace
{

// Passes its input through; no parameters, no latency.
class PassThroughProcessor : public duvo::audio::BaseAudioProcessor
{
public:
    std::string getName() const override { return "Dovidevar Immersive 2"; }
    bool allowChannelCountChange() const override { return false; }
};

} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto processor = std::make_shared<PassThroughProcessor>();
    auto const buses = duvo::ProcessorWrapper::BusesProperties()
                           .withInput("Input", juce::AudioChannelSet::stereo(), true)
                           .withOutput("Output", juce::AudioChannelSet::stereo(), true);
    return new duvo::ProcessorWrapper(processor, "Dovidevar Immersive 2", "Dovidevar Immersive 2", 0x51524E5A,
                                      "2.2.1", -1, buses);
}
