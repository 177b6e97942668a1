#pragma once

#include "core/ThreadSet.h"

namespace duvo
{

// Tells whether the calling thread is one that plays audio blocks: a thread inside a host's process call
// (a Scope is open on it), or one that runs under a real-time policy. Hosts may play from several threads
// (a pool that hands each block to whichever thread is free) and apply automation on any of them just
// before the block, so "the thread of the last block" is no test: every such thread must be treated alike.
// Work that may make system calls (rousing a sleeping worker) is left to the other threads.
//
// The threads inside a scope are kept in a table shared by the process (ThreadSet), not in thread-local
// storage: one entry per thread, however deep its scopes nest (the VST3 client opens one around the
// host's process call and the engine another inside it), with room for far more threads than a host's
// pool. Only when that is full are the threads beyond it told apart by their scheduling alone.
//
// Threads: any. Never allocates; isCurrent makes one system call (the scheduling policy) on a thread that
// is not inside a scope, none inside one.
class ProcessingThread
{
public:
    // Marks the calling thread as inside a process call for as long as it lives (scopes may nest; an inner
    // one changes nothing).
    class Scope
    {
    public:
        Scope() noexcept;
        Scope(Scope const&) = delete;
        Scope& operator=(Scope const&) = delete;

    private:
        ThreadSet::Scope inside;
    };

    // True inside a Scope, or under a real-time policy (SCHED_FIFO, SCHED_RR, SCHED_DEADLINE).
    static bool isCurrent() noexcept;
};

} // namespace duvo
