#include "core/AudioFormat.h"

namespace duvo::audio
{

namespace
{

using S = SpeakerId;

// Default speaker layouts, indexed by channel count (entry 0 unused).
std::vector<SpeakerId> const& defaultLayout(int numChannels)
{
    static std::vector<std::vector<SpeakerId>> const layouts{
        {},
        {S::Mono},
        {S::Left, S::Right},
        {S::Left, S::Right, S::Center},
        {S::Left, S::Right, S::LeftSurround, S::RightSurround},
        {S::Left, S::Right, S::Center, S::LeftSurround, S::RightSurround},
        {S::Left, S::Right, S::Center, S::LowFrequencyEffects, S::LeftSurround, S::RightSurround},
        {S::Left, S::Right, S::Center, S::LeftSurround, S::RightSurround, S::SideLeft, S::SideRight},
        {S::Left, S::Right, S::Center, S::LowFrequencyEffects, S::LeftSurround, S::RightSurround, S::SideLeft,
         S::SideRight},
        {S::Left, S::Right, S::Center, S::LeftSurround, S::RightSurround, S::SideLeft, S::SideRight,
         S::TopSideLeft, S::TopSideRight},
        {S::Left, S::Right, S::Center, S::LowFrequencyEffects, S::LeftSurround, S::RightSurround, S::SideLeft,
         S::SideRight, S::TopSideLeft, S::TopSideRight},
    };
    if (numChannels < 0 || numChannels >= static_cast<int>(layouts.size()))
        return layouts[0];
    return layouts[static_cast<std::size_t>(numChannels)];
}

} // namespace

void AudioFormat::createDefaultChannelMapping(int numChannels)
{
    speakerIds.resize(static_cast<std::size_t>(numChannels > 0 ? numChannels : 0), SpeakerId::Undefined);
    auto const& layout = defaultLayout(numChannels);
    if (!layout.empty())
        speakerIds = layout;
    updateSpeakerDescriptions();
}

void AudioFormat::setSpeakerId(int index, SpeakerId id)
{
    speakerIds[static_cast<std::size_t>(index)] = id;
}

void AudioFormat::updateSpeakerDescriptions() const
{
    speakerDescriptions.resize(speakerIds.size());
    for (std::size_t i = 0; i < speakerIds.size(); ++i)
        speakerDescriptions[i] = std::make_shared<SpeakerDescription>(speakerIds[i]);
}

bool AudioFormat::operator==(AudioFormat const& other) const
{
    return sampleRate == other.sampleRate && speakerIds == other.speakerIds;
}

} // namespace duvo::audio
