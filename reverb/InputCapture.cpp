#include "reverb/InputCapture.h"

#include "core/VectorOps.h"

#include <algorithm>

namespace duvo::audio
{

namespace
{
// Rounds of catching up before a prime hands the processor over anyway.
constexpr int maxPrimeRounds = 64;
} // namespace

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

std::int64_t InputCapture::prime(BaseAudioProcessor& processor, int historyLength, int blockSize,
                                 Signal32& scratch, std::int64_t& from) const
{
    blockSize = std::max(blockSize, 1);
    std::int64_t const end = getWritten();
    // The oldest held sample, with a margin of a few blocks the writer may add while we read.
    std::int64_t const oldest = std::max(getClearedAt(), end - capacity + 4 * static_cast<std::int64_t>(blockSize));
    std::int64_t position = std::max(end - std::max<std::int64_t>(historyLength, 0), std::max<std::int64_t>(oldest, 0));
    position = std::min(position, end);
    from = position;
    for (int round = 0; round < maxPrimeRounds; ++round)
    {
        std::int64_t const target = getWritten();
        if (round > 0 && target - position <= blockSize)
            break;
        while (position < target)
        {
            std::int64_t const next = std::min(target, position + blockSize);
            if (!read(position, next, scratch))
                return -1;
            { Signal32 const dropped = processor.process(scratch, false); }
            position = next;
        }
    }
    return position;
}

bool InputCapture::catchUp(BaseAudioProcessor& processor, std::int64_t from, std::int64_t to, int blockSize,
                           Signal32& scratch) const
{
    blockSize = std::max(blockSize, 1);
    if (!holds(from, to))
        return false;
    for (std::int64_t position = from; position < to;)
    {
        std::int64_t const next = std::min(to, position + blockSize);
        copySpan(position, next, scratch);
        { Signal32 const dropped = processor.process(scratch, false); }
        position = next;
    }
    return true;
}

} // namespace duvo::audio
