#include "reverb/Reverberation.h"
#include "reverb/ReverbParameterTable.h"

#include "core/FourierTransform.h"
#include "core/MathEx.h"
#include "core/ModulationGenerator.h"
#include "core/ScopedFlushToZero.h"
#include "core/SignalGenerator.h"
#include "core/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <iostream>
#include <numbers>
#include <stdexcept>

namespace duvo::audio
{

namespace
{

namespace Id = ReverbParameterId;
constexpr int numIds = ReverbParameterTable::numParameters;

// Ids whose change shapes the early reflections and so asks for a rebuild.
bool isRebuildId(int id)
{
    switch (id)
    {
    case Id::reverbTime:
    case Id::roomSize:
    case Id::bloom:
    case Id::earlyReflectionsBoost:
    case Id::earlyReflectionsType:
    case Id::algorithm:
        return true;
    default:
        break;
    }
    return (id >= ReverbParameterTable::inputEqualizerBase && id < ReverbParameterTable::panningBase) ||
           (id >= ReverbParameterTable::outputEqualizerBase &&
            id < ReverbParameterTable::inputEqualizerBase) ||
           (id >= ReverbParameterTable::reverbPanningBase && id < numIds);
}

bool formatsMatch(AudioFormat const& a, AudioFormat const& b)
{
    return a.sampleRate == b.sampleRate && a.speakerIds == b.speakerIds;
}

} // namespace

Reverberation::Reverberation(bool fullParameterSet)
    : updateSequencer(std::make_unique<UpdateSequencer<std::shared_ptr<EarlyReflections>>>()),
      dispersionDesigner(std::make_unique<UpdateSequencer<DispersionDesign>>()),
      parameterSet(fullParameterSet)
{
    parameterSet.registerParameters([this](int id, ProcessorParameter* p) { addParameter(id, p); });
    auto first = std::make_shared<EarlyReflections>();
    lateReverb.store(&randomReverb);
    lastBlockBypassed = false;
    first->setLateReverb(&randomReverb);
    storeEarlyReflections(std::move(first));
    reserveSilence(skippedOutput, maxSkippedChannels, longestPreparedBlock);
}

Reverberation::~Reverberation()
{
    stopBackgroundThreads();
}

void Reverberation::stopBackgroundThreads()
{
    clearProcessingQueue();
    // Joining waits for a rebuild that is running: it reads our parameters, formats and late reverb.
    updateSequencer.reset();
    dispersionDesigner.reset();
    latencyPipeline.stopWorker();
    if (threadPool)
        threadPool->stop();
    retirementBin.drain();
}

// ---- format, reset, information --------------------------------------------------------------------

bool Reverberation::setFormat(AudioFormat const& in, AudioFormat const& out)
{
    std::lock_guard<std::recursive_mutex> queueLock(queueMutex);
    clearProcessingQueue();
    // A rebuild that is running reads the late reverb we are about to reformat.
    std::lock_guard<std::mutex> rebuildLock(rebuildMutex);
    std::lock_guard<std::recursive_mutex> stateLock(stateMutex);

    BaseAudioProcessor::setFormat(in, out);

    bool accepted = in.sampleRate == out.sampleRate && in.sampleRate > 0.0 && in.getNumChannels() > 0 &&
                    out.getNumChannels() > 0;
    if (accepted)
    {
        modulationDelay.setFormat(in.getNumChannels(),
                                  static_cast<double>(static_cast<float>(in.sampleRate)));
        // The chosen engine before the early reflections are built: they take its equalisers and onset.
        switchLateReverb();
        accepted = randomReverb.setFormat(in, out);
        accepted = fdnReverb.setFormat(in, out) && accepted;
        accepted = loadEarlyReflections()->setFormat(in, out) && accepted;
    }
    if (!accepted)
    {
        // The engines may now disagree with the stored formats: stay silent until a format is accepted.
        formatValid.store(false);
        numOutputChannels.store(out.getNumChannels());
        return false;
    }

    panning.setFormat(out);
    // Room for the longest early-reflection response any rebuild can bring (either late reverb's onset),
    // so that collecting one never grows the history or the priming signal on the processing thread.
    int const longestResponse = std::max({loadEarlyReflections()->getNumOfSamplesInIR(),
                                          EarlyReflections::longestResponseLength(
                                              in.sampleRate, randomReverb.getMinimumEarlyReflectionLength()),
                                          EarlyReflections::longestResponseLength(
                                              in.sampleRate, fdnReverb.getMinimumEarlyReflectionLength())});
    inputHistory.reserve(in.getNumChannels(), longestResponse + longestPreparedBlock);
    inputCapture.prepare(in.getNumChannels(),
                         longestResponse + 4 * std::max(estimatedBlockSize, longestPreparedBlock));
    reserveSilence(catchUpBuffer, in.getNumChannels(), std::max(estimatedBlockSize, longestPreparedBlock));
    int const dispersionLength = MathEx::findLargerPowerOfTwo(static_cast<int>(in.sampleRate / 25.0));
    wetCapture.prepare(out.getNumChannels(),
                       2 * dispersionLength + 4 * std::max(estimatedBlockSize, longestPreparedBlock));
    reserveSilence(wetCatchUpBuffer, out.getNumChannels(),
                   std::max(estimatedBlockSize, longestPreparedBlock));
    designBlockSize.store(estimatedBlockSize);
    wetHistory.reserve(out.getNumChannels(), 2 * dispersionLength + longestPreparedBlock);
    if (dispersionTransform.getSize() != dispersionLength)
        dispersionTransform.allocate(dispersionLength);
    sampleRate = in.sampleRate;
    designRate.store(in.sampleRate);
    preparePreDelays(out.getNumChannels());
    // The crossfade and priming work signals at their largest, so a collected rebuild or a new dispersion
    // response allocates nothing on the processing thread.
    {
        int const channels = std::max(in.getNumChannels(), out.getNumChannels());
        int const longestBlock = std::max(estimatedBlockSize, longestPreparedBlock);
        gainRamp.prepare(longestBlock);
        // Written once here, so that their pages are mapped before the first block that uses them.
        for (Signal32* work : {&crossfadeBuffer, &dispersionPrevious, &spreadEarly, &spreadLate, &wetBuffer,
                               &outputBuffer, &dryBuffer})
            reserveSilence(*work, out.getNumChannels(), longestBlock);
        stereoSpread.prepare(longestBlock);
        prepareModulation(longestBlock);
        reserveSilence(
            primingBuffer, channels,
            std::max(longestResponse + longestPreparedBlock, 2 * dispersionLength + longestPreparedBlock));
    }
    numOutputChannels.store(out.getNumChannels());
    updateChannelTables();
    updatePreDelay();
    formatValid.store(true);
    prepareLatencyPipeline();
    reset();
    return true;
}

void Reverberation::setEstimatedBlockSize(int blockSize)
{
    // The queue lock throughout: the audio thread then skips its blocks rather than waiting for a latency
    // chunk that waits for the state lock. A running rebuild reads the length (rebuild lock).
    std::lock_guard<std::recursive_mutex> queueLock(queueMutex);
    std::lock_guard<std::mutex> rebuildLock(rebuildMutex);
    BaseAudioProcessor::setEstimatedBlockSize(blockSize);
    if (formatValid.load())
        prepareLatencyPipeline();
    std::lock_guard<std::recursive_mutex> stateLock(stateMutex);
    // The convolving engines prepare for blocks of this length now (when formatted) and at every build.
    fdnReverb.setEstimatedBlockSize(blockSize);
    randomReverb.setEstimatedBlockSize(blockSize);
    loadEarlyReflections()->setEstimatedBlockSize(blockSize);
    if (formatValid.load() && estimatedBlockSize >= 1)
        dispersionFilter.prepareBlockSize(estimatedBlockSize, false);
    designBlockSize.store(estimatedBlockSize);
    if (formatValid.load())
    {
        preparePreDelays(numOutputChannels.load());
        prepareModulation(std::max(estimatedBlockSize, longestPreparedBlock));
    }
}

void Reverberation::prepareModulation(int maxBlockSize)
{
    // The deepest modulation: the slowest "Modulation Rate" at 100 % "Modulation Depth" (see
    // updateModulation), delay 0, so that moving either parameter never grows the line on the audio thread.
    float slowest = 0.0f;
    float fastest = 0.0f;
    parameterSet.modulationRate.getFloatParameterRange(slowest, fastest);
    float const deepest = (3.0f / std::max(slowest, 1.0e-3f)) / 1000.0f;
    modulationDelay.prepare(maxBlockSize, 2.0f * deepest);
}

void Reverberation::preparePreDelays(int numChannels)
{
    // The longest "Pre-Delay" and the longest block (host block or latency chunk) fit from the start.
    int const maxDelay = static_cast<int>(std::ceil(inputFormat.sampleRate * maxPreDelayMs / 1000.0)) + 1;
    int const maxBlock = std::max(estimatedBlockSize, longestPreparedBlock);
    lateReverbPreDelay.prepare(numChannels, maxDelay, maxBlock);
    earlyReflectionsPreDelay.prepare(numChannels, maxDelay, maxBlock);
}

ProcessingInfo Reverberation::getProcessingInfo() const
{
    ProcessingInfo info;
    info.latency = latency.load();
    info.extraLatency = 0;
    info.rateRatio = 1.0;
    return info;
}

double Reverberation::getTailLengthSeconds() const
{
    ReverberationParameters const& p = parameterSet;
    if (p.freeze.getAsFloatValue() >= 0.5f)
        return std::numeric_limits<double>::infinity();
    return 4.0 * static_cast<double>(p.reverbTime.getAsFloatValue()) + 1.0 +
           static_cast<double>(p.preDelay.getAsFloatValue()) / 1000.0;
}

bool Reverberation::allowChannelCountChange() const
{
    return true;
}

std::string Reverberation::getName() const
{
    return "Dovidevar 2";
}

void Reverberation::setNonRealtime(bool offline) noexcept
{
    BaseAudioProcessor::setNonRealtime(offline);
    randomReverb.setNonRealtime(offline);
    fdnReverb.setNonRealtime(offline);
}

void Reverberation::reset()
{
    // The response is designed before any lock is taken: the audio thread skips the blocks that find the
    // engine locked, and that is only while the engines are cleared.
    auto const design = [this](double rate)
    {
        return designDispersionResponse(parameterSet.dispersion.getAsFloatValue(), rate)
            .createMultichannelSignal(numOutputChannels.load());
    };
    Signal32 response;
    if (formatValid.load())
        response = design(designRate.load());
    // After a reset the frame primes its output queue with the whole latency again, so nothing queued
    // before may still arrive: the latency pipeline starts empty (queue lock before state lock).
    std::lock_guard<std::recursive_mutex> queueLock(queueMutex);
    waitForPendingBlocks();
    latencyPipeline.clearInput();
    std::lock_guard<std::recursive_mutex> stateLock(stateMutex);
    // A format change since the design (another thread) makes it the wrong shape: design it again here.
    if (formatValid.load() && (response.getNumOfChannels() != numOutputChannels.load() ||
                               response.getNumOfSamples() != dispersionTransform.getSize()))
        response = design(sampleRate);
    if (formatValid.load())
        installDispersionResponse(response);
    clearEngines();
}

void Reverberation::installDispersionResponse(Signal32 const& response)
{
    pendingDispersionResponse = Signal32::empty;
    if (dispersionDesigner)
        dispersionDesigner->cancel(); // a design for the settings before the reset
    retirementBin.retire(std::move(pendingDispersionFilter));
    loadDispersionResponse(response);
    retirementBin.drain();
    if (estimatedBlockSize >= 1)
        dispersionFilter.prepareBlockSize(estimatedBlockSize, false);
}

void Reverberation::clearEngines()
{
    std::lock_guard<std::recursive_mutex> stateLock(stateMutex);

    if (formatValid.load())
    {
        // The modulation line is sized for the deepest setting: setting it anew reserves nothing.
        updateModulation();
        // The filter keeps its response and starts from silence (a reload of the same shape would keep
        // the history). A design on its way, or waiting, is loaded as usual once dispersion runs; a filter
        // primed for it before this clear is out of date and is let go of (retired, not freed here).
        dispersionFilter.reset();
        retirementBin.retire(std::move(pendingDispersionFilter));
        pendingFilterPrimedFrom = -1;
        pendingFilterPrimedTo = -1;
        modulationDelay.reset();
        lateReverbPreDelay.numChannels = 0;
        earlyReflectionsPreDelay.numChannels = 0;
        loadEarlyReflections()->reset();
        lateReverb.load()->reset();

        // In place: the vectors keep their size (the output count), so nothing is allocated.
        updateDryGains();
        updateReverbGains();
        updateEarlyReflectionGains();
        previousDryGains = dryGains;
        previousReverbGains = reverbGains;
        previousEarlyReflectionGains = earlyReflectionGains;
    }

    silenceTime = 0.0f;
    processedSamples = 0;
    lastUpdateSamples = 0;
    // The latency input queue belongs to the queue lock: the pool's worker clears the engines through here
    // (a bypassed block) and never touches it.
    inputHistory.clear();
    inputCapture.clear();
    wetCapture.clear();
    wetHistory.clear();
    // The filter starts from silence, as the wet signal does: it is up to date.
    dispersionWasActive = true;
    dispersionDesignAwaited = false;
    dispersionWaitedSamples = 0;
    lastBlockBypassed = false;
}

// ---- parameters and properties ----------------------------------------------------------------------

void Reverberation::setParameterValue(int id, float value, void* sender, bool notify)
{
    BaseAudioProcessor::setParameterValue(id, value, sender, notify);
    // Our own reference: block processing may swap and release the current object meanwhile.
    std::shared_ptr<EarlyReflections> const er = loadEarlyReflections();
    if (er && er->hasParameter(id))
        er->setParameterValue(id, value, this, false);
    BaseLateReverb* const late = lateReverb.load();
    if (late && late->hasParameter(id))
        late->setParameterValue(id, value, this, false);
}

void Reverberation::applyProcessorProperty(int id, Variant const& value)
{
    if (id == dryPanningPropertyId)
        setLegacyDryPanning(value.get<int>() == 1);
    else if (id == latencyPropertyId)
    {
        try
        {
            setLatency(value.get<int>());
        }
        catch (...)
        {
            // Refused: the stored property goes back to the latency in force, so that nothing changed
            // (storing that value calls us again, which changes nothing either).
            if (getProperties().count(latencyPropertyId) != 0)
                setProperty(latencyPropertyId, Variant(static_cast<int>(latency.load())), false);
            throw;
        }
    }
}

void Reverberation::setLatency(int samples)
{
    if (samples != 0 && samples != 512 && samples != 1024 && samples != 2048)
        throw std::invalid_argument("Latency must be 0, 512, 1024 or 2048 samples, not " +
                                    std::to_string(samples));
    if (samples == latency.load())
        return;
    // The pool exists before process can see a non-zero latency.
    if (samples >= 1 && !threadPool)
        threadPool = std::make_unique<ThreadPool>(1);
    if (threadPool && !chunkWorkerStarted)
    {
        chunkWorkerStarted = true;
        threadPool->add([this] { runChunkWorker(); });
    }

    std::lock_guard<std::recursive_mutex> queueLock(queueMutex);
    latency.store(samples);
    bool const formatted = inputFormat.getNumChannels() > 0 && inputFormat.sampleRate > 0.0;
    if (!formatted || !updateSequencer)
        return;

    // Emptying the queue drops a rebuild that waits to run or to be collected; ask for it again, or the
    // early reflections would keep the old shape. A chunk still in work may post one, so the chunks finish
    // first; the look, the drop and the new post happen under the state lock, so that no block (with
    // latency 0 the audio thread runs them without the queue lock) posts in between.
    waitForPendingBlocks();
    std::shared_ptr<EarlyReflections> uncollected; // released after the state lock
    std::lock_guard<std::recursive_mutex> stateLock(stateMutex);
    bool rebuildDropped = updateSequencer->hasPendingTask();
    rebuildDropped = updateSequencer->takeResult(uncollected) || rebuildDropped;
    latencyPipeline.clearInput();
    prepareLatencyPipeline();
    updateSequencer->cancel();
    if (rebuildDropped)
        postRebuild();
}

void Reverberation::addLevelAnalyzerOutput(BaseAudioWriter* writer)
{
    levelAnalyzerOutputs.add(writer);
}

void Reverberation::removeLevelAnalyzerOutput(BaseAudioWriter* writer)
{
    levelAnalyzerOutputs.remove(writer);
}

bool Reverberation::isRebuildPending()
{
    return updateSequencer && updateSequencer->hasPendingTask();
}

// ---- processing queue -------------------------------------------------------------------------------

void Reverberation::clearProcessingQueue()
{
    std::lock_guard<std::recursive_mutex> queueLock(queueMutex);
    waitForPendingBlocks();
    latencyPipeline.clearInput();
    if (updateSequencer)
        updateSequencer->cancel();
}

void Reverberation::waitForPendingBlocks()
{
    std::lock_guard<std::recursive_mutex> queueLock(queueMutex);
    if (latencyPipeline.waitForPending())
        std::cerr << "Reverberation: a processing chunk failed and was replaced by silence\n";
}

void Reverberation::prepareLatencyPipeline()
{
    std::lock_guard<std::recursive_mutex> queueLock(queueMutex);
    int const chunkLength = latency.load() / 2;
    int const inChannels = inputFormat.getNumChannels();
    int const outChannels = std::max(numOutputChannels.load(), 1);
    if (chunkLength < 1 || inChannels < 1)
        return;
    waitForPendingBlocks();
    latencyPipeline.prepare(inChannels, outChannels, chunkLength,
                            std::max(estimatedBlockSize, longestPreparedBlock));
}

void Reverberation::runChunkWorker()
{
    latencyPipeline.runWorker(
        [this](Signal32 const& input, bool bypassed, Signal32& chunkOutput)
        {
            // The output is copied into the slot while the state lock keeps the next block (here or on
            // the audio thread) off the work signals.
            std::lock_guard<std::recursive_mutex> stateLock(stateMutex);
            Signal32 const output = processBlock(input, bypassed);
            LatencyPipeline::storeChunkOutput(output, input.getNumOfSamples(), chunkOutput);
        });
}

Signal32 Reverberation::process(Signal32 const& input, bool bypassed)
{
    ScopedFlushToZero const flushToZero;

    // A change between choosing the path and cutting chunks must never make a chunk of 0.
    if (latency.load() == 0 || !threadPool)
        return processBlock(input, bypassed);

    // Only tried: reset and setLatency hold it while they wait for the worker and empty the pipeline.
    // Offline a render may wait, and a skipped block would make the bounce differ from playback.
    std::unique_lock<std::recursive_mutex> queueLock(queueMutex, std::try_to_lock);
    if (!queueLock.owns_lock())
    {
        if (!isNonRealtime())
            return skippedBlock(input.getNumOfSamples());
        queueLock.lock();
    }
    // setLatency stores a new latency and empties the pipeline under this lock, so the value read here
    // holds for the whole call. A change since the look above sends this block down the new setting's
    // path rather than leaving a chunk of the old length behind in the emptied pipeline.
    int const currentLatency = latency.load();
    if (currentLatency == 0)
        return processBlock(input, bypassed);
    int const chunkLength = currentLatency / 2;
    return latencyPipeline.process(input, bypassed, chunkLength, std::max(numOutputChannels.load(), 1));
}

// ---- block processing -------------------------------------------------------------------------------

Signal32 Reverberation::silentOutput(int numSamples)
{
    silenceBuffer.ensureDimensions(numOutputChannels.load(), numSamples);
    for (int c = 0; c < silenceBuffer.getNumOfChannels(); ++c)
        vo::clear(silenceBuffer.getWriteChannelPtr(c), numSamples);
    return silenceBuffer;
}

void Reverberation::primeFromWetHistory(int samples)
{
    if (wetHistory.size() < 1 || samples < 1)
    {
        dispersionFilter.reset();
        return;
    }
    wetHistory.copyNewest(samples, primingBuffer);
    dispersionFilter.setDelayLine(primingBuffer);
}

void Reverberation::writeToAnalyzers(Signal32 const& output)
{
    levelAnalyzerOutputs.write(output);
}

Signal32 Reverberation::skippedBlock(int numSamples)
{
    skippedBlocks.fetch_add(1, std::memory_order_relaxed);
    int const channels = std::max(numOutputChannels.load(), 1);
    if (channels > maxSkippedChannels || numSamples > longestPreparedBlock)
        return Signal32();
    // Only the view changes: the store holds zeros from construction on and is never written.
    skippedOutput.ensureDimensions(channels, numSamples);
    return skippedOutput;
}

Signal32 const& Reverberation::guardInput(Signal32 const& block)
{
    int const n = block.getNumOfSamples();
    int const channels = block.getNumOfChannels();
    bool usable = true;
    for (int c = 0; c < channels && usable; ++c)
        usable = vo::allWithin(block.getReadChannelPtr(c), maxInputMagnitude, n);
    if (usable)
        return block;

    bool nonFinite = false;
    for (int c = 0; c < channels && !nonFinite; ++c)
        nonFinite = !vo::allFinite(block.getReadChannelPtr(c), n);
    (nonFinite ? nonFiniteInputBlocks : limitedInputBlocks).fetch_add(1, std::memory_order_relaxed);
    guardedInput.ensureDimensions(channels, n);
    for (int c = 0; c < channels; ++c)
        vo::sanitize(block.getReadChannelPtr(c), maxInputMagnitude, guardedInput.getWriteChannelPtr(c), n);
    return guardedInput;
}

Signal32 Reverberation::processBlock(Signal32 const& block, bool bypassed)
{
    // The whole block runs under the state lock: setFormat, reset and latency changes on other threads
    // wait for it, and live it never waits for them: it only tries the lock (already held on the latency
    // worker), and a block that finds it taken comes out silent. Offline the host's thread waits instead.
    std::unique_lock<std::recursive_mutex> stateLock(stateMutex, std::try_to_lock);
    if (!stateLock.owns_lock())
    {
        if (!isNonRealtime())
            return skippedBlock(block.getNumOfSamples());
        stateLock.lock();
    }
    int const n = block.getNumOfSamples();

    if (!formatValid.load() || block.getNumOfChannels() != inputFormat.getNumChannels())
    {
        Signal32 const output = silentOutput(n);
        writeToAnalyzers(output);
        return output;
    }
    Signal32 const& input = guardInput(block);
    // Read once: the host may switch between live and offline between blocks.
    bool const offline = isNonRealtime();

    updateState();

    double const fs = sampleRate;
    processedSamples += n;

    if (bypassed && lastBlockBypassed)
    {
        Signal32 const output = convertChannelFormatInto(input, dryBuffer) ? dryBuffer : input;
        writeToAnalyzers(output);
        return output;
    }

    ReverberationParameters const& p = parameterSet;
    if (p.freeze.getAsFloatValue() >= 0.5f)
    {
        silenceTime = 0.0f;
    }
    else
    {
        float peak = 0.0f;
        for (int c = 0; c < input.getNumOfChannels(); ++c)
            peak = std::max(peak, vo::maxMagnitude(input.getReadChannelPtr(c), n));
        if (input.getNumOfChannels() > 0 && peak > silenceThreshold)
            silenceTime = 0.0f;
        else
            silenceTime += static_cast<float>(n) / static_cast<float>(fs);
    }
    float const preDelayMs = p.preDelay.getAsFloatValue();
    if (silenceTime > 4.0f * p.reverbTime.getAsFloatValue() + 1.0f + preDelayMs / 1000.0f)
    {
        Signal32 const output = silentOutput(n);
        writeToAnalyzers(output);
        return output;
    }

    // Late-reverb input, modulated only for the delay network.
    bool const fdn =
        static_cast<int>(p.algorithm.getAsFloatValue()) == static_cast<int>(ReverbAlgorithm::Fdn);
    Signal32 const lateInput =
        fdn && p.modulationDepth.getAsFloatValue() > 0.0f ? modulationDelay.process(input) : input;

    std::shared_ptr<EarlyReflections> current = loadEarlyReflections();
    Signal32 late = lateReverb.load()->process(lateInput, false);
    Signal32 er = current->process(input, false);

    // A rebuilt early-reflections object: install it when it was built for the current formats. Offline,
    // one asked for (by this block's state update or before) is waited for, so it is in force from here.
    if (offline && updateSequencer)
        updateSequencer->waitUntilIdle(offlineWaitLimit);
    std::shared_ptr<EarlyReflections> rebuilt;
    if (updateSequencer && updateSequencer->takeResult(rebuilt) && rebuilt &&
        formatsMatch(rebuilt->inputFormat, inputFormat) && formatsMatch(rebuilt->outputFormat, outputFormat))
    {
        storeEarlyReflections(rebuilt);
        if (primeNewFilters.load())
        {
            // The new convolver continues where the old one is: the rebuild heard the input up to a
            // moment ago on the update thread, and gets the few blocks since here. Only when that fell
            // too far behind (or a reset came between) is it primed here with the newest input.
            std::int64_t const now = inputCapture.getWritten();
            std::int64_t const primedTo = rebuilt->getPrimedTo();
            bool const caughtUp = primedTo >= 0 && rebuilt->getPrimedFrom() >= inputCapture.getClearedAt() &&
                                  now - primedTo <= 4 * static_cast<std::int64_t>(n) &&
                                  inputCapture.catchUp(*rebuilt, primedTo, now, n, catchUpBuffer);
            int const primeLength = std::min(inputHistory.size(), rebuilt->getNumOfSamplesInIR());
            if (!caughtUp)
                primingFallbacks.fetch_add(1, std::memory_order_relaxed);
            if (!caughtUp && primeLength >= 1)
            {
                inputHistory.copyNewest(primeLength, primingBuffer);
                rebuilt->setDelayLine(primingBuffer);
            }
            Signal32 const fresh = rebuilt->process(input, false);
            gainRamp.crossfadeInto(er, fresh, crossfadeBuffer);
        }
        else
        {
            copyInto(er, crossfadeBuffer);
        }
        // The replaced object is released on an update thread, not here; its output store (er) is let go
        // first, while the object still holds it.
        er = crossfadeBuffer;
        retirementBin.retire(std::move(current));
        current = std::move(rebuilt);
    }
    // One built for other formats is dropped off the audio thread too.
    retirementBin.retire(std::move(rebuilt));
    inputHistory.append(input);
    inputCapture.append(input);

    if (preDelayMs > 0.0f)
    {
        late = lateReverbPreDelay.process(late);
        er = earlyReflectionsPreDelay.process(er);
    }

    float const spread = p.spread.getAsFloatValue();
    if (spread < 100.0f)
    {
        float const amount = std::clamp(spread / 100.0f, 0.0f, 1.0f);
        if (er.getNumOfChannels() >= 1)
        {
            stereoSpread.applyInto(er, amount, channelConversion, spreadEarly);
            er = spreadEarly;
        }
        if (late.getNumOfChannels() >= 1)
        {
            stereoSpread.applyInto(late, amount, channelConversion, spreadLate);
            late = spreadLate;
        }
    }

    gainRamp.scaleInto(earlyReflectionGains, previousEarlyReflectionGains, er, wetBuffer, false);
    gainRamp.scaleInto(reverbGains, previousReverbGains, late, wetBuffer, true);
    er = Signal32();
    late = Signal32();

    collectDispersionDesign(offline);
    // A response designed for a value that has changed since is never loaded: the filter keeps the one it
    // holds until the design for the newest value arrives.
    if (!pendingDispersionResponse.isEmpty() &&
        pendingDispersion != parameterSet.dispersion.getAsFloatValue())
    {
        retirementBin.retire(std::shared_ptr<SignalData<float>>(pendingDispersionResponse.getStorage()));
        pendingDispersionResponse = Signal32::empty;
        retirementBin.retire(std::move(pendingDispersionFilter));
    }

    Signal32 wet = wetBuffer;
    bool const dispersionOn = p.dispersion.getAsFloatValue() > 0.0f;
    bool dispersionRunning = false; // the filter heard this block
    bool dispersionDone = false;
    if (dispersionOn && !dispersionWasActive && primeNewFilters.load())
    {
        // Switched on (or back on): the filter has not heard the wet signal since it was last on, and
        // priming it here would take a large part of a short block. A design for the value is asked for
        // now (unless one is on its way) and arrives primed with the wet signal by the designer's thread;
        // until then the wet signal goes on unfiltered, then it fades into the filtered one. Should the
        // design be late (a busy machine), the filter is primed here after all.
        if (!dispersionDesignAwaited && pendingDispersionResponse.isEmpty() && dispersionWaitedSamples == 0)
        {
            postDispersionDesign();
            if (offline)
                collectDispersionDesign(true);
        }
        Signal32 plain = wet;
        if (!pendingDispersionResponse.isEmpty() && takePrimedDispersionFilter(plain, wet))
        {
            wet = crossfadeBuffer;
            dispersionRunning = true;
            dispersionDone = true;
        }
        else if (dispersionWaitedSamples < static_cast<int>(0.05 * fs))
        {
            dispersionWaitedSamples += n;
            dispersionDone = true;
        }
    }
    if (dispersionOn && !dispersionDone)
    {
        dispersionRunning = true;
        int const responseLength = dispersionFilter.getCoveredLength();
        // Back from a pause with no primed design in time: the filter's own history is stale, continue
        // from the wet signal instead.
        if (!dispersionWasActive && primeNewFilters.load())
        {
            primingFallbacks.fetch_add(1, std::memory_order_relaxed);
            primeFromWetHistory(responseLength);
        }
        Signal32 y = dispersionFilter.process(wet);
        if (!pendingDispersionResponse.isEmpty() && dispersionWasActive && takePrimedDispersionFilter(y, wet))
        {
            wet = crossfadeBuffer;
        }
        else if (!pendingDispersionResponse.isEmpty())
        {
            if (primeNewFilters.load())
                primingFallbacks.fetch_add(1, std::memory_order_relaxed);
            retirementBin.retire(std::move(pendingDispersionFilter));
            loadDispersionResponse(pendingDispersionResponse);
            pendingDispersionResponse = Signal32::empty;
            if (primeNewFilters.load())
            {
                // Rewind the history to just before this block, so the block is heard once, then fade
                // from the old response to the new one. The old response's block is copied out first: the
                // filter reuses its output store, and a store still held would be cloned.
                copyInto(y, dispersionPrevious);
                y = Signal32();
                primeFromWetHistory(dispersionFilter.getCoveredLength());
                Signal32 const fresh = dispersionFilter.process(wet);
                gainRamp.crossfadeInto(dispersionPrevious, fresh, crossfadeBuffer);
                wet = crossfadeBuffer;
            }
            else
            {
                wet = y;
            }
        }
        else
        {
            wet = y;
        }
    }
    if (dispersionRunning || !dispersionOn)
        dispersionWaitedSamples = 0;
    dispersionWasActive = dispersionRunning;
    wetHistory.append(wetBuffer);
    wetCapture.append(wetBuffer);
    wetHistory.trim(std::max(dispersionFilter.getCoveredLength(), 1));

    // output = wet + the dry path in the output layout.
    outputBuffer.ensureDimensions(numOutputChannels.load(), n);
    for (int c = 0; c < outputBuffer.getNumOfChannels(); ++c)
        vo::copy(wet.getReadChannelPtr(c), outputBuffer.getWriteChannelPtr(c), n);
    wet = Signal32();
    if (convertChannelFormatInto(input, dryBuffer))
        gainRamp.scaleInto(dryGains, previousDryGains, dryBuffer, outputBuffer, true);
    else
        gainRamp.scaleInto(dryGains, previousDryGains, input, outputBuffer, true);
    Signal32 const output = outputBuffer;

    writeToAnalyzers(output);

    inputHistory.trim(current->getNumOfSamplesInIR());

    if (bypassed)
        clearEngines();

    previousDryGains = dryGains;
    previousReverbGains = reverbGains;
    previousEarlyReflectionGains = earlyReflectionGains;
    lastBlockBypassed = bypassed;
    return output;
}

// ---- the current early reflections ----------------------------------------------------------------

std::shared_ptr<EarlyReflections> Reverberation::loadEarlyReflections() const
{
    while (earlyReflectionsGuard.test_and_set(std::memory_order_acquire))
        earlyReflectionsGuard.wait(true, std::memory_order_relaxed);
    std::shared_ptr<EarlyReflections> copy = earlyReflections;
    earlyReflectionsGuard.clear(std::memory_order_release);
    earlyReflectionsGuard.notify_one();
    return copy;
}

void Reverberation::storeEarlyReflections(std::shared_ptr<EarlyReflections> next)
{
    while (earlyReflectionsGuard.test_and_set(std::memory_order_acquire))
        earlyReflectionsGuard.wait(true, std::memory_order_relaxed);
    earlyReflections.swap(next);
    earlyReflectionsGuard.clear(std::memory_order_release);
    earlyReflectionsGuard.notify_one();
    // The previous object is released here, outside the guard.
}

// ---- state update -----------------------------------------------------------------------------------

void Reverberation::updateState()
{
    std::lock_guard<std::recursive_mutex> stateLock(stateMutex);
    if (!BaseLateReverb::isUpdateDue(processedSamples - lastUpdateSamples, sampleRate))
        return;
    if (updateSequencer && updateSequencer->hasPendingTask())
        return;

    // Each flag is cleared as it is read: a change stored after this point raises it again and is
    // applied by the next update.
    std::array<bool, numIds> changed{};
    int const numParameters = std::min(getNumOfParameters(), numIds);
    for (int id = 0; id < numParameters; ++id)
        if (ProcessorParameter* parameter = parameters[static_cast<std::size_t>(id)])
            changed[static_cast<std::size_t>(id)] =
                parameter->changed.exchange(false, std::memory_order_acq_rel);

    auto const isChanged = [&changed](int id) { return changed[static_cast<std::size_t>(id)]; };

    // Only a real change of engine starts the new one empty: the flag is also raised by a preset or a
    // host that sets the same algorithm again, and emptying the running engine then cuts its tail.
    if (isChanged(Id::algorithm) && switchLateReverb())
        lateReverb.load()->reset();

    for (int id = 0; id < numParameters; ++id)
    {
        if (isChanged(id) && isRebuildId(id))
        {
            postRebuild();
            break;
        }
    }

    if (isChanged(Id::preDelay))
        updatePreDelay();
    if (isChanged(Id::modulationRate) || isChanged(Id::modulationDepth))
        updateModulation();
    if (isChanged(Id::dispersion))
        postDispersionDesign();

    auto const anyChanged = [&isChanged](int first, int count)
    {
        for (int id = first; id < first + count; ++id)
            if (isChanged(id))
                return true;
        return false;
    };
    // Ids 75 to 92 lie beyond the reduced table: their flags read as unchanged there.
    int const numPanning = PanningParameters::numParameters;
    if (anyChanged(ReverbParameterTable::dryPanningBase, numPanning) || isChanged(Id::dryMute) ||
        isChanged(Id::dryLevel))
        updateDryGains();
    bool const reverbPanChanged = anyChanged(ReverbParameterTable::reverbPanningBase, numPanning);
    if (reverbPanChanged || isChanged(Id::reverbMute) || isChanged(Id::reverbLevel))
        updateReverbGains();
    if (reverbPanChanged || isChanged(Id::earlyReflectionsMute) || isChanged(Id::freeze) ||
        isChanged(Id::reverbLevel))
        updateEarlyReflectionGains();

    lastUpdateSamples = processedSamples;
}

bool Reverberation::switchLateReverb()
{
    std::lock_guard<std::recursive_mutex> stateLock(stateMutex);
    BaseLateReverb* const late =
        static_cast<int>(parameterSet.algorithm.getAsFloatValue()) == static_cast<int>(ReverbAlgorithm::Fdn)
            ? static_cast<BaseLateReverb*>(&fdnReverb)
            : static_cast<BaseLateReverb*>(&randomReverb);
    if (late == lateReverb.load())
        return false;
    lateReverb.store(late);
    int const lateParameters = std::min(late->getNumOfParameters(), getNumOfParameters());
    for (int id = 0; id < lateParameters; ++id)
        if (late->hasParameter(id) && hasParameter(id))
            late->setParameterValue(id, getParameterValue(id), this, false);
    loadEarlyReflections()->setLateReverb(late);
    return true;
}

void Reverberation::postRebuild()
{
    if (!updateSequencer)
        return;
    rebuildsPosted.fetch_add(1);
    // Two pointers fit a std::function's own storage: posting allocates nothing.
    BaseLateReverb* const late = lateReverb.load();
    updateSequencer->post([this, late] { return buildEarlyReflections(late); });
}

void Reverberation::postDispersionDesign()
{
    if (!dispersionDesigner)
        return;
    designDispersion.store(parameterSet.dispersion.getAsFloatValue());
    dispersionDesignAwaited = true;
    dispersionDesigner->post(
        [this]
        {
            retirementBin.drain();
            DispersionDesign design;
            design.dispersion = designDispersion.load();
            Signal32 const response = designDispersionResponse(design.dispersion, designRate.load());
            design.response = response.createMultichannelSignal(std::max(numOutputChannels.load(), 1));
            if (primeNewFilters.load())
                primeDispersionFilter(design);
            return design;
        });
}

void Reverberation::primeDispersionFilter(DispersionDesign& design)
{
    // Excludes setFormat, which prepares the wet capture again.
    std::lock_guard<std::mutex> rebuildLock(rebuildMutex);
    if (design.response.getNumOfChannels() != wetCapture.getNumOfChannels())
        return;
    auto filter = std::make_shared<FirFilter>();
    filter->setImpulseResponse(design.response);
    int const blockSize = designBlockSize.load();
    if (blockSize >= 1)
        filter->prepareBlockSize(blockSize, false);
    Signal32 scratch;
    std::int64_t from = -1;
    std::int64_t const to = wetCapture.primeFeed(
        [&filter](Signal32 const& block) { Signal32 const dropped = filter->process(block); },
        filter->getCoveredLength(), blockSize >= 1 ? std::min(blockSize, longestPreparedBlock) : 512, scratch,
        from);
    if (to < 0)
        return;
    design.filter = std::move(filter);
    design.primedFrom = from;
    design.primedTo = to;
}

void Reverberation::collectDispersionDesign(bool offline)
{
    if (!dispersionDesigner)
        return;
    if (offline)
        dispersionDesigner->waitUntilIdle(offlineWaitLimit);
    // A response designed since the last block waits in pendingDispersionResponse until dispersion is on.
    DispersionDesign designed;
    if (!dispersionDesigner->takeResult(designed))
        return;
    if (pendingDispersionResponse.getStorage())
        retirementBin.retire(std::shared_ptr<SignalData<float>>(pendingDispersionResponse.getStorage()));
    Signal32& response = designed.response;
    if (designed.dispersion == parameterSet.dispersion.getAsFloatValue())
        dispersionDesignAwaited = false;
    retirementBin.retire(std::move(pendingDispersionFilter));
    if (response.getNumOfChannels() == numOutputChannels.load() &&
        response.getNumOfSamples() == activeDispersionResponse.getNumOfSamples())
    {
        pendingDispersionResponse = std::move(response);
        pendingDispersion = designed.dispersion;
        pendingDispersionFilter = std::move(designed.filter);
        pendingFilterPrimedFrom = designed.primedFrom;
        pendingFilterPrimedTo = designed.primedTo;
    }
    else if (response.getStorage())
    {
        retirementBin.retire(std::shared_ptr<SignalData<float>>(response.getStorage()));
    }
    retirementBin.retire(std::move(designed.filter));
}

bool Reverberation::takePrimedDispersionFilter(Signal32& y, Signal32 const& wet)
{
    if (!primeNewFilters.load() || !pendingDispersionFilter || pendingFilterPrimedTo < 0)
        return false;
    int const n = wet.getNumOfSamples();
    std::int64_t const now = wetCapture.getWritten();
    FirFilter& filter = *pendingDispersionFilter;
    if (pendingFilterPrimedFrom < wetCapture.getClearedAt() ||
        now - pendingFilterPrimedTo > 4 * static_cast<std::int64_t>(n) ||
        !wetCapture.catchUpFeed([&filter](Signal32 const& block)
                                { Signal32 const dropped = filter.process(block); },
                                pendingFilterPrimedTo, now, n, wetCatchUpBuffer))
        return false;
    // Primed on the designer's thread with the wet signal up to a moment ago and caught up here: the
    // block is heard once through each response, fading from the old to the new one.
    copyInto(y, dispersionPrevious);
    y = Signal32();
    {
        Signal32 const fresh = filter.process(wet);
        gainRamp.crossfadeInto(dispersionPrevious, fresh, crossfadeBuffer);
    }
    // The filters trade places without freeing anything; the old one leaves with the pending pointer.
    std::swap(dispersionFilter, filter);
    retirementBin.retire(std::move(pendingDispersionFilter));
    Signal32 previous = std::exchange(activeDispersionResponse, pendingDispersionResponse);
    if (previous.getStorage())
        retirementBin.retire(std::shared_ptr<SignalData<float>>(previous.getStorage()));
    pendingDispersionResponse = Signal32::empty;
    return true;
}

void Reverberation::loadDispersionResponse(Signal32 const& response)
{
    dispersionFilter.setImpulseResponse(response);
    Signal32 previous = std::exchange(activeDispersionResponse, response);
    if (previous.getStorage())
        retirementBin.retire(std::shared_ptr<SignalData<float>>(previous.getStorage()));
}

std::shared_ptr<EarlyReflections> Reverberation::buildEarlyReflections(BaseLateReverb* late)
{
    // What the processing thread let go of is given back here, off the audio thread.
    retirementBin.drain();
    // Excludes setFormat, which reformats the late reverb this build reads.
    std::lock_guard<std::mutex> rebuildLock(rebuildMutex);
    auto result = std::make_shared<EarlyReflections>();
    result->setLateReverb(late);
    int const count = getNumOfParameters();
    for (int id = 0; id < count; ++id)
        if (result->hasParameter(id) && hasParameter(id))
            result->setParameterValue(id, getParameterValue(id), this, false);
    // The formats and the block length change only under rebuildMutex (setFormat, setEstimatedBlockSize),
    // which this job holds: they are copied (allocating) without the state lock, which the processing
    // thread must never find taken for long.
    AudioFormat const in = inputFormat;
    AudioFormat const out = outputFormat;
    int const blockSize = estimatedBlockSize;
    // The build prepares the convolver for the announced block length, so collecting it allocates nothing.
    result->setEstimatedBlockSize(blockSize);
    result->setFormat(in, out);
    if (primeNewFilters.load())
    {
        // Heard the newest input here, so that the processing thread only adds the blocks since.
        Signal32 scratch;
        std::int64_t from = -1;
        std::int64_t const to = inputCapture.prime(
            *result, result->getNumOfSamplesInIR(),
            blockSize >= 1 ? std::min(blockSize, longestPreparedBlock) : 512, scratch, from);
        result->setPrimedSpan(to >= 0 ? from : -1, to);
    }
    rebuildsFinished.fetch_add(1);
    return result;
}

void Reverberation::updatePreDelay()
{
    double const ms = static_cast<double>(parameterSet.preDelay.getAsFloatValue());
    auto const samples = static_cast<int>(inputFormat.sampleRate * ms / 1000.0);
    lateReverbPreDelay.delay = samples;
    earlyReflectionsPreDelay.delay = samples;
}

void Reverberation::updateModulation()
{
    float const rate = parameterSet.modulationRate.getAsFloatValue();
    float const depth = (3.0f / rate) * (parameterSet.modulationDepth.getAsFloatValue() / 100.0f) / 1000.0f;
    modulationDelay.setDelay(0.0f, ModulationGenerator::Random, depth, rate, 0.0f, 0.0f);
}

namespace
{

bool isOn(ProcessorParameter const& p)
{
    return p.getAsFloatValue() >= 0.5f;
}

} // namespace

void Reverberation::computeGainsInto(float level, PanningParameters const& pan,
                                     std::vector<float>& gains) const
{
    panning.getChannelGains(level, pan.panX.getAsFloatValue(), pan.panY.getAsFloatValue(),
                            pan.panZ.getAsFloatValue(), pan.divergenceX.getAsFloatValue(),
                            pan.divergenceY.getAsFloatValue(), pan.divergenceZ.getAsFloatValue(), gains);
}

void Reverberation::updateDryGains()
{
    ReverberationParameters const& p = parameterSet;
    float const level = isOn(p.dryMute) ? 0.0f : MathEx::fromDecibel(p.dryLevel.getAsFloatValue());
    computeGainsInto(level, p.dryPanning, dryGains);
}

void Reverberation::updateReverbGains()
{
    ReverberationParameters const& p = parameterSet;
    float const level = isOn(p.reverbMute) ? 0.0f : MathEx::fromDecibel(p.reverbLevel.getAsFloatValue());
    computeGainsInto(level, p.reverbPanning, reverbGains);
}

void Reverberation::updateEarlyReflectionGains()
{
    ReverberationParameters const& p = parameterSet;
    float const level =
        isOn(p.erMute) || isOn(p.freeze) ? 0.0f : MathEx::fromDecibel(p.reverbLevel.getAsFloatValue());
    computeGainsInto(level, p.reverbPanning, earlyReflectionGains);
}

void Reverberation::updateDispersionFilter()
{
    pendingDispersionResponse =
        designDispersionResponse(parameterSet.dispersion.getAsFloatValue(), inputFormat.sampleRate);
}

Signal32 Reverberation::designDispersionResponse(float dispersion, double rate)
{
    int const size = MathEx::findLargerPowerOfTwo(static_cast<int>(rate / 25.0));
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

// ---- channel conversion, spread and gains ----------------------------------------------------------

void Reverberation::updateChannelTables()
{
    inputFormat.updateSpeakerDescriptions();
    outputFormat.updateSpeakerDescriptions();
    channelConversion.update(inputFormat, outputFormat);
}

bool Reverberation::convertChannelFormatInto(Signal32 const& input, Signal32& out) const
{
    return channelConversion.convertInto(input, out, legacyDryPanning.load());
}

Signal32 Reverberation::convertChannelFormat(Signal32 const& input)
{
    Signal32 result;
    if (!convertChannelFormatInto(input, result))
        return input;
    return result;
}

Signal32 Reverberation::applyStereoSpread(Signal32 const& signal, float amount)
{
    if (signal.getNumOfChannels() < 1)
        return signal;
    Signal32 result;
    stereoSpread.applyInto(signal, amount, channelConversion, result);
    return result;
}

Signal32 Reverberation::applySmoothScaling(std::vector<float> const& gains,
                                           std::vector<float> const& previousGains, Signal32 const& signal)
{
    Signal32 result;
    gainRamp.scaleInto(gains, previousGains, signal, result, false);
    return result;
}

void Reverberation::copyInto(Signal32 const& signal, Signal32& out)
{
    out.ensureDimensions(signal.getNumOfChannels(), signal.getNumOfSamples());
    for (int c = 0; c < signal.getNumOfChannels(); ++c)
        vo::copy(signal.getReadChannelPtr(c), out.getWriteChannelPtr(c), signal.getNumOfSamples());
}

} // namespace duvo::audio
