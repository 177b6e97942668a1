#pragma once

#include "core/FirFilter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace duvo::audio
{

// The block partitions a filter keeps ready, and the one in use among them.
//
// One entry per power of two from minBlockPartitionSize to maxBlockPartitionSize, then numSteadyLengthSlots
// entries that lengths that are not powers of two share: a new such length goes to an empty one, or else
// replaces the least recently used one that is not in use (every use of a partition stamps it from the
// cache's use clock). A partition is built for the filter's response (built), reloaded when the response
// changes (reload), traded with another filter's counterpart when the filter takes that filter's response
// (tradeWith), asked of the filter's length desk (ask) and taken from it (takeOffer). prepareSteadyLengths
// makes ready the lengths that are not powers of two a filter is prepared for.
//
// The operations that need the owner's response, layout or workspace are given the owner (the filter this
// cache belongs to); those that may drop the partition in use have the owner drop it, so that its stages
// follow (FirFilter::dropBlockPartition).
//
// Threads and allocation: as the filter that owns it. built, reload and prepareSteadyLengths allocate (not
// while the filter plays live on a desk); the others allocate and free nothing.
class FirFilter::BlockPartitionCache
{
public:
    BlockPartitionCache();
    ~BlockPartitionCache();
    BlockPartitionCache(BlockPartitionCache const&) = delete;
    BlockPartitionCache& operator=(BlockPartitionCache const&) = delete;

    // The cache entry (and plans) of the power of two that holds b; its transforms are twice that long.
    static std::size_t slotFor(int b);
    static int transformHalfFor(int b);

    // The partition in use (null: the head serves the blocks) and the block length it serves (-1: none).
    // A load that drops every partition keeps the length, so that the owner can build it again.
    Partition* inUse() const { return current; }
    int inUseLength() const { return currentLength; }
    // Puts `partition` (an entry, or null for none) in use for blocks of b samples; its delay line of input
    // spectra, out of date after blocks of other lengths, starts again. The owner updates its stages.
    void use(Partition* partition, int b);
    // Nothing in use any more (the owner updates its stages).
    void drop()
    {
        current = nullptr;
        currentLength = -1;
    }
    // Marks the partition in use as just used.
    void touchInUse()
    {
        if (current != nullptr)
            touch(*current);
    }

    // Lets go of every partition; the length in use stays (see inUseLength).
    void clear();
    // Reloads every partition with the owner's response, rebuilt where its layout changed (allocates).
    void reload(FirFilter const& owner, Workspace& ws);
    // The partition of block length b when it is up to date, else null.
    Partition* ready(FirFilter const& owner, int b);
    // The same, built first when missing or out of date (allocates: not while playing live). Replacing the
    // partition in use drops it (the owner's next block selects again).
    Partition* built(FirFilter& owner, int b);
    // Makes ready the lengths that are not powers of two blocks of up to blockSize need: blockSize itself and
    // the steady lengths of the owner's desk, most recent first, as many as the entries hold.
    void prepareSteadyLengths(FirFilter& owner, int blockSize);
    // The owner takes over the response of the filter whose cache is `theirs` (FirFilter::swapResponses):
    // partitions trade spectra with their counterparts of the same length and placement, or are taken over
    // whole where no partition is in use for their length; the rest is out of date (stale) and dropped
    // when in use. Allocates nothing.
    void tradeWith(BlockPartitionCache& theirs, FirFilter& owner);

    // Asks the owner's desk for the partition of block length b, when the owner's workspace can run it
    // without growing. Allocates nothing.
    void ask(FirFilter const& owner, int b) const;
    // Takes in what the owner's desk offers it (into its entry, unless that entry holds the partition in
    // use), or lets go of an offer made for a response no longer loaded. Allocates and frees nothing.
    void takeOffer(FirFilter const& owner);

    // Silences, or forgets, every partition's remembered input spectra.
    void zeroQueues();
    void clearQueues();

private:
    static constexpr std::size_t numEntries = numBlockPartitionSlots + numSteadyLengthSlots;

    // The entry holding the partition of block length b, or -1.
    int find(int b) const;
    // The entry a new partition of length b goes to: its own, or for a length that is not a power of two an
    // empty one or else the least recently used one that is neither in use nor in `kept`; -1 for none.
    int entryToFill(int b, std::uint32_t kept = 0) const;
    void touch(Partition& partition);
    // True when a partition's sub-partitions and coverage are those its block length takes now.
    static bool laidOutForItsLength(FirFilter const& owner, Partition const& partition);

    // One partition per power-of-two length seen, then those of the latest few steady other lengths.
    std::array<std::unique_ptr<Partition>, numEntries> entries;
    Partition* current = nullptr; // one of the entries, or null
    int currentLength = -1;
    std::uint64_t useClock = 0; // counts the uses of the partitions (Partition::lastUsed)
};

} // namespace duvo::audio
