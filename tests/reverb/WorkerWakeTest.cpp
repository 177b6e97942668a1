// Playing in real time, the audio thread never makes the system call that wakes a sleeping worker: its hand-
// overs (spectral hops, the latency pipeline's chunks, rebuilds of a moving room) only ring a doorbell the
// workers look at on their own. Waking a thread costs the caller from a fraction of a millisecond up to a few
// milliseconds on a loaded or virtual machine, which is the whole budget of a small block. Offline, where
// nothing waits on the clock, the engine wakes its workers at once.

#include "support/WakeCounter.h"
#include "RealTimeSettings.h"
#include "ReverberationTestSupport.h"

#include "core/AudioFormat.h"
#include "core/Signal.h"
#include "core/WorkerSignal.h"
#include "reverb/Reverberation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace duvo::audio::testing
{
namespace worker_wake_test
{
namespace
{

using duvo::WorkerSignal;
using duvo::testing::WakeCounter;

constexpr int blockSize = 128;
constexpr double blockSeconds = blockSize / 48000.0;

struct Case
{
    std::string name;
    std::vector<SpeakerId> layout;
    int latency;
    Settings settings;
    // Swept between 0 and 100 while playing (-1: none).
    int moving;
};

// Plays `seconds` of noise, paced at the block rate as a host's audio thread plays unless offline, the
// moving parameter swept up and down; returns the wake-ups made inside process() over the last
// `countedSeconds`.
long play(Case const& c, bool offline, double seconds, double countedSeconds)
{
    Reverberation engine(true);
    for (auto const& [id, value] : c.settings)
        engine.setParameterValue(id, value, nullptr, false);
    AudioFormat const format = makeFormat(c.layout);
    engine.setNonRealtime(offline);
    engine.setEstimatedBlockSize(blockSize);
    EXPECT_TRUE(engine.setFormat(format, format));
    engine.setLatency(c.latency);
    Signal32 const input = noiseSignal(format.getNumChannels(), blockSize, 20261215u, 0.25f);

    int const blocks = static_cast<int>(seconds / blockSeconds);
    int const firstCounted = blocks - static_cast<int>(countedSeconds / blockSeconds);
    long wakes = 0;
    auto next = std::chrono::steady_clock::now();
    for (int k = 0; k < blocks; ++k)
    {
        if (c.moving >= 0)
        {
            float const phase = static_cast<float>(k % 200) / 199.0f;
            engine.setParameterValue(c.moving, phase < 0.5f ? 200.0f * phase : 200.0f - 200.0f * phase,
                                     nullptr, false);
        }
        {
            WakeCounter::Scope scope;
            Signal32 const out = engine.process(input, false);
            if (k >= firstCounted)
                wakes += scope.count();
        }
        if (!offline)
        {
            next += std::chrono::microseconds(static_cast<long>(blockSeconds * 1e6));
            std::this_thread::sleep_until(next);
        }
    }
    return wakes;
}

std::vector<Case> cases()
{
    std::vector<Case> list;
    for (NamedSettings const& preset : factoryPresets())
        if (preset.name == "Cathedral" || preset.name == "Endless Pad")
            for (int latency : {0, 1024})
            {
                std::string const road = latency == 0 ? ", latency 0" : ", latency 1024";
                list.push_back({preset.name + ", stereo" + road, stereoLayout(), latency, preset.values, -1});
                list.push_back({preset.name + ", 7.1.4" + road, surround714Layout(), latency, preset.values,
                                Id::roomSize});
            }
    return list;
}

TEST(WorkerWake, TheAudioThreadWakesNoWorkerWhilePlayingInRealTime)
{
    if (!WakeCounter::isHooked())
        GTEST_SKIP() << "this build's system calls do not pass through the counter";
    std::vector<Case> const list = cases();
    ASSERT_EQ(list.size(), 8u);
    for (Case const& c : list)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(play(c, false, 1.5, 1.0), 0);
    }
}

// The counter sees the wake-ups the engine does make: offline, the hand-overs wake the workers at once.
TEST(WorkerWake, OfflineTheHandOversWakeTheWorkersAtOnce)
{
    if (!WakeCounter::isHooked())
        GTEST_SKIP() << "this build's system calls do not pass through the counter";
    std::vector<Case> const list = cases();
    Case const& c = list[3];
    ASSERT_EQ(c.name, "Cathedral, 7.1.4, latency 1024");
    EXPECT_GT(play(c, true, 1.0, 1.0), 20);
}

// One engine played as a host plays it: blocks paced at the block rate on this thread, or no blocks at all
// while the host is stopped.
class PacedEngine
{
public:
    PacedEngine(std::vector<SpeakerId> const& layout, int latency, Settings const& settings)
        : format(makeFormat(layout)), engine(true)
    {
        for (auto const& [id, value] : settings)
            engine.setParameterValue(id, value, nullptr, false);
        engine.setEstimatedBlockSize(blockSize);
        EXPECT_TRUE(engine.setFormat(format, format));
        engine.setLatency(latency);
        engine.reset(); // as a host's prepare does
        noise = noiseSignal(format.getNumChannels(), blockSize, 20261216u, 0.25f);
        silence = Signal32(format.getNumChannels(), blockSize, 0.0f);
    }

    // Plays `seconds` of noise or silence; returns the wake-ups this thread made inside process().
    long play(double seconds, bool withNoise)
    {
        long wakes = 0;
        auto next = std::chrono::steady_clock::now();
        for (int k = 0; k < static_cast<int>(seconds / blockSeconds); ++k)
        {
            {
                WakeCounter::Scope scope;
                Signal32 const out = engine.process(withNoise ? noise : silence, false);
                wakes += scope.count();
            }
            next += std::chrono::microseconds(static_cast<long>(blockSeconds * 1e6));
            std::this_thread::sleep_until(next);
        }
        return wakes;
    }

    // The wake-ups of the engine's workers per second over `seconds` of the host doing `what` (playing
    // silence, or nothing).
    double workerWakeUpsPerSecond(double seconds, bool playingSilence)
    {
        long long const before = WorkerSignal::getNumOfWakeUpsOfAll();
        if (playingSilence)
            play(seconds, false);
        else
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        return static_cast<double>(WorkerSignal::getNumOfWakeUpsOfAll() - before) / seconds;
    }

    Reverberation& getEngine() { return engine; }

private:
    AudioFormat format;
    Reverberation engine;
    Signal32 noise;
    Signal32 silence;
};

// Longer than any worker looks for work after its last piece (WorkerSignal's sleepAfter of each).
constexpr double settleIntoSleep = 1.2;

// An instance with nothing to do lets its workers sleep without a clock: stopped (no blocks) and playing
// silence once the silence gate has closed, counted by the workers' own wake-ups, not by time. The first
// block that brings work again wakes at most one worker from the audio thread (a resume from idle); the
// rest of the play wakes none.
TEST(WorkerWake, AnIdleInstanceSleepsAndAResumeWakesAtMostOneWorker)
{
    if (!WakeCounter::isHooked())
        GTEST_SKIP() << "this build's system calls do not pass through the counter";
    struct IdleCase
    {
        char const* name;
        float algorithm;
        int latency;
    };
    for (IdleCase const c :
         {IdleCase{"spectral, latency 0", 0.0f, 0}, IdleCase{"network, latency 0", 1.0f, 0},
          IdleCase{"spectral, latency 1024", 0.0f, 1024}})
    {
        SCOPED_TRACE(c.name);
        // A short tail, so that the silence gate closes soon after the input stops (4 x 0.3 s + 1 s).
        PacedEngine host(stereoLayout(), c.latency, {{Id::algorithm, c.algorithm}, {Id::reverbTime, 0.3f}});
        host.play(0.5, true);

        // Stopped: no block called.
        std::this_thread::sleep_for(std::chrono::duration<double>(settleIntoSleep));
        EXPECT_LE(host.workerWakeUpsPerSecond(1.0, false), 1.0);
        EXPECT_LE(host.play(0.5, true), 1) << "the resume after the host stopped";
        EXPECT_EQ(host.play(0.5, true), 0) << "playing on";

        // The tail rings out, the gate closes, silence plays on.
        host.play(2.2 + settleIntoSleep, false);
        double const gateClosed = host.workerWakeUpsPerSecond(1.0, true);
        // With a latency the host's blocks still reach the chunk worker, gate or not: only the engine's
        // other workers sleep then.
        double const chunksPerSecond = c.latency == 0 ? 0.0 : 2.0 * 48000.0 / (c.latency / 2);
        EXPECT_LE(gateClosed, 1.0 + chunksPerSecond) << "silence after the gate closed";
        EXPECT_LE(host.play(0.5, true), 1) << "the resume when the gate opens";
        EXPECT_EQ(host.play(0.5, true), 0) << "playing on";
    }
}

// A program change that switches the algorithm, made on the host's message thread while the host plays:
// the engine it switches to has had nothing to do, and its workers sleep. The change rouses them there, so
// the audio thread's first hand-overs to them (the network's equaliser design, the spectral hops) wake
// nobody.
TEST(WorkerWake, AProgramChangeThatSwitchesTheAlgorithmWakesNoWorker)
{
    if (!WakeCounter::isHooked())
        GTEST_SKIP() << "this build's system calls do not pass through the counter";
    for (int latency : {0, 1024})
    {
        SCOPED_TRACE("latency " + std::to_string(latency));
        PacedEngine host(stereoLayout(), latency, {{Id::algorithm, 0.0f}});
        host.play(0.5, true);
        for (float algorithm : {1.0f, 0.0f})
        {
            // Long enough for the workers of the engine not playing to fall asleep.
            host.play(settleIntoSleep, true);
            Reverberation& engine = host.getEngine();
            std::thread(
                [&]
                {
                    BaseAudioProcessor::SettingsChange const programChange(engine);
                    engine.setParameterValue(Id::algorithm, algorithm, nullptr, true);
                    engine.setParameterValue(Id::roomSize, algorithm == 1.0f ? 70.0f : 40.0f, nullptr, true);
                })
                .join();
            EXPECT_EQ(host.play(0.5, true), 0) << "switched to algorithm " << algorithm;
        }
    }
}

} // namespace
} // namespace worker_wake_test
} // namespace duvo::audio::testing
