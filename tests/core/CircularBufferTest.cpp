#include "core/CircularBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace duvo::audio
{
namespace circular_buffer_test
{
namespace
{

// Two channels of n samples counting up from `first` (the second channel negated).
Signal32 ramp(int n, float first)
{
    Signal32 s(2, n);
    for (int i = 0; i < n; ++i)
    {
        s.getWriteChannelPtr(0)[i] = first + static_cast<float>(i);
        s.getWriteChannelPtr(1)[i] = -(first + static_cast<float>(i));
    }
    return s;
}

std::vector<float> peek(CircularBuffer<Signal32> const& ring, int channel, int offset, int length)
{
    std::vector<float> out(static_cast<std::size_t>(length), 99.0f);
    ring.peek(channel, offset, length, out.data());
    return out;
}

TEST(CircularBufferTest, ClearSilencesWhatWasStoredAndKeepsWhatComesAfter)
{
    CircularBuffer<Signal32> ring;
    ring.allocate(2, 64);
    // Blocks of 24 wrap the ring several times before the clear.
    float next = 1.0f;
    for (int k = 0; k < 7; ++k, next += 24.0f)
    {
        ring.add(ramp(24, next));
        ring.advance(24);
    }
    EXPECT_EQ(peek(ring, 0, -3, 3), (std::vector<float>{next - 3.0f, next - 2.0f, next - 1.0f}));

    ring.clear();
    EXPECT_EQ(peek(ring, 1, -40, 40), std::vector<float>(40, 0.0f));
    ring.add(ramp(10, 500.0f));
    // The block just added, and the silence before it.
    std::vector<float> expected(30, 0.0f);
    for (int i = 0; i < 10; ++i)
        expected.push_back(500.0f + static_cast<float>(i));
    EXPECT_EQ(peek(ring, 0, -30, 40), expected);
    ring.advance(10);

    // Growing the ring keeps both the silence and the new samples in place.
    ring.resize(200);
    ring.add(ramp(5, 600.0f));
    expected.insert(expected.end(), {600.0f, 601.0f, 602.0f, 603.0f, 604.0f});
    EXPECT_EQ(peek(ring, 0, -40, 45), expected);
}

} // namespace
} // namespace circular_buffer_test
} // namespace duvo::audio
