#include "reverb/Panning.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace duvo::audio
{

namespace
{

std::array<float, 3> positionOf(SpeakerDescription const& d)
{
    return {d.x, d.y, d.z};
}

} // namespace

void Panning::setFormat(AudioFormat const& newFormat)
{
    if (&newFormat == &format)
        return;
    format = newFormat;
    format.updateSpeakerDescriptions();
    spacings.assign(static_cast<std::size_t>(format.getNumChannels()), {});
    for (int channel = 0; channel < format.getNumChannels(); ++channel)
        for (int axis = 0; axis < 3; ++axis)
        {
            std::vector<float> const line = getSpeakersOnAxis(channel, axis);
            spacings[static_cast<std::size_t>(channel)][static_cast<std::size_t>(axis)] =
                line.size() >= 2 ? line[1] - line[0] : 2.0f;
        }
}

float Panning::spacingOf(int channel, int axis) const
{
    if (spacings.size() == static_cast<std::size_t>(format.getNumChannels()))
        return spacings[static_cast<std::size_t>(channel)][static_cast<std::size_t>(axis)];
    std::vector<float> const line = getSpeakersOnAxis(channel, axis);
    return line.size() >= 2 ? line[1] - line[0] : 2.0f;
}

void Panning::ensureDescriptions() const
{
    if (format.speakerDescriptions.size() != format.speakerIds.size())
        format.updateSpeakerDescriptions();
}

std::vector<float> Panning::getSpeakersOnAxis(int channel, int axis) const
{
    std::vector<float> found;
    if (axis < 0 || axis > 2 || channel < 0 || channel >= format.getNumChannels())
        return found;
    ensureDescriptions();

    auto const self = positionOf(*format.speakerDescriptions[static_cast<std::size_t>(channel)]);
    int const other1 = axis == 0 ? 1 : 0;
    int const other2 = axis == 2 ? 1 : 2;
    for (auto const& description : format.speakerDescriptions)
    {
        if (!description->isFullRange())
            continue;
        auto const p = positionOf(*description);
        if (p[other1] == self[other1] && p[other2] == self[other2])
            found.push_back(p[axis]);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::vector<float> Panning::getChannelGains(float level, float panX, float panY, float panZ,
                                            float divergenceX, float divergenceY, float divergenceZ) const
{
    std::vector<float> gains;
    getChannelGains(level, panX, panY, panZ, divergenceX, divergenceY, divergenceZ, gains);
    return gains;
}

void Panning::getChannelGains(float level, float panX, float panY, float panZ, float divergenceX,
                              float divergenceY, float divergenceZ, std::vector<float>& gains) const
{
    int const n = format.getNumChannels();
    if (gains.size() != static_cast<std::size_t>(n))
        gains.assign(static_cast<std::size_t>(n), 0.0f);
    if (n == 0)
        return;
    ensureDescriptions();

    constexpr float percent = 0.01f;
    std::array<float, 3> const pan{panX * percent, panY * percent, panZ * percent};
    std::array<float, 3> const width{divergenceX * percent + 1.0f, divergenceY * percent + 1.0f,
                                     divergenceZ * percent + 1.0f};

    for (int channel = 0; channel < n; ++channel)
    {
        SpeakerDescription const& d = *format.speakerDescriptions[static_cast<std::size_t>(channel)];
        if (!d.isFullRange())
        {
            gains[static_cast<std::size_t>(channel)] = level;
            continue;
        }
        auto const position = positionOf(d);
        std::array<float, 3> axisGain{};
        for (int axis = 0; axis < 3; ++axis)
        {
            float const spacing = spacingOf(channel, axis);
            float g =
                std::max(spacing, width[static_cast<std::size_t>(axis)]) -
                std::fabs(position[static_cast<std::size_t>(axis)] - pan[static_cast<std::size_t>(axis)]);
            g = g < 0.0f ? 0.0f : std::min(g, 1.0f);
            axisGain[static_cast<std::size_t>(axis)] = g;
        }
        gains[static_cast<std::size_t>(channel)] = axisGain[0] * level * axisGain[1] * axisGain[2];
    }
}

} // namespace duvo::audio
