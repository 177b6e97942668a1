#include "reverb/StereoSpread.h"

#include "core/VectorOps.h"

#include <cmath>

namespace duvo::audio
{

void StereoSpread::prepare(int longestBlock)
{
    reserveSilence(spreadMono, 1, longestBlock);
}

void StereoSpread::applyInto(Signal32 const& signal, float amount, ChannelConversion const& channels,
                             Signal32& result)
{
    int const count = signal.getNumOfChannels();
    int const n = signal.getNumOfSamples();
    auto const fullRange = [&channels](int c) { return channels.isOutputFullRange(c); };

    result.ensureDimensions(count, n);
    // The scaled mono sum, already weighted by (1 - amount).
    spreadMono.ensureDimensions(1, n);
    float* sum = spreadMono.getWriteChannelPtr(0);
    vo::copy(signal.getReadChannelPtr(0), sum, n);
    for (int c = 1; c < count; ++c)
        if (fullRange(c))
            vo::add(sum, signal.getReadChannelPtr(c), sum, n);
    vo::smul(sum, std::sqrt(1.0f / static_cast<float>(count)) * (1.0f - amount), sum, n);
    for (int c = 0; c < count; ++c)
    {
        float* destination = result.getWriteChannelPtr(c);
        if (fullRange(c))
            vo::sma(signal.getReadChannelPtr(c), amount, sum, destination, n);
        else
            vo::copy(signal.getReadChannelPtr(c), destination, n);
    }
}

} // namespace duvo::audio
