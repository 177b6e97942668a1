#pragma once

#include "core/SpeakerDescription.h"
#include "core/SpeakerId.h"

#include <memory>
#include <vector>

namespace duvo::audio
{

// What each channel of a signal is (its speaker) and the sample rate. A value type: copies carry the
// speaker ids and the rate and share the (immutable) description objects.
//
// The description list is a cache: it is valid only after updateSpeakerDescriptions(), which every
// reader calls first. That call writes the mutable list of a const format, so one format object must not
// be read on one thread while another thread updates it; separate copies may live on separate threads.
//
// createDefaultChannelMapping and updateSpeakerDescriptions allocate (one description per channel);
// keep them off the audio thread where possible. Comparison and reading the members never allocate.
class AudioFormat
{
public:
    AudioFormat() = default;
    AudioFormat(AudioFormat const& other) = default;
    AudioFormat(AudioFormat&& other) noexcept = default;
    AudioFormat& operator=(AudioFormat const& other) = default;
    AudioFormat& operator=(AudioFormat&& other) noexcept = default;
    ~AudioFormat() = default;

    // Resizes the speaker list to numChannels (kept entries stay, new ones are Undefined), applies the
    // default layout for 1 to 10 channels, then rebuilds the descriptions. Negative counts act as 0.
    void createDefaultChannelMapping(int numChannels);

    // Stores id for channel index (index < channel count). The descriptions catch up at the next
    // updateSpeakerDescriptions().
    void setSpeakerId(int index, SpeakerId id);

    // Rebuilds one new description per speaker, translating each name again.
    void updateSpeakerDescriptions() const;

    int getNumChannels() const { return static_cast<int>(speakerIds.size()); }

    // Equal when the sample rates and the speaker-id lists are equal; descriptions take no part.
    bool operator==(AudioFormat const& other) const;

    std::vector<SpeakerId> speakerIds;
    mutable std::vector<std::shared_ptr<SpeakerDescription>> speakerDescriptions;
    double sampleRate = 0.0;
};

} // namespace duvo::audio
