#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace duvo::host
{

// The built-in demonstration: a short phrase of plucked-string notes over a few percussive hits, panned
// between left and right, about 3.5 s long. Deterministic (fixed seed), so two renders compare sample for
// sample. Allocates; any thread.
class DemoSignal
{
public:
    static constexpr double lengthSeconds = 3.5;

    // numChannels channels at the rate; the phrase is on channels 0 and 1 (0 alone for one channel), the
    // others are silent.
    static juce::AudioBuffer<float> create(int numChannels, double sampleRate);
};

} // namespace duvo::host
