#include "core/FirBlockPartitionCache.h"
#include "core/FirLengthDesk.h"
#include "core/FirPartition.h"

#include <algorithm>
#include <utility>

namespace duvo::audio
{

using namespace firkernels;

FirFilter::BlockPartitionCache::BlockPartitionCache() = default;
FirFilter::BlockPartitionCache::~BlockPartitionCache() = default;

std::size_t FirFilter::BlockPartitionCache::slotFor(int b)
{
    std::size_t slot = 0;
    while ((minBlockPartitionSize << slot) < b)
        ++slot;
    return slot;
}

int FirFilter::BlockPartitionCache::transformHalfFor(int b)
{
    return minBlockPartitionSize << slotFor(b);
}

void FirFilter::BlockPartitionCache::use(Partition* partition, int b)
{
    current = partition;
    currentLength = partition != nullptr ? b : -1;
    if (partition != nullptr)
    {
        touch(*partition);
        partition->clearQueues();
    }
}

void FirFilter::BlockPartitionCache::clear()
{
    current = nullptr;
    for (auto& entry : entries)
        entry.reset();
}

void FirFilter::BlockPartitionCache::touch(Partition& partition)
{
    partition.lastUsed = ++useClock;
}

int FirFilter::BlockPartitionCache::find(int b) const
{
    // One entry per power of two; lengths that are not powers of two share the entries after them.
    if (isPowerOfTwo(b))
        return entries[slotFor(b)] ? static_cast<int>(slotFor(b)) : -1;
    for (std::size_t entry = numBlockPartitionSlots; entry < entries.size(); ++entry)
        if (entries[entry] && entries[entry]->hop == b)
            return static_cast<int>(entry);
    return -1;
}

int FirFilter::BlockPartitionCache::entryToFill(int b, std::uint32_t kept) const
{
    if (isPowerOfTwo(b))
        return static_cast<int>(slotFor(b));
    if (int const found = find(b); found >= 0)
        return found;
    int chosen = -1;
    for (std::size_t entry = numBlockPartitionSlots; entry < entries.size(); ++entry)
    {
        Partition const* cached = entries[entry].get();
        if ((kept & (std::uint32_t{1} << entry)) != 0 || (cached != nullptr && cached == current))
            continue;
        if (cached == nullptr)
            return static_cast<int>(entry);
        if (chosen < 0 || cached->lastUsed < entries[static_cast<std::size_t>(chosen)]->lastUsed)
            chosen = static_cast<int>(entry);
    }
    return chosen;
}

bool FirFilter::BlockPartitionCache::laidOutForItsLength(FirFilter const& owner, Partition const& partition)
{
    FirLayout::BlockLayout const blocks = owner.blockLayout(partition.hop);
    return partition.depth == blocks.depth && partition.coverage == blocks.coverage;
}

void FirFilter::BlockPartitionCache::reload(FirFilter const& owner, Workspace& ws)
{
    for (auto& cached : entries)
    {
        if (!cached)
            continue;
        FirLayout::BlockLayout const blocks = owner.blockLayout(cached->hop);
        bool const isCurrent = cached.get() == current;
        if (blocks.depth != cached->depth)
        {
            ws.ensureFft(cached->fftSize, owner.irChannels);
            ws.ensureOperands(blocks.depth * owner.irChannels);
            cached = std::make_unique<Partition>(owner.irChannels, owner.numIRs, 0, cached->size,
                                                 blocks.depth, cached->plansUsed(), cached->hop);
            if (isCurrent)
                current = cached.get();
        }
        cached->tapEnd = blocks.tapEnd;
        cached->coverage = blocks.coverage;
        cached->setImpulseResponses(owner.impulseResponses, cached->tapEnd, ws);
        cached->stale = false;
    }
}

FirFilter::Partition* FirFilter::BlockPartitionCache::ready(FirFilter const& owner, int b)
{
    int const entry = find(b);
    if (entry < 0)
        return nullptr;
    Partition* cached = entries[static_cast<std::size_t>(entry)].get();
    return cached->stale || !laidOutForItsLength(owner, *cached) ? nullptr : cached;
}

FirFilter::Partition* FirFilter::BlockPartitionCache::built(FirFilter& owner, int b)
{
    if (Partition* readyOne = ready(owner, b))
    {
        touch(*readyOne);
        return readyOne;
    }
    // Transforms of twice the power of two that holds the block (allocates; the plans were made at load).
    std::unique_ptr<Partition>& cached = entries[static_cast<std::size_t>(entryToFill(b))];
    if (cached && cached.get() == current)
        owner.dropBlockPartition(); // replaced in its entry: the next block selects again
    int const transformHalf = transformHalfFor(b);
    Workspace& ws = *owner.workspace;
    FirLayout::BlockLayout const blocks = owner.blockLayout(b);
    ws.ensureFft(2 * transformHalf, owner.irChannels);
    ws.ensureOperands(blocks.depth * owner.irChannels);
    cached = std::make_unique<Partition>(owner.irChannels, owner.numIRs, 0, transformHalf, blocks.depth,
                                         ws.blockPlans[slotFor(b)], b);
    cached->tapEnd = blocks.tapEnd;
    cached->coverage = blocks.coverage;
    cached->setImpulseResponses(owner.impulseResponses, cached->tapEnd, ws);
    touch(*cached);
    return cached.get();
}

void FirFilter::BlockPartitionCache::prepareSteadyLengths(FirFilter& owner, int blockSize)
{
    // The longest itself when it is not a power of two, then the lengths the desk has seen held steady, most
    // recent first, as many as the entries hold beside a partition in use for another such length (which
    // stays: a load keeps it up to date).
    std::array<int, numSteadyLengthSlots + 1> wanted{};
    std::size_t count = 0;
    auto const isWanted = [&](int b)
    {
        auto const end = wanted.begin() + static_cast<std::ptrdiff_t>(count);
        return std::find(wanted.begin(), end, b) != end;
    };
    auto const want = [&](int b)
    {
        if (b >= 1 && b <= blockSize && !isPowerOfTwo(b) && owner.servesBlockPartition(b) && !isWanted(b))
            wanted[count++] = b;
    };
    want(blockSize);
    if (owner.lengthDesk != nullptr)
        for (int const steady : owner.lengthDesk->getSteadyLengths())
            want(steady);
    bool const otherInUse = current != nullptr && !isPowerOfTwo(currentLength);
    std::size_t const room = numSteadyLengthSlots - (otherInUse && !isWanted(currentLength) ? 1 : 0);
    // Built in reverse, so that the most wanted is the most recently used.
    for (std::size_t i = std::min(count, room); i-- > 0;)
        built(owner, wanted[i]);
}

void FirFilter::BlockPartitionCache::tradeWith(BlockPartitionCache& theirs, FirFilter& owner)
{
    std::uint32_t refreshed = 0; // entries that hold the new response
    for (std::unique_ptr<Partition>& other : theirs.entries)
    {
        if (!other || other->stale || !owner.fitsWorkspace(other->size, other->depth) ||
            !laidOutForItsLength(owner, *other))
            continue;
        int const found = find(other->hop);
        int const target = found >= 0 ? found : entryToFill(other->hop, refreshed);
        if (target < 0)
            continue;
        std::unique_ptr<Partition>& mine = entries[static_cast<std::size_t>(target)];
        if (mine && mine->hop == other->hop && mine->samePlacement(*other))
        {
            mine->swapSpectra(*other);
            other->stale = true;
        }
        else if (mine.get() != current)
        {
            std::swap(mine, other);
            if (other)
                other->stale = true;
        }
        else
            continue; // in use and laid out otherwise: out of date below
        mine->stale = false;
        touch(*mine);
        refreshed |= std::uint32_t{1} << target;
    }
    for (std::size_t entry = 0; entry < entries.size(); ++entry)
    {
        std::unique_ptr<Partition>& mine = entries[entry];
        if (!mine || (refreshed & (std::uint32_t{1} << entry)) != 0)
            continue;
        mine->stale = true;
        if (mine.get() == current)
            owner.dropBlockPartition();
    }
}

void FirFilter::BlockPartitionCache::ask(FirFilter const& owner, int b) const
{
    int const transformHalf = transformHalfFor(b);
    FirLayout::BlockLayout const blocks = owner.blockLayout(b);
    // Only a partition the workspace can run without growing (blocks no longer than prepared).
    if (!owner.fitsWorkspace(transformHalf, blocks.depth))
        return;
    owner.lengthDesk->request(owner, b, transformHalf, blocks, owner.workspace->blockPlans[slotFor(b)]);
}

void FirFilter::BlockPartitionCache::takeOffer(FirFilter const& owner)
{
    LengthDesk& desk = *owner.lengthDesk;
    int b = 0;
    std::unique_ptr<Partition>* const offer = desk.offerFor(owner.loadId, b);
    if (offer == nullptr)
        return;
    // Taken into its entry (a length that is not a power of two in place of the least recently used one)
    // unless the entry holds the partition in use (the host went back to that length meanwhile, and it is
    // ready); the desk releases what leaves here.
    if (owner.servesBlockPartition(b) && owner.fitsWorkspace((*offer)->size, (*offer)->depth))
    {
        int const target = entryToFill(b);
        if (target >= 0)
        {
            std::unique_ptr<Partition>& entry = entries[static_cast<std::size_t>(target)];
            if (entry.get() != current || current == nullptr)
            {
                std::swap(entry, *offer);
                touch(*entry);
            }
        }
    }
    desk.closeOffer();
}

void FirFilter::BlockPartitionCache::zeroQueues()
{
    for (auto& cached : entries)
        if (cached)
            cached->zeroQueues();
}

void FirFilter::BlockPartitionCache::clearQueues()
{
    for (auto& cached : entries)
        if (cached)
            cached->clearQueues();
}

} // namespace duvo::audio
