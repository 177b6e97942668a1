#pragma once

// Counts heap allocations and frees made by the current thread while an AllocationCounter::Scope lives.
// The test program's operator new and delete call noteAllocation and noteFree; outside a scope nothing is
// counted, so other tests of the program are not affected. With DUVO_TRACE_ALLOCATIONS set in the
// environment every counted call also prints its call stack to stderr (to find where it comes from).

#include "support/CountingScope.h"

namespace duvo::audio::testing
{

class AllocationCounter
{
public:
    // count(): allocations of this thread since the scope began.
    class Scope : public ::duvo::testing::CountingScope
    {
    public:
        Scope();
        // Frees of this thread since the scope began.
        long frees() const;

    private:
        long freeStart;
    };

    static void noteAllocation();
    static void noteFree(void* p);
    // True when this program's operator new reports to the counter (checked by allocating once).
    static bool isHooked();
};

} // namespace duvo::audio::testing
