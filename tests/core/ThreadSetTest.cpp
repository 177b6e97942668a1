// A set of threads kept without thread-local storage: a thread is a member exactly while a scope it opened
// lives, scopes nest, and neither other threads nor other sets see it.

#include "core/ThreadSet.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace
{

using duvo::ThreadSet;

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

// Beyond the table's capacity a scope marks nothing, and the entries it did not take stay free.
TEST(ThreadSet, ScopesBeyondTheCapacityMarkNothing)
{
    static constinit ThreadSet set;
    {
        std::optional<ThreadSet::Scope> scopes[ThreadSet::capacity];
        for (auto& scope : scopes)
            scope.emplace(set);
        bool full = true;
        std::thread(
            [&]
            {
                ThreadSet::Scope const beyond(set);
                full = !set.containsCurrentThread();
            })
            .join();
        EXPECT_TRUE(full);
    }
    ThreadSet::Scope const again(set);
    EXPECT_TRUE(set.containsCurrentThread());
}

} // namespace
