// The audio thread's contract: once warmed up, a block allocates nothing and frees nothing, whatever the
// settings (a table that reaches every processing path, and every factory preset), while parameters are
// automated, with the latency pipeline off and on, in stereo and at 7.1.4.

#include "support/AllocationCounter.h"
#include "support/ParkedThreads.h"
#include "RealTimeSettings.h"
#include "ReverberationTestSupport.h"

#include "core/AudioFormat.h"
#include "core/ProcessingThread.h"
#include "core/ThreadSet.h"
#include "core/Signal.h"
#include "reverb/Reverberation.h"
#include "RecordingAudioWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace duvo::audio::testing
{
namespace real_time_contract_test
{
namespace
{

struct Count
{
    long allocations = 0;
    long frees = 0;
    long worstBlock = 0;
    // Heap calls per automated id (-1: the steady stretch), for the failure message.
    std::map<int, long> byAutomation;

    std::string describe() const
    {
        std::string text = "worst block: " + std::to_string(worstBlock) + " heap calls; by automated id:";
        for (auto const& [id, calls] : byAutomation)
            if (calls > 0)
                text += " " + std::to_string(id) + "=" + std::to_string(calls);
        return text;
    }
};

class ContractRun
{
public:
    ContractRun(std::vector<SpeakerId> const& layout, int latency, Settings const& settings)
        : engine(true), format(makeFormat(layout))
    {
        for (auto const& [id, value] : settings)
            engine.setParameterValue(id, value, nullptr, false);
        engine.setEstimatedBlockSize(blockSize);
        EXPECT_TRUE(engine.setFormat(format, format));
        engine.setLatency(latency);
        input = noiseSignal(format.getNumChannels(), blockSize, 20261214u, 0.25f);
    }

    void run(int blocks) { runAutomated(blocks, nullptr, nullptr); }

    // From now on the host's bypass switches every `period` blocks (0: never), the pattern running on
    // across calls.
    void setBypassPeriod(int period)
    {
        bypassPeriod = period;
        blockIndex = 0;
    }

    // Blocks with `automation` swept (when given); counted into `count` (when given).
    void runAutomated(int blocks, Automation const* automation, Count* count)
    {
        for (int k = 0; k < blocks; ++k)
        {
            if (automation != nullptr)
            {
                float const phase = static_cast<float>(k % 64) / 63.0f;
                float const position = phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase;
                engine.setParameterValue(automation->id,
                                         automation->from + (automation->to - automation->from) * position,
                                         nullptr, false);
            }
            long allocations = 0;
            long frees = 0;
            {
                AllocationCounter::Scope scope;
                bool const bypassed = bypassPeriod > 0 && (blockIndex / bypassPeriod) % 2 == 1;
                ++blockIndex;
                {
                    Signal32 const out = engine.process(input, bypassed);
                }
                allocations = scope.count();
                frees = scope.frees();
            }
            if (count != nullptr)
            {
                count->allocations += allocations;
                count->frees += frees;
                count->worstBlock = std::max(count->worstBlock, allocations + frees);
                count->byAutomation[automation != nullptr ? automation->id : -1] += allocations + frees;
            }
        }
    }

    // Runs until no rebuild is waiting to run (the sequencer's thread has taken it), then a little more.
    void settle() { settleCounted(nullptr); }

    // The same, with the blocks counted into `count` (when given).
    void settleCounted(Count* count)
    {
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (engine.isRebuildPending() && std::chrono::steady_clock::now() < end)
        {
            runAutomated(1, nullptr, count);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int k = 0; k < 8; ++k)
        {
            runAutomated(1, nullptr, count);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    static constexpr int blockSize = 128;
    static constexpr int blocksPerSecond = 375;

    Reverberation engine;
    AudioFormat format;
    Signal32 input;
    int bypassPeriod = 0;
    long blockIndex = 0;
};

// Warm-up: the settings for 2 s, then one pass of every automation; counted: 1 s steady, then 0.3 s of each
// automation in turn.
Count measure(std::vector<SpeakerId> const& layout, int latency, Settings const& settings,
              std::vector<Automation> const& automations)
{
    ContractRun run(layout, latency, settings);
    run.run(ContractRun::blocksPerSecond);
    run.settle();
    run.run(ContractRun::blocksPerSecond);
    for (Automation const& a : automations)
    {
        run.runAutomated(ContractRun::blocksPerSecond / 5, &a, nullptr);
        run.engine.setParameterValue(a.id, a.from, nullptr, false);
        run.settle();
    }
    for (auto const& [id, value] : settings)
        run.engine.setParameterValue(id, value, nullptr, false);
    run.settle();
    run.run(ContractRun::blocksPerSecond / 2);

    Count count;
    run.runAutomated(ContractRun::blocksPerSecond, nullptr, &count);
    for (Automation const& a : automations)
        run.runAutomated(ContractRun::blocksPerSecond * 3 / 10, &a, &count);
    return count;
}

struct Road
{
    char const* name;
    std::vector<SpeakerId> layout;
    int latency;
};

std::vector<Road> roads()
{
    return {{"stereo, latency 0", stereoLayout(), 0},
            {"stereo, latency 1024", stereoLayout(), 1024},
            {"7.1.4, latency 0", surround714Layout(), 0},
            {"7.1.4, latency 1024", surround714Layout(), 1024}};
}

class RealTimeContract : public ::testing::TestWithParam<int>
{
protected:
    void expectNoHeapCalls(std::vector<NamedSettings> const& table,
                           std::vector<Automation> const& automations)
    {
        if (!AllocationCounter::isHooked())
            GTEST_SKIP() << "the sanitizer runtime owns operator new in this build";
        Road const road = roads()[static_cast<std::size_t>(GetParam())];
        for (NamedSettings const& settings : table)
        {
            SCOPED_TRACE(settings.name);
            Count const count = measure(road.layout, road.latency, settings.values, automations);
            EXPECT_EQ(count.allocations, 0) << count.describe();
            EXPECT_EQ(count.frees, 0);
        }
    }
};

TEST_P(RealTimeContract, NoHeapCallsForTheSettingsTable)
{
    expectNoHeapCalls(settingsTable(), levelAutomations);
}

TEST_P(RealTimeContract, NoHeapCallsForTheFactoryPresets)
{
    std::vector<NamedSettings> const presets = factoryPresets();
    ASSERT_GE(presets.size(), 20u);
    expectNoHeapCalls(presets, levelAutomations);
}

TEST_P(RealTimeContract, NoHeapCallsWhileTheModulationDepthAndReverbPanningAreAutomated)
{
    expectNoHeapCalls(settingsTable(), engineShapeAutomations);
}

// Presets loaded one after the other while the engine runs, from the defaults of either algorithm: each
// one's first second (the early-reflection rebuild collected and crossfaded, the delay network's new room
// and equaliser, the new gains, pre-delay, spread, dispersion and modulation), then the steady state.
void expectNoHeapCallsAfterPresetLoads(int roadIndex, std::vector<NamedSettings> const& presets)
{
    if (!AllocationCounter::isHooked())
        GTEST_SKIP() << "the sanitizer runtime owns operator new in this build";
    Road const road = roads()[static_cast<std::size_t>(roadIndex)];
    for (NamedSettings const& start : presetLoadStarts())
    {
        ContractRun run(road.layout, road.latency, start.values);
        run.run(ContractRun::blocksPerSecond);
        run.settle();
        for (NamedSettings const& preset : presets)
        {
            SCOPED_TRACE(start.name + ", then " + preset.name);
            for (auto const& [id, value] : preset.values)
                run.engine.setParameterValue(id, value, nullptr, false);
            Count count;
            run.runAutomated(ContractRun::blocksPerSecond, nullptr, &count);
            run.settleCounted(&count);
            run.runAutomated(ContractRun::blocksPerSecond / 4, nullptr, &count);
            EXPECT_EQ(count.allocations, 0) << count.describe();
            EXPECT_EQ(count.frees, 0);
        }
    }
}

TEST_P(RealTimeContract, NoHeapCallsAfterLoadingDelayNetworkPresets)
{
    std::vector<NamedSettings> const presets = withAlgorithm(factoryPresets(), true);
    ASSERT_GE(presets.size(), 3u);
    expectNoHeapCallsAfterPresetLoads(GetParam(), presets);
}

// The spectral presets, loaded from the defaults of either algorithm.
TEST_P(RealTimeContract, NoHeapCallsAfterLoadingSpectralPresets)
{
    expectNoHeapCallsAfterPresetLoads(GetParam(), withAlgorithm(factoryPresets(), false));
}

// The delay network's whole shape moves (decay, room, equalisers, freeze) with the engine's own paths.
TEST_P(RealTimeContract, NoHeapCallsWhileTheDelayNetworkIsShaped)
{
    expectNoHeapCalls(withAlgorithm(settingsTable(), true), shapeAutomations);
}

// Every shape moving on every setting of the table, both algorithms: decay, room, pre-delay, spread,
// dispersion, swirl, bloom, modulation, the equalisers, the panning and freeze.
TEST_P(RealTimeContract, NoHeapCallsWhileShapingParametersAreAutomated)
{
    expectNoHeapCalls(settingsTable(), shapeAutomations);
}

// The host's bypass switched on and off at several rates (every block up to every few blocks), while the
// reverb time (early-reflection rebuilds) and the dispersion (new responses) move: each first bypassed
// block still runs and then clears the engines, keeping their responses; the later ones pass the input on.
TEST_P(RealTimeContract, NoHeapCallsWhileBypassIsToggled)
{
    if (!AllocationCounter::isHooked())
        GTEST_SKIP() << "the sanitizer runtime owns operator new in this build";
    Road const road = roads()[static_cast<std::size_t>(GetParam())];
    std::vector<NamedSettings> table = presetLoadStarts();
    for (NamedSettings const& preset : factoryPresets())
        if (preset.name == "Endless Pad" || preset.name == "Bright Plate")
            table.push_back(preset);
    ASSERT_EQ(table.size(), 4u);
    std::vector<Automation> const moving{{Id::reverbTime, 1.0f, 6.0f}, {Id::dispersion, 10.0f, 80.0f}};
    for (NamedSettings const& settings : table)
    {
        SCOPED_TRACE(settings.name);
        ContractRun run(road.layout, road.latency, settings.values);
        run.run(ContractRun::blocksPerSecond);
        run.settle();
        run.run(ContractRun::blocksPerSecond / 2);
        Count count;
        for (int period : {1, 2, 3, 5})
        {
            run.setBypassPeriod(period);
            run.runAutomated(ContractRun::blocksPerSecond / 2, nullptr, &count);
            for (Automation const& a : moving)
                run.runAutomated(ContractRun::blocksPerSecond / 2, &a, &count);
        }
        EXPECT_EQ(count.allocations, 0) << count.describe();
        EXPECT_EQ(count.frees, 0);
    }
}

// Counts the blocks in which the engines rest (the silence gate closed, or bypassed after a bypassed block):
// their processing thread ends them without a stage of the late reverb.
class RestCounter : public BlockProfiler
{
public:
    void blockStarted() override { sounding = false; }
    void stageEnded(Stage stage) override { sounding = sounding || stage == Stage::lateReverb; }
    void blockEnded() override
    {
        if (!sounding)
            restingBlocks.fetch_add(1);
    }
    long getRestingBlocks() const { return restingBlocks.load(); }

private:
    bool sounding = false;
    std::atomic<long> restingBlocks{0};
};

// Rest and sound in turn, as a session goes: from the first block after the host prepares, through the
// silence gate closing and opening twice, a program change (another algorithm and room) and the host's
// bypass while the engines rest, and the host preparing again, for the same layout and for another. Every
// block is counted.
TEST_P(RealTimeContract, NoHeapCallsAcrossRestAndSound)
{
    if (!AllocationCounter::isHooked())
        GTEST_SKIP() << "the sanitizer runtime owns operator new in this build";
    Road const road = roads()[static_cast<std::size_t>(GetParam())];
    // A short tail: the gate closes 4 x 0.3 s + 1 s after the input stops.
    ContractRun run(road.layout, road.latency, {{Id::algorithm, 0.0f}, {Id::reverbTime, 0.3f}});
    Reverberation& engine = run.engine;
    engine.reset(); // the host's prepare
    RestCounter rests;
    engine.setBlockProfiler(&rests);
    Signal32 const silence(run.format.getNumChannels(), ContractRun::blockSize, 0.0f);
    std::map<std::string, long> heapCalls;
    auto const play = [&](std::string const& stretch, Signal32 const& signal, double seconds, bool bypassed)
    {
        for (int k = 0; k < static_cast<int>(seconds * ContractRun::blocksPerSecond); ++k)
        {
            AllocationCounter::Scope const scope;
            {
                Signal32 const out = engine.process(signal, bypassed);
            }
            heapCalls[stretch] += scope.count() + scope.frees();
        }
    };
    auto const rested = [&](auto&& stretch)
    {
        long const before = rests.getRestingBlocks();
        stretch();
        return rests.getRestingBlocks() > before;
    };

    play("1 the first blocks after the prepare", run.input, 0.5, false);
    EXPECT_TRUE(rested([&] { play("2 silence until the gate closes", silence, 3.5, false); }));
    {
        BaseAudioProcessor::SettingsChange const programChange(engine);
        engine.setParameterValue(Id::algorithm, 1.0f, nullptr, false);
        engine.setParameterValue(Id::roomSize, 80.0f, nullptr, false);
    }
    EXPECT_TRUE(rested([&] { play("3 a program change at rest", silence, 0.5, false); }));
    play("4 bypassed at rest", silence, 0.2, true);
    play("5 bypass off at rest", silence, 0.2, false);
    play("6 sound again", run.input, 0.5, false);
    EXPECT_TRUE(rested([&] { play("7 silence until the gate closes again", silence, 3.5, false); }));
    play("8 sound again", run.input, 0.5, false);
    // The host prepares again (same layout): the block length, then a reset.
    engine.setEstimatedBlockSize(ContractRun::blockSize);
    engine.reset();
    play("9 the first blocks after the second prepare", run.input, 0.5, false);
    // And with the other layout (stereo and 7.1.4 swap): the format, the block length, then a reset.
    AudioFormat const other = makeFormat(road.layout.size() == 2 ? surround714Layout() : stereoLayout());
    ASSERT_TRUE(engine.setFormat(other, other));
    engine.setEstimatedBlockSize(ContractRun::blockSize);
    engine.reset();
    play("10 the first blocks after a prepare for another layout",
         noiseSignal(other.getNumChannels(), ContractRun::blockSize, 20261218u, 0.25f), 0.5, false);
    engine.setBlockProfiler(nullptr);
    for (auto const& [stretch, calls] : heapCalls)
        EXPECT_EQ(calls, 0) << stretch;
}

// An engine that can hand itself a rebuilt early-reflections object that its update thread did not prime,
// as it arrives when that thread fell behind the input or a bypass cleared the engine meanwhile.
class UnprimedRebuildReverberation : public Reverberation
{
public:
    UnprimedRebuildReverberation() : Reverberation(true) {}
    ~UnprimedRebuildReverberation() override { stopBackgroundThreads(); }

    // Built on the update thread as a rebuild is, but never primed.
    void postUnprimedRebuild()
    {
        getRebuilder().postJob(
            [this]
            {
                auto rebuilt = std::make_shared<EarlyReflections>();
                rebuilt->setLateReverb(getLateReverb());
                for (int id = 0; id < getNumOfParameters(); ++id)
                    if (rebuilt->hasParameter(id) && hasParameter(id))
                        rebuilt->setParameterValue(id, getParameterValue(id), nullptr, false);
                rebuilt->setEstimatedBlockSize(getRebuilder().getBlockLength());
                rebuilt->setFormat(inputFormat, outputFormat);
                return rebuilt;
            });
    }
};

// The processing thread primes such a rebuild itself from the input history (the fallback) and fades to
// it, without a heap call.
TEST(RealTimeContractFallback, NoHeapCallsWhenTheProcessingThreadPrimesARebuildItself)
{
    if (!AllocationCounter::isHooked())
        GTEST_SKIP() << "the sanitizer runtime owns operator new in this build";
    for (auto const& layout : {stereoLayout(), surround714Layout()})
        for (NamedSettings const& settings : presetLoadStarts())
        {
            SCOPED_TRACE(settings.name + (layout.size() == 2 ? ", stereo" : ", 7.1.4"));
            UnprimedRebuildReverberation engine;
            for (auto const& [id, value] : settings.values)
                engine.setParameterValue(id, value, nullptr, false);
            AudioFormat const format = makeFormat(layout);
            engine.setEstimatedBlockSize(ContractRun::blockSize);
            ASSERT_TRUE(engine.setFormat(format, format));
            Signal32 const input =
                noiseSignal(format.getNumChannels(), ContractRun::blockSize, 20261216u, 0.25f);
            for (int k = 0; k < ContractRun::blocksPerSecond; ++k)
                engine.process(input, false);
            auto const before = engine.getEarlyReflections();
            int const fallbacksBefore = engine.getNumOfPrimingFallbacks();
            engine.postUnprimedRebuild();
            long heapCalls = 0;
            // Until the rebuild is collected and primed here (a bounded number of blocks, each a chance for
            // it to arrive; a rebuild the settings asked for may come first), then a few more.
            int remaining = 8;
            for (long k = 0; k < 1000000 && remaining > 0; ++k)
            {
                {
                    AllocationCounter::Scope const scope;
                    {
                        Signal32 const out = engine.process(input, false);
                    }
                    heapCalls += scope.count() + scope.frees();
                }
                if (engine.getNumOfPrimingFallbacks() > fallbacksBefore)
                    --remaining;
                else
                    std::this_thread::yield();
            }
            EXPECT_NE(engine.getEarlyReflections(), before);
            EXPECT_EQ(engine.getNumOfPrimingFallbacks(), fallbacksBefore + 1);
            EXPECT_EQ(heapCalls, 0);
        }
}

// An engine whose locks a test can take from another thread, as a reset, a format change or a latency
// change on the message thread takes them.
class LockableReverberation : public Reverberation
{
public:
    LockableReverberation() : Reverberation(true) {}
    ~LockableReverberation() override { stopBackgroundThreads(); }
    std::recursive_mutex& getStateMutex() { return stateMutex; }
    std::recursive_mutex& getQueueMutex() { return queueMutex; }
    using Reverberation::waitForPendingBlocks;
};

// Holds a mutex on a thread of its own until release() (or, should the test hang, a minute).
class LockHolder
{
public:
    explicit LockHolder(std::recursive_mutex& mutex)
        : thread(
              [this, &mutex]
              {
                  std::unique_lock<std::recursive_mutex> const held(mutex);
                  std::unique_lock<std::mutex> lock(signalMutex);
                  holding = true;
                  signal.notify_all();
                  signal.wait_for(lock, std::chrono::minutes(1), [this] { return released; });
              })
    {
        std::unique_lock<std::mutex> lock(signalMutex);
        signal.wait(lock, [this] { return holding; });
    }
    ~LockHolder()
    {
        release();
        thread.join();
    }
    void release()
    {
        std::lock_guard<std::mutex> const lock(signalMutex);
        released = true;
        signal.notify_all();
    }

private:
    std::mutex signalMutex;
    std::condition_variable signal;
    bool holding = false;
    bool released = false;
    std::thread thread;
};

// While another thread holds the engine's state lock (latency 0) or its queue lock (latency mode), as a
// reset or a format or latency change does: a block returns at once, silent and counted; a level analyzer
// registers without waiting for the block or the holder; once the lock is free, blocks run again and the
// analyzer gets them. Were the audio thread to wait, the bounded wait below would report it.
TEST_P(RealTimeContract, ProcessNeverWaitsForALockHeldByAnotherThread)
{
    // Under the sanitizers (their runtime owns operator new) everything but the heap count is checked.
    bool const counted = AllocationCounter::isHooked();
    Road const road = roads()[static_cast<std::size_t>(GetParam())];
    LockableReverberation engine;
    AudioFormat const format = makeFormat(road.layout);
    int const channels = format.getNumChannels();
    engine.setEstimatedBlockSize(ContractRun::blockSize);
    ASSERT_TRUE(engine.setFormat(format, format));
    engine.setLatency(road.latency);
    Signal32 const input = noiseSignal(channels, ContractRun::blockSize, 20261215u, 0.25f);
    for (int k = 0; k < ContractRun::blocksPerSecond; ++k)
        engine.process(input, false);
    // A chunk of the warm-up still on the worker would reach the analyzer during the hold (that block ran
    // before it); only the blocks the audio thread skips are asked about.
    engine.waitForPendingBlocks();
    RecordingAudioWriter writer(false);

    long long const skippedBefore = engine.getNumOfSkippedBlocks();
    {
        LockHolder const holder(road.latency == 0 ? engine.getStateMutex() : engine.getQueueMutex());
        auto blocked =
            std::async(std::launch::async,
                       [&]
                       {
                           engine.addLevelAnalyzerOutput(&writer);
                           long heapCalls = 0;
                           float peak = 0.0f;
                           for (int k = 0; k < 8; ++k)
                           {
                               AllocationCounter::Scope const scope;
                               {
                                   Signal32 const out = engine.process(input, false);
                                   EXPECT_EQ(out.getNumOfSamples(), ContractRun::blockSize);
                                   EXPECT_EQ(out.getNumOfChannels(), channels);
                                   for (int c = 0; c < out.getNumOfChannels(); ++c)
                                       for (int i = 0; i < out.getNumOfSamples(); ++i)
                                           peak = std::max(peak, std::abs(out.getReadChannelPtr(c)[i]));
                               }
                               heapCalls += scope.count() + scope.frees();
                           }
                           if (counted)
                           {
                               EXPECT_EQ(heapCalls, 0);
                           }
                           EXPECT_EQ(peak, 0.0f);
                       });
        ASSERT_EQ(blocked.wait_for(std::chrono::seconds(30)), std::future_status::ready)
            << "the audio thread waited for the lock";
        blocked.get();
    }
    EXPECT_EQ(engine.getNumOfSkippedBlocks(), skippedBefore + 8);
    EXPECT_EQ(writer.getNumOfWrites(), 0);

    // Free again: the blocks run (the latency pipeline refills first) and reach the analyzer.
    bool heard = false;
    for (int k = 0; k < 32; ++k)
    {
        Signal32 const out = engine.process(input, false);
        for (int c = 0; c < out.getNumOfChannels() && !heard; ++c)
            for (int i = 0; i < out.getNumOfSamples() && !heard; ++i)
                heard = out.getReadChannelPtr(c)[i] != 0.0f;
    }
    EXPECT_TRUE(heard);
    EXPECT_GT(writer.getNumOfWrites(), 0);
    EXPECT_EQ(engine.getNumOfSkippedBlocks(), skippedBefore + 8);
    engine.removeLevelAnalyzerOutput(&writer);
}

// An engine whose early reflections in force a test can read as the parameter path does, holding their
// guard.
class GuardableReverberation : public Reverberation
{
public:
    GuardableReverberation() : Reverberation(true) {}
    ~GuardableReverberation() override { stopBackgroundThreads(); }
    using Reverberation::getEarlyReflectionsSlot;
    using Reverberation::getRebuilder;
};

// Holds the guard of the published early reflections on a thread of its own from construction until
// release (or destruction), as a parameter change preempted while it reads them would.
class GuardHolder
{
public:
    explicit GuardHolder(EarlyReflectionsSlot& slot)
        : holder(
              [this, &slot]
              {
                  EarlyReflectionsSlot::Reader const reader(slot);
                  held.set_value();
                  released.get_future().wait_for(std::chrono::minutes(3));
              })
    {
        held.get_future().wait();
    }
    ~GuardHolder() { release(); }
    GuardHolder(GuardHolder const&) = delete;
    GuardHolder& operator=(GuardHolder const&) = delete;

    void release()
    {
        if (holder.joinable())
        {
            released.set_value();
            holder.join();
        }
    }

private:
    std::promise<void> held;
    std::promise<void> released;
    std::thread holder; // last: it starts once the promises exist
};

// The guard a parameter change holds while it reads the early reflections in force, held by another
// thread for as long as it likes (a thread preempted while it copies): the audio thread plays on, takes a
// rebuilt object in and gets the host's automation of the early reflections, without waiting for it. Once
// the guard is free, the next block (latency chunk) publishes the object in force, holding the automated
// value.
TEST_P(RealTimeContract, ProcessNeverWaitsForTheGuardOfTheParameterPath)
{
    Road const road = roads()[static_cast<std::size_t>(GetParam())];
    GuardableReverberation engine;
    AudioFormat const format = makeFormat(road.layout);
    engine.setEstimatedBlockSize(ContractRun::blockSize);
    ASSERT_TRUE(engine.setFormat(format, format));
    engine.setLatency(road.latency);
    Signal32 const input = noiseSignal(format.getNumChannels(), ContractRun::blockSize, 20261217u, 0.25f);
    auto const play = [&](int blocks)
    {
        for (int k = 0; k < blocks; ++k)
            engine.process(input, false);
    };
    // Until every rebuild asked for is built and taken in: each round waits for the builds, then plays
    // long enough for a state update (it takes in what was built and asks for a change still flagged).
    auto const settle = [&]
    {
        for (int round = 0; round < 8; ++round)
        {
            if (!waitUntil([&] { return !engine.isRebuildUnderWay(); }, std::chrono::minutes(2)))
                return false;
            play(ContractRun::blocksPerSecond / 6);
            if (!engine.isRebuildUnderWay())
                return true;
        }
        return false;
    };
    ASSERT_TRUE(settle());
    auto const before = engine.getEarlyReflections();
    // A new room, built and waiting for the next block to take it in.
    int const posted = engine.getNumOfRebuildsPosted();
    engine.setParameterValue(Id::roomSize, 75.0f, nullptr, false);
    ASSERT_TRUE(processUntil(engine, input, [&] { return engine.getNumOfRebuildsPosted() > posted; }));
    ASSERT_TRUE(waitUntil([&] { return !engine.isRebuildUnderWay(); }, std::chrono::minutes(2)));

    GuardHolder guard(engine.getEarlyReflectionsSlot());
    auto played =
        std::async(std::launch::async,
                   [&]
                   {
                       auto const automate = [&](float value)
                       {
                           // As the host's process call brings its automation.
                           ProcessingThread::Scope const processCall;
                           engine.setParameterValue(Id::earlyReflectionsBoost, value, nullptr, false);
                       };
                       for (int k = 0; k < ContractRun::blocksPerSecond / 2; ++k)
                       {
                           automate(static_cast<float>(k % 7));
                           engine.process(input, false);
                       }
                       automate(3.0f);
                       play(ContractRun::blocksPerSecond / 4);
                   });
    bool const ready = played.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    guard.release();
    ASSERT_TRUE(ready) << "the audio thread waited for the guard";
    played.get();

    // The next block (the next latency chunk) publishes the object in force, and the rebuilds the
    // automation asked for (each built with the values of when it ran) land.
    ASSERT_TRUE(settle());
    auto const published = engine.getEarlyReflections();
    EXPECT_NE(published, before) << "the rebuilt object was not put in force, or not published";
    EXPECT_EQ(published->getParameterValue(Id::earlyReflectionsBoost), 3.0f);
    EXPECT_EQ(published->getParameterValue(Id::roomSize), 75.0f);
}

// Keeps the engine's update thread busy with a job of its own for as long as it lives: the rebuilds asked
// for meanwhile wait, and none is taken in.
class BusyRebuilder
{
public:
    explicit BusyRebuilder(GuardableReverberation& engine)
    {
        std::promise<void> started;
        engine.getRebuilder().postJob(
            [&started, until = done.get_future().share()]
            {
                started.set_value();
                until.wait();
                return std::shared_ptr<EarlyReflections>();
            });
        started.get_future().wait();
    }
    ~BusyRebuilder() { done.set_value(); }
    BusyRebuilder(BusyRebuilder const&) = delete;
    BusyRebuilder& operator=(BusyRebuilder const&) = delete;

private:
    std::promise<void> done;
};

// A host with more threads inside process calls than the table of processing threads holds: the thread
// that plays and automates is taken for one that plays nothing, while another thread holds the guard of the
// published early reflections for as long as it likes. An early-reflection value automated there, alone or
// as a whole setting ended on that thread, never waits for the guard, and the next block hands it to the
// object in force (no rebuild is taken in meanwhile, so it can come no other way); once the guard is free,
// other threads read it there too.
TEST(RealTimeContractCrowdedHost, AutomationNeverWaitsForTheGuardOnAThreadTakenForAnother)
{
    struct Case
    {
        char const* name;
        int id;
        float last;
        bool wholeSetting;
    };
    Case const cases[] = {{"Room Size", Id::roomSize, 75.0f, false},
                          {"ER Left/Right Pan in a whole setting",
                           Id::earlyReflectionsPanning(Id::Pan::panXOffset), 40.0f, true}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        GuardableReverberation engine;
        AudioFormat const format = makeFormat(stereoLayout());
        engine.setEstimatedBlockSize(ContractRun::blockSize);
        ASSERT_TRUE(engine.setFormat(format, format));
        Signal32 const input = noiseSignal(format.getNumChannels(), ContractRun::blockSize, 20261218u, 0.25f);
        for (int round = 0; round < 8 && engine.isRebuildUnderWay(); ++round)
        {
            ASSERT_TRUE(waitUntil([&] { return !engine.isRebuildUnderWay(); }, std::chrono::minutes(2)));
            for (int k = 0; k < ContractRun::blocksPerSecond / 6; ++k)
                engine.process(input, false);
        }
        BusyRebuilder const busy(engine);
        ::duvo::testing::ParkedThreads const crowd(ThreadSet::capacity,
                                                   [](std::size_t, std::function<void()> const& park)
                                                   {
                                                       ProcessingThread::Scope const processCall;
                                                       park();
                                                   });

        GuardHolder guard(engine.getEarlyReflectionsSlot());
        auto played = std::async(
            std::launch::async,
            [&]
            {
                auto const automate = [&](float value)
                {
                    ProcessingThread::Scope const processCall;
                    std::optional<BaseAudioProcessor::SettingsChange> setting;
                    if (c.wholeSetting)
                        setting.emplace(engine);
                    engine.setParameterValue(c.id, value, nullptr, false);
                    return ProcessingThread::isCurrent();
                };
                bool recognised = false;
                for (int k = 0; k < ContractRun::blocksPerSecond / 2; ++k)
                {
                    recognised = automate(c.last - 10.0f * static_cast<float>(1 + k % 7)) || recognised;
                    engine.process(input, false);
                }
                recognised = automate(c.last) || recognised;
                engine.process(input, false);
                // The processing thread's own object, read where it plays.
                return std::pair(recognised,
                                 engine.getEarlyReflectionsSlot().inForce()->getParameterValue(c.id));
            });
        bool const ready = played.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
        guard.release();
        ASSERT_TRUE(ready) << "the playing thread waited for the guard";
        auto const [recognised, inForce] = played.get();
        ASSERT_FALSE(recognised) << "the playing thread was not taken for another: the table was not full";
        EXPECT_EQ(inForce, c.last) << "the next block did not hand the value to the object in force";
        engine.process(input, false);
        EXPECT_EQ(engine.getEarlyReflections()->getParameterValue(c.id), c.last);
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, RealTimeContract, ::testing::Values(0, 1, 2, 3),
                         [](auto const& info)
                         {
                             Road const road = roads()[static_cast<std::size_t>(info.param)];
                             return std::string(road.latency == 0 ? "Latency0" : "Latency1024") +
                                    (road.layout.size() == 2 ? "Stereo" : "Surround714");
                         });

} // namespace
} // namespace real_time_contract_test
} // namespace duvo::audio::testing
