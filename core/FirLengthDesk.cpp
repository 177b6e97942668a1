#include "core/FirLengthDesk.h"
#include "core/FirPartition.h"

#include <new>
#include <utility>

namespace duvo::audio
{

FirFilter::LengthDesk::LengthDesk() : workspace(std::make_unique<Workspace>())
{
    // Filled by the processing thread within this capacity: it never grows there.
    responses.reserve(static_cast<std::size_t>(maxResponses));
}

FirFilter::LengthDesk::~LengthDesk() = default;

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
    loadId = filter.loadId;
    // Copies of the handles (reference counts) into slots serve emptied: nothing is freed here.
    for (Signal32 const& response : filter.impulseResponses)
        responses.push_back(response);
    requests.fetch_add(1, std::memory_order_relaxed);
    state.store(State::requested, std::memory_order_release);
    if (doorbell)
        doorbell();
    return true;
}

bool FirFilter::LengthDesk::serve()
{
    if (state.load(std::memory_order_acquire) != State::requested)
        return false;
    state.store(State::building, std::memory_order_relaxed);
    // Released here, before the next offer: the processing thread only ever moves into an empty slot.
    retired.reset();
    bool built = false;
    try
    {
        workspace->ensureFft(2 * transformHalf, irChannels);
        auto partition =
            std::make_unique<Partition>(irChannels, numIRs, 0, transformHalf, blocks.depth, plans, length);
        partition->tapEnd = blocks.tapEnd;
        partition->coverage = blocks.coverage;
        partition->setImpulseResponses(responses, blocks.tapEnd, *workspace);
        offered = std::move(partition);
        offeredLoadId = loadId;
        offeredLength = length;
        built = true;
    }
    catch (std::bad_alloc const&)
    {
        // Nothing offered: the filter keeps its head for this length and may ask again.
    }
    // The stores are let go of here, where freeing is allowed.
    responses.clear();
    if (built)
        builds.fetch_add(1, std::memory_order_relaxed);
    state.store(built ? State::offered : State::empty, std::memory_order_release);
    return built;
}

} // namespace duvo::audio
