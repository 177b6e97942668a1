#pragma once

#include "core/Signal.h"
#include "reverb/ChannelConversion.h"

namespace duvo::audio
{

// Narrows the full-range channels toward their mono sum: amount 1 leaves them, 0 makes them equal;
// channels of speakers that are not full range pass unchanged.
//
// prepare allocates (message thread); applyInto allocates only when a block is longer than any prepared or
// seen before (its work signal grows); one thread at a time.
class StereoSpread
{
public:
    // Room (written once, so its pages are mapped) for blocks up to longestBlock samples.
    void prepare(int longestBlock);
    void applyInto(Signal32 const& signal, float amount, ChannelConversion const& channels, Signal32& result);

private:
    // The scaled mono sum.
    Signal32 spreadMono;
};

} // namespace duvo::audio
