#pragma once

#include "core/AudioFormat.h"

#include <vector>

namespace duvo::audio
{

// The three-axis gain law: a level, three pans and three divergences become one linear gain per
// output channel, from the positions of the layout's speakers.
//
// On each axis a full-range speaker's gain is min(1, max(0, max(spacing, 1 + divergence) - |position -
// pan|)), where spacing is the distance between the two lowest distinct coordinates of the full-range
// speakers on the same line along that axis (2 when the speaker is alone on it). A low-frequency-effects
// speaker is not panned: it gets the level itself. Gains are not normalised.
//
// Threads and allocation: setFormat allocates (a copy of the format and its descriptions): message or
// worker thread. getSpeakersOnAxis and getChannelGains allocate their result; they keep no state and may
// run on any one thread at a time per object.
class Panning
{
public:
    // Takes a copy of the format's speakers and sample rate and builds their descriptions.
    void setFormat(AudioFormat const& format);

    // The distinct coordinates (ascending) along axis 0 (x), 1 (y) or 2 (z) of the full-range speakers
    // that share the other two coordinates with the speaker of channel; empty for any other axis.
    std::vector<float> getSpeakersOnAxis(int channel, int axis) const;

    // One gain per channel. Pans in percent -100..100, divergences in percent 0..100, level linear.
    std::vector<float> getChannelGains(float level, float panX, float panY, float panZ, float divergenceX,
                                       float divergenceY, float divergenceZ) const;

    AudioFormat const& getFormat() const { return format; }

private:
    // Rebuilds the descriptions when they do not match the speaker list.
    void ensureDescriptions() const;

    AudioFormat format;
};

} // namespace duvo::audio
