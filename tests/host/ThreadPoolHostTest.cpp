// A host that plays from a pool of audio threads (each block on whichever thread is free) and applies the
// automation of a block on that thread, inside its process call: the built bundle in the test host, two
// threads taking turns block by block at the block rate, each setting a parameter before its block as host
// automation does. Every such thread is an audio thread to the plug-in: none of them makes the system call
// that wakes a sleeping worker (the engine's rebuild and design threads sleep while nothing asks for them),
// counted on both threads around the automation and the block.

#include "tests/support/WakeCounter.h"
#include "tools/BuiltBundle.h"
#include "tools/PluginHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace thread_pool_host_test
{
namespace
{

using duvo::host::PluginHost;
using duvo::testing::WakeCounter;
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
// Longer than the engine's rebuild and design threads keep looking for work after their last job.
constexpr double settleIntoSleep = 1.5;
constexpr double counted = 2.0;

// Plays `seconds` of noise through the instance from two threads in turn; with automate, each thread sets
// "Dry Level" (to a value of its own) right before its block. Returns the wake-ups both threads made
// inside their blocks and automation.
long playFromTwoThreads(PluginHost& host, double seconds, bool automate)
{
    juce::AudioProcessorParameter* const dryLevel = host.findParameter("Dry Level");
    EXPECT_NE(dryLevel, nullptr);
    if (dryLevel == nullptr)
        return -1;
    int const blocks = static_cast<int>(seconds * sampleRate / blockSize);
    auto const period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(blockSize / sampleRate));
    auto const start = Clock::now();
    std::atomic<int> done{0};
    std::atomic<long> wakes{0};

    auto const audioThread = [&](int first)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::Random random(20261216 + first);
        for (int k = first; k < blocks; k += 2)
        {
            std::this_thread::sleep_until(start + k * period);
            // Taking turns without a lock or a notification, which would wake the other thread.
            while (done.load() < k)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample(c, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
            {
                WakeCounter::Scope scope;
                if (automate)
                    dryLevel->setValue(first == 0 ? 0.3f + 0.001f * static_cast<float>(k % 100)
                                                  : 0.6f - 0.001f * static_cast<float>(k % 100));
                host.processBlock(buffer);
                wakes += scope.count();
            }
            done.store(k + 1);
        }
    };
    std::thread first(audioThread, 0);
    std::thread second(audioThread, 1);
    first.join();
    second.join();
    return wakes.load();
}

TEST(ThreadPoolHost, AutomationOnEitherAudioThreadWakesNoWorker)
{
    if (!WakeCounter::isHooked())
        GTEST_SKIP() << "this build's system calls do not pass through the counter";
    for (char const* algorithm : {"Vized Iviz", "Zozaro Zozi"})
    {
        SCOPED_TRACE(algorithm);
        PluginHost host;
        juce::String error;
        ASSERT_TRUE(host.load(juce::File(DUVO_BUILT_BUNDLE), sampleRate, blockSize, error)) << error;
        ASSERT_TRUE(host.setLayout(juce::AudioChannelSet::stereo(), error)) << error;
        ASSERT_TRUE(host.setParameter("Algorithm", algorithm, error)) << error;
        host.prepare();

        // Both threads have played, and the workers with nothing to do have gone to sleep.
        playFromTwoThreads(host, settleIntoSleep, false);
        EXPECT_EQ(playFromTwoThreads(host, counted, true), 0);
    }
}

} // namespace
} // namespace thread_pool_host_test
