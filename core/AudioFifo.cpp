#include "core/AudioFifo.h"

#include "core/VectorOps.h"

#include <algorithm>

namespace duvo::audio
{

void AudioFifo::prepare(int numChannels, int newCapacity)
{
    channels = std::max(numChannels, 0);
    capacity = std::max(newCapacity, 1);
    ring = channels > 0 ? Signal32(channels, capacity, 0.0f) : Signal32();
    start = 0;
    held = 0;
}

void AudioFifo::clear()
{
    start = 0;
    held = 0;
}

void AudioFifo::reserve(int samples)
{
    if (samples <= capacity && !ring.isEmpty())
        return;
    int const grownCapacity = std::max(samples, 2 * capacity);
    Signal32 grown(std::max(channels, 1), grownCapacity, 0.0f);
    for (int c = 0; c < channels && !ring.isEmpty(); ++c)
    {
        float const* row = ring.getReadChannelPtr(c);
        float* destination = grown.getWriteChannelPtr(c);
        int const first = std::min(held, capacity - start);
        vo::copy(row + start, destination, first);
        vo::copy(row, destination + first, held - first);
    }
    ring = grown;
    capacity = grownCapacity;
    start = 0;
}

void AudioFifo::push(Signal32 const& x)
{
    int const n = x.isEmpty() ? 0 : x.getNumOfSamples();
    append(n, &x);
}

void AudioFifo::pushSilence(int n)
{
    append(n, nullptr);
}

void AudioFifo::append(int n, Signal32 const* x)
{
    if (n < 1 || channels < 1)
        return;
    reserve(held + n);
    int const writePosition = (start + held) % capacity;
    int const first = std::min(n, capacity - writePosition);
    for (int c = 0; c < channels; ++c)
    {
        float* row = ring.getWriteChannelPtr(c);
        if (x != nullptr && c < x->getNumOfChannels())
        {
            vo::copy(x->getReadChannelPtr(c), row + writePosition, first);
            vo::copy(x->getReadChannelPtr(c) + first, row, n - first);
        }
        else
        {
            vo::clear(row + writePosition, first);
            vo::clear(row, n - first);
        }
    }
    held += n;
}

void AudioFifo::pop(float* const* dest, int numDest, int n)
{
    int const available = std::min(n, held);
    int const first = std::min(available, capacity - start);
    for (int c = 0; c < numDest && c < channels; ++c)
    {
        float const* row = ring.getReadChannelPtr(c);
        vo::copy(row + start, dest[c], first);
        vo::copy(row, dest[c] + first, available - first);
        vo::clear(dest[c] + available, n - available);
    }
    if (capacity > 0)
        start = (start + available) % capacity;
    held -= available;
}

} // namespace duvo::audio
