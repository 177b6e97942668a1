#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace duvo
{

// A set of threads: a thread belongs to it while a Scope opened on the set lives on that thread (scopes may
// nest). The members are kept in a small table shared by the whole process, not in thread-local storage: the
// plug-in is a library the host loads at run time, whose thread-local storage is set up (allocated) on
// each thread's first use of it, a host's audio thread included, and trips some leak checkers. When more
// threads are inside scopes at once than the table holds, the others are not members.
//
// Threads: any. Never allocates, never makes a system call. Constant-initialised, so a set with static
// storage is ready before any code runs.
class ThreadSet
{
public:
    static constexpr std::size_t capacity = 64;

    constexpr ThreadSet() = default;
    ThreadSet(ThreadSet const&) = delete;
    ThreadSet& operator=(ThreadSet const&) = delete;

    // Makes the calling thread a member for as long as it lives.
    class Scope
    {
    public:
        explicit Scope(ThreadSet& set) noexcept;
        ~Scope();
        Scope(Scope const&) = delete;
        Scope& operator=(Scope const&) = delete;

    private:
        ThreadSet& set;
        std::size_t slot; // the table entry it holds, or capacity for none
    };

    // True while the calling thread is inside a scope on this set.
    bool containsCurrentThread() const noexcept;

private:
    // The handles of the threads inside a scope, one entry per open scope; 0 marks a free entry.
    std::array<std::atomic<unsigned long>, capacity> threads{};
};

} // namespace duvo
