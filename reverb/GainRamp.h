#pragma once

#include "core/Signal.h"

#include <vector>

namespace duvo::audio
{

// Per-channel gains and crossfades that move over one block along a unit raised-cosine ramp, so that a
// gain change or a swapped filter never clicks.
//
// prepare allocates (message thread); the ramp is cached for the last block length and stays within the
// prepared room, so scaleInto and crossfadeInto allocate nothing once `out` has room for the block.
// One thread at a time.
class GainRamp
{
public:
    // Room for ramps up to longestBlock samples.
    void prepare(int longestBlock) { unitRamp.reserve(static_cast<std::size_t>(longestBlock)); }
    // out = (accumulate ? out : 0) + signal scaled per channel, ramped where gains differ.
    void scaleInto(std::vector<float> const& gains, std::vector<float> const& previousGains,
                   Signal32 const& signal, Signal32& out, bool accumulate);
    // out = a + (b - a) * ramp, per channel over a's size.
    void crossfadeInto(Signal32 const& a, Signal32 const& b, Signal32& out);

private:
    // Unit raised-cosine ramp 0 -> 1 over n samples (cached for the last length).
    float const* getUnitRamp(int n);

    std::vector<float> unitRamp;
};

} // namespace duvo::audio
