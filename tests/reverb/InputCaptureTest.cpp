// The input capture that lets an update thread prime a rebuilt convolver: spans come back as appended,
// spans that are gone are refused, and priming plus catching up feeds a processor the stream exactly once
// and in order, also while another thread keeps appending.

#include "reverb/InputCapture.h"

#include "core/BaseAudioProcessor.h"
#include "core/Signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace duvo::audio
{
namespace input_capture_test
{
namespace
{

// Sample k of the stream holds k + 1 on channel 0 and -(k + 1) on channel 1 (exact in float below 2^24).
Signal32 streamBlock(std::int64_t first, int n)
{
    Signal32 block(2, n);
    for (int i = 0; i < n; ++i)
    {
        block.getWriteChannelPtr(0)[i] = static_cast<float>(first + i + 1);
        block.getWriteChannelPtr(1)[i] = -static_cast<float>(first + i + 1);
    }
    return block;
}

// Remembers the stream positions it was fed (from channel 0) and checks channel 1 against them.
class Listener : public BaseAudioProcessor
{
public:
    Signal32 process(Signal32 const& input, bool) override
    {
        for (int i = 0; i < input.getNumOfSamples(); ++i)
        {
            float const value = input.getReadChannelPtr(0)[i];
            heard.push_back(static_cast<std::int64_t>(value) - 1);
            channelsAgree = channelsAgree && input.getReadChannelPtr(1)[i] == -value;
        }
        return input;
    }
    std::string getName() const override { return "listener"; }

    std::vector<std::int64_t> heard;
    bool channelsAgree = true;
};

TEST(InputCapture, ReadsBackAppendedSpansAcrossTheWrap)
{
    InputCapture capture;
    capture.prepare(2, 1000);
    for (std::int64_t k = 0; k < 2600; k += 100)
        capture.append(streamBlock(k, 100));
    ASSERT_EQ(capture.getWritten(), 2600);

    Signal32 out;
    ASSERT_TRUE(capture.read(1750, 2550, out)); // wraps inside the ring
    ASSERT_EQ(out.getNumOfSamples(), 800);
    for (int i = 0; i < 800; ++i)
        EXPECT_EQ(out.getReadChannelPtr(0)[i], static_cast<float>(1750 + i + 1)) << i;

    EXPECT_FALSE(capture.read(1500, 1700, out)) << "overwritten";
    EXPECT_FALSE(capture.read(2500, 2700, out)) << "not yet appended";
    capture.clear();
    EXPECT_FALSE(capture.read(2500, 2600, out)) << "before the clear";
    capture.append(streamBlock(2600, 50));
    EXPECT_TRUE(capture.read(2600, 2650, out));
}

TEST(InputCapture, PrimeAndCatchUpFeedTheStreamOnceAndInOrder)
{
    InputCapture capture;
    capture.prepare(2, 2000);
    for (std::int64_t k = 0; k < 3000; k += 64)
        capture.append(streamBlock(k, 64));
    std::int64_t const end = capture.getWritten();

    Listener listener;
    Signal32 scratch;
    std::int64_t from = -1;
    std::int64_t const primedTo = capture.prime(listener, 500, 64, scratch, from);
    EXPECT_EQ(from, end - 500);
    EXPECT_EQ(primedTo, end);

    for (std::int64_t k = end; k < end + 300; k += 100)
        capture.append(streamBlock(k, 100));
    Signal32 catchUpScratch(2, 64);
    ASSERT_TRUE(capture.catchUp(listener, primedTo, capture.getWritten(), 64, catchUpScratch));

    ASSERT_EQ(listener.heard.size(), 800u);
    for (std::size_t i = 0; i < listener.heard.size(); ++i)
        ASSERT_EQ(listener.heard[i], end - 500 + static_cast<std::int64_t>(i)) << i;
    EXPECT_TRUE(listener.channelsAgree);
    EXPECT_FALSE(capture.catchUp(listener, 0, 100, 64, catchUpScratch)) << "long overwritten";
}

TEST(InputCapture, PrimingWhileAnotherThreadAppendsHearsAContiguousStream)
{
    InputCapture capture;
    capture.prepare(2, 1 << 16);
    for (std::int64_t k = 0; k < 4096; k += 128)
        capture.append(streamBlock(k, 128));

    std::atomic<bool> stop{false};
    std::thread writer(
        [&]
        {
            std::int64_t k = 4096;
            Signal32 block(2, 128);
            while (!stop.load() && k < 4000000)
            {
                for (int i = 0; i < 128; ++i)
                {
                    block.getWriteChannelPtr(0)[i] = static_cast<float>(k + i + 1);
                    block.getWriteChannelPtr(1)[i] = -static_cast<float>(k + i + 1);
                }
                capture.append(block);
                k += 128;
                std::this_thread::sleep_for(std::chrono::microseconds(50)); // far faster than real time
            }
        });

    for (int round = 0; round < 20; ++round)
    {
        Listener listener;
        Signal32 scratch;
        std::int64_t from = -1;
        std::int64_t const primedTo = capture.prime(listener, 3000, 256, scratch, from);
        if (primedTo < 0)
            continue; // the writer overtook the reader: refused, never fed torn samples
        ASSERT_EQ(static_cast<std::int64_t>(listener.heard.size()), primedTo - from);
        for (std::size_t i = 0; i < listener.heard.size(); ++i)
            ASSERT_EQ(listener.heard[i], from + static_cast<std::int64_t>(i))
                << "round " << round << ", " << i;
        EXPECT_TRUE(listener.channelsAgree);
    }
    stop.store(true);
    writer.join();
}

} // namespace
} // namespace input_capture_test
} // namespace duvo::audio
