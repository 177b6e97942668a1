#include "core/ScopedFlushToZero.h"
#include "core/UpdateSequencer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace update_sequencer_test
{
namespace
{

using Sequencer = duvo::UpdateSequencer<int>;

// A job body that reports that it has started and then waits until the test releases it.
struct Gate
{
    std::promise<void> startedPromise;
    std::promise<void> releasePromise;
    std::future<void> started = startedPromise.get_future();
    std::shared_future<void> released = releasePromise.get_future().share();

    auto job(int value)
    {
        return [this, value]
        {
            startedPromise.set_value();
            released.wait();
            return value;
        };
    }
    void release() { releasePromise.set_value(); }
};

// Spins (no sleeping) until a result is published. The deadline only keeps a broken build from hanging.
bool waitForResult(Sequencer& sequencer, int& out)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!sequencer.takeResult(out))
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// A chore asked for (the owner's upkeep) runs on the worker between jobs: it neither replaces a job waiting
// behind a running one nor publishes a result, and asking again while it has not run yet runs it once.
TEST(UpdateSequencerTest, AChoreRunsBetweenJobsWithoutTouchingThem)
{
    std::atomic<int> chores{0};
    Gate gate;
    Sequencer sequencer("duvo test", [&] { chores.fetch_add(1); });
    sequencer.post(gate.job(1), true);
    ASSERT_EQ(gate.started.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    sequencer.post([] { return 2; }, true); // waits behind the running job
    sequencer.requestChore();
    sequencer.requestChore();
    EXPECT_EQ(chores.load(), 0) << "not while a job runs";
    gate.release();
    int out = -1;
    ASSERT_TRUE(waitForResult(sequencer, out));
    if (out == 1)
    {
        ASSERT_TRUE(waitForResult(sequencer, out));
    }
    EXPECT_EQ(out, 2) << "the waiting job ran";
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (chores.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(sequencer.waitUntilIdle(std::chrono::seconds(20)));
    EXPECT_EQ(chores.load(), 1);
    EXPECT_FALSE(sequencer.takeResult(out)) << "a chore publishes nothing";
}

TEST(UpdateSequencerTest, EachPublishedResultIsCollectedExactlyOnce)
{
    Sequencer sequencer;
    int out = -1;
    EXPECT_FALSE(sequencer.takeResult(out));
    EXPECT_EQ(out, -1);

    sequencer.add([](int a, int b) { return a * b; }, 6, 7);
    ASSERT_TRUE(waitForResult(sequencer, out));
    EXPECT_EQ(out, 42);
    EXPECT_FALSE(sequencer.takeResult(out));
    EXPECT_EQ(out, 42);
}

TEST(UpdateSequencerTest, ANewerPostReplacesAJobNotYetTaken)
{
    auto sequencer = std::make_unique<Sequencer>();
    Gate busy;
    std::atomic<int> runsOfB{0}, runsOfC{0};

    sequencer->add(busy.job(1));
    busy.started.wait();
    EXPECT_FALSE(sequencer->hasPendingTask()); // a running job does not count
    sequencer->add(
        [&]
        {
            ++runsOfB;
            return 2;
        });
    sequencer->add(
        [&]
        {
            ++runsOfC;
            return 3;
        });
    EXPECT_TRUE(sequencer->hasPendingTask());
    busy.release();

    int out = 0;
    while (out != 3)
    {
        ASSERT_TRUE(waitForResult(*sequencer, out));
        EXPECT_TRUE(out == 1 || out == 3) << out;
    }
    EXPECT_FALSE(sequencer->hasPendingTask());
    sequencer.reset();
    EXPECT_EQ(runsOfB.load(), 0);
    EXPECT_EQ(runsOfC.load(), 1);
}

TEST(UpdateSequencerTest, ANewerResultReplacesAnUncollectedOne)
{
    Sequencer sequencer;
    Gate first, second, third;

    sequencer.add(first.job(1));
    first.started.wait();
    sequencer.add(second.job(2));
    first.release();
    second.started.wait(); // the first result is published now
    sequencer.add(third.job(3));
    second.release();
    third.started.wait(); // the second result is published now, replacing the first

    int out = 0;
    EXPECT_TRUE(sequencer.takeResult(out));
    EXPECT_EQ(out, 2);
    EXPECT_FALSE(sequencer.takeResult(out));

    third.release();
    ASSERT_TRUE(waitForResult(sequencer, out));
    EXPECT_EQ(out, 3);
}

TEST(UpdateSequencerTest, CancelDropsThePendingJobButNotTheRunningOne)
{
    auto sequencer = std::make_unique<Sequencer>();
    Gate running, follower;
    std::atomic<int> runsOfDropped{0};

    sequencer->add(running.job(1));
    running.started.wait();
    sequencer->add(
        [&]
        {
            ++runsOfDropped;
            return 2;
        });
    sequencer->cancel();
    EXPECT_FALSE(sequencer->hasPendingTask());

    sequencer->add(follower.job(3));
    running.release();
    follower.started.wait(); // the cancelled-while-running job has published by now

    int out = 0;
    EXPECT_TRUE(sequencer->takeResult(out));
    EXPECT_EQ(out, 1);

    follower.release();
    sequencer.reset(); // joins
    EXPECT_EQ(runsOfDropped.load(), 0);
}

TEST(UpdateSequencerTest, CancelDropsAnUncollectedResult)
{
    Sequencer sequencer;
    Gate job, follower;
    sequencer.add(job.job(1));
    job.started.wait();
    sequencer.add(follower.job(2));
    job.release();
    follower.started.wait(); // 1 is published and waits to be collected

    sequencer.cancel();
    int out = 0;
    EXPECT_FALSE(sequencer.takeResult(out));
    EXPECT_EQ(out, 0);

    follower.release(); // it was already running, so it still publishes
    ASSERT_TRUE(waitForResult(sequencer, out));
    EXPECT_EQ(out, 2);
}

// An offline render waits for the last posted job: once the wait reports idle, the result of that job is
// published (it replaced the running job's), and a job that threw leaves the worker idle without one.
TEST(UpdateSequencerTest, WaitUntilIdleReturnsOnceTheLastPostedJobHasPublished)
{
    using namespace std::chrono_literals;
    Sequencer sequencer;
    EXPECT_TRUE(sequencer.waitUntilIdle(0ms));

    Gate running;
    sequencer.add(running.job(1));
    running.started.wait();
    sequencer.add([] { return 2; });
    EXPECT_FALSE(sequencer.waitUntilIdle(1ms)); // one job running, one pending

    auto releaser = std::async(std::launch::async, [&running] { running.release(); });
    ASSERT_TRUE(sequencer.waitUntilIdle(20s));
    int out = 0;
    EXPECT_TRUE(sequencer.takeResult(out));
    EXPECT_EQ(out, 2);
    releaser.wait();

    std::ostringstream captured;
    auto* const previous = std::cerr.rdbuf(captured.rdbuf());
    sequencer.add([]() -> int { throw std::runtime_error("no result"); });
    bool const idle = sequencer.waitUntilIdle(20s);
    std::cerr.rdbuf(previous);
    EXPECT_TRUE(idle);
    EXPECT_FALSE(sequencer.takeResult(out));
}

TEST(UpdateSequencerTest, DestroyingRunsAPendingJobExactlyOnce)
{
    enum class Worker
    {
        justStarted,
        busyWithAnEarlierJob
    };
    for (Worker state : {Worker::justStarted, Worker::busyWithAnEarlierJob})
    {
        SCOPED_TRACE(state == Worker::justStarted ? "worker just started" : "worker busy");
        std::atomic<int> runs{0};
        Gate busy;
        {
            Sequencer sequencer;
            if (state == Worker::busyWithAnEarlierJob)
            {
                sequencer.add(busy.job(1));
                busy.started.wait();
            }
            sequencer.add(
                [&]
                {
                    ++runs;
                    return 2;
                });
            if (state == Worker::busyWithAnEarlierJob)
                busy.release();
        }
        EXPECT_EQ(runs.load(), 1);
    }
}

TEST(UpdateSequencerTest, AThrowingJobIsReportedAndTheWorkerGoesOn)
{
    std::ostringstream captured;
    auto* const previous = std::cerr.rdbuf(captured.rdbuf());
    {
        Sequencer sequencer;
        Gate failing;
        sequencer.add(
            [&]() -> int
            {
                failing.startedPromise.set_value();
                throw std::runtime_error("early reflections rebuild failed");
            });
        failing.started.wait();
        sequencer.add([] { return 9; });

        // The failed job published nothing: the first result is the later job's.
        int out = 0;
        EXPECT_TRUE(waitForResult(sequencer, out));
        EXPECT_EQ(out, 9);
    }
    std::cerr.rdbuf(previous);
    EXPECT_EQ(captured.str(), "early reflections rebuild failed\n");
}

TEST(UpdateSequencerTest, SharedPointerResultsAreHandedOver)
{
    duvo::UpdateSequencer<std::shared_ptr<int>> sequencer;
    sequencer.add([](int v) { return std::make_shared<int>(v); }, 11);
    std::shared_ptr<int> out;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!sequencer.takeResult(out) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, 11);
    EXPECT_EQ(out.use_count(), 1); // the sequencer keeps no share
}

TEST(UpdateSequencerTest, TheWorkerFlushesDenormalsToZero)
{
    bool const wasEnabled = duvo::ScopedFlushToZero::isEnabled();
    duvo::ScopedFlushToZero::setEnabled(false);
    {
        Sequencer sequencer;
        sequencer.add([] { return duvo::ScopedFlushToZero::isEnabled() ? 1 : 0; });
        int out = -1;
        ASSERT_TRUE(waitForResult(sequencer, out));
#if defined(__x86_64__) || defined(__SSE__)
        EXPECT_EQ(out, 1);
#endif
    }
    duvo::ScopedFlushToZero::setEnabled(wasEnabled);
}

// A result whose move into the sequencer's store can be held up, to catch the worker in the middle of
// publishing it.
struct HeldResult
{
    int value = 0;
    std::shared_ptr<Gate> holdOnPublish;

    HeldResult() = default;
    HeldResult(int v, std::shared_ptr<Gate> hold = nullptr) : value(v), holdOnPublish(std::move(hold)) {}
    HeldResult(HeldResult&&) = default;
    HeldResult& operator=(HeldResult&& other)
    {
        if (auto const hold = std::exchange(other.holdOnPublish, nullptr))
        {
            hold->startedPromise.set_value();
            hold->released.wait();
        }
        value = other.value;
        return *this;
    }
};

TEST(UpdateSequencerTest, TheAudioSideNeverWaitsForAWorkerThatIsPublishing)
{
    duvo::UpdateSequencer<HeldResult> sequencer;
    Gate first;
    auto const publishing = std::make_shared<Gate>();
    sequencer.add(
        [&]
        {
            first.startedPromise.set_value();
            first.released.wait();
            return HeldResult(1);
        });
    first.started.wait();
    sequencer.add([publishing] { return HeldResult(2, publishing); });
    first.release();
    publishing->started.wait(); // 1 is published; the worker is stuck in the middle of publishing 2

    // Everything the audio thread calls, on a thread of its own, while the worker stays stuck.
    std::promise<void> audioSideDone;
    int collected = 0;
    bool pendingBefore = true, pendingAfterPost = false, pendingAfterCancel = true, collectedAgain = true;
    std::thread audioThread(
        [&]
        {
            pendingBefore = sequencer.hasPendingTask();
            HeldResult out;
            if (sequencer.takeResult(out))
                collected = out.value;
            sequencer.post([] { return HeldResult(3); }, false);
            pendingAfterPost = sequencer.hasPendingTask();
            sequencer.cancel();
            pendingAfterCancel = sequencer.hasPendingTask();
            collectedAgain = sequencer.takeResult(out);
            audioSideDone.set_value();
        });
    // Not a timing test: the calls finish at once; the bound only turns a hang into a failure.
    bool const finished =
        audioSideDone.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    publishing->release();
    audioThread.join();

    ASSERT_TRUE(finished) << "the audio side waited for the publishing worker";
    EXPECT_FALSE(pendingBefore);
    EXPECT_EQ(collected, 1);
    EXPECT_TRUE(pendingAfterPost);
    EXPECT_FALSE(pendingAfterCancel);
    EXPECT_FALSE(collectedAgain);

    HeldResult out;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!sequencer.takeResult(out) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(out.value, 2);
}

TEST(UpdateSequencerTest, JobsPostedFromSeveralThreadsAtOnceRunOrAreReplaced)
{
    int lastSeen = 0;
    {
        Sequencer sequencer;
        constexpr int numThreads = 2, postsPerThread = 2000;
        std::vector<std::thread> posters;
        for (int t = 0; t < numThreads; ++t)
            posters.emplace_back(
                [&sequencer, t]
                {
                    for (int i = 1; i <= postsPerThread; ++i)
                    {
                        int const value = t * postsPerThread + i;
                        sequencer.post([value] { return value; }, value % 2 == 0);
                        int out = 0;
                        sequencer.takeResult(out);
                        if (i % 64 == 0)
                            sequencer.cancel();
                    }
                });
        for (std::thread& poster : posters)
            poster.join();
        sequencer.post([] { return -1; }, true);
        ASSERT_TRUE(waitForResult(sequencer, lastSeen));
        while (lastSeen != -1)
            ASSERT_TRUE(waitForResult(sequencer, lastSeen));
    }
    // Every post may replace a job the worker has not taken yet, so none of the posters' jobs need have run
    // (a slow worker under a sanitizer sees only the last one): what counts is that the last one does.
    EXPECT_EQ(lastSeen, -1);
}

} // namespace
} // namespace update_sequencer_test
