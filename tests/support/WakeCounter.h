#pragma once

// Counts the futex wake-ups (the system call that wakes a sleeping thread) the current thread makes through
// the C library's syscall(), while a WakeCounter::Scope lives. The test program's own syscall() replaces the
// C library's for the whole process (the C++ library's atomic notify and semaphores, and the engine's
// doorbells, call it) and forwards every call; outside a scope nothing is counted.

namespace duvo::testing
{

class WakeCounter
{
public:
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(Scope const&) = delete;
        Scope& operator=(Scope const&) = delete;
        // Wake-ups this thread made since the scope began.
        long count() const;

    private:
        long start;
    };

    // True when this program's syscall() counts (checked by making a wake-up with nobody waiting).
    static bool isHooked();
};

} // namespace duvo::testing
