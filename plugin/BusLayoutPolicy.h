#pragma once

#include "core/AudioFormat.h"
#include "core/SpeakerId.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace duvo
{

// Which bus layouts the plug-in takes, and how a host channel set becomes the processor's format.
// Pure functions of their arguments: any thread; getFormatFromChannelSet allocates.
class BusLayoutPolicy
{
public:
    // What the processor allows: buses each way, the channel limit per bus, and whether input and output
    // may differ.
    // The channel limit per bus the wrapper starts with.
    static constexpr int defaultMaxNumChannels = 14;

    struct Limits
    {
        int numInputBuses = 1;
        int numOutputBuses = 1;
        int maxNumChannels = defaultMaxNumChannels;
        bool allowChannelCountChange = false;
    };

    // The layout rules for a host whose application file is hostApplication: at most the processor's
    // number of buses each way; both main sets with 1 .. limit channels (limit maxNumChannels, 2 in some
    // hosts that cannot handle more), neither ambisonic nor discrete; input different from output only
    // where the processor converts and the host copes with it.
    static bool isSupported(juce::AudioProcessor::BusesLayout const& layout,
                            juce::File const& hostApplication, Limits const& limits);

    // One speaker per channel of the set, in the set's channel order; an empty set gives no speakers.
    static duvo::audio::AudioFormat getFormatFromChannelSet(juce::AudioChannelSet const& set, double rate);
    // The speaker a framework channel type feeds (Undefined for types without a speaker of ours).
    static duvo::audio::SpeakerId getSpeakerId(juce::AudioChannelSet::ChannelType type);
};

} // namespace duvo
