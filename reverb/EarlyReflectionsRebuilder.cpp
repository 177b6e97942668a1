#include "reverb/EarlyReflectionsRebuilder.h"

#include "reverb/ReverbParameterTable.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace duvo::audio
{

EarlyReflectionsRebuilder::EarlyReflectionsRebuilder(BaseAudioProcessor& engine, EarlyReflectionsSlot& slot,
                                                     RetirementBin& retirementBin, std::mutex& formatMutex,
                                                     int longestPrimingBlock)
    : engine(engine), slot(slot), retirementBin(retirementBin), formatMutex(formatMutex),
      longestPrimingBlock(longestPrimingBlock),
      sequencer(std::make_unique<UpdateSequencer<Built>>("duvo rebuild", [this] { lengthDesk.serve(); }))
{
    lengthDesk.ringChoreOf(sequencer);
}

EarlyReflectionsRebuilder::~EarlyReflectionsRebuilder()
{
    stop();
}

void EarlyReflectionsRebuilder::stop()
{
    // Joining waits for a rebuild being built: it reads the engine's parameters, formats and late reverb.
    sequencer.reset();
}

void EarlyReflectionsRebuilder::post(BaseLateReverb* late)
{
    if (!sequencer)
        return;
    posted.fetch_add(1);
    // Two pointers fit a std::function's own storage: posting allocates nothing.
    sequencer->post([this, late] { return build(late); }, engine.isNonRealtime());
}

void EarlyReflectionsRebuilder::postJob(Job job)
{
    if (sequencer)
        sequencer->post(
            [this, job = std::move(job)]
            {
                std::uint64_t const begun = generation.load();
                return Built{job(), begun};
            },
            true);
}

std::shared_ptr<EarlyReflections> EarlyReflectionsRebuilder::take(bool offline, BaseLateReverb* late)
{
    if (!sequencer)
        return nullptr;
    // Offline, one asked for (by this block's state update or before) is waited for, so that it is in force
    // from this block on.
    if (offline)
        sequencer->waitUntilIdle(BaseAudioProcessor::offlineWaitLimit);
    Built built;
    if (!sequencer->takeResult(built) || !built.object)
        return nullptr;
    std::shared_ptr<EarlyReflections> rebuilt = std::move(built.object);
    if (built.generation == generation.load(std::memory_order_acquire) &&
        rebuilt->inputFormat == engine.inputFormat && rebuilt->outputFormat == engine.outputFormat)
    {
        if (rebuilt->estimatedBlockSize == getBlockLength())
            return rebuilt;
        // Built for a block length no longer in force, with values that may not be in force anywhere else:
        // asked for again, for this one.
        post(late);
    }
    // Let go of off the audio thread.
    retirementBin.retire(std::move(rebuilt));
    return nullptr;
}

void EarlyReflectionsRebuilder::cancel()
{
    if (sequencer)
        sequencer->cancel();
}

void EarlyReflectionsRebuilder::supersede()
{
    // A build reads the generation under the format lock, which the caller holds: one that read it before
    // is older than the object in force, even where it publishes only after this.
    generation.fetch_add(1, std::memory_order_acq_rel);
    cancel();
}

bool EarlyReflectionsRebuilder::takeUncollected(std::shared_ptr<EarlyReflections>& out)
{
    Built built;
    if (!sequencer || !sequencer->takeResult(built))
        return false;
    out = std::move(built.object);
    return true;
}

void EarlyReflectionsRebuilder::rouse()
{
    if (sequencer)
        sequencer->rouse();
}

EarlyReflectionsRebuilder::Built EarlyReflectionsRebuilder::build(BaseLateReverb* late)
{
    // What the processing thread let go of is given back here, off the audio thread.
    retirementBin.drain();
    // Built from a whole setting, not from part of one being applied (one that begins after this look
    // raises its flags, and the update after it asks for another build).
    engine.waitUntilSettingsSettled(BaseAudioProcessor::offlineWaitLimit);
    // Excludes changes of the formats and the block length, and the late reverb's reformatting.
    std::lock_guard<std::mutex> const formatLock(formatMutex);
    std::uint64_t const begun = generation.load(std::memory_order_acquire);
    auto result = std::make_shared<EarlyReflections>();
    result->setLengthDesk(&lengthDesk);
    result->setBlockLengthsPrepared(FirFilter::BlockLengths::played);
    result->setLateReverb(late);
    ReverbParameterTable::forwardValues(engine, *result);
    // The formats and the block length change only under the format lock, which this job holds: they are
    // copied (allocating) without the engine's state lock, which the processing thread must never find
    // taken for long.
    AudioFormat const in = engine.inputFormat;
    AudioFormat const out = engine.outputFormat;
    int const blockSize = getBlockLength();
    // Prepared for the block lengths the host has played up to the one in force (and the length it has held
    // steady), so that taking it in allocates nothing; a length not played before is built on this thread
    // when the host first plays it.
    result->setEstimatedBlockSize(blockSize);
    result->setFormat(in, out);
    if (engine.primeNewFilters.load())
    {
        // Heard the newest input here, so that the processing thread only adds the blocks since.
        Signal32 scratch;
        std::int64_t from = -1;
        std::int64_t const to = slot.getInputCapture().prime(
            *result, result->getNumOfSamplesInIR(),
            blockSize >= 1 ? std::min(blockSize, longestPrimingBlock) : 512, scratch, from);
        result->setPrimedSpan(to >= 0 ? from : -1, to);
    }
    finished.fetch_add(1);
    return Built{std::move(result), begun};
}

} // namespace duvo::audio
