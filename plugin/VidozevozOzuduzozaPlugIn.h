#pragma once

#include "plugin/ProcessorWrapper.h"

#include <memory>

namespace duvo::audio
{
class VidozevozOzuduzozaProcessor;
}

// The product's frame: the processor wrapper with the product's name, plug-in code ("QRNZ"), version and
// buses (one stereo input "Input" and one stereo output "Output", both enabled), the processor's preset
// manager, and the product editor's factory. Message thread.
class VidozevozOzuduzozaWrapper : public duvo::ProcessorWrapper
{
public:
    static constexpr unsigned int pluginCodeQRNZ = 0x51524E5A;

    explicit VidozevozOzuduzozaWrapper(std::shared_ptr<duvo::audio::VidozevozOzuduzozaProcessor> processor);
};

// The plug-in entry the framework's VST3 client calls once per instance: a new product processor inside a
// wrapper that the caller owns.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
