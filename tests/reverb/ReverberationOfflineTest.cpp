// Offline renders (a host's export or bounce): the processing thread may wait for the work it hands to the
// update threads, so that a change is in force where the state update applies it, however busy the
// machine is. Live, it never waits.

#include "ReverberationTestSupport.h"

#include "reverb/ReverbParameterTable.h"
#include "reverb/Reverberation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <utility>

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

} // namespace
