// An instance with nothing to do costs its host nothing: the built bundle in the test host, with its threads
// (the engine's workers, the message doorbell, the framework's message thread inside the bundle) counted by
// their context switches, every thread of this process together (threads that ended included), above the
// same host doing the same with no instance. Stopped (prepared, no block), playing silence after the
// silence gate closed, and released: at most 20 wake-ups a second per instance. Counted, not timed: a busy
// machine makes fewer wake-ups in a window, never more.

#include "tools/BuiltBundle.h"
#include "tools/PluginHost.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

namespace idle_instances_test
{
namespace
{

using duvo::host::PluginHost;
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr int numInstances = 2;
constexpr double window = 2.0;
// Longer than any of the plug-in's threads keeps looking for work after its last piece.
constexpr double settleIntoSleep = 1.5;
constexpr double allowedPerInstancePerSecond = 20.0;

long long contextSwitchesSoFar()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// The host: either stopped (this thread sleeps) or playing silence through every instance, one block per
// block duration, as a host's audio thread does.
class Host
{
public:
    std::vector<std::unique_ptr<PluginHost>> instances;

    // Context switches of the whole process over `seconds` of the host doing that.
    long long count(double seconds, bool playing)
    {
        long long const before = contextSwitchesSoFar();
        run(seconds, playing);
        return contextSwitchesSoFar() - before;
    }

    void run(double seconds, bool playing)
    {
        auto const end = Clock::now() +
                         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        if (!playing)
        {
            std::this_thread::sleep_until(end);
            return;
        }
        auto next = Clock::now();
        auto const period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(blockSize / sampleRate));
        juce::AudioBuffer<float> block(2, blockSize);
        while (next < end)
        {
            for (auto& instance : instances)
            {
                block.clear();
                instance->processBlock(block);
            }
            next += period;
            std::this_thread::sleep_until(next);
        }
    }
};

TEST(IdleInstances, StoppedGatedAndReleasedInstancesMakeNoWakeUps)
{
    Host host;
    // The same host without an instance: its own sleeps, and its pacing while it plays.
    long long const bareStopped = host.count(window, false);
    long long const barePlaying = host.count(window, true);

    for (int i = 0; i < numInstances; ++i)
    {
        auto instance = std::make_unique<PluginHost>();
        juce::String error;
        ASSERT_TRUE(instance->load(juce::File(DUVO_BUILT_BUNDLE), sampleRate, blockSize, error)) << error;
        ASSERT_TRUE(instance->setLayout(juce::AudioChannelSet::stereo(), error)) << error;
        // A short tail, so that the silence gate closes soon (4 x 0.3 s + 1 s after the input stops).
        ASSERT_TRUE(instance->setParameter("Reverb Time", "0.3", error)) << error;
        instance->prepare();
        host.instances.push_back(std::move(instance));
    }

    auto const perInstancePerSecond = [](long long counted, long long bare)
    {
        double const figure = static_cast<double>(counted - bare) / numInstances / window;
        std::cout << "wake-ups per instance and second: " << figure << '\n';
        return figure;
    };

    host.run(settleIntoSleep, false);
    EXPECT_LE(perInstancePerSecond(host.count(window, false), bareStopped), allowedPerInstancePerSecond)
        << "stopped";

    // Silence from the start: the tail of nothing ends at once, the gate closes after its tail length.
    host.run(2.2 + settleIntoSleep, true);
    EXPECT_LE(perInstancePerSecond(host.count(window, true), barePlaying), allowedPerInstancePerSecond)
        << "playing silence, the gate closed";

    for (auto& instance : host.instances)
        instance->getInstance()->releaseResources();
    host.run(settleIntoSleep, false);
    EXPECT_LE(perInstancePerSecond(host.count(window, false), bareStopped), allowedPerInstancePerSecond)
        << "released";
}

} // namespace
} // namespace idle_instances_test
