#pragma once

// The plug-in frame as the product builds it (name, plug-in code, version) around a processor under test.
#include "plugin/ProcessorWrapper.h"
#include "presets/ProcessorSettingsManager.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace duvo::test
{

inline constexpr unsigned int productPluginCode = 0x51524E5A;

// One input bus and one output bus of these sets, the output enabled.
inline ProcessorWrapper::BusesProperties
busesOf(juce::AudioChannelSet const& in = juce::AudioChannelSet::stereo(),
        juce::AudioChannelSet const& out = juce::AudioChannelSet::stereo(), bool inputEnabled = true)
{
    return ProcessorWrapper::BusesProperties()
        .withInput("Input", in, inputEnabled)
        .withOutput("Output", out, true);
}

// The processor's preset manager as the wrapper takes it: the product's own, the processor itself for a test
// processor that is also a preset manager, else none.
template <typename Processor> ProcessorSettingsManager* presetManagerOf(Processor& processor)
{
    if constexpr (requires { processor.getSettingsManager(); })
        return &processor.getSettingsManager();
    else if constexpr (std::is_base_of_v<ProcessorSettingsManager, Processor>)
        return &processor;
    else
        return nullptr;
}

template <typename Processor>
std::unique_ptr<ProcessorWrapper>
makeProductWrapper(std::shared_ptr<Processor> processor,
                   ProcessorWrapper::BusesProperties const& buses = busesOf(),
                   juce::String const& version = "2.2.1")
{
    auto* presets = presetManagerOf(*processor);
    return std::make_unique<ProcessorWrapper>(std::move(processor), presets, "Dovidevar Immersive 2",
                                              "Dovidevar Immersive 2", productPluginCode, version, -1, buses);
}

// A processor and the frame around it.
template <typename Processor> struct WrapperRig
{
    explicit WrapperRig(std::shared_ptr<Processor> processorToWrap,
                        ProcessorWrapper::BusesProperties const& buses = busesOf())
        : processor(std::move(processorToWrap)), wrapperOwner(makeProductWrapper(processor, buses)),
          wrapper(*wrapperOwner)
    {
    }

    std::shared_ptr<Processor> processor;
    std::unique_ptr<ProcessorWrapper> wrapperOwner;
    ProcessorWrapper& wrapper;
};

} // namespace duvo::test
