#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

namespace duvo
{

// Where the audio thread leaves objects it no longer needs (a replaced convolver, a replaced filter
// response), so that their memory is given back on another thread. retire() moves a reference into one of
// a fixed number of slots and never allocates or frees; drain() releases every parked reference.
//
// Threads: one producer at a time (the processing thread) calls retire; drain may run on any other
// thread (the consumers exclude each other with a lock the producer never takes). When every slot is
// taken, retire() releases the reference where it is called, and counts that as an overflow.
class RetirementBin
{
public:
    static constexpr std::size_t numSlots = 16;

    RetirementBin() = default;
    ~RetirementBin() { drain(); }
    RetirementBin(RetirementBin const&) = delete;
    RetirementBin& operator=(RetirementBin const&) = delete;

    // Parks `object` (moved from; empty afterwards). Never allocates; frees only on overflow.
    template <typename T> void retire(std::shared_ptr<T>&& object)
    {
        if (!object)
            return;
        for (Slot& slot : slots)
        {
            if (slot.full.load(std::memory_order_acquire))
                continue;
            slot.object = std::move(object); // shared_ptr<T> to shared_ptr<void>: no allocation
            slot.full.store(true, std::memory_order_release);
            return;
        }
        overflows.fetch_add(1, std::memory_order_relaxed);
        object.reset();
    }

    // Releases every parked reference on the calling thread.
    void drain()
    {
        std::lock_guard<std::mutex> lock(drainMutex);
        for (Slot& slot : slots)
        {
            if (!slot.full.load(std::memory_order_acquire))
                continue;
            std::shared_ptr<void> released = std::move(slot.object);
            slot.full.store(false, std::memory_order_release);
        }
    }

    // References released by retire() itself because every slot was taken.
    int getNumOfOverflows() const { return overflows.load(); }

private:
    struct Slot
    {
        std::shared_ptr<void> object;
        std::atomic<bool> full{false};
    };

    std::array<Slot, numSlots> slots;
    std::mutex drainMutex;
    std::atomic<int> overflows{0};
};

} // namespace duvo
