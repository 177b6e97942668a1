#pragma once

namespace duvo
{

// Tells whether the calling thread is one that plays audio blocks: a thread inside a host's process call
// (a Scope is open on it), or one that runs under a real-time policy. Hosts may play from several threads
// (a pool that hands each block to whichever thread is free) and apply automation on any of them just
// before the block, so "the thread of the last block" is no test: every such thread must be treated alike.
// Work that may make system calls (rousing a sleeping worker) is left to the other threads.
//
// Threads: any. Scope is opened and closed on one thread; isCurrent makes one system call (the scheduling
// policy) on a thread without an open scope, none inside one. Never allocates.
class ProcessingThread
{
public:
    // Marks the calling thread as inside a process call for as long as it lives (scopes nest).
    class Scope
    {
    public:
        Scope() noexcept;
        ~Scope();
        Scope(Scope const&) = delete;
        Scope& operator=(Scope const&) = delete;
    };

    // True inside a Scope, or under a real-time policy (SCHED_FIFO, SCHED_RR, SCHED_DEADLINE).
    static bool isCurrent() noexcept;
    // True inside a Scope (no system call).
    static bool isInsideProcessCall() noexcept;
};

} // namespace duvo
