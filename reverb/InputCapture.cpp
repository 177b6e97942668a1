#include "reverb/InputCapture.h"

#include <algorithm>
#include <atomic>

namespace duvo::audio
{

namespace
{

// The ring's samples are written by one thread and read by another without a lock between them (a read
// that the writer overtook is refused afterwards), so every access is a relaxed atomic one: plain moves on
// the machine, and no data race in the language's sense.
void storeSamples(float const* source, float* destination, int n)
{
    for (int i = 0; i < n; ++i)
        std::atomic_ref<float>(destination[i]).store(source != nullptr ? source[i] : 0.0f, std::memory_order_relaxed);
}

void loadSamples(float const* source, float* destination, int n)
{
    for (int i = 0; i < n; ++i)
        destination[i] = std::atomic_ref<float>(const_cast<float&>(source[i])).load(std::memory_order_relaxed);
}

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
        float const* source = c < block.getNumOfChannels() ? block.getReadChannelPtr(c) + skip : nullptr;
        storeSamples(source, row + at, first);
        storeSamples(source != nullptr ? source + first : nullptr, row, n - first);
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
        loadSamples(row + at, destination, first);
        loadSamples(row, destination + first, n - first);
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
