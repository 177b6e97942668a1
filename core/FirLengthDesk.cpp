#include "core/FirLengthDesk.h"
#include "core/FirPartition.h"

#include <new>
#include <utility>

namespace duvo::audio
{

FirFilter::LengthDesk::LengthDesk() : workspace(std::make_unique<Workspace>())
{
    // Filled by the processing side within this capacity: it never grows there.
    responses.reserve(static_cast<std::size_t>(maxResponses));
}

FirFilter::LengthDesk::~LengthDesk() = default;

FirFilter::LengthDesk::SteadyLengths FirFilter::LengthDesk::getSteadyLengths() const
{
    std::uint64_t const packed = steadyLengths.load(std::memory_order_relaxed);
    SteadyLengths lengths{};
    for (std::size_t i = 0; i < lengths.size(); ++i)
        lengths[i] = static_cast<int>((packed >> (16 * i)) & 0xffffu);
    return lengths;
}

void FirFilter::LengthDesk::noteSteadyLength(int steady)
{
    // Moved to the front; the least recent one falls off the end when the length is new. One word, so that
    // a filter prepared meanwhile on another thread sees the lengths before or after, never a mix.
    SteadyLengths const before = getSteadyLengths();
    if (before[0] == steady)
        return;
    std::uint64_t packed = static_cast<std::uint64_t>(steady);
    std::size_t kept = 1;
    for (std::size_t i = 0; i < before.size() && kept < before.size(); ++i)
        if (before[i] != steady && before[i] != 0)
            packed |= static_cast<std::uint64_t>(before[i]) << (16 * kept++);
    steadyLengths.store(packed, std::memory_order_relaxed);
}

bool FirFilter::LengthDesk::request(FirFilter const& filter, int blockLength, int half,
                                    FirLayout::BlockLayout layout, firkernels::FftPlans fftPlans)
{
    if (filter.numIRs > maxResponses || state.load(std::memory_order_acquire) != State::empty)
        return false;
    length = blockLength;
    transformHalf = half;
    blocks = layout;
    numIRs = filter.numIRs;
    irChannels = filter.irChannels;
    plans = fftPlans;
    // Copies of the handles (reference counts) into slots serve emptied: nothing is freed here.
    for (Signal32 const& response : filter.impulseResponses)
        responses.push_back(response);
    claimant.store(filter.loadId, std::memory_order_release);
    requests.fetch_add(1, std::memory_order_relaxed);
    state.store(State::requested, std::memory_order_release);
    if (doorbell)
        doorbell();
    return true;
}

std::unique_ptr<FirFilter::Partition>* FirFilter::LengthDesk::offerFor(std::uint64_t load, int& offeredFor)
{
    if (state.load(std::memory_order_acquire) != State::offered)
        return nullptr;
    std::uint64_t const claim = claimant.load(std::memory_order_acquire);
    if (claim == 0)
    {
        // Its filter withdrew after serve had looked: nobody takes it.
        closeOffer();
        return nullptr;
    }
    if (claim != load)
        return nullptr; // another filter's, left alone
    offeredFor = offeredLength;
    return &offered;
}

void FirFilter::LengthDesk::closeOffer()
{
    // `retired` is empty while an offer waits: serve freed it before building this one.
    retired = std::move(offered);
    claimant.store(0, std::memory_order_relaxed);
    state.store(State::empty, std::memory_order_release);
}

void FirFilter::LengthDesk::withdraw(std::uint64_t load)
{
    std::uint64_t claim = load;
    if (load == 0 || !claimant.compare_exchange_strong(claim, 0, std::memory_order_acq_rel))
        return;
    // Offered already: let go of at once. Requested or being built: serve lets go of it when it finishes.
    if (state.load(std::memory_order_acquire) == State::offered)
        closeOffer();
}

std::unique_ptr<FirFilter::Partition> FirFilter::LengthDesk::build()
{
    if (buildFault)
        buildFault();
    workspace->ensureFft(2 * transformHalf, irChannels);
    auto partition =
        std::make_unique<Partition>(irChannels, numIRs, 0, transformHalf, blocks.depth, plans, length);
    partition->tapEnd = blocks.tapEnd;
    partition->coverage = blocks.coverage;
    partition->setImpulseResponses(responses, blocks.tapEnd, *workspace);
    return partition;
}

void FirFilter::LengthDesk::releaseRequest()
{
    // The stores are let go of here, where freeing is allowed.
    responses.clear();
    state.store(State::empty, std::memory_order_release);
}

bool FirFilter::LengthDesk::serve()
{
    State expected = State::requested;
    if (!state.compare_exchange_strong(expected, State::building, std::memory_order_acq_rel))
        return false;
    // Released here, before the next offer: the processing side only ever moves into an empty slot.
    retired.reset();
    std::unique_ptr<Partition> partition;
    try
    {
        // Not built at all for a claim withdrawn meanwhile.
        if (claimant.load(std::memory_order_acquire) != 0)
            partition = build();
    }
    catch (std::bad_alloc const&)
    {
        // Nothing offered: the filter keeps its head for this length and may ask again.
    }
    catch (...)
    {
        releaseRequest();
        throw;
    }
    if (!partition || claimant.load(std::memory_order_acquire) == 0)
    {
        releaseRequest();
        return false;
    }
    // The stores are let go of here, before the processing side may ask again.
    responses.clear();
    offered = std::move(partition);
    offeredLength = length;
    builds.fetch_add(1, std::memory_order_relaxed);
    state.store(State::offered, std::memory_order_release);
    return true;
}

} // namespace duvo::audio
