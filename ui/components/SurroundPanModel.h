#pragma once

#include "core/AudioFormat.h"

#include <array>
#include <vector>

namespace duvo
{

// What a surround panner shows and edits: the audio format with its speakers, a position (x -1 left .. 1
// right, y -1 back .. 1 front, z -1 bottom .. 1 top), a divergence per axis (0 .. 1) and one on/off state
// per channel. Low-frequency channels start switched off and cannot be clicked.
//
// Plain values, no notification: SurroundPanComponent reports the changes. Not thread-safe.
class SurroundPanModel
{
public:
    // Takes the format; false (nothing changed) for an equal one. New channels start on, low-frequency ones
    // off; existing channel states are kept.
    bool setFormat(duvo::audio::AudioFormat const& f);
    duvo::audio::AudioFormat const& getFormat() const noexcept { return format; }
    int getNumChannels() const { return format.getNumChannels(); }
    // True when the speakers stand at more than one height.
    bool hasElevation() const noexcept { return elevation; }
    bool isLowFrequencyChannel(int channel) const;
    // True when another speaker stands lower than the channel's (a height speaker).
    bool isRaised(int channel) const;

    // Stores the position or the divergence: each component clamped to its range (-1 .. 1 for the position,
    // 0 .. 1 for the divergence); a non-finite component keeps the current value. False when nothing changed.
    bool setValues(bool isDivergence, std::array<float, 3> const& requested);
    std::array<float, 3> const& getValues(bool isDivergence) const noexcept
    {
        return isDivergence ? divergence : panPosition;
    }
    std::array<float, 3> const& getPanPosition() const noexcept { return panPosition; }
    std::array<float, 3> const& getDivergence() const noexcept { return divergence; }

    void setChannelStates(std::vector<bool> const& states) { channelStates = states; }
    std::vector<bool> const& getChannelStates() const noexcept { return channelStates; }
    // A click on a channel's speaker: solo (only it on), all (every full-range channel on) or toggle it.
    // False for a channel outside the states.
    enum class ChannelClick
    {
        toggle,
        solo,
        all
    };
    bool clickChannel(int channel, ChannelClick click);

private:
    duvo::audio::AudioFormat format;
    bool elevation = false;
    std::array<float, 3> panPosition{0.0f, 0.0f, 0.0f};
    std::array<float, 3> divergence{1.0f, 1.0f, 1.0f};
    std::vector<bool> channelStates;
};

} // namespace duvo
