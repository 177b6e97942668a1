#include "core/FirFilter.h"
#include "core/FirBlockPartitionCache.h"
#include "core/FirLengthDesk.h"
#include "core/FirPartition.h"

#include "core/FourierTransform.h"
#include "core/VectorOps.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace duvo::audio
{

using namespace firkernels;

namespace
{

// Every load of every filter gets a number of its own (0 is none).
std::uint64_t nextLoadId()
{
    static std::atomic<std::uint64_t> loads{0};
    return loads.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

// ---- filter -------------------------------------------------------------------------------------

FirFilter::FirFilter()
    : blockPartitions(std::make_unique<BlockPartitionCache>()), workspace(std::make_unique<Workspace>())
{
}

FirFilter::FirFilter(Signal32 const& ir) : FirFilter()
{
    setImpulseResponse(ir);
}

FirFilter::~FirFilter() = default;
FirFilter::FirFilter(FirFilter&&) noexcept = default;
FirFilter& FirFilter::operator=(FirFilter&&) noexcept = default;

void FirFilter::setImpulseResponse(Signal32 const& ir)
{
    // Through a kept one-element list, so that reloading a response of the same shape allocates nothing.
    singleResponse.resize(1);
    singleResponse.front() = ir;
    setMultipleIRs(singleResponse);
}

void FirFilter::setLoadDistribution(bool, int) {}

void FirFilter::setMultipleIRs(std::vector<Signal32> const& irs)
{
    withdrawFromDesk();
    impulseResponses = irs;
    loadId = nextLoadId();
    int const newIRs = static_cast<int>(irs.size());
    int const newChannels = irs.empty() ? 0 : irs.front().getNumOfChannels();
    if (newIRs != numIRs || newChannels != irChannels)
    {
        partitions.clear();
        blockPartitions->clear();
        ring.release();
    }
    numIRs = newIRs;
    irChannels = newChannels;
    int const previousLength = irLength;
    irLength = irs.empty() ? 0 : irs.front().getNumOfSamples();
    headLength = std::min(irLength, directLength);

    Workspace& ws = *workspace;
    if (numIRs > 0 && irChannels > 0 && !ws.blockPlans[0].forward)
        for (int slot = 0; slot < numBlockPartitionSlots; ++slot)
            ws.blockPlans[static_cast<std::size_t>(slot)] = plansFor(2 * (minBlockPartitionSize << slot));

    layout.plan(irLength);

    // Stages of unchanged placement stay (with their queued output); the others are rebuilt
    historyReach = directLength;
    int largest = 0;
    int deepest = 1;
    std::vector<FirLayout::Stage> const& stages = layout.getStages();
    for (std::size_t j = 0; j < stages.size(); ++j)
    {
        FirLayout::Stage const stage = stages[j];
        // (and the same taps of it in use: a shortened response must not leave stale output queued)
        int const extent = stage.offset + stage.depth * stage.size;
        bool const keep = j < partitions.size() && partitions[j]->size == stage.size &&
                          partitions[j]->offset == stage.offset && partitions[j]->depth == stage.depth &&
                          std::min(extent, previousLength) == std::min(extent, irLength);
        if (!keep)
        {
            auto created = std::make_unique<Partition>(irChannels, numIRs, stage.offset, stage.size,
                                                       stage.depth, plansFor(2 * stage.size));
            if (j < partitions.size())
                partitions[j] = std::move(created);
            else
                partitions.push_back(std::move(created));
        }
        historyReach = std::max(historyReach, stage.offset + stage.depth * stage.size);
        largest = std::max(largest, stage.size);
        deepest = std::max(deepest, stage.depth);
    }
    partitions.resize(stages.size());

    ws.ensureFft(2 * std::max(largest, 1), irChannels);
    ws.ensureOperands(deepest * irChannels);
    ws.ensureHead(irChannels, ring.getMaxBlockSize());

    if (irChannels > 0 && (ring.getNumChannels() != irChannels || !ring.hasStorage()))
        ring.allocate(irChannels, ringLengthNeeded());
    ensureRingLength();
    prepareHeads();

    int const rows = numOutputsFor(mode);
    for (auto& partition : partitions)
    {
        partition->prepareOutputs(rows, ring.getMaxBlockSize());
        partition->setImpulseResponses(impulseResponses, irLength, ws);
    }

    // Block partitions seen before are reloaded, and rebuilt when their layout changed.
    blockPartitions->reload(*this, ws);
    updateActivePartitions();
    if (int const b = blockPartitions->inUseLength(); b >= 1 && !blockPartitions->inUse())
    {
        // A different IR or channel count dropped the block partition in use: build it again.
        blockPartitions->drop();
        selectBlockPartition(servesBlockPartition(b) ? b : -1, true);
    }
}

bool FirFilter::swapResponses(FirFilter& other)
{
    if (&other == this || other.numIRs != numIRs || other.irChannels != irChannels ||
        other.irLength != irLength || other.partitions.size() != partitions.size() || numIRs < 1)
        return false;
    for (std::size_t j = 0; j < partitions.size(); ++j)
        if (!partitions[j]->samePlacement(*other.partitions[j]))
            return false;

    // What either asked the desk for was for the response it is about to give up.
    withdrawFromDesk();
    other.withdrawFromDesk();
    std::swap(impulseResponses, other.impulseResponses);
    std::swap(singleResponse, other.singleResponse);
    std::swap(loadId, other.loadId);
    for (std::size_t j = 0; j < partitions.size(); ++j)
        partitions[j]->swapSpectra(*other.partitions[j]);
    // Block partitions: spectra traded with a counterpart of the same length and placement, or the
    // counterpart taken over whole where this filter has none in use for its length; without one, out of
    // date (built again when needed).
    blockPartitions->tradeWith(*other.blockPartitions, *this);
    prepareHeads();
    return true;
}

int FirFilter::numOutputsFor(Mode m) const
{
    switch (m)
    {
    case Mode::summed:
        return numIRs;
    case Mode::perIR:
        return numIRs * irChannels;
    case Mode::unknown:
        break;
    }
    // Not driven yet: several IRs usually mean a matrix (summed), a single IR a per-channel filter.
    return numIRs > 1 ? numIRs : numIRs * irChannels;
}

void FirFilter::prepareHeads()
{
    Workspace& ws = *workspace;
    std::size_t const pairs = static_cast<std::size_t>(numIRs) * static_cast<std::size_t>(irChannels);
    ws.heads.ensure(std::max<std::size_t>(1, pairs * directLength));
    std::fill_n(ws.heads.get(), ws.heads.size(), 0.0f);
    for (int k = 0; k < numIRs; ++k)
    {
        Signal32 const& ir = impulseResponses[static_cast<std::size_t>(k)];
        int const h = std::min(headLength, ir.getNumOfSamples());
        for (int c = 0; c < irChannels && c < ir.getNumOfChannels(); ++c)
        {
            float* head =
                ws.heads.get() + (static_cast<std::size_t>(k) * static_cast<std::size_t>(irChannels) +
                                  static_cast<std::size_t>(c)) *
                                     directLength;
            float const* taps = ir.getReadChannelPtr(c);
            // Reversed and aligned to the end of the head, so shorter IRs still line up with headLength.
            for (int j = 0; j < h; ++j)
                head[headLength - 1 - j] = taps[j];
        }
    }
    ws.headRows.resize(pairs);
    for (std::size_t i = 0; i < pairs; ++i)
        ws.headRows[i] = ws.heads.get() + i * directLength;
    ws.outputRows.resize(std::max<std::size_t>(pairs, static_cast<std::size_t>(numIRs)));
}

int FirFilter::ringLengthNeeded() const
{
    // The history the partitions reach back to, plus room for a block partition's delay line (whose
    // transforms reach up to three block lengths further back than its taps) and the block itself.
    return historyReach + 4 * ring.getMaxBlockSize();
}

void FirFilter::ensureRingLength()
{
    int const required = ringLengthNeeded();
    ring.resize(required);
}

void FirFilter::growForBlock(int n)
{
    if (n <= ring.getMaxBlockSize())
        return;
    ring.provideForBlock(n);
    ensureRingLength();
    workspace->ensureHead(irChannels, ring.getMaxBlockSize());
    int const rows = numOutputsFor(mode);
    for (auto& partition : partitions)
        partition->prepareOutputs(rows, ring.getMaxBlockSize());
}

FirLayout::BlockLayout FirFilter::blockLayout(int b) const
{
    return layout.blockLayout(b, numIRs, irChannels, numOutputsFor(mode));
}

void FirFilter::updateActivePartitions()
{
    Partition const* const inUse = blockPartitions->inUse();
    int const coverage = inUse != nullptr ? inUse->coverage : -1;
    for (auto& partition : partitions)
    {
        bool const active = coverage < 0 || partition->offset >= coverage;
        if (active != partition->active)
            partition->clearQueues();
        partition->active = active;
    }
}

bool FirFilter::servesBlockPartition(int n) const
{
    return n >= minBlockPartitionSize && n <= maxBlockPartitionSize && numIRs >= 1 && irChannels >= 1;
}

bool FirFilter::buildsInPlace() const
{
    // A filter never prepared for a block length made no promise for any: it builds as it goes; so does
    // one that is not played on the desk's processing side (a design or a rebuild on an update thread).
    return lengthDesk == nullptr || !onDesk || !prepared || lengthDesk->isOffline();
}

void FirFilter::withdrawFromDesk()
{
    if (onDesk)
        lengthDesk->withdraw(loadId);
}

void FirFilter::leaveLengthDesk()
{
    withdrawFromDesk();
    onDesk = false;
}

void FirFilter::updateBlockSize(int n)
{
    bool const inPlace = buildsInPlace();
    if (!inPlace)
        blockPartitions->takeOffer(*this);
    // Only what a filter on the desk plays counts as played by the host (not the pieces of a catch-up).
    LengthDesk* const playedOn = onDesk && !catchUp ? lengthDesk : nullptr;
    if (n != lastBlockSize)
    {
        lastBlockSize = n;
        sameLengthBlocks = 1;
        if (playedOn != nullptr && isPowerOfTwo(n) && servesBlockPartition(n))
            playedOn->notePlayed(n);
    }
    else if (sameLengthBlocks < steadyBlocks && ++sameLengthBlocks == steadyBlocks && playedOn != nullptr &&
             !isPowerOfTwo(n) && servesBlockPartition(n))
    {
        // Filters prepared from now on (rebuilds, designs) make this length ready too.
        playedOn->noteSteadyLength(n);
    }
    // A block length that is not a power of two earns a block partition once it has held steady for a few
    // blocks (hosts that keep changing the length keep the head instead). Live on a desk, one whose
    // partition is ready serves from the first block of that length; elsewhere (offline, without a desk)
    // the head serves those first blocks as it always has, so that a render stays the same sample for
    // sample.
    int b = -1;
    if (servesBlockPartition(n) && (isPowerOfTwo(n) || sameLengthBlocks >= steadyBlocks ||
                                    (!inPlace && blockPartitions->ready(*this, n) != nullptr)))
        b = n;
    if (b != blockPartitions->inUseLength())
        selectBlockPartition(b, inPlace);
    else
        blockPartitions->touchInUse();
}

void FirFilter::selectBlockPartition(int b, bool mayBuild)
{
    Partition* selected = nullptr;
    if (b != -1)
    {
        selected = mayBuild ? blockPartitions->built(*this, b) : blockPartitions->ready(*this, b);
        // Live on a desk, a length without its partition ready is asked for there.
        if (selected == nullptr && onDesk && !catchUp)
            blockPartitions->ask(*this, b);
    }
    if (selected == blockPartitions->inUse())
        return; // still waiting for it: the head goes on
    blockPartitions->use(selected, b);
    updateActivePartitions();
}

void FirFilter::dropBlockPartition()
{
    blockPartitions->drop();
    updateActivePartitions();
}

int FirFilter::getBlockPartitionSize() const
{
    return blockPartitions->inUseLength();
}

bool FirFilter::fitsWorkspace(int transformHalf, int depth) const
{
    Workspace const& ws = *workspace;
    return 2 * transformHalf <= ws.maxFftSize && irChannels <= ws.channels &&
           static_cast<std::size_t>(depth) * static_cast<std::size_t>(irChannels) <= ws.operandRe.size();
}

void FirFilter::prepareWorkspaceFor(int longest)
{
    int const top = std::min(longest, maxBlockPartitionSize);
    if (top < minBlockPartitionSize)
        return;
    // Whatever length a desk builds for, the blocks run it on this workspace: it never grows there.
    int deepest = 1;
    for (int b = minBlockPartitionSize; b <= top; ++b)
        deepest = std::max(deepest, blockLayout(b).depth);
    workspace->ensureFft(2 * BlockPartitionCache::transformHalfFor(top), irChannels);
    workspace->ensureOperands(deepest * irChannels);
}

void FirFilter::prepareBlockSize(int blockSize, bool summed, BlockLengths lengths)
{
    if (blockSize < 1 || numIRs < 1 || irChannels < 1)
        return;
    prepared = true;
    if (mode == Mode::unknown)
    {
        // What the first block does when it finds the mode (nothing is queued before it).
        mode = summed ? Mode::summed : Mode::perIR;
        int const rows = numOutputsFor(mode);
        for (auto& partition : partitions)
            partition->prepareOutputs(rows, ring.getMaxBlockSize());
    }
    growForBlock(blockSize);
    if (mode == Mode::summed)
        summedOutput.ensureDimensions(numIRs, blockSize);
    else
    {
        partitionOutputs.resize(static_cast<std::size_t>(numIRs));
        for (auto& output : partitionOutputs)
            output.ensureDimensions(irChannels, blockSize);
    }
    prepareWorkspaceFor(blockSize);
    // Every power of two a host may play up to the longest block (or those played so far).
    bool const every = lengths == BlockLengths::every || lengthDesk == nullptr;
    for (int b = minBlockPartitionSize; b <= std::min(blockSize, maxBlockPartitionSize); b *= 2)
        if (every || b == blockSize || b == blockPartitions->inUseLength() || lengthDesk->hasPlayed(b))
            blockPartitions->built(*this, b);
    blockPartitions->prepareSteadyLengths(*this, blockSize);
    if (lastBlockSize == -1)
    {
        // Never driven: the first block would pick its partitions and have every stage work out the
        // steps heard from its first sample all at once (on the silent history). Both happen here, so
        // that first block, which may come long after (a reverb the user switches to), costs what the
        // others do.
        if (isPowerOfTwo(blockSize) && servesBlockPartition(blockSize))
            updateBlockSize(blockSize);
        for (auto& partition : partitions)
            if (partition->active)
                partition->catchUp(ring, mode == Mode::summed, *workspace);
    }
}

void FirFilter::prepareBlock(Signal32 const& x, Mode blockMode)
{
    int const n = x.getNumOfSamples();
    if (blockMode != mode)
    {
        // Queued output of the other mode is of no use: start the queues again from the history.
        bool const switching = mode != Mode::unknown;
        mode = blockMode;
        int const rows = numOutputsFor(mode);
        for (auto& partition : partitions)
        {
            if (switching)
                partition->clearQueues();
            partition->prepareOutputs(rows, ring.getMaxBlockSize());
        }
    }
    growForBlock(n);
    ring.add(x);
    updateBlockSize(n);
}

void FirFilter::fillHeadInput(int n)
{
    Workspace& ws = *workspace;
    int const h = headLength;
    for (int c = 0; c < irChannels; ++c)
    {
        float* row =
            ws.headInput.get() + static_cast<std::size_t>(c) * static_cast<std::size_t>(ws.headStride);
        ring.peek(c, 1 - h, h - 1 + n, row);
        std::fill_n(row + h - 1 + n, headChunk, 0.0f); // read by the last, partial chunk
        ws.headInputRows[static_cast<std::size_t>(c)] = row;
    }
}

void FirFilter::processBruteForce(int n)
{
    Workspace& ws = *workspace;
    fillHeadInput(n);
    for (int k = 0; k < numIRs; ++k)
        for (int c = 0; c < irChannels; ++c)
        {
            std::size_t const pair = static_cast<std::size_t>(k) * static_cast<std::size_t>(irChannels) +
                                     static_cast<std::size_t>(c);
            convolveHead(&ws.headInputRows[static_cast<std::size_t>(c)], &ws.headRows[pair], 1, headLength,
                         ws.outputRows[pair], n, ws.headScratch.get());
        }
}

void FirFilter::processBruteForceSummed(int n)
{
    Workspace& ws = *workspace;
    fillHeadInput(n);
    for (int k = 0; k < numIRs; ++k)
        convolveHead(ws.headInputRows.data(),
                     &ws.headRows[static_cast<std::size_t>(k) * static_cast<std::size_t>(irChannels)],
                     irChannels, headLength, ws.outputRows[static_cast<std::size_t>(k)], n,
                     ws.headScratch.get());
}

void FirFilter::processMultiple(Signal32 const& x, std::vector<Signal32>& out)
{
    int const n = x.getNumOfSamples();
    out.resize(static_cast<std::size_t>(numIRs));
    if (numIRs < 1 || irChannels < 1)
        return;
    prepareBlock(x, Mode::perIR);
    Workspace& ws = *workspace;
    for (int k = 0; k < numIRs; ++k)
    {
        Signal32& signal = out[static_cast<std::size_t>(k)];
        signal.ensureDimensions(irChannels, n);
        for (int c = 0; c < irChannels; ++c)
            ws.outputRows[static_cast<std::size_t>(k * irChannels + c)] = signal.getWriteChannelPtr(c);
    }
    if (Partition* const inUse = blockPartitions->inUse())
        inUse->process(ring, n, ws.outputRows.data(), false, ws);
    else
        processBruteForce(n);
    for (auto& partition : partitions)
        if (partition->active)
            partition->process(ring, n, ws.outputRows.data(), false, ws);
    ring.advance(n);
}

std::vector<Signal32> FirFilter::processMultiple(Signal32 const& x)
{
    processMultiple(x, partitionOutputs);
    return partitionOutputs;
}

Signal32 FirFilter::process(Signal32 const& x)
{
    processMultiple(x, partitionOutputs);
    if (partitionOutputs.empty())
        return Signal32(x.getNumOfChannels(), x.getNumOfSamples(), 0.0f);
    return partitionOutputs.front();
}

Signal32 FirFilter::processSummed(Signal32 const& x)
{
    int const n = x.getNumOfSamples();
    summedOutput.ensureDimensions(numIRs, n);
    if (numIRs < 1 || irChannels < 1)
    {
        for (int k = 0; k < numIRs; ++k)
            std::fill_n(summedOutput.getWriteChannelPtr(k), n, 0.0f);
        return summedOutput;
    }
    prepareBlock(x, Mode::summed);
    Workspace& ws = *workspace;
    for (int k = 0; k < numIRs; ++k)
        ws.outputRows[static_cast<std::size_t>(k)] = summedOutput.getWriteChannelPtr(k);
    if (Partition* const inUse = blockPartitions->inUse())
        inUse->process(ring, n, ws.outputRows.data(), true, ws);
    else
        processBruteForceSummed(n);
    for (auto& partition : partitions)
        if (partition->active)
            partition->process(ring, n, ws.outputRows.data(), true, ws);
    ring.advance(n);
    return summedOutput;
}

void FirFilter::reset()
{
    ring.clear();
    for (auto& partition : partitions)
        partition->zeroQueues();
    blockPartitions->zeroQueues();
}

void FirFilter::setDelayLine(Signal32 const& history)
{
    reset();
    // Queued output and remembered input spectra predate this history: compute them again.
    for (auto& partition : partitions)
        partition->clearQueues();
    blockPartitions->clearQueues();
    // Only the last historyReach samples can reach any output; they go in blocks the ring is made for.
    int const length = std::min(history.getNumOfSamples(), historyReach);
    for (int done = 0; done < length;)
    {
        int const chunk = std::min(length - done, ring.getMaxBlockSize());
        ring.add(history, history.getNumOfSamples() - length + done, chunk);
        ring.advance(chunk);
        done += chunk;
    }
    // The partitions' first steps, which the next block hears from its first sample, are done here.
    bool const summed = mode == Mode::summed || (mode == Mode::unknown && numOutputsFor(mode) == numIRs);
    for (auto& partition : partitions)
        if (partition->active)
            partition->catchUp(ring, summed, *workspace);
}

Signal32 FirFilter::applyDirectly(Signal32 const& x, bool extend, int offset)
{
    Signal32 out;
    applyDirectly(x, extend, offset, out);
    return out;
}

void FirFilter::applyDirectly(Signal32 const& x, bool extend, int offset, Signal32& out)
{
    reset();
    int const length = irLength;
    int const n = x.getNumOfSamples();
    int const channels = x.getNumOfChannels();
    if (length < 1 || numIRs < 1)
    {
        out.ensureDimensions(channels, n);
        for (int c = 0; c < channels; ++c)
            vo::fill(0.0f, out.getWriteChannelPtr(c), n);
        return;
    }
    int const pos = std::clamp(offset >= 0 ? offset : (length - 1) / 2, 0, length - 1);
    int const after = length - 1 - pos;
    // x is read in full before out is written, so the two may be the same signal.
    directInput.ensureDimensions(channels, n + length - 1);
    for (int c = 0; c < channels; ++c)
    {
        float* row = directInput.getWriteChannelPtr(c);
        float const* in = x.getReadChannelPtr(c);
        if (n > 0)
            std::memcpy(row + pos, in, sizeof(float) * static_cast<std::size_t>(n));
        bool const edges = extend && n > 0;
        vo::fill(edges ? in[0] : 0.0f, row, pos);
        vo::fill(edges ? in[n - 1] : 0.0f, row + pos + n, after);
    }
    processMultiple(directInput, partitionOutputs);
    Signal32 const& y = partitionOutputs.front();
    out.ensureDimensions(y.getNumOfChannels(), n);
    for (int c = 0; c < y.getNumOfChannels(); ++c)
        if (n > 0)
            std::memcpy(out.getWriteChannelPtr(c), y.getReadChannelPtr(c) + length - 1,
                        sizeof(float) * static_cast<std::size_t>(n));
}

} // namespace duvo::audio
