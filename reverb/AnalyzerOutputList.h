#pragma once

#include "core/BaseAudioWriter.h"
#include "core/Signal.h"

#include <array>
#include <atomic>
#include <mutex>

namespace duvo::audio
{

// The level-analyzer outputs of a processor: writers that get every output block, newest registration
// first. The processing thread walks them without a lock, a wait or a heap call, while the message thread
// adds and removes writers.
//
// Two fixed tables: an edit writes the table not in use, publishes it and then waits until no walk that
// may still read the old one is in progress, so that the next edit may overwrite it and a removed writer
// may be destroyed as soon as remove returns.
//
// Threads: write on the processing thread (the audio thread or the latency worker, one block at a time);
// add and remove on any other thread, never from inside a writer's write (that would wait for itself).
// Nothing here allocates.
class AnalyzerOutputList
{
public:
    static constexpr int capacity = 32;

    AnalyzerOutputList() { current.store(&tables[0]); }
    AnalyzerOutputList(AnalyzerOutputList const&) = delete;
    AnalyzerOutputList& operator=(AnalyzerOutputList const&) = delete;

    // Inserts the writer before the others (no duplicate check). std::length_error, nothing changed, when
    // `capacity` entries are registered.
    void add(BaseAudioWriter* writer);
    // Removes every entry of the writer; returns once no walk on another thread can still call it.
    void remove(BaseAudioWriter* writer);
    // Calls write(block) of every writer, newest registration first. An exception from a writer ends the
    // walk and passes on to the caller.
    void write(Signal32 const& block) const;
    int size() const { return current.load()->count; }

private:
    struct Table
    {
        std::array<BaseAudioWriter*, capacity> writers{};
        int count = 0;
    };

    // Makes `next` current and waits for the walks that may still read the table it replaces.
    void publish(Table const* next);
    Table& spareTable() { return current.load() == &tables[0] ? tables[1] : tables[0]; }

    std::array<Table, 2> tables;
    std::atomic<Table const*> current{nullptr};
    // Walks in progress (sequentially consistent with `current`, see publish).
    mutable std::atomic<int> walkers{0};
    std::mutex editMutex; // edits one at a time; never taken by a walk
};

} // namespace duvo::audio
