#include "core/SignalQueue.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace signal_queue_test
{

using duvo::audio::Signal;
using duvo::audio::Signal32;
using duvo::audio::SignalQueue;

namespace
{

// numChannels x n with sample i of channel c = 1000 c + first + i, so any misplaced sample shows.
template <typename T = Signal32> T ramp(int numChannels, int n, int first)
{
    T s(numChannels, n);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            s.getWriteChannelPtr(c)[i] = float(1000 * c + first + i);
    return s;
}

template <typename T> void expectRamp(T const& s, int numChannels, int n, int first)
{
    ASSERT_EQ(s.getNumOfChannels(), numChannels);
    ASSERT_EQ(s.getNumOfSamples(), n);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(s.getReadChannelPtr(c)[i], float(1000 * c + first + i))
                << "channel " << c << " sample " << i;
}

struct Chunking
{
    std::vector<int> in;  // lengths appended
    std::vector<int> out; // lengths taken; a negative length is skipped instead
};

std::vector<Chunking> const chunkings = {
    {{16}, {16}},
    {{16}, {1, 1, 1, 13}},
    {{1, 1, 1, 1, 1}, {5}},
    {{5, 3, 8, 1}, {2, 2, 13}},
    {{7, 9}, {7, 9}},        // reads end exactly on chunk boundaries
    {{7, 9}, {3, -4, 9}},    // skip up to a boundary
    {{4, 4, 4}, {2, -7, 3}}, // skip across a whole chunk
    {{100, 28}, {64, 64}},
    {{3, 0, 5}, {8}}, // an empty chunk is ignored
};

template <typename T> class SignalQueueTypedTest : public testing::Test
{
};
using QueueSignalTypes = testing::Types<Signal32, Signal<float>>;
TYPED_TEST_SUITE(SignalQueueTypedTest, QueueSignalTypes);

// What comes out equals what went in, however it was chunked; peek shows what get would take.
TYPED_TEST(SignalQueueTypedTest, OutputEqualsInputForEveryChunking)
{
    constexpr int numChannels = 3;
    for (auto const& [in, out] : chunkings)
    {
        SignalQueue<TypeParam> queue;
        int written = 0;
        for (int n : in)
        {
            queue.add(ramp<TypeParam>(numChannels, n, written));
            written += n;
        }
        ASSERT_EQ(queue.getNumOfSamples(), written);

        int read = 0;
        for (int n : out)
        {
            if (n < 0)
            {
                queue.skip(-n);
                read += -n;
            }
            else
            {
                expectRamp(queue.peek(n), numChannels, n, read);
                expectRamp(queue.get(n), numChannels, n, read);
                read += n;
            }
            ASSERT_EQ(queue.getNumOfSamples(), written - read);
        }
        EXPECT_EQ(queue.getNumOfChannels(), numChannels);
    }
}

TEST(SignalQueueTest, GetIntoAnExistingSignalWritesThroughCopyOnWrite)
{
    SignalQueue<Signal32> queue;
    queue.add(ramp(2, 10, 0));
    Signal32 out(2, 4, 0.0f);
    Signal32 const shared = out;
    queue.get(out);
    expectRamp(out, 2, 4, 0);
    EXPECT_EQ(shared.getReadChannelPtr(0)[0], 0.0f); // the other holder still sees its zeros
    Signal32 oneChannel(1, 3);
    queue.peek(oneChannel); // fewer channels than the queue: only those are read
    expectRamp(oneChannel, 1, 3, 4);
    EXPECT_EQ(queue.getNumOfSamples(), 6);
}

TEST(SignalQueueTest, ChunksShareTheProducersStoreUntilReadThrough)
{
    SignalQueue<Signal32> queue;
    Signal32 producer = ramp(1, 8, 0);
    queue.add(producer);
    EXPECT_EQ(producer.getStorage().use_count(), 2); // appended without copying

    producer.getWriteChannelPtr(0)[0] = -1.0f; // a later write by the producer stays out of the queue
    EXPECT_EQ(queue.peek(1).getReadChannelPtr(0)[0], 0.0f);

    Signal32 again = ramp(1, 8, 8);
    queue.add(again);
    queue.get(5);
    EXPECT_EQ(again.getStorage().use_count(), 2);
    queue.get(3); // exactly to the end of the first chunk: released at once
    queue.skip(2);
    expectRamp(queue.get(6), 1, 6, 10);
    EXPECT_EQ(again.getStorage().use_count(), 1);
}

TEST(SignalQueueTest, EmptyChunksAndUnsetQueues)
{
    SignalQueue<Signal32> queue;
    EXPECT_EQ(queue.getNumOfChannels(), -1);
    queue.add(Signal32(4, 0));
    queue.add(Signal32());
    EXPECT_EQ(queue.getNumOfChannels(), -1); // an empty signal does not set the channel count
    EXPECT_TRUE(queue.get(3).isEmpty());     // unset: an empty signal, nothing consumed
    EXPECT_TRUE(queue.peek(3).isEmpty());

    queue.add(ramp(2, 5, 0));
    queue.add(Signal32(4, 0));
    EXPECT_EQ(queue.getNumOfChannels(), 2);
    Signal32 const none = queue.get(0);
    EXPECT_EQ(none.getNumOfChannels(), 2);
    EXPECT_EQ(none.getNumOfSamples(), 0);
    EXPECT_EQ(queue.getNumOfSamples(), 5);
}

TEST(SignalQueueTest, ChannelCountChangeStartsAFreshQueue)
{
    SignalQueue<Signal32> queue;
    queue.add(ramp(2, 10, 0));
    queue.get(3);
    queue.add(ramp(4, 6, 500));
    EXPECT_EQ(queue.getNumOfChannels(), 4);
    EXPECT_EQ(queue.getNumOfSamples(), 6);
    expectRamp(queue.get(6), 4, 6, 500);
}

TEST(SignalQueueTest, SkipAllKeepsTheChannelCountClearUnsetsIt)
{
    SignalQueue<Signal32> queue;
    queue.add(ramp(3, 7, 0));
    queue.skip(0);
    EXPECT_EQ(queue.getNumOfSamples(), 7);
    queue.skip(7);
    EXPECT_EQ(queue.getNumOfSamples(), 0);
    EXPECT_EQ(queue.getNumOfChannels(), 3);
    EXPECT_EQ(queue.get(0).getNumOfChannels(), 3);

    queue.add(ramp(3, 7, 0));
    queue.skip(100); // beyond the end: emptied as well
    EXPECT_EQ(queue.getNumOfSamples(), 0);
    queue.add(ramp(3, 4, 0));
    queue.clear();
    EXPECT_EQ(queue.getNumOfSamples(), 0);
    EXPECT_EQ(queue.getNumOfChannels(), -1);
    EXPECT_TRUE(queue.get(1).isEmpty());
}

// Reading past the end is outside the contract; it must still not read freed or stale memory.
TEST(SignalQueueTest, ReadingPastTheEndGivesSilence)
{
    SignalQueue<Signal32> queue;
    queue.add(ramp(2, 3, 1));
    Signal32 const out = queue.get(5);
    EXPECT_EQ(out.getReadChannelPtr(1)[2], 1003.0f);
    EXPECT_EQ(out.getReadChannelPtr(1)[3], 0.0f);
    EXPECT_EQ(out.getReadChannelPtr(0)[4], 0.0f);
    EXPECT_EQ(queue.getNumOfSamples(), 0);
}

// Interleaved use that lets the chunk ring grow while its front has moved on and then drains it; the
// second round, no deeper than the first, allocates nothing.
TEST(SignalQueueTest, SteadyStateUseDoesNotAllocate)
{
    constexpr int numChannels = 2;
    std::vector<int> const lengths{128, 100, 441, 64, 7};
    constexpr int steps = 40;
    SignalQueue<Signal32> queue;
    Signal32 out(numChannels, 200);
    Signal32 look(numChannels, 50);
    int written = 0;
    int read = 0;
    // Compares what the round reads with the ramp written (no allocation on success).
    bool inOrder = true;
    auto check = [&](Signal32 const& s, int first)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < s.getNumOfSamples(); ++i)
                inOrder = inOrder && s.getReadChannelPtr(c)[i] == float(1000 * c + first + i);
    };
    auto round = [&](std::vector<Signal32> const& blocks)
    {
        for (int step = 0; step < steps; ++step)
        {
            queue.add(blocks[static_cast<std::size_t>(step)]);
            if (step % 3 == 2) // reads lag behind: the queue deepens
            {
                queue.peek(look);
                check(look, read);
                queue.get(out);
                check(out, read);
                read += 200;
            }
        }
        while (queue.getNumOfSamples() >= 233)
        {
            queue.get(out);
            check(out, read);
            queue.skip(33);
            read += 233;
        }
        read += static_cast<int>(queue.getNumOfSamples());
        queue.skip(static_cast<int>(queue.getNumOfSamples()));
    };
    auto makeBlocks = [&]
    {
        std::vector<Signal32> blocks;
        for (int step = 0; step < steps; ++step)
        {
            int const n = lengths[static_cast<std::size_t>(step) % lengths.size()];
            blocks.push_back(ramp(numChannels, n, written));
            written += n;
        }
        return blocks;
    };

    round(makeBlocks());
    std::vector<Signal32> const blocks = makeBlocks();
    long allocations = 0;
    {
        duvo::audio::testing::AllocationCounter::Scope const counting;
        round(blocks);
        allocations = counting.count();
    }
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(read, written);
    EXPECT_EQ(queue.getNumOfChannels(), numChannels);
    if (!duvo::audio::testing::AllocationCounter::isHooked())
        GTEST_SKIP() << "the sanitizer runtime owns operator new in this build";
    EXPECT_EQ(allocations, 0);
}

} // namespace
} // namespace signal_queue_test
