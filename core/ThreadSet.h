#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace duvo
{

// A set of threads: a thread belongs to it while a Scope opened on the set lives on that thread. Scopes
// nest: the outermost one on a thread holds its entry, and the ones inside it mark nothing new and release
// nothing, so a thread takes one entry however deep it is nested.
//
// The members are kept in a table shared by the whole process, not in thread-local storage: the plug-in
// is a library the host loads at run time, whose thread-local storage is set up (allocated) on each
// thread's first use of it, a host's audio thread included, and trips some leak checkers. The table holds
// far more threads than any host's pool of process threads; when it is full, a thread entering a scope is
// not a member (callers must have another answer for it).
//
// A thread's entry is found by its handle: the search starts at an entry chosen by a hash of the handle and
// goes on to the next ones, as far as the longest distance any thread has had to go from its starting entry
// (which only grows). A lookup thus reads a few entries, however large the table. Only a thread itself ever
// writes or clears its own handle, so what it reads of its own entry is current, and entries that other
// threads free or take meanwhile (anywhere in the searched run) neither hide nor fake it.
//
// Threads: any. Never allocates, never makes a system call. Constant-initialised, so a set with static
// storage is ready before any code runs.
class ThreadSet
{
public:
    static constexpr std::size_t capacity = 1024;

    constexpr ThreadSet() = default;
    ThreadSet(ThreadSet const&) = delete;
    ThreadSet& operator=(ThreadSet const&) = delete;

    // Makes the calling thread a member for as long as it lives (a scope inside another on the same thread
    // changes nothing). Scopes on a thread end in the reverse order they began.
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
    static_assert((capacity & (capacity - 1)) == 0, "the search wraps around with a mask");

    // The entry holding `thread`, or capacity.
    std::size_t find(unsigned long thread) const noexcept;

    // The handles of the member threads, one entry per thread; 0 marks a free entry.
    std::array<std::atomic<unsigned long>, capacity> threads{};
    // How far past its starting entry any thread has ever had to go to find a free one.
    std::atomic<std::size_t> longestProbe{0};
};

} // namespace duvo
