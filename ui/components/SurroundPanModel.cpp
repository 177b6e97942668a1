#include "ui/components/SurroundPanModel.h"

#include <algorithm>
#include <cmath>

namespace duvo
{

bool SurroundPanModel::setFormat(duvo::audio::AudioFormat const& f)
{
    if (f == format)
        return false;
    format = f;
    if (format.speakerDescriptions.size() != format.speakerIds.size())
        format.updateSpeakerDescriptions();

    int const n = format.getNumChannels();
    channelStates.resize(static_cast<std::size_t>(n), true);
    for (int i = 0; i < n; ++i)
        if (isLowFrequencyChannel(i))
            channelStates[static_cast<std::size_t>(i)] = false;

    elevation = false;
    for (auto const& d : format.speakerDescriptions)
        if (d->z != format.speakerDescriptions.front()->z)
            elevation = true;
    return true;
}

bool SurroundPanModel::isLowFrequencyChannel(int channel) const
{
    auto const index = static_cast<std::size_t>(channel);
    return channel >= 0 && index < format.speakerDescriptions.size() &&
           format.speakerDescriptions[index]->maxFrequency > 0.0f;
}

bool SurroundPanModel::isRaised(int channel) const
{
    if (!elevation || channel < 0 || static_cast<std::size_t>(channel) >= format.speakerDescriptions.size())
        return false;
    auto const& speaker = *format.speakerDescriptions[static_cast<std::size_t>(channel)];
    bool raised = false;
    for (auto const& other : format.speakerDescriptions)
        raised = raised || (other != nullptr && other->z < speaker.z);
    return raised;
}

bool SurroundPanModel::setValues(bool isDivergence, std::array<float, 3> const& requested)
{
    auto& stored = isDivergence ? divergence : panPosition;
    float const low = isDivergence ? 0.0f : -1.0f;
    std::array<float, 3> value{};
    for (std::size_t i = 0; i < 3; ++i)
        value[i] = std::isfinite(requested[i]) ? std::min(std::max(requested[i], low), 1.0f) : stored[i];
    if (value == stored)
        return false;
    stored = value;
    return true;
}

bool SurroundPanModel::clickChannel(int channel, ChannelClick click)
{
    if (channel < 0 || channel >= static_cast<int>(channelStates.size()))
        return false;
    auto const pressed = static_cast<std::size_t>(channel);
    if (click == ChannelClick::solo)
    {
        std::fill(channelStates.begin(), channelStates.end(), false);
        channelStates[pressed] = true;
    }
    else if (click == ChannelClick::all)
    {
        for (std::size_t i = 0; i < channelStates.size(); ++i)
            channelStates[i] = !isLowFrequencyChannel(static_cast<int>(i));
    }
    else
        channelStates[pressed] = !channelStates[pressed];
    return true;
}

} // namespace duvo
