#pragma once

#include "core/Signal.h"

namespace duvo::audio
{

template <typename T>
class SignalGenerator;

// Generated test and control signals.
// Allocates the returned signal; any thread.
template <>
class SignalGenerator<float>
{
public:
    // numChannels x length, every channel the raised-cosine ramp start + (end - start) / 2 *
    // (1 - cos(pi i / length)): sample 0 is exactly start and the ramp stops one step short of end.
    // With fewer than 2 samples (or no channels) every sample is start.
    static Signal32 generateSinusRamp(int numChannels, int length, float start, float end);
    // The same ramp, one channel, into out[0 .. length). Allocates nothing.
    static void fillSinusRamp(float* out, int length, float start, float end);
};

} // namespace duvo::audio
