#pragma once

#include "core/FirFilter.h"
#include "core/FirKernels.h"
#include "core/FirLayout.h"
#include "core/Signal.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace duvo::audio
{

// Where FIR filters that play live get the block partitions of block lengths they have none ready for,
// built on another thread.
//
// A filter that uses a desk never builds a block partition while it processes live. A block length it has
// nothing ready for (a power of two whose partition its last response change left out of date, or a length
// that is not a power of two once it has held steady) is served by the time-domain head and the stages,
// which give the same output, and asked for here. The thread that serves the desk (serve) builds the
// partition from the request and offers it; the filter takes it in at its next block (a pointer trade, no
// allocation), and the partition it replaces is released by the next serve or by the desk. The request
// shares the filter's response stores rather than copying them: a store is never written while shared.
//
// One request at a time: the filters sharing a desk (an owner's filters, driven by one processing thread)
// take turns, and an offer built for a response no longer loaded is let go of by the next filter that sees
// it. The desk also keeps the powers of two its filters have played and the latest steady length that is
// not a power of two, so that filters prepared later (rebuilds, designs) are prepared for them as well:
// what the host has been playing is ready from their first block.
//
// Offline (setOffline) the filters build what they need in place, in the block that needs it, as a
// filter without a desk does: a render then does not depend on when a worker gets round to it.
//
// Threads: the processing thread asks and takes (no allocation, no lock, and one ring of the doorbell per
// request); serve on one thread at a time (allocates); setDoorbell before any filter uses the desk;
// setOffline and the queries from any thread. The desk outlives every filter that uses it while that
// filter processes.
class FirFilter::LengthDesk
{
public:
    // Responses per request at most; a filter with more never asks (it keeps the head for such lengths).
    static constexpr int maxResponses = 64;

    LengthDesk();
    ~LengthDesk();
    LengthDesk(LengthDesk const&) = delete;
    LengthDesk& operator=(LengthDesk const&) = delete;

    // What rings the thread that serves the desk; called on the processing thread right after a request,
    // so it must not block (a worker's doorbell).
    void setDoorbell(std::function<void()> ring) { doorbell = std::move(ring); }
    // The same for the usual server, an owner's worker whose chore is serve(): every request asks `worker`
    // (held by the owner; none once it has stopped) for its chore.
    template <typename Worker> void ringChoreOf(std::unique_ptr<Worker> const& worker)
    {
        setDoorbell(
            [&worker]
            {
                if (worker)
                    worker->requestChore();
            });
    }

    // Builds the partition asked for, if any, and offers it; true when it built one. Allocates.
    bool serve();
    // True while a request waits to be served.
    bool hasRequest() const { return state.load(std::memory_order_acquire) == State::requested; }

    // While set, filters using the desk build what their blocks need in place (an offline render).
    void setOffline(bool offline) { inPlace.store(offline, std::memory_order_relaxed); }
    bool isOffline() const { return inPlace.load(std::memory_order_relaxed); }

    // The latest length that is not a power of two a filter using the desk has played steadily, 0 for none.
    int getSteadyLength() const { return steadyLength.load(std::memory_order_relaxed); }
    // True when a filter using the desk has played blocks of b samples (a power of two it serves).
    bool hasPlayed(int b) const { return (playedPowers.load(std::memory_order_relaxed) & bitOf(b)) != 0; }

    // Requests made and partitions built since construction.
    long getNumOfRequests() const { return requests.load(std::memory_order_relaxed); }
    long getNumOfBuilds() const { return builds.load(std::memory_order_relaxed); }

private:
    friend class FirFilter;

    enum class State
    {
        empty,     // the processing thread may ask
        requested, // the request waits for serve
        building,  // serve is building it
        offered    // the partition waits for the processing thread
    };

    // Asks for the block partition of blocks of `length` samples for `filter` (its slot, layout and plans
    // given); false when the desk is busy with another. Processing thread.
    bool request(FirFilter const& filter, int length, int transformHalf, FirLayout::BlockLayout blocks,
                 firkernels::FftPlans plans);
    // The length that has held steady (processing thread).
    void noteSteadyLength(int length) { steadyLength.store(length, std::memory_order_relaxed); }
    // A power of two played (processing thread, when the length changes).
    void notePlayed(int b)
    {
        if (!hasPlayed(b))
            playedPowers.fetch_or(bitOf(b), std::memory_order_relaxed);
    }
    static std::uint32_t bitOf(int b)
    {
        std::uint32_t bit = 1;
        for (int p = minBlockPartitionSize; p < b && bit != 0; p *= 2)
            bit <<= 1;
        return bit;
    }

    std::atomic<State> state{State::empty};
    // The request, written by the processing thread while empty, read by serve.
    int length = 0;
    int transformHalf = 0;
    FirLayout::BlockLayout blocks{};
    int numIRs = 0;
    int irChannels = 0;
    firkernels::FftPlans plans{};
    std::uint64_t loadId = 0;
    std::vector<Signal32> responses; // shares the filter's stores; capacity maxResponses
    // The offer, written by serve, taken by the processing thread.
    std::unique_ptr<Partition> offered;
    std::uint64_t offeredLoadId = 0;
    int offeredLength = 0;
    // What the processing thread let go of at its last take; released by serve (never on that thread).
    std::unique_ptr<Partition> retired;
    std::unique_ptr<Workspace> workspace;

    std::function<void()> doorbell;
    std::atomic<bool> inPlace{false};
    std::atomic<int> steadyLength{0};
    std::atomic<std::uint32_t> playedPowers{0}; // bit k: blocks of 64 << k samples
    std::atomic<long> requests{0};
    std::atomic<long> builds{0};
};

} // namespace duvo::audio
