#pragma once

// Allocation counting for the core tests: this program's operator new (AllocationCount.cpp) counts the
// plain allocations of every thread, so a test reads allocationCount() before and after the code it
// watches.

namespace duvo::audio::testing
{

long allocationCount();
// True when the counting operator new is the one in use (a sanitizer runtime may bring its own).
bool allocationsAreCounted();

} // namespace duvo::audio::testing
