#pragma once

#include "core/Signal.h"

namespace duvo::audio
{

// Lets the engine stop once its input has been silent for longer than its tail lasts: after that the
// output is silence and no engine runs.
//
// Threads: the processing thread (allocates nothing); tailLength anywhere.
class SilenceGate
{
public:
    // How long the reverb's tail lasts after the input stops, in seconds, for a "Reverb Time" in seconds
    // and a "Pre-Delay" in milliseconds: four reverb times, a second for the early reflections and the
    // pre-delay. (The gate works in float, a host's tail query in double.)
    template <typename T> static T tailLength(T reverbTime, T preDelayMs)
    {
        return T(4) * reverbTime + T(1) + preDelayMs / T(1000);
    }

    // threshold: the input level at or below which a block counts as silent.
    explicit SilenceGate(float threshold) : threshold(threshold) {}

    // Counts the block (at `rate`) and tells whether the tail is over: true when the input has been
    // silent for longer than tailLength. A frozen reverb never ends.
    bool isTailOver(Signal32 const& input, double rate, bool frozen, float reverbTime, float preDelayMs);
    // The input counts as sounding from now on.
    void reset() { silentSeconds = 0.0f; }

private:
    float const threshold;
    float silentSeconds = 0.0f;
};

} // namespace duvo::audio
