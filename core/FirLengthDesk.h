#pragma once

#include "core/FirFilter.h"
#include "core/FirKernels.h"
#include "core/FirLayout.h"
#include "core/Signal.h"

#include <array>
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
// A filter on the desk (FirFilter::joinLengthDesk) never builds a block partition while it processes live.
// A block length it has nothing ready for (a power of two whose partition its last response change left
// out of date, or a length that is not a power of two once it has held steady) is served by the
// time-domain head and the stages, which give the same output, and asked for here. The thread that serves
// the desk (serve) builds the partition from the request and offers it to the filter that asked, named by
// its load (the response it had when it asked); that filter takes it in at its next block (a pointer
// trade, no allocation), and the partition it replaces is released by the next serve or by the desk. The
// request shares the filter's response stores rather than copying them: a store is never written while
// shared.
//
// One request at a time. Only the filter that asked takes the offer, and only while it still has that
// load: one whose response changes (a reload, a swap) or that leaves play (leaveLengthDesk) withdraws its
// claim, and what was built for it is let go of, by serve when it finishes, or by the next filter on the
// desk that sees it offered. Filters that only read the desk (set with setLengthDesk but not on it: an
// owner's designs and rebuilds while they are prepared and primed on its update thread) never touch the
// request, the offer or what was retired: they build what they need in place.
//
// The desk also keeps the powers of two the filters on it have played and the latest few lengths that are
// not powers of two they have held steady (most recent first), so that filters prepared later (rebuilds,
// designs) are prepared for them as well: what the host has been playing is ready from their first block.
//
// Offline (setOffline) the filters build what they need in place, in the block that needs it, as a
// filter without a desk does: a render then does not depend on when a worker gets round to it.
//
// Threads. The processing side is the thread that drives the filters on the desk: the host's audio thread
// while it plays, or a thread that holds the owner's lock while no block runs (a prepare); one at a time.
// The state says who may touch the rest:
// - empty: the processing side may write a request (request) and sets the state to requested;
// - requested: serve claims it (to building); the processing side may only withdraw the claim;
// - building: serve reads the request, frees what was retired, builds, and offers (to offered) or, when
//   the claim was withdrawn or the build failed, lets go of everything (to empty);
// - offered: the processing side takes the offer or lets go of it into `retired` (to empty).
// The claim itself is an atomic the processing side writes and serve reads. serve runs on one thread at a
// time and allocates; setDoorbell before any filter uses the desk; setOffline and the queries from any
// thread. The desk outlives every filter on it while that filter processes.
class FirFilter::LengthDesk
{
public:
    // Responses per request at most; a filter with more never asks (it keeps the head for such lengths).
    static constexpr int maxResponses = 64;
    // Lengths that are not powers of two kept for filters prepared later: as many as a filter holds.
    static constexpr int numSteadyLengths = FirFilter::numSteadyLengthSlots;
    using SteadyLengths = std::array<int, numSteadyLengths>;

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

    // Builds the partition asked for, if any, and offers it to the filter that asked; true when it offered
    // one. Allocates. Whatever way the build fails, the request is let go of and the desk is empty again
    // (the filter asks once more at a later block); an exception other than std::bad_alloc is passed on.
    bool serve();
    // True while a request waits to be served.
    bool hasRequest() const { return state.load(std::memory_order_acquire) == State::requested; }

    // While set, filters using the desk build what their blocks need in place (an offline render).
    void setOffline(bool offline) { inPlace.store(offline, std::memory_order_relaxed); }
    bool isOffline() const { return inPlace.load(std::memory_order_relaxed); }

    // The latest lengths that are not powers of two the filters on the desk have played steadily, most
    // recent first, 0 where there are fewer.
    SteadyLengths getSteadyLengths() const;
    // True when a filter on the desk has played blocks of b samples (a power of two it serves).
    bool hasPlayed(int b) const { return (playedPowers.load(std::memory_order_relaxed) & bitOf(b)) != 0; }

    // Requests made and partitions offered since construction.
    long getNumOfRequests() const { return requests.load(std::memory_order_relaxed); }
    long getNumOfBuilds() const { return builds.load(std::memory_order_relaxed); }

    // For tests: called by serve before each build; what it throws fails that build as a real failure
    // would. Set while the desk is not served.
    void setBuildFault(std::function<void()> fault) { buildFault = std::move(fault); }

private:
    friend class FirFilter;

    enum class State
    {
        empty,     // the processing side may ask
        requested, // the request waits for serve
        building,  // serve is building it
        offered    // the partition waits for the filter that asked
    };

    // Processing side. Asks for the block partition of blocks of `length` samples for `filter` (its load,
    // responses, layout and plans given); false when the desk is busy with another request.
    bool request(FirFilter const& filter, int length, int transformHalf, FirLayout::BlockLayout blocks,
                 firkernels::FftPlans plans);
    // Processing side. The partition offered to the filter whose load is `load` (its block length in
    // `length`), to be traded into the filter, then closeOffer; null when the desk offers that filter
    // nothing. An offer whose claim was withdrawn is let go of here.
    std::unique_ptr<Partition>* offerFor(std::uint64_t load, int& length);
    // Processing side, after offerFor: what is left in the offer is retired and the desk is empty.
    void closeOffer();
    // Processing side: the filter whose load is `load` no longer wants what it asked for.
    void withdraw(std::uint64_t load);
    // Processing side: the length that has held steady, and a power of two played.
    void noteSteadyLength(int length);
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
    // serve's build from the request (allocates; may throw).
    std::unique_ptr<Partition> build();
    // serve: lets go of the request's stores and empties the desk.
    void releaseRequest();

    std::atomic<State> state{State::empty};
    // The load of the filter whose request is out; 0 once it withdrew (or none).
    std::atomic<std::uint64_t> claimant{0};
    // The request: written by the processing side while empty, read by serve while building.
    int length = 0;
    int transformHalf = 0;
    FirLayout::BlockLayout blocks{};
    int numIRs = 0;
    int irChannels = 0;
    firkernels::FftPlans plans{};
    std::vector<Signal32> responses; // shares the filter's stores; capacity maxResponses
    // The offer: written by serve while building, taken by the processing side while offered.
    std::unique_ptr<Partition> offered;
    int offeredLength = 0;
    // What the processing side let go of while offered (into an empty slot); freed by the next serve.
    std::unique_ptr<Partition> retired;
    std::unique_ptr<Workspace> workspace; // serve's

    std::function<void()> doorbell;
    std::function<void()> buildFault;
    std::atomic<bool> inPlace{false};
    // The steady lengths, 16 bits each, most recent in the lowest: written by the processing side only, read
    // by any thread.
    std::atomic<std::uint64_t> steadyLengths{0};
    static_assert(numSteadyLengths * 16 <= 64 && maxBlockPartitionSize < 0x10000);
    std::atomic<std::uint32_t> playedPowers{0}; // bit k: blocks of 64 << k samples
    std::atomic<long> requests{0};
    std::atomic<long> builds{0};
};

} // namespace duvo::audio
