#pragma once

// Counts the futex wake-ups (the system call that wakes a sleeping thread) the current thread makes through
// the C library's syscall(), while a WakeCounter::Scope lives. The test program's own syscall() replaces the
// C library's for the whole process (the C++ library's atomic notify and semaphores, and the engine's
// doorbells, call it) and forwards every call; outside a scope nothing is counted.

#include "support/CountingScope.h"

namespace duvo::testing
{

class WakeCounter
{
public:
    // count(): wake-ups this thread made since the scope began.
    class Scope : public CountingScope
    {
    public:
        Scope();
    };

    // True when this program's syscall() counts (checked by making a wake-up with nobody waiting).
    static bool isHooked();
};

} // namespace duvo::testing
