#include "core/MapScale.h"

#include "core/VectorOps.h"

#include <algorithm>
#include <cmath>

namespace duvo
{

namespace
{
// Truncation toward zero of a position in input samples, held inside the int range so that a mapping
// running far off the axis (or a NaN) cannot overflow the conversion; every such value lies outside
// the input either way.
int truncateIndex(double position)
{
    constexpr double limit = 1073741824.0; // 2^30
    if (position != position)
        return -1;
    return static_cast<int>(std::clamp(position, -limit, limit));
}
} // namespace

void MapScale::createInterpolationMap(int inputSize, int outputSize, std::function<double(double)> mapping)
{
    const int n = inputSize;
    const int m = std::max(outputSize, 0);
    entries.assign(static_cast<std::size_t>(m), LinearMapEntry{});
    for (int i = 0; i < m; ++i)
    {
        const double lo = mapping(static_cast<double>(i) / m) * n;
        const double hi = mapping(static_cast<double>(i + 1) / m) * n;
        const int a = truncateIndex(lo);
        const int b = truncateIndex(hi);
        LinearMapEntry& entry = entries[static_cast<std::size_t>(i)];

        if (a >= n || b < 0)
            continue; // outside the input: no weights, the output is 0
        if (b - a >= 2)
        {
            // Averaging; the range stops at n - 1 when it reaches the end of the input.
            entry.start = std::max(a, 0);
            entry.end = b < n ? b : n - 1;
            const int count = entry.end - entry.start;
            if (count > 0)
                entry.weights.assign(static_cast<std::size_t>(count), 1.0f / static_cast<float>(count));
        }
        else if (b >= n - 1 || a >= n - 1)
        {
            // At the end of the input (a falling mapping can also put a there): its last point.
            entry.start = n - 1;
            entry.end = n;
            entry.weights = {1.0f};
        }
        else if (lo <= 0.0)
        {
            entry.start = 0;
            entry.end = 1;
            entry.weights = {1.0f};
        }
        else
        {
            const auto frac = static_cast<float>(lo - a);
            entry.start = a;
            entry.end = a + 2;
            entry.weights = {1.0f - frac, frac};
        }
    }
}

audio::Signal32 MapScale::apply(audio::Signal32 const& in) const
{
    if (in.isEmpty())
        return audio::Signal32::empty;
    audio::Signal32 out(in.getNumOfChannels(), getNumOfEntries());
    apply(in, out);
    return out;
}

void MapScale::apply(audio::Signal32 const& in, audio::Signal32& out) const
{
    const int numEntries = getNumOfEntries();
    for (int c = 0; c < in.getNumOfChannels(); ++c)
    {
        float const* source = in.getReadChannelPtr(c);
        float* target = out.getWriteChannelPtr(c);
        for (int j = 0; j < numEntries; ++j)
        {
            LinearMapEntry const& entry = entries[static_cast<std::size_t>(j)];
            target[j] =
                vo::dot(source + entry.start, entry.weights.data(), static_cast<int>(entry.weights.size()));
        }
    }
}

} // namespace duvo
