#include "plugin/BusLayoutPolicy.h"

namespace duvo
{

using duvo::audio::AudioFormat;
using duvo::audio::SpeakerId;

bool BusLayoutPolicy::isSupported(juce::AudioProcessor::BusesLayout const& layout,
                                  juce::File const& hostApplication, Limits const& limits)
{
    if (layout.inputBuses.size() > limits.numInputBuses || layout.outputBuses.size() > limits.numOutputBuses)
        return false;

    // Hosts that only cope with stereo.
    int limit = limits.maxNumChannels;
    juce::String const hostPath = hostApplication.getFullPathName();
    juce::String const hostName = hostApplication.getFileNameWithoutExtension();
    if (hostName.containsIgnoreCase("edius"))
        limit = 2;
    else if (hostName.containsIgnoreCase("adobe premiere") && hostPath.containsIgnoreCase("cs"))
        limit = 2;

    juce::AudioChannelSet const in = layout.getMainInputChannelSet();
    juce::AudioChannelSet const out = layout.getMainOutputChannelSet();
    if (in.size() == 0 || out.size() == 0)
        return false;

    if (in != out)
    {
        if (hostName.containsIgnoreCase("live"))
            return false;
        if (!limits.allowChannelCountChange)
            return false;
    }

    auto const sizeFits = [limit](juce::AudioChannelSet const& set)
    { return set.size() >= 1 && set.size() <= limit; };
    return in.getAmbisonicOrder() < 0 && out.getAmbisonicOrder() < 0 && sizeFits(in) && sizeFits(out) &&
           !in.isDiscreteLayout() && !out.isDiscreteLayout();
}

SpeakerId BusLayoutPolicy::getSpeakerId(juce::AudioChannelSet::ChannelType type)
{
    using CT = juce::AudioChannelSet::ChannelType;
    switch (type)
    {
    case CT::left:
        return SpeakerId::Left;
    case CT::right:
        return SpeakerId::Right;
    case CT::centre:
        return SpeakerId::Center;
    case CT::LFE:
        return SpeakerId::LowFrequencyEffects;
    case CT::leftSurround:
    case CT::leftSurroundRear:
        return SpeakerId::LeftSurround;
    case CT::rightSurround:
    case CT::rightSurroundRear:
        return SpeakerId::RightSurround;
    case CT::leftCentre:
        return SpeakerId::LeftOfCenter;
    case CT::rightCentre:
        return SpeakerId::RightOfCenter;
    case CT::centreSurround:
        return SpeakerId::Surround;
    case CT::leftSurroundSide:
        return SpeakerId::SideLeft;
    case CT::rightSurroundSide:
        return SpeakerId::SideRight;
    case CT::topMiddle:
        return SpeakerId::TopMiddle;
    case CT::topFrontLeft:
        return SpeakerId::TopFrontLeft;
    case CT::topFrontCentre:
        return SpeakerId::TopFrontCenter;
    case CT::topFrontRight:
        return SpeakerId::TopFrontRight;
    case CT::topRearLeft:
        return SpeakerId::TopRearLeft;
    case CT::topRearCentre:
        return SpeakerId::TopRearCenter;
    case CT::topRearRight:
        return SpeakerId::TopRearRight;
    case CT::topSideLeft:
        return SpeakerId::TopSideLeft;
    case CT::topSideRight:
        return SpeakerId::TopSideRight;
    default:
        return SpeakerId::Undefined; // LFE2, wide, bottom and proximity channels, ambisonic, discrete
    }
}

AudioFormat BusLayoutPolicy::getFormatFromChannelSet(juce::AudioChannelSet const& set, double rate)
{
    AudioFormat format;
    format.createDefaultChannelMapping(set.size());
    auto const types = set.getChannelTypes();
    for (int i = 0; i < types.size(); ++i)
        format.setSpeakerId(i, getSpeakerId(types.getUnchecked(i)));
    format.updateSpeakerDescriptions();
    format.sampleRate = rate;
    return format;
}

} // namespace duvo
