// The doorbell that carries news from other threads to the message thread, with its thread late to its first
// look, as a busy machine schedules a new thread: news rung meanwhile is told, and a doorbell dropped before
// its thread ever ran stops cleanly.

#include "plugin/MessageThreadDoorbell.h"
#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <thread>

namespace message_thread_doorbell_test
{
namespace
{

using duvo::MessageThreadDoorbell;

// Holds the doorbell's thread before its first look until released.
struct Hold
{
    std::latch arrived{1};
    std::latch released{1};

    std::function<void()> seam()
    {
        return [this]
        {
            arrived.count_down();
            released.wait();
        };
    }
    void release() { released.count_down(); }
};

} // namespace

// A host that creates the plug-in and selects a program at once: the parameters ring from the host's thread
// while the doorbell's thread has not looked yet. Once it runs, the message thread hears of them, once, and
// later rings are told as before.
TEST(MessageThreadDoorbell, RingsMadeBeforeItsThreadFirstLooksReachTheMessageThreadOnce)
{
    juce::ScopedJuceInitialiser_GUI const framework; // this thread is the message thread
    std::atomic<int> calls{0};
    Hold hold;
    MessageThreadDoorbell doorbell([&calls] { calls.fetch_add(1); }, hold.seam());
    hold.arrived.wait();
    std::thread(
        [&doorbell]
        {
            for (int i = 0; i < 18; ++i)
                doorbell.ring();
        })
        .join();
    duvo::testing::runMessageLoop(100);
    EXPECT_EQ(calls.load(), 0) << "told before its thread looked";

    hold.release();
    EXPECT_TRUE(duvo::testing::runMessageLoopUntil([&calls] { return calls.load() > 0; }))
        << "the rings made before the thread's first look were lost";
    // Several of its polls later: nothing more to tell.
    duvo::testing::runMessageLoop(4 * static_cast<int>(MessageThreadDoorbell::pollInterval.count() / 1000));
    EXPECT_EQ(calls.load(), 1);

    doorbell.ring();
    EXPECT_TRUE(duvo::testing::runMessageLoopUntil([&calls] { return calls.load() == 2; }));
}

// A host scanning plug-ins makes an instance and drops it at once: the doorbell goes before its thread has
// looked. Its destruction waits for that thread, which ends without posting, and no callback comes after.
TEST(MessageThreadDoorbell, DroppedBeforeItsThreadFirstRunsStopsWithoutACallback)
{
    juce::ScopedJuceInitialiser_GUI const framework;
    auto calls = std::make_shared<std::atomic<int>>(0);
    Hold hold;
    auto doorbell = std::make_unique<MessageThreadDoorbell>([calls] { calls->fetch_add(1); }, hold.seam());
    hold.arrived.wait();
    doorbell->ring();
    doorbell->ring();

    // The thread is let go once the destruction is under way.
    std::latch destroying{1};
    std::thread releaser(
        [&]
        {
            destroying.wait();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            hold.release();
        });
    destroying.count_down();
    doorbell.reset();
    releaser.join();

    duvo::testing::runMessageLoop(200);
    EXPECT_EQ(calls->load(), 0);
}

} // namespace message_thread_doorbell_test
