#include "reverb/SilenceGate.h"

#include "core/VectorOps.h"

#include <algorithm>

namespace duvo::audio
{

bool SilenceGate::isTailOver(Signal32 const& input, double rate, bool frozen, float reverbTime,
                             float preDelayMs)
{
    int const n = input.getNumOfSamples();
    if (frozen)
    {
        silentSeconds = 0.0f;
    }
    else
    {
        float peak = 0.0f;
        for (int c = 0; c < input.getNumOfChannels(); ++c)
            peak = std::max(peak, vo::maxMagnitude(input.getReadChannelPtr(c), n));
        if (input.getNumOfChannels() > 0 && peak > threshold)
            silentSeconds = 0.0f;
        else
            silentSeconds += static_cast<float>(n) / static_cast<float>(rate);
    }
    return silentSeconds > tailLength(reverbTime, preDelayMs);
}

} // namespace duvo::audio
