// A set of threads kept without thread-local storage: a thread is a member exactly while a scope it opened
// lives, scopes nest, and neither other threads nor other sets see it; a table full of threads, and the
// processing threads of a host's large pool.

#include "core/ProcessingThread.h"
#include "core/ThreadSet.h"
#include "support/ParkedThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstddef>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace
{

using duvo::ProcessingThread;
using duvo::ThreadSet;
using duvo::testing::ParkedThreads;

TEST(ThreadSet, AThreadIsAMemberOnlyInsideItsOwnScopesOnThatSet)
{
    static constinit ThreadSet set;
    static constinit ThreadSet other;
    EXPECT_FALSE(set.containsCurrentThread());
    {
        ThreadSet::Scope const outer(set);
        EXPECT_TRUE(set.containsCurrentThread());
        EXPECT_FALSE(other.containsCurrentThread());
        bool seenElsewhere = true;
        std::thread([&] { seenElsewhere = set.containsCurrentThread(); }).join();
        EXPECT_FALSE(seenElsewhere);
        {
            ThreadSet::Scope const inner(set);
            EXPECT_TRUE(set.containsCurrentThread());
        }
        EXPECT_TRUE(set.containsCurrentThread()) << "the outer scope still lives";
    }
    EXPECT_FALSE(set.containsCurrentThread());
}

// The table holds `capacity` threads, each inside two nested scopes as a host's process call and the
// engine open them: every one is a member, and stays one while threads that entered before and after it
// leave (entries freed anywhere in the runs the lookups read). Beyond them a scope marks nothing, and a
// freed entry takes a thread again.
TEST(ThreadSet, ScopesBeyondTheCapacityMarkNothing)
{
    static constinit ThreadSet set;
    struct Seen
    {
        bool entering = false;
        bool leaving = false;
    };
    std::vector<Seen> seen(ThreadSet::capacity);
    auto const nested = [&](std::size_t first)
    {
        return [&, first](std::size_t i, std::function<void()> const& park)
        {
            ThreadSet::Scope const outer(set);
            ThreadSet::Scope const inner(set);
            seen[first + i].entering = set.containsCurrentThread();
            park();
            seen[first + i].leaving = set.containsCurrentThread();
        };
    };
    auto const anotherThreadIsAMember = [&]
    {
        bool member = false;
        std::thread(
            [&]
            {
                ThreadSet::Scope const scope(set);
                member = set.containsCurrentThread();
            })
            .join();
        return member;
    };
    std::size_t const half = ThreadSet::capacity / 2;
    {
        std::optional<ParkedThreads> earlier(std::in_place, half, nested(0));
        ParkedThreads const later(ThreadSet::capacity - half, nested(half));
        EXPECT_FALSE(anotherThreadIsAMember()) << "the table is full";
        earlier.reset();
        EXPECT_TRUE(anotherThreadIsAMember()) << "the entries freed take threads again";
    }
    auto const strangers = [&](bool Seen::*when)
    { return std::count_if(seen.begin(), seen.end(), [&](Seen const& s) { return !(s.*when); }); };
    EXPECT_EQ(strangers(&Seen::entering), 0) << "threads not members inside their scopes";
    EXPECT_EQ(strangers(&Seen::leaving), 0) << "threads no longer members after others left";
    ThreadSet::Scope const again(set);
    EXPECT_TRUE(set.containsCurrentThread());
}

// A host's pool of process threads, each inside the client's scope and the engine's within it: all of them
// are told to be processing threads at once, the end of the engine's scope leaves each one, and the end of
// the client's does not.
TEST(ProcessingThread, EveryThreadOfALargePoolInsideProcessCallsIsOne)
{
    ASSERT_FALSE(ProcessingThread::isCurrent()) << "the pool must run under an ordinary policy";
    constexpr std::ptrdiff_t poolSize = 200;
    struct Seen
    {
        bool insideBoth = false;
        bool insideTheClients = false;
        bool outside = true;
    };
    std::vector<Seen> seen(poolSize);
    std::barrier allInside(poolSize);
    std::barrier allLooked(poolSize);
    std::vector<std::thread> pool;
    for (std::size_t i = 0; i < seen.size(); ++i)
        pool.emplace_back(
            [&, i]
            {
                {
                    ProcessingThread::Scope const client;
                    {
                        ProcessingThread::Scope const engine;
                        allInside.arrive_and_wait();
                        seen[i].insideBoth = ProcessingThread::isCurrent();
                        allLooked.arrive_and_wait();
                    }
                    seen[i].insideTheClients = ProcessingThread::isCurrent();
                }
                seen[i].outside = ProcessingThread::isCurrent();
            });
    for (std::thread& thread : pool)
        thread.join();
    auto const count = [&](bool Seen::*when, bool value)
    { return std::count_if(seen.begin(), seen.end(), [&](Seen const& s) { return s.*when == value; }); };
    EXPECT_EQ(count(&Seen::insideBoth, false), 0) << "threads inside both scopes not recognised";
    EXPECT_EQ(count(&Seen::insideTheClients, false), 0) << "threads inside the client's scope not recognised";
    EXPECT_EQ(count(&Seen::outside, true), 0) << "threads recognised after their scopes ended";
}

} // namespace
