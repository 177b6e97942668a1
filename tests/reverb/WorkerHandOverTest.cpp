// The thread that plays the blocks never waits for a worker's next look. The workers pace themselves while
// work comes (they look shortly before the next piece is due, not when it is posted), so a piece a block
// needs at once is either run by the playing thread itself when nobody has started it, or, where that
// thread may not run it, the worker is woken for it. Chunks and hops still run one at a time and in order,
// whoever runs them.

#include "support/WakeCounter.h"

#include "core/Signal.h"
#include "reverb/LatencyPipeline.h"
#include "reverb/SpectralHopScheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace duvo::audio::testing
{
namespace worker_hand_over_test
{
namespace
{

using duvo::testing::WakeCounter;

constexpr int chunkLength = 256;

// A ramp, so that every sample tells where it came from.
Signal32 rampBlock(int channels, int length, int start)
{
    Signal32 block(channels, length, 0.0f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            block.getWriteChannelPtr(c)[i] = static_cast<float>(start + i) + 0.5f * static_cast<float>(c);
    return block;
}

// Doubles every chunk and records who ran which chunk, and whether two ever ran at once.
struct RecordingChunks
{
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::mutex mutex;
    std::vector<float> firstSamples; // of each chunk, in the order they ran
    std::vector<bool> onCaller;

    void operator()(Signal32 const& input, bool, Signal32& output, bool caller)
    {
        if (running.fetch_add(1) != 0)
            overlapped = true;
        {
            std::lock_guard<std::mutex> lock(mutex);
            firstSamples.push_back(input.getReadChannelPtr(0)[0]);
            onCaller.push_back(caller);
        }
        int const n = input.getNumOfSamples();
        output.ensureDimensions(output.getNumOfChannels(), n);
        for (int c = 0; c < output.getNumOfChannels(); ++c)
            for (int i = 0; i < n; ++i)
                output.getWriteChannelPtr(c)[i] = 2.0f * input.getReadChannelPtr(c)[i];
        running.fetch_sub(1);
    }
};

// Checks that `out` holds the doubled ramp from sample `start` on; returns the next sample.
int expectDoubledRamp(Signal32 const& out, int start)
{
    for (int c = 0; c < out.getNumOfChannels(); ++c)
        for (int i = 0; i < out.getNumOfSamples(); ++i)
        {
            float const expected = 2.0f * (static_cast<float>(start + i) + 0.5f * static_cast<float>(c));
            if (out.getReadChannelPtr(c)[i] != expected)
            {
                ADD_FAILURE() << "channel " << c << " sample " << start + i << ": "
                              << out.getReadChannelPtr(c)[i] << " instead of " << expected;
                return start + out.getNumOfSamples();
            }
        }
    return start + out.getNumOfSamples();
}

// With no worker at all (one that never looks), every chunk a block needs is run by the caller, in order,
// and nothing waits: the worker's clock never holds a block up.
TEST(LatencyHandOver, AChunkNobodyHasStartedIsRunByTheCaller)
{
    LatencyPipeline pipeline;
    RecordingChunks chunks;
    pipeline.setChunkProcessor([&](Signal32 const& in, bool b, Signal32& out, bool caller)
                               { chunks(in, b, out, caller); });
    pipeline.prepare(2, 2, chunkLength, 2 * chunkLength);

    // Host blocks of two chunks, as at latency 512 with 512-sample blocks: each call needs the chunk it
    // has just posted.
    int position = 0;
    int checked = 0;
    for (int k = 0; k < 8; ++k)
    {
        Signal32 const out =
            pipeline.process(rampBlock(2, 2 * chunkLength, position), false, chunkLength, 2, false);
        position += 2 * chunkLength;
        EXPECT_EQ(out.getNumOfSamples(), k == 0 ? chunkLength : 2 * chunkLength);
        checked = expectDoubledRamp(out, checked);
    }
    EXPECT_EQ(pipeline.getNumOfChunksOnCaller(), 15);
    EXPECT_EQ(pipeline.getNumOfWorkerWaits(), 0);
    EXPECT_FALSE(chunks.overlapped);
    // The newest chunk is left for the worker; a thread that may block wakes it and waits.
    std::thread worker([&] { pipeline.runWorker(); });
    EXPECT_FALSE(pipeline.waitForPending());
    pipeline.stopWorker();
    worker.join();
    ASSERT_EQ(chunks.onCaller.size(), 16u);
    EXPECT_FALSE(chunks.onCaller.back());
}

// Caller and worker share the chunks, block lengths of every kind, paced like a host and not: each chunk
// runs once, never two at a time, in the order posted, and the output is the input's in order.
TEST(LatencyHandOver, ChunksRunOnceInOrderWhoeverRunsThem)
{
    for (bool paced : {true, false})
    {
        SCOPED_TRACE(paced ? "paced" : "as fast as possible");
        LatencyPipeline pipeline;
        RecordingChunks chunks;
        pipeline.setChunkProcessor([&](Signal32 const& in, bool b, Signal32& out, bool caller)
                                   { chunks(in, b, out, caller); });
        pipeline.setChunkDuration(std::chrono::microseconds(5333));
        pipeline.prepare(1, 1, chunkLength, 1024);
        std::thread worker([&] { pipeline.runWorker(); });

        int const lengths[] = {512, 64, 1000, 256, 7, 300, 512, 512, 1024, 33};
        int position = 0;
        int checked = 0;
        auto next = std::chrono::steady_clock::now();
        for (int k = 0; k < 200; ++k)
        {
            int const n = lengths[k % 10];
            Signal32 const out = pipeline.process(rampBlock(1, n, position), false, chunkLength, 1, false);
            position += n;
            if (out.getNumOfSamples() > 0)
                checked = expectDoubledRamp(out, checked);
            if (paced)
            {
                next += std::chrono::microseconds(n * 1000000 / 48000);
                std::this_thread::sleep_until(next);
            }
        }
        EXPECT_FALSE(pipeline.waitForPending());
        pipeline.stopWorker();
        worker.join();

        EXPECT_FALSE(chunks.overlapped);
        ASSERT_EQ(static_cast<int>(chunks.firstSamples.size()), position / chunkLength);
        for (std::size_t i = 0; i < chunks.firstSamples.size(); ++i)
            EXPECT_EQ(chunks.firstSamples[i], static_cast<float>(i * chunkLength)) << "chunk " << i;
        // Everything but the chunk left over at the end came back.
        EXPECT_EQ(checked, (position / chunkLength - 1) * chunkLength);
    }
}

// A hop that redesigns its responses is never run by the processing thread: when it needs one the worker
// has not started, it wakes the worker (one system call) instead of waiting for the worker's next look,
// which is a whole hop period away while hops come at their pace.
TEST(HopHandOver, ARedesigningHopTheWorkerHasNotStartedWakesIt)
{
    if (!WakeCounter::isHooked())
        GTEST_SKIP() << "this build's system calls do not pass through the counter";
    // A pace far longer than the test, set while the worker runs the first hop: after it, the worker's next
    // look is that far off. (Until then it looks every poll interval, so it takes the first hop at once.)
    constexpr auto pace = std::chrono::seconds(20);
    SpectralHopScheduler* scheduler = nullptr;
    SpectralHopScheduler hops([&scheduler, pace](SpectralHopScheduler::Job&, bool)
                              { scheduler->setHopDuration(pace); });
    scheduler = &hops;
    hops.start();

    hops.jobOf(0).update = false;
    hops.publish(0, false);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (hops.getHopRecord(0).sequence != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(hops.getHopRecord(0).byWorker) << "the worker did not take the first hop";

    hops.jobOf(1).update = true;
    auto const start = std::chrono::steady_clock::now();
    long wakes = 0;
    {
        WakeCounter::Scope scope;
        hops.publish(1, false);
        hops.finish(1);
        wakes = scope.count();
    }
    auto const waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(hops.getHopRecord(1).byWorker);
    EXPECT_EQ(wakes, 1);
    EXPECT_LT(waited, pace / 4) << "the processing thread waited for the worker's own look";
    EXPECT_EQ(hops.getNumOfInlineHops(), 0);
    hops.stop();
}

} // namespace
} // namespace worker_hand_over_test
} // namespace duvo::audio::testing
