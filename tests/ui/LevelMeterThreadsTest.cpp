// The level meter fed from a second thread at audio rate while the message thread drains, paints, changes
// the format and opens the settings. Built with ThreadSanitizer in CI to find races between the two sides.
#include "ui/components/LevelMeter.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <sys/resource.h>

namespace level_meter_threads_test
{

namespace
{

using duvo::LevelMeter;
using duvo::audio::AudioFormat;
using duvo::audio::Signal32;

constexpr double rate = 48000.0;
constexpr int blockFrames = 512;

// Under ThreadSanitizer the timings say more about the sanitizer than about the meter: its runtime can put
// a thread to sleep in a lock of its own, and it slows the message thread so much that on a small loaded
// machine it drains the queue seconds late. There the test looks for races and counts the frames; the
// other builds check the timings too.
#if defined(__SANITIZE_THREAD__)
constexpr bool timingsCount = false;
#else
constexpr bool timingsCount = true;
#endif

// How often the calling thread has slept in the kernel, waiting for something (a lock, a condition).
long voluntarySwitchesOfThisThread()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

AudioFormat makeFormat(int channels)
{
    AudioFormat format;
    format.createDefaultChannelMapping(channels);
    format.sampleRate = rate;
    return format;
}

// Counts the frames the meter consumes, window by window.
class CountingMeter : public LevelMeter
{
public:
    bool analyze(Signal32 const& window, long long position) override
    {
        analysedFrames += static_cast<std::uint64_t>(getWindowLength());
        return LevelMeter::analyze(window, position);
    }
    std::uint64_t analysedFrames = 0;
};

TEST(LevelMeterThreads, AudioThreadNeverWaitsAndEveryFrameIsAccountedFor)
{
    auto meter = std::make_unique<CountingMeter>();
    meter->setSize(300, 400);
    meter->setFormat(makeFormat(2));

    // The engine's output blocks for each layout, made before the audio thread starts.
    std::vector<int> const layouts{2, 6, 14, 1};
    std::vector<Signal32> blocks;
    for (int channels : layouts)
    {
        Signal32 block(channels, blockFrames, 0.0f);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockFrames; ++i)
                block.getWriteChannelPtr(c)[i] = 0.5f * float(std::sin(0.1 * i + c));
        blocks.push_back(block);
    }

    std::atomic<int> engineLayout{0};
    std::atomic<bool> running{true};
    std::atomic<std::uint64_t> framesSent{0};
    std::atomic<long> longestWriteNs{0};
    std::atomic<int> blockedLongWrites{0};
    std::thread audio(
        [&]
        {
            auto const period = std::chrono::nanoseconds(long(1e9 * blockFrames / rate));
            auto next = std::chrono::steady_clock::now();
            while (running.load())
            {
                auto const& block = blocks[static_cast<std::size_t>(engineLayout.load())];
                long const switchesBefore = voluntarySwitchesOfThisThread();
                auto const start = std::chrono::steady_clock::now();
                meter->write(block);
                auto const took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count();
                if (took > longestWriteNs.load())
                    longestWriteNs.store(took);
                if (voluntarySwitchesOfThisThread() != switchesBefore && took > 10'000'000)
                    blockedLongWrites.fetch_add(1);
                framesSent.fetch_add(blockFrames);
                next += period;
                std::this_thread::sleep_until(next);
            }
        });

    // Message thread: timers drain, painting, format changes (the engine follows a moment later), the
    // settings dialog and settings applied from it.
    for (int round = 0; round < 8; ++round)
    {
        duvo::testing::runMessageLoop(120);
        auto const image = duvo::test::paintComponent(*meter);
        EXPECT_GT(image.getWidth(), 0);
        auto const layout = static_cast<std::size_t>((round + 1) % layouts.size());
        meter->setFormat(makeFormat(layouts[layout]));
        meter->setSize(round % 2 == 0 ? 500 : 300, 400);
        duvo::testing::runMessageLoop(5);
        engineLayout.store(static_cast<int>(layout));
        if (round == 3)
        {
            meter->getSettingsButton()->triggerClick();
            duvo::testing::runMessageLoop(30);
            if (auto* dialog = meter->getSettingsDialog())
                dialog->getApplyButton()->triggerClick();
            duvo::testing::runMessageLoop(30);
            if (auto* dialog = meter->getSettingsDialog())
                dialog->getCancelButton()->triggerClick();
        }
        meter->getSettings().setProperty(LevelMeter::measurementModeSetting,
                                         round % 2 == 0 ? LevelMeter::truePeak : LevelMeter::samplePeak,
                                         true);
    }
    duvo::testing::runMessageLoop(300);

    running.store(false);
    audio.join();
    while (meter->getNumQueuedFrames() > meter->getWindowLength())
        meter->timerCallback();

    // Every frame sent was analysed, is still queued, was thrown away by a format change or reset, or
    // belongs to a counted dropped block.
    auto const droppedBlocks = meter->getNumOverflowBlocks() + meter->getNumMismatchedBlocks();
    EXPECT_EQ(framesSent.load(), meter->analysedFrames +
                                     static_cast<std::uint64_t>(meter->getNumQueuedFrames()) +
                                     meter->getNumDiscardedFrames() + droppedBlocks * blockFrames);
    if (timingsCount)
    {
        EXPECT_EQ(meter->getNumOverflowBlocks(), 0u);
    }
    EXPECT_GT(meter->analysedFrames, 0u);
    // A write copies one block (microseconds). One that waited for the message thread's drains, paints or
    // format changes would have slept in the kernel (a voluntary switch) for as long as they take. A write
    // that only lost its processor to other work on a loaded machine is an involuntary switch, however long
    // it took, and says nothing about the meter.
    if (timingsCount)
    {
        EXPECT_EQ(blockedLongWrites.load(), 0) << "longest write " << longestWriteNs.load() << " ns";
    }
    std::printf("longest write: %.1f us\n", double(longestWriteNs.load()) / 1000.0);
    meter.reset();
}

} // namespace

} // namespace level_meter_threads_test
