#include "reverb/InputGuard.h"

#include "core/VectorOps.h"

namespace duvo::audio
{

Signal32 const& InputGuard::apply(Signal32 const& block)
{
    int const n = block.getNumOfSamples();
    int const channels = block.getNumOfChannels();
    bool usable = true;
    for (int c = 0; c < channels && usable; ++c)
        usable = vo::allWithin(block.getReadChannelPtr(c), maxMagnitude, n);
    if (usable)
        return block;

    bool nonFinite = false;
    for (int c = 0; c < channels && !nonFinite; ++c)
        nonFinite = !vo::allFinite(block.getReadChannelPtr(c), n);
    (nonFinite ? nonFiniteBlocks : limitedBlocks).fetch_add(1, std::memory_order_relaxed);
    guarded.ensureDimensions(channels, n);
    for (int c = 0; c < channels; ++c)
        vo::sanitize(block.getReadChannelPtr(c), maxMagnitude, guarded.getWriteChannelPtr(c), n);
    return guarded;
}

} // namespace duvo::audio
