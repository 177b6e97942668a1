// A rebuild of the early reflections is never lost to a host preparing again: whatever block runs while
// the block length, the latency or the formats change, the reflections of the setting in force end up in
// force. Each case forces its order with a hook (a block paused where it takes a rebuild in, or a rebuild
// held while it is built) and compares the reflections in force with an engine that was given the
// setting from the start.

#include "ReverberationTestSupport.h"

#include "core/AudioFormat.h"
#include "reverb/BlockProfiler.h"
#include "reverb/ReverbParameterTable.h"
#include "reverb/Reverberation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

namespace duvo::audio::testing
{
namespace rebuild_across_prepares_test
{
namespace
{

namespace Id = ReverbParameterId;

constexpr int blockSize = 128;
constexpr float roomBefore = 30.0f;
constexpr float roomAfter = 70.0f;

// Calls `atHandOver` once, on the processing thread, in the next block between the early reflections'
// convolution and the take-in of a rebuilt object.
class PausingProfiler : public BlockProfiler
{
public:
    std::function<void()> atHandOver;

    void blockStarted() override {}
    void stageEnded(Stage stage) override
    {
        if (stage == Stage::earlyReflections && atHandOver)
            std::exchange(atHandOver, nullptr)();
    }
    void blockEnded() override {}
};

// The engine under test: a hold for its rebuild job, and the block length it was told.
class PreparedEngine : public HoldableReverberation
{
public:
    int getAnnouncedBlockSize() const { return estimatedBlockSize; }
    using Reverberation::getRebuilder;
};

void play(Reverberation& engine, int length, double seconds)
{
    for (int k = 0; k < static_cast<int>(seconds * 48000.0 / length); ++k)
        engine.process(silentSignal(2, length), false);
}

// Formatted in stereo for `length`-sample blocks with Room Size `room`, its first rebuild in force.
void prepare(Reverberation& engine, float room, int length, int latency = 0)
{
    engine.setParameterValue(Id::roomSize, room, nullptr, false);
    AudioFormat const stereo = makeFormat(stereoLayout());
    engine.setEstimatedBlockSize(length);
    ASSERT_TRUE(engine.setFormat(stereo, stereo));
    engine.setLatency(latency);
    play(engine, length, 0.15);
    ASSERT_TRUE(waitForRebuilds(engine));
    play(engine, length, 0.05);
}

// Whatever the engine asks for from now on is built and in force; then its reflections against an engine
// given the room from the start.
void expectReflectionsOf(Reverberation& engine, float room, int length, int latency)
{
    play(engine, length, 0.3);
    ASSERT_TRUE(waitUntil([&] { return !engine.isRebuildUnderWay(); }));
    play(engine, length, 0.05);
    ASSERT_FALSE(engine.isRebuildUnderWay());
    Reverberation reference(true);
    prepare(reference, room, length, latency);
    EXPECT_LE(largestResponseDifference(engine.getEarlyReflections()->getImpulseResponses(),
                                        reference.getEarlyReflections()->getImpulseResponses()),
              1.0e-5);
}

// Room Size moved and its rebuild built, not yet taken in: a block is due to take it.
void rebuildWaitingToBeTaken(Reverberation& engine)
{
    int const posted = engine.getNumOfRebuildsPosted();
    engine.setParameterValue(Id::roomSize, roomAfter, nullptr, false);
    ASSERT_TRUE(processUntil(engine, silentSignal(2, blockSize),
                             [&] { return engine.getNumOfRebuildsPosted() > posted; }));
    ASSERT_TRUE(waitForRebuilds(engine));
}

// The host changes the block length or the latency (on its own thread) just as a block takes in a finished
// rebuild: the change is let run until it has stored what it changes, or until it waits for the block.
struct Change
{
    std::string name;
    std::function<void(PreparedEngine&)> make;
    std::function<bool(PreparedEngine&)> stored;
    int length; // of the blocks afterwards
    int latency;
};

void PrintTo(Change const& change, std::ostream* out)
{
    *out << change.name;
}

class RebuildAcrossPrepares : public ::testing::TestWithParam<Change>
{
};

TEST_P(RebuildAcrossPrepares, AFinishedRebuildIsNeverDroppedWithNothingAskedFor)
{
    Change const& change = GetParam();
    PreparedEngine engine;
    prepare(engine, roomBefore, blockSize);
    rebuildWaitingToBeTaken(engine);

    PausingProfiler profiler;
    std::thread host;
    profiler.atHandOver = [&]
    {
        host = std::thread([&] { change.make(engine); });
        waitUntil([&] { return change.stored(engine); }, std::chrono::milliseconds(300));
    };
    engine.setBlockProfiler(&profiler);
    engine.process(silentSignal(2, blockSize), false);
    ASSERT_TRUE(host.joinable()) << "the block did not reach the hand-over";
    host.join();
    engine.setBlockProfiler(nullptr);

    expectReflectionsOf(engine, roomAfter, change.length, change.latency);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RebuildAcrossPrepares,
    ::testing::Values(Change{"BlockLength", [](PreparedEngine& e) { e.setEstimatedBlockSize(2 * blockSize); },
                             [](PreparedEngine& e) { return e.getAnnouncedBlockSize() == 2 * blockSize; },
                             2 * blockSize, 0},
                      Change{"Latency", [](PreparedEngine& e) { e.setLatency(512); },
                             [](PreparedEngine& e) { return e.getLatency() == 512; }, blockSize, 512}),
    [](auto const& info) { return info.param.name; });

// A host prepares again with the same formats while a rebuild is being built from values that a later
// update has since replaced: the engine builds its reflections in place from the values of then, and the
// older rebuild must not come into force after them.
TEST(RebuildAcrossPreparesFormat, ARebuildOfOlderValuesNeverReplacesTheOnesBuiltInPlace)
{
    PreparedEngine engine;
    prepare(engine, roomBefore, blockSize);
    int const posted = engine.getNumOfRebuildsPosted();
    // Held once it has read Room Size (the last early-reflection pan comes after it).
    engine.holdAt(ReverbParameterTable::earlyReflectionsPanningBase + 5);
    engine.setParameterValue(Id::roomSize, 50.0f, nullptr, false);
    ASSERT_TRUE(processUntil(engine, silentSignal(2, blockSize),
                             [&] { return engine.getNumOfRebuildsPosted() > posted; }));
    ASSERT_TRUE(engine.waitUntilHeld());
    // The next value is taken by an update, which asks for its own rebuild behind the held one.
    engine.setParameterValue(Id::roomSize, roomAfter, nullptr, false);
    ASSERT_TRUE(processUntil(engine, silentSignal(2, blockSize),
                             [&] { return engine.getNumOfRebuildsPosted() > posted + 1; }));

    AudioFormat const stereo = makeFormat(stereoLayout());
    std::thread host([&] { ASSERT_TRUE(engine.setFormat(stereo, stereo)); });
    // The format change has dropped the rebuild waiting to run and waits for the held one.
    ASSERT_TRUE(waitUntil([&] { return !engine.isRebuildPending(); }));
    engine.release();
    host.join();

    expectReflectionsOf(engine, roomAfter, blockSize, 0);
}

// The rule behind every order: a rebuild that arrives built for a block length no longer in force is asked
// for again when a block finds it, for the length in force.
TEST(RebuildAcrossPreparesLength, ARebuildForAnotherLengthIsAskedForAgain)
{
    PreparedEngine engine;
    prepare(engine, roomAfter, blockSize);
    int const posted = engine.getNumOfRebuildsPosted();
    engine.getRebuilder().postJob(
        [&engine]
        {
            auto rebuilt = std::make_shared<EarlyReflections>();
            rebuilt->setLateReverb(engine.getLateReverb());
            rebuilt->setEstimatedBlockSize(3 * blockSize);
            rebuilt->setFormat(engine.inputFormat, engine.outputFormat);
            return rebuilt;
        });
    ASSERT_TRUE(processUntil(engine, silentSignal(2, blockSize),
                             [&] { return engine.getNumOfRebuildsPosted() > posted; }));
    expectReflectionsOf(engine, roomAfter, blockSize, 0);
    EXPECT_EQ(engine.getEarlyReflections()->estimatedBlockSize, blockSize);
}

} // namespace
} // namespace rebuild_across_prepares_test
} // namespace duvo::audio::testing
