// Offline renders (a host's export or bounce): the processing thread may wait for the work it hands to the
// update threads, so that a change is in force where the state update applies it, however busy the
// machine is. Live, it never waits.

#include "ReverberationTestSupport.h"

#include "reverb/EqualizerParameters.h"
#include "reverb/ReverbParameterTable.h"
#include "reverb/Reverberation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace reverberation_offline_test
{

using namespace duvo::audio;
using namespace duvo::audio::testing;

namespace
{

namespace Id = ReverbParameterId;

// An early-reflection build held on its thread stands for a machine too busy to run it: offline, the
// block whose state update asked for it waits until it is done, and the new early reflections are in
// force when that block returns; live, the blocks go on with the old ones meanwhile.
TEST(ReverberationOffline, TheBlockThatAsksForARebuildWaitsForItOnlyOffline)
{
    using namespace std::chrono_literals;
    for (bool const offline : {false, true})
    {
        SCOPED_TRACE(offline ? "offline" : "live");
        HoldableReverberation engine;
        AudioFormat const stereo = makeFormat(stereoLayout());
        engine.setEstimatedBlockSize(256);
        ASSERT_TRUE(engine.setFormat(stereo, stereo));
        Signal32 const silence = silentSignal(2, 256);
        // Past the first state updates, with whatever they asked for in force.
        engine.setNonRealtime(true);
        runBlocks(engine, silence, 40);
        engine.setNonRealtime(offline);
        auto const before = engine.getEarlyReflections();

        engine.hold();
        engine.setParameterValue(Id::earlyReflectionsType, 5.0f, nullptr, false);
        std::atomic<bool> blocksDone{false};
        auto releaser = std::async(std::launch::async,
                                   [&]
                                   {
                                       bool const held = engine.waitUntilHeld();
                                       // Live, the blocks finish meanwhile; offline they cannot.
                                       auto const end = std::chrono::steady_clock::now() + 500ms;
                                       while (!blocksDone.load() && std::chrono::steady_clock::now() < end)
                                           std::this_thread::yield();
                                       bool const blocksWaited = !blocksDone.load();
                                       engine.release();
                                       return std::make_pair(held, blocksWaited);
                                   });
        // 0.13 s: the state update that asks for the build runs in one of these blocks.
        runBlocks(engine, silence, 25);
        blocksDone.store(true);
        auto const after = engine.getEarlyReflections();
        auto const [held, blocksWaited] = releaser.get();

        EXPECT_TRUE(held);
        EXPECT_EQ(blocksWaited, offline);
        EXPECT_EQ(after != before, offline);
    }
}

struct Setting
{
    int id;
    float value;
};

struct OfflineChange
{
    char const* what;
    std::vector<Setting> settings;
};

// A delay network without modulation, the dry path muted: its output is the same in every run.
std::unique_ptr<Reverberation> networkEngine(std::vector<Setting> const& before)
{
    auto engine = std::make_unique<Reverberation>(true);
    for (Setting const s :
         {Setting{Id::algorithm, 1.0f}, Setting{Id::modulationDepth, 0.0f}, Setting{Id::dryMute, 1.0f}})
        engine->setParameterValue(s.id, s.value, nullptr, false);
    for (Setting const s : before)
        engine->setParameterValue(s.id, s.value, nullptr, false);
    AudioFormat const stereo = makeFormat(stereoLayout());
    engine->setEstimatedBlockSize(256);
    EXPECT_TRUE(engine->setFormat(stereo, stereo));
    engine->setNonRealtime(true);
    return engine;
}

// Offline, each kind of change that is made on an update thread (new early reflections, a dispersion
// response switched on, the delay network's output equaliser) is in force from the block after the state
// update that applies it: a hit there sounds as in an engine that had the setting from the start.
TEST(ReverberationOffline, ChangesMadeOnUpdateThreadsAreInForceAfterTheUpdateThatAppliesThem)
{
    constexpr int block = 256;
    using Eq = ReverbParameterTable;
    std::vector<OfflineChange> const cases{
        {"early reflections", {{Id::earlyReflectionsType, 9.0f}, {Id::roomSize, 70.0f}}},
        {"dispersion", {{Id::dispersion, 40.0f}}},
        {"output equaliser",
         {{Eq::outputEqualizerBase + EqualizerParameters::peakEnableSlot, 1.0f},
          {Eq::outputEqualizerBase + EqualizerParameters::peakGainSlot, -9.0f}}},
    };
    for (OfflineChange const& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto changed = networkEngine({});
        auto reference = networkEngine(c.settings);
        Signal32 const silence = silentSignal(2, block);
        // Both engines apply stored changes at the same blocks (every 0.1 s from their reset): the change
        // comes after 40 blocks, the next update applies it 17 blocks on, the hit follows that block.
        int const changeAt = 40;
        int const hitAt = 58;
        Signal32 expected;
        Signal32 actual;
        for (int k = 0; k < hitAt + 94; ++k)
        {
            if (k == changeAt)
                for (Setting const s : c.settings)
                    changed->setParameterValue(s.id, s.value, nullptr, false);
            Signal32 input = silence;
            if (k == hitAt)
            {
                input = silentSignal(2, block);
                input.getWriteChannelPtr(0)[0] = 0.5f;
                input.getWriteChannelPtr(1)[0] = 0.5f;
            }
            Signal32 const a = changed->process(input, false);
            Signal32 const e = reference->process(input, false);
            if (k >= hitAt)
            {
                append(actual, a);
                append(expected, e);
            }
        }
        float peak = 0.0f;
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < expected.getNumOfSamples(); ++i)
            {
                peak = std::max(peak, std::abs(expected.getReadChannelPtr(ch)[i]));
                worst = std::max(
                    worst, std::abs(expected.getReadChannelPtr(ch)[i] - actual.getReadChannelPtr(ch)[i]));
            }
        ASSERT_GT(peak, 1.0e-3f);
        EXPECT_LE(worst, 1.0e-5f * peak);
    }
}

} // namespace
} // namespace reverberation_offline_test
