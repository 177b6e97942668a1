#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace duvo
{

// A list of listener pointers that any thread, the audio thread included, may walk without a lock, a wait,
// an allocation or a free, while the message thread adds and removes listeners.
//
// Copy-on-write: a writer copies the list, publishes the copy and keeps the old one until no walk can
// still see it. Walkers announce themselves in one of two counters (chosen by the generation) before they
// read the pointer; a writer flips the generation and waits for the old counter to drain, twice, before it
// frees the old list. Writers serialise on a mutex.
//
// Threads: forEach and get on any thread; add and remove on the message thread. remove returns only once
// no other thread is still walking a list that holds the removed listener, so a listener may be destroyed
// right after removing itself; a listener may remove itself from inside its own callback (its own walk is
// not waited for). Allocation: add, remove and get allocate; forEach does not.
template <typename Listener> class LockFreeListenerList
{
public:
    using Snapshot = std::vector<Listener*>;

    LockFreeListenerList() : currentList(std::make_unique<Snapshot const>())
    {
        list.store(currentList.get());
    }

    LockFreeListenerList(LockFreeListenerList const&) = delete;
    LockFreeListenerList& operator=(LockFreeListenerList const&) = delete;

    // Appends the listener (no duplicate check).
    void add(Listener* listener)
    {
        std::lock_guard const lock(writeMutex);
        auto next = std::make_unique<Snapshot>(*currentList);
        next->push_back(listener);
        replace(std::move(next));
    }

    // Removes every entry of the listener, then waits for the walks of other threads that may still call it.
    void remove(Listener* listener)
    {
        std::lock_guard const lock(writeMutex);
        auto next = std::make_unique<Snapshot>(*currentList);
        std::erase(*next, listener);
        replace(std::move(next));
    }

    // A copy of the current listeners in registration order.
    Snapshot get() const
    {
        Walk const walk(*this);
        return walk.listeners();
    }

    // Calls fn(listener) for every listener of the current snapshot, in registration order. An exception
    // from a listener ends the walk and passes to the caller.
    template <typename Fn> void forEach(Fn&& fn) const
    {
        Walk const walk(*this);
        for (Listener* listener : walk.listeners())
            fn(*listener);
    }

private:
    // The walks in progress on this list and the threads that make them, so that a listener that changes
    // the list from inside a callback does not wait for its own walk. A fixed table of slots claimed with
    // atomics: no allocation and no thread-local storage (which a dlopen'ed plug-in may only get lazily,
    // allocating, on a thread's first use). A walk that finds every slot taken goes unrecorded; it is
    // still waited for, so a listener must then not change the list from inside that walk.
    struct WalkRecord
    {
        std::atomic<std::thread::id> thread{};
        std::atomic<int> counter{0};
    };
    static constexpr int numWalkRecords = 64;
    static_assert(std::atomic<std::thread::id>::is_always_lock_free);

    // Claims a free record for the calling thread's walk in `counter`; -1 when all are taken.
    int recordWalk(int counter) const
    {
        std::thread::id const self = std::this_thread::get_id();
        for (int i = 0; i < numWalkRecords; ++i)
        {
            WalkRecord& record = walkRecords[static_cast<std::size_t>(i)];
            std::thread::id free{};
            if (record.thread.load(std::memory_order_relaxed) == free &&
                record.thread.compare_exchange_strong(free, self, std::memory_order_acquire))
            {
                record.counter.store(counter, std::memory_order_relaxed);
                return i;
            }
        }
        return -1;
    }

    void releaseWalk(int index) const
    {
        if (index >= 0)
            walkRecords[static_cast<std::size_t>(index)].thread.store(std::thread::id{},
                                                                      std::memory_order_release);
    }

    // The calling thread's walks of this list in `counter` (any counter for -1). Only this thread writes
    // records that name it, so what it reads of its own is exact.
    int ownWalks(int counter) const
    {
        std::thread::id const self = std::this_thread::get_id();
        int count = 0;
        for (WalkRecord const& record : walkRecords)
            if (record.thread.load(std::memory_order_relaxed) == self &&
                (counter < 0 || record.counter.load(std::memory_order_relaxed) == counter))
                ++count;
        return count;
    }

    class Walk
    {
    public:
        explicit Walk(LockFreeListenerList const& l) : owner(l)
        {
            counter = static_cast<int>(owner.generation.load() & 1u);
            owner.activeWalks[counter].fetch_add(1);
            record = owner.recordWalk(counter);
            // Read after announcing: a writer that has not seen this walk has published its list before.
            snapshot = owner.list.load();
        }

        ~Walk()
        {
            owner.releaseWalk(record);
            owner.activeWalks[counter].fetch_sub(1);
        }

        Walk(Walk const&) = delete;
        Walk& operator=(Walk const&) = delete;

        Snapshot const& listeners() const { return *snapshot; }

    private:
        LockFreeListenerList const& owner;
        int counter = 0;
        int record = -1; // this walk's slot in walkRecords, -1 when unrecorded
        Snapshot const* snapshot = nullptr;
    };

    // Publishes a new list and waits until no walk on another thread can still see the old one.
    void replace(std::unique_ptr<Snapshot const> next)
    {
        retiredLists.push_back(std::move(currentList));
        currentList = std::move(next);
        list.store(currentList.get());

        // Two flips: a walk that read the generation before an earlier writer's flip may sit in either
        // counter while holding the list replaced here.
        for (int phase = 0; phase < 2; ++phase)
        {
            int const old = static_cast<int>(generation.fetch_add(1) & 1u);
            while (activeWalks[old].load() > ownWalks(old))
                std::this_thread::yield();
        }

        // Lists this thread is still walking (a listener changing the list from its callback) stay until a
        // later change made outside any walk.
        if (ownWalks(-1) == 0)
            retiredLists.clear();
    }

    std::atomic<Snapshot const*> list{nullptr};
    mutable std::atomic<unsigned> generation{0};
    mutable std::atomic<int> activeWalks[2] = {0, 0};
    mutable std::array<WalkRecord, numWalkRecords> walkRecords{};
    std::mutex writeMutex;
    std::unique_ptr<Snapshot const> currentList;
    std::vector<std::unique_ptr<Snapshot const>> retiredLists;
};

} // namespace duvo
