#include "reverb/DispersionStage.h"

#include "core/BaseAudioProcessor.h"
#include "core/MathEx.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace duvo::audio
{

namespace
{

// The shortest dispersion response, in seconds: its smear reaches that far.
constexpr double responseSeconds = 1.0 / 25.0;

// How long a switched-on dispersion waits, unfiltered, for its primed design before the filter is primed
// on the processing thread after all, in seconds.
constexpr double longestDesignWait = 0.05;

} // namespace

int DispersionStage::responseLength(double rate)
{
    return MathEx::findLargerPowerOfTwo(static_cast<int>(rate * responseSeconds));
}

Signal32 DispersionStage::designResponse(float dispersion, double rate)
{
    int const size = responseLength(rate);
    int const bins = size / 2 + 1;
    double const d = static_cast<double>(dispersion);
    double const c = d * 2.0 * std::numbers::pi / (100.0 * std::log(static_cast<double>(bins)));

    Signal32 magnitude(1, bins, 1.0f / static_cast<float>(size));
    Signal32 phase(1, bins);
    float* phases = phase.getWriteChannelPtr(0);
    double sum = 0.0;
    phases[0] = 0.0f;
    for (int k = 1; k < bins; ++k)
    {
        sum += c * static_cast<double>(std::log(static_cast<float>(k) / static_cast<float>(bins)));
        phases[k] = static_cast<float>(sum);
    }
    // FFT plans are shared: after the first format at this rate, planning finds the plan made then.
    FourierTransform transform;
    transform.allocate(size);
    return transform.inverseReal(ComplexSignal32(magnitude, phase));
}

DispersionStage::DispersionStage(RetirementBin& retirementBin, std::mutex& formatMutex,
                                 std::atomic<int> const& outputChannels,
                                 std::atomic<bool> const& primeNewFilters, int longestPrimingBlock)
    : retirementBin(retirementBin), formatMutex(formatMutex), outputChannels(outputChannels),
      primeNewFilters(primeNewFilters), longestPrimingBlock(longestPrimingBlock),
      designer(std::make_unique<UpdateSequencer<Design>>("duvo dispersion", [this] { lengthDesk.serve(); }))
{
    lengthDesk.ringChoreOf(designer);
    // The filter in force plays on the desk; a design joins it when the processing thread takes it, and
    // until then only reads the desk's lengths (it is prepared and primed on the designer's thread).
    dispersionFilter.setLengthDesk(&lengthDesk);
    dispersionFilter.joinLengthDesk();
}

DispersionStage::~DispersionStage()
{
    stop();
}

void DispersionStage::stop()
{
    designer.reset();
}

void DispersionStage::prepare(int numChannels, double rate, int blockSize, int longestBlock)
{
    int const length = responseLength(rate);
    wetCapture.prepare(numChannels, 2 * length + InputCapture::catchUpBlocks * longestBlock);
    reserveSilence(catchUpBuffer, numChannels, longestBlock);
    designBlockSize.store(blockSize);
    wetHistory.reserve(numChannels, 2 * length + longestPrimingBlock);
    if (transform.getSize() != length)
        transform.allocate(length);
    designRate.store(rate);
    // Written once here, so that their pages are mapped before the first block that uses them.
    reserveSilence(crossfadeBuffer, numChannels, longestBlock);
    reserveSilence(previousBlock, numChannels, longestBlock);
    reserveSilence(primingBuffer, numChannels, 2 * length + longestPrimingBlock);
}

void DispersionStage::setBlockSize(int blockSize, bool formatted)
{
    if (formatted && blockSize >= 1)
        dispersionFilter.prepareBlockSize(blockSize, false);
    designBlockSize.store(blockSize);
}

void DispersionStage::install(Signal32 const& response, int blockSize)
{
    pendingResponse = Signal32::empty;
    if (designer)
        designer->cancel(); // a design for the settings before the reset
    retirePendingFilter();
    load(response);
    retirementBin.drain();
    if (blockSize >= 1)
        dispersionFilter.prepareBlockSize(blockSize, false);
}

void DispersionStage::clear(bool formatted)
{
    if (formatted)
    {
        // The filter keeps its response and starts from silence (a reload of the same shape would keep
        // the history). A design on its way, or waiting, is loaded as usual once dispersion runs; what its
        // filter heard before this clear is out of date, so it no longer counts as primed (its response
        // is still traded in).
        dispersionFilter.reset();
        pendingPrimedFrom = -1;
        pendingPrimedTo = -1;
    }
    wetCapture.clear();
    wetHistory.clear();
    // The filter starts from silence, as the wet signal does: it is up to date.
    wasActive = true;
    designAwaited = false;
    waitedSamples = 0;
}

void DispersionStage::post(float dispersion, bool wakeNow)
{
    if (!designer)
        return;
    designDispersion.store(dispersion);
    designAwaited = true;
    // One pointer fits a std::function's own storage: posting allocates nothing.
    designer->post([this] { return design(); }, wakeNow);
}

DispersionStage::Design DispersionStage::design()
{
    retirementBin.drain();
    Design result;
    result.dispersion = designDispersion.load();
    Signal32 const response = designResponse(result.dispersion, designRate.load());
    result.response = response.createMultichannelSignal(std::max(outputChannels.load(), 1));
    loadFilter(result);
    return result;
}

void DispersionStage::loadFilter(Design& design)
{
    auto filter = std::make_shared<FirFilter>();
    filter->setLengthDesk(&lengthDesk);
    filter->setImpulseResponse(design.response);
    int const blockSize = designBlockSize.load();
    if (blockSize >= 1)
        filter->prepareBlockSize(blockSize, false, FirFilter::BlockLengths::played);
    design.filter = filter;
    if (!primeNewFilters.load())
        return;
    // Excludes the owner's format change, which prepares the wet capture again.
    std::lock_guard<std::mutex> formatLock(formatMutex);
    if (design.response.getNumOfChannels() != wetCapture.getNumOfChannels())
        return;
    Signal32 scratch;
    std::int64_t from = -1;
    std::int64_t const to = wetCapture.primeFeed(
        [&filter](Signal32 const& block) { Signal32 const dropped = filter->process(block); },
        filter->getCoveredLength(), blockSize >= 1 ? std::min(blockSize, longestPrimingBlock) : 512, scratch,
        from);
    if (to < 0)
        return;
    design.primedFrom = from;
    design.primedTo = to;
}

void DispersionStage::retirePendingFilter()
{
    if (pendingFilter)
        pendingFilter->leaveLengthDesk();
    retirementBin.retire(std::move(pendingFilter));
}

void DispersionStage::retire(Signal32& response)
{
    if (response.getStorage())
        retirementBin.retire(std::shared_ptr<SignalData<float>>(response.getStorage()));
}

void DispersionStage::collect(bool offline, float dispersion)
{
    if (!designer)
        return;
    if (offline)
        designer->waitUntilIdle(BaseAudioProcessor::offlineWaitLimit);
    // A response designed since the last block waits in pendingResponse until dispersion is on.
    Design designed;
    if (!designer->takeResult(designed))
        return;
    retire(pendingResponse);
    Signal32& response = designed.response;
    if (designed.dispersion == dispersion)
        designAwaited = false;
    retirePendingFilter();
    if (response.getNumOfChannels() == outputChannels.load() &&
        response.getNumOfSamples() == activeResponse.getNumOfSamples())
    {
        pendingResponse = std::move(response);
        pendingDispersion = designed.dispersion;
        pendingFilter = std::move(designed.filter);
        // From here on it is driven on this thread (caught up, then traded in): it asks the desk.
        if (pendingFilter)
            pendingFilter->joinLengthDesk();
        pendingPrimedFrom = designed.primedFrom;
        pendingPrimedTo = designed.primedTo;
    }
    else
    {
        retire(response);
    }
    retirementBin.retire(std::move(designed.filter));
}

void DispersionStage::dropOutdated(float dispersion)
{
    // A response designed for a value that has changed since is never loaded: the filter keeps the one it
    // holds until the design for the newest value arrives.
    if (pendingResponse.isEmpty() || pendingDispersion == dispersion)
        return;
    retirementBin.retire(std::shared_ptr<SignalData<float>>(pendingResponse.getStorage()));
    pendingResponse = Signal32::empty;
    retirePendingFilter();
}

Signal32 DispersionStage::process(Signal32 const& wetInput, float dispersion, double rate, bool offline,
                                  bool prime, GainRamp& ramp)
{
    collect(offline, dispersion);
    dropOutdated(dispersion);

    Signal32 wet = wetInput;
    bool const on = dispersion > 0.0f;
    bool running = false; // the filter heard this block
    bool handled = false;
    if (on && !wasActive && prime)
    {
        Resumption const resumed = resume(wet, dispersion, rate, offline, ramp);
        running = resumed == Resumption::filtered;
        handled = resumed != Resumption::notYet;
    }
    if (on && !handled)
    {
        running = true;
        wet = runFilter(wet, prime, ramp);
    }
    if (running || !on)
        waitedSamples = 0;
    wasActive = running;
    wetHistory.append(wetInput);
    wetCapture.append(wetInput);
    wetHistory.trim(std::max(dispersionFilter.getCoveredLength(), 1));
    return wet;
}

DispersionStage::Resumption DispersionStage::resume(Signal32& wet, float dispersion, double rate,
                                                    bool offline, GainRamp& ramp)
{
    // Switched on (or back on): the filter has not heard the wet signal since it was last on, and priming
    // it here would take a large part of a short block. A design for the value is asked for now (unless
    // one is on its way) and arrives primed with the wet signal by the designer's thread; until then the
    // wet signal goes on unfiltered, then it fades into the filtered one. Should the design be late (a
    // busy machine), the filter is primed here after all.
    if (!designAwaited && pendingResponse.isEmpty() && waitedSamples == 0)
    {
        post(dispersion, offline);
        if (offline)
            collect(true, dispersion);
    }
    Signal32 plain = wet;
    if (!pendingResponse.isEmpty() && takePrimedFilter(plain, wet, true, ramp))
    {
        wet = crossfadeBuffer;
        return Resumption::filtered;
    }
    if (waitedSamples < static_cast<int>(longestDesignWait * rate))
    {
        waitedSamples += wet.getNumOfSamples();
        return Resumption::waiting;
    }
    return Resumption::notYet;
}

Signal32 DispersionStage::runFilter(Signal32 const& wet, bool prime, GainRamp& ramp)
{
    // Back from a pause with no primed design in time: the filter's own history is stale, continue from
    // the wet signal instead.
    if (!wasActive && prime)
    {
        primingFallbacks.fetch_add(1, std::memory_order_relaxed);
        primeFromWetHistory(dispersionFilter.getCoveredLength());
    }
    Signal32 y = dispersionFilter.process(wet);
    if (pendingResponse.isEmpty())
        return y;
    if (wasActive && takePrimedFilter(y, wet, prime, ramp))
        return crossfadeBuffer;
    if (prime)
        primingFallbacks.fetch_add(1, std::memory_order_relaxed);
    load(pendingResponse, pendingFilter.get());
    retirePendingFilter();
    pendingResponse = Signal32::empty;
    if (!prime)
        return y;
    // Rewind the history to just before this block, so the block is heard once, then fade from the old
    // response to the new one. The old response's block is copied out first: the filter reuses its output
    // store, and a store still held would be cloned.
    copySamplesInto(y, previousBlock);
    y = Signal32();
    primeFromWetHistory(dispersionFilter.getCoveredLength());
    Signal32 const fresh = dispersionFilter.process(wet);
    ramp.crossfadeInto(previousBlock, fresh, crossfadeBuffer);
    return crossfadeBuffer;
}

bool DispersionStage::takePrimedFilter(Signal32& y, Signal32 const& wet, bool prime, GainRamp& ramp)
{
    if (!prime || !pendingFilter || pendingPrimedTo < 0)
        return false;
    int const n = wet.getNumOfSamples();
    std::int64_t const now = wetCapture.getWritten();
    FirFilter& filter = *pendingFilter;
    if (pendingPrimedFrom < wetCapture.getClearedAt() || !InputCapture::canCatchUp(pendingPrimedTo, now, n))
        return false;
    filter.setCatchingUp(true);
    bool const caughtUp = wetCapture.catchUpFeed([&filter](Signal32 const& block)
                                                 { Signal32 const dropped = filter.process(block); },
                                                 pendingPrimedTo, now, n, catchUpBuffer);
    filter.setCatchingUp(false);
    if (!caughtUp)
        return false;
    // Primed on the designer's thread with the wet signal up to a moment ago and caught up here: the block
    // is heard once through each response, fading from the old to the new one.
    copySamplesInto(y, previousBlock);
    y = Signal32();
    {
        Signal32 const fresh = filter.process(wet);
        ramp.crossfadeInto(previousBlock, fresh, crossfadeBuffer);
    }
    // The filters trade places without freeing anything; the old one leaves with the pending pointer.
    std::swap(dispersionFilter, filter);
    retirePendingFilter();
    Signal32 previous = std::exchange(activeResponse, pendingResponse);
    retire(previous);
    pendingResponse = Signal32::empty;
    return true;
}

void DispersionStage::load(Signal32 const& response, FirFilter* designed)
{
    // The designer's filter holds the response's spectra: traded in, nothing is transformed here.
    if (designed == nullptr || !dispersionFilter.swapResponses(*designed))
        dispersionFilter.setImpulseResponse(response);
    Signal32 previous = std::exchange(activeResponse, response);
    retire(previous);
}

void DispersionStage::primeFromWetHistory(int samples)
{
    if (wetHistory.size() < 1 || samples < 1)
    {
        dispersionFilter.reset();
        return;
    }
    wetHistory.copyNewest(samples, primingBuffer);
    dispersionFilter.setDelayLine(primingBuffer);
}

} // namespace duvo::audio
