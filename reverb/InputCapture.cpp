#include "reverb/InputCapture.h"

#include "core/VectorOps.h"

#include <algorithm>

namespace duvo::audio
{

void InputCapture::prepare(int numChannels_, int capacity_)
{
    numChannels = std::max(numChannels_, 0);
    capacity = std::max(capacity_, 1);
    ring = Signal32(std::max(numChannels, 1), capacity, 0.0f);
    written.store(0, std::memory_order_release);
    clearedAt.store(0, std::memory_order_release);
}

void InputCapture::append(Signal32 const& block)
{
    if (numChannels < 1)
        return;
    int n = block.getNumOfSamples();
    int skip = 0;
    if (n > capacity)
    {
        skip = n - capacity;
        n = capacity;
    }
    std::int64_t const position = written.load(std::memory_order_relaxed) + skip;
    int const at = static_cast<int>(position % capacity);
    int const first = std::min(n, capacity - at);
    for (int c = 0; c < numChannels; ++c)
    {
        float* row = ring.getWriteChannelPtr(c);
        if (c < block.getNumOfChannels())
        {
            float const* source = block.getReadChannelPtr(c) + skip;
            vo::copy(source, row + at, first);
            vo::copy(source + first, row, n - first);
        }
        else
        {
            vo::clear(row + at, first);
            vo::clear(row, n - first);
        }
    }
    written.store(position + n, std::memory_order_release);
}

void InputCapture::clear()
{
    clearedAt.store(written.load(std::memory_order_relaxed), std::memory_order_release);
}

bool InputCapture::holds(std::int64_t from, std::int64_t to) const
{
    std::int64_t const end = written.load(std::memory_order_acquire);
    return numChannels >= 1 && from <= to && to <= end && from >= end - capacity &&
           from >= clearedAt.load(std::memory_order_acquire);
}

void InputCapture::copySpan(std::int64_t from, std::int64_t to, Signal32& out) const
{
    int const n = static_cast<int>(to - from);
    out.ensureDimensions(numChannels, n);
    int const at = static_cast<int>(from % capacity);
    int const first = std::min(n, capacity - at);
    for (int c = 0; c < numChannels; ++c)
    {
        float const* row = ring.getReadChannelPtr(c);
        float* destination = out.getWriteChannelPtr(c);
        vo::copy(row + at, destination, first);
        vo::copy(row, destination + first, n - first);
    }
}

bool InputCapture::read(std::int64_t from, std::int64_t to, Signal32& out) const
{
    if (!holds(from, to))
        return false;
    copySpan(from, to, out);
    // The writer may have wrapped over the span while it was copied.
    return holds(from, to);
}

} // namespace duvo::audio
