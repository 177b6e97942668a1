#include "reverb/HistoryRing.h"

#include "core/VectorOps.h"

#include <algorithm>

namespace duvo::audio
{

void HistoryRing::clear()
{
    start = 0;
    count = 0;
}

void HistoryRing::reserve(int numChannels, int samples)
{
    if (buffer.getNumOfChannels() == numChannels && buffer.getNumOfSamples() >= samples)
        return;
    Signal32 grown(numChannels, samples, 0.0f);
    int kept = 0;
    if (buffer.getNumOfChannels() == numChannels)
    {
        kept = std::min(count, samples);
        if (kept > 0)
        {
            copyNewest(kept, grown);
            grown.ensureDimensions(numChannels, samples); // the view back to the whole store
        }
    }
    buffer = grown;
    start = 0;
    count = kept;
}

void HistoryRing::append(Signal32 const& input)
{
    int const n = input.getNumOfSamples();
    int const numChannels = input.getNumOfChannels();
    if (n == 0)
        return;
    if (buffer.getNumOfChannels() != numChannels)
        clear();
    if (buffer.getNumOfChannels() != numChannels || buffer.getNumOfSamples() < count + n)
        reserve(numChannels, std::max(2 * buffer.getNumOfSamples(), count + n));

    int const capacity = buffer.getNumOfSamples();
    int const writePosition = (start + count) % capacity;
    int const first = std::min(n, capacity - writePosition);
    for (int c = 0; c < numChannels; ++c)
    {
        float const* source = input.getReadChannelPtr(c);
        float* destination = buffer.getWriteChannelPtr(c);
        vo::copy(source, destination + writePosition, first);
        if (first < n)
            vo::copy(source + first, destination, n - first);
    }
    count += n;
}

void HistoryRing::trim(int samples)
{
    samples = std::max(samples, 0);
    if (count <= samples || buffer.getNumOfSamples() == 0)
        return;
    start = (start + count - samples) % buffer.getNumOfSamples();
    count = samples;
}

void HistoryRing::copyNewest(int samples, Signal32& out) const
{
    int const n = std::min(samples, count);
    int const numChannels = buffer.getNumOfChannels();
    out.ensureDimensions(numChannels, n);
    if (n == 0)
        return;
    int const capacity = buffer.getNumOfSamples();
    int const readPosition = (start + count - n) % capacity;
    int const first = std::min(n, capacity - readPosition);
    for (int c = 0; c < numChannels; ++c)
    {
        float const* source = buffer.getReadChannelPtr(c);
        float* destination = out.getWriteChannelPtr(c);
        vo::copy(source + readPosition, destination, first);
        if (first < n)
            vo::copy(source, destination + first, n - first);
    }
}

} // namespace duvo::audio
