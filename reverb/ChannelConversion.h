#pragma once

#include "core/AudioFormat.h"
#include "core/Signal.h"

#include <vector>

namespace duvo::audio
{

// The dry path from the input layout to the output layout: which output speakers are full range and the
// two conversion matrices (output rows x input columns), the regular one and the legacy stereo one that
// puts L and R only onto speakers at exactly their positions.
//
// update allocates (message thread, with the formats' speaker descriptions up to date); convertInto and
// the read-outs allocate nothing once `out` has room for the block, so the audio thread may call them.
class ChannelConversion
{
public:
    // Speaker tables and the conversion matrices of these formats.
    void update(AudioFormat const& in, AudioFormat const& out);
    // The input in the output layout into `out`; returns false (out untouched) when the layouts are equal.
    bool convertInto(Signal32 const& input, Signal32& out, bool legacy) const;
    // True for a full-range output speaker and for channels beyond the output layout.
    bool isOutputFullRange(int channel) const
    {
        return channel >= static_cast<int>(outputFullRange.size()) ||
               outputFullRange[static_cast<std::size_t>(channel)];
    }

private:
    int inCount = 0;
    int outCount = 0;
    bool layoutsEqual = false;
    std::vector<bool> outputFullRange;
    std::vector<float> dryMatrix;
    std::vector<float> legacyDryMatrix;
};

} // namespace duvo::audio
