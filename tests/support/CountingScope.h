#pragma once

// The part that every per-thread event counter of the tests shares: while a scope lives its thread counts
// (scopes nest), and count() says how many events the thread made since the scope began. A counter keeps
// the tally and the number of open scopes thread_local in its own program file and hands both to the
// scope; a scope is used on the thread that opened it.

namespace duvo::testing
{

class CountingScope
{
public:
    CountingScope(long const& threadTally, int& threadOpenScopes)
        : tally(threadTally), openScopes(threadOpenScopes), start(threadTally)
    {
        ++openScopes;
    }
    ~CountingScope() { --openScopes; }
    CountingScope(CountingScope const&) = delete;
    CountingScope& operator=(CountingScope const&) = delete;
    // Events of this thread since the scope began.
    long count() const { return tally - start; }

private:
    long const& tally;
    int& openScopes;
    long start;
};

} // namespace duvo::testing
