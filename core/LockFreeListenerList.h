#pragma once

#include <algorithm>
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
    // The walks the current thread is inside right now (list and counter), so that a listener that
    // changes the list from inside a callback does not wait for its own walk. Fixed size, no allocation.
    struct WalkRecord
    {
        static constexpr int capacity = 32;
        void const* lists[capacity] = {};
        int counters[capacity] = {};
        int depth = 0;
    };

    static WalkRecord& currentWalks()
    {
        static thread_local WalkRecord record;
        return record;
    }

    int ownWalks(int counter) const
    {
        WalkRecord const& walks = currentWalks();
        int count = 0;
        int const recorded = std::min(walks.depth, WalkRecord::capacity);
        for (int i = 0; i < recorded; ++i)
            if (walks.lists[i] == this && (counter < 0 || walks.counters[i] == counter))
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
            WalkRecord& walks = currentWalks();
            if (walks.depth < WalkRecord::capacity)
            {
                walks.lists[walks.depth] = &owner;
                walks.counters[walks.depth] = counter;
            }
            ++walks.depth;
            // Read after announcing: a writer that has not seen this walk has published its list before.
            snapshot = owner.list.load();
        }

        ~Walk()
        {
            WalkRecord& walks = currentWalks();
            --walks.depth;
            if (walks.depth < WalkRecord::capacity)
                walks.lists[walks.depth] = nullptr;
            owner.activeWalks[counter].fetch_sub(1);
        }

        Walk(Walk const&) = delete;
        Walk& operator=(Walk const&) = delete;

        Snapshot const& listeners() const { return *snapshot; }

    private:
        LockFreeListenerList const& owner;
        int counter = 0;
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
    std::mutex writeMutex;
    std::unique_ptr<Snapshot const> currentList;
    std::vector<std::unique_ptr<Snapshot const>> retiredLists;
};

} // namespace duvo
