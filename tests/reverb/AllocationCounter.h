#pragma once

// Counts heap allocations made by the current thread while an AllocationCounter::Scope lives. The test
// program's operator new calls AllocationCounter::noteAllocation; outside a scope nothing is counted, so
// other tests of the program are not affected.

namespace duvo::audio::testing
{

class AllocationCounter
{
public:
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(Scope const&) = delete;
        Scope& operator=(Scope const&) = delete;
        // Allocations of this thread since the scope began.
        long count() const;

    private:
        long start;
    };

    static void noteAllocation();
    // True when this program's operator new reports to the counter (checked by allocating once).
    static bool isHooked();
};

} // namespace duvo::audio::testing
