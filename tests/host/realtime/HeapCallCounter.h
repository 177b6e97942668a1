#pragma once

// The interface of the heap-call counter that the real-time host test preloads into its own process
// (LD_PRELOAD). The counter replaces malloc, calloc, realloc, free, the aligned allocations and every
// operator new and delete of the process, and counts the calls made on the one thread a test marks as its
// audio thread; all calls go on to the C library's allocator. A test reaches these functions through
// dlsym, so the test program itself does not link the counter.

#include <cstdint>

extern "C"
{

    struct DuvoHeapCallCounts
    {
        std::uint64_t allocations; // malloc, calloc, realloc, aligned allocations, operator new (all forms)
        std::uint64_t frees;       // free, operator delete (all forms); null pointers are not counted
    };

    // Counts from now on the calls made on the calling thread (and stops counting the thread marked before).
    // Not itself a heap call; call it on the thread to watch.
    void duvo_heap_counter_watch_this_thread();
    // Stops counting.
    void duvo_heap_counter_watch_no_thread();
    // The counts since the process started.
    DuvoHeapCallCounts duvo_heap_counter_read();
    // The call stacks (return addresses, innermost first) of the first counted calls after the latest
    // duvo_heap_counter_clear_traces, for the test's report: stack k has frames[k * maxFrames ...] and
    // depths[k] entries. Returns how many stacks were kept (at most maxStacks).
    int duvo_heap_counter_traces(void** frames, int* depths, int maxStacks, int maxFrames);
    void duvo_heap_counter_clear_traces();
}
