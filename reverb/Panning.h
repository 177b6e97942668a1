#pragma once

#include "core/AudioFormat.h"

#include <array>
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
// Threads and allocation: setFormat allocates (a copy of the format, its descriptions and the speaker
// spacings): message or worker thread. getSpeakersOnAxis and the returning getChannelGains allocate their
// result; the getChannelGains that writes into a vector of the channel count allocates nothing, so the
// audio thread may call it. They keep no state and may run on any one thread at a time per object.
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
    // The same into `gains` (resized only when its size differs from the channel count).
    void getChannelGains(float level, float panX, float panY, float panZ, float divergenceX, float divergenceY,
                         float divergenceZ, std::vector<float>& gains) const;

    AudioFormat const& getFormat() const { return format; }

private:
    // Rebuilds the descriptions when they do not match the speaker list.
    void ensureDescriptions() const;
    // Spacing of each channel's speaker line along each axis (see the class comment).
    float spacingOf(int channel, int axis) const;

    AudioFormat format;
    // Per channel, the spacing along x, y and z; built by setFormat.
    std::vector<std::array<float, 3>> spacings;
};

} // namespace duvo::audio
