#include "reverb/Reverberation.h"
#include "reverb/ReverbParameterTable.h"

#include "core/ProcessingThread.h"
#include "core/ScopedFlushToZero.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <iostream>
#include <stdexcept>

namespace duvo::audio
{

namespace
{

namespace Id = ReverbParameterId;

} // namespace

Reverberation::Reverberation(bool fullParameterSet)
    : earlyReflectionsSlot(retirementBin),
      rebuilder(*this, earlyReflectionsSlot, retirementBin, rebuildMutex, longestPreparedBlock),
      dispersionStage(retirementBin, rebuildMutex, numOutputChannels, primeNewFilters, longestPreparedBlock),
      parameterSet(fullParameterSet)
{
    parameterSet.registerParameters([this](int id, ProcessorParameter* p) { addParameter(id, p); });
    // What a late reverb hands the early reflections is made from our values, which the change flags of
    // every rebuild stand for, not from its own copies: those follow ours only once forwarded (a whole
    // setting after it is complete), and a rebuild asked for before that would keep the old onset.
    randomReverb.setEarlyReflectionSettings(this);
    fdnReverb.setEarlyReflectionSettings(this);
    auto first = std::make_shared<EarlyReflections>();
    first->setLengthDesk(&rebuilder.getLengthDesk());
    lateReverb.store(&randomReverb);
    lastBlockBypassed = false;
    first->setLateReverb(&randomReverb);
    earlyReflectionsSlot.store(std::move(first));
    reserveSilence(skippedOutput, maxSkippedChannels, longestPreparedBlock);
    latencyPipeline.setChunkProcessor(
        [this](Signal32 const& input, bool bypassed, Signal32& chunkOutput, bool onCaller)
        { processChunk(input, bypassed, chunkOutput, onCaller); });
}

Reverberation::~Reverberation()
{
    stopBackgroundThreads();
}

void Reverberation::stopBackgroundThreads()
{
    clearProcessingQueue();
    // Waits for a rebuild being built: it reads our parameters, formats and late reverb.
    rebuilder.stop();
    dispersionStage.stop();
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
    // What it built, and publishes maybe only after we have the lock, was built from the values before the
    // ones the engines are formatted with here: a host preparing again with the same formats would
    // otherwise get it in force after this build.
    rebuilder.supersede();
    std::lock_guard<std::recursive_mutex> stateLock(stateMutex);

    BaseAudioProcessor::setFormat(in, out);

    bool accepted = in.sampleRate == out.sampleRate && in.sampleRate > 0.0 && in.getNumChannels() > 0 &&
                    out.getNumChannels() > 0;
    if (accepted)
    {
        inputModulation.setFormat(in.getNumChannels(),
                                  static_cast<double>(static_cast<float>(in.sampleRate)));
        // The engines are formatted with the values of now, whatever reached them before.
        forwardCurrentValues(randomReverb);
        forwardCurrentValues(fdnReverb);
        forwardCurrentValues(*earlyReflectionsSlot.inForce());
        // The chosen engine before the early reflections are built: they take its equalisers and onset.
        switchLateReverb();
        accepted = randomReverb.setFormat(in, out);
        accepted = fdnReverb.setFormat(in, out) && accepted;
        accepted = earlyReflectionsSlot.inForce()->setFormat(in, out) && accepted;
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
    int const longestResponse = std::max({earlyReflectionsSlot.inForce()->getNumOfSamplesInIR(),
                                          EarlyReflections::longestResponseLength(
                                              in.sampleRate, randomReverb.getMinimumEarlyReflectionLength()),
                                          EarlyReflections::longestResponseLength(
                                              in.sampleRate, fdnReverb.getMinimumEarlyReflectionLength())});
    int const longestBlock = std::max(estimatedBlockSize, longestPreparedBlock);
    earlyReflectionsSlot.prepare(in.getNumChannels(), out.getNumChannels(), longestResponse, longestBlock,
                                 longestPreparedBlock);
    dispersionStage.prepare(out.getNumChannels(), in.sampleRate, engineBlockSize(), longestBlock);
    sampleRate = in.sampleRate;
    // The longest "Pre-Delay" and the longest block (host block or latency chunk) fit from the start.
    preDelays.prepare(out.getNumChannels(), in.sampleRate, longestBlock);
    // The gain and spread work signals at their largest, so a block allocates nothing on the processing
    // thread; written once here, so that their pages are mapped before the first block that uses them.
    gainRamp.prepare(longestBlock);
    outputMix.prepare(out.getNumChannels(), longestBlock);
    inputModulation.prepare(longestBlock, parameterSet);
    numOutputChannels.store(out.getNumChannels());
    inputFormat.updateSpeakerDescriptions();
    outputFormat.updateSpeakerDescriptions();
    outputMix.setFormats(inputFormat, outputFormat);
    updatePreDelay();
    formatValid.store(true);
    prepareLatencyPipeline();
    reset();
    return true;
}

void Reverberation::setEstimatedBlockSize(int blockSize)
{
    // The queue lock throughout: the audio thread then skips its blocks rather than waiting for a latency
    // chunk that waits for the state lock. A running rebuild reads the length (rebuild lock). The length
    // changes under the state lock as well, so that a block sees the engines prepared for one length, and
    // the rebuild it takes in built for that one.
    std::lock_guard<std::recursive_mutex> queueLock(queueMutex);
    std::lock_guard<std::mutex> rebuildLock(rebuildMutex);
    waitForPendingBlocks();
    std::shared_ptr<EarlyReflections> uncollected; // released after the state lock
    {
        std::lock_guard<std::recursive_mutex> stateLock(stateMutex);
        int const previousBlockSize = engineBlockSize();
        BaseAudioProcessor::setEstimatedBlockSize(blockSize);
        prepareEngineBlocks();
        // A finished rebuild was built for the old length (no rebuild runs meanwhile: rebuild lock), and
        // one waiting to run will build for the new one: the finished one is asked for again.
        if (formatValid.load() && engineBlockSize() != previousBlockSize &&
            rebuilder.takeUncollected(uncollected))
            postRebuild();
        if (formatValid.load())
        {
            preDelays.prepare(numOutputChannels.load(), inputFormat.sampleRate,
                              std::max(estimatedBlockSize, longestPreparedBlock));
            inputModulation.prepare(std::max(estimatedBlockSize, longestPreparedBlock), parameterSet);
        }
    }
    if (formatValid.load())
        prepareLatencyPipeline();
}

int Reverberation::engineBlockSize() const
{
    int const chunk = latency.load() / 2;
    return chunk >= 1 ? chunk : estimatedBlockSize;
}

void Reverberation::prepareEngineBlocks()
{
    // The convolving engines prepare for the blocks they will process now (when formatted) and at every
    // build: the host's blocks, or the latency chunks.
    int const blockSize = engineBlockSize();
    fdnReverb.setEstimatedBlockSize(blockSize);
    randomReverb.setEstimatedBlockSize(blockSize);
    earlyReflectionsSlot.inForce()->setEstimatedBlockSize(blockSize);
    rebuilder.setBlockLength(blockSize);
    dispersionStage.setBlockSize(blockSize, formatValid.load());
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
    return SilenceGate::tailLength(static_cast<double>(p.reverbTime.getAsFloatValue()),
                                   static_cast<double>(p.preDelay.getAsFloatValue()));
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
    rebuilder.setOffline(offline);
    dispersionStage.setOffline(offline);
}

void Reverberation::reset()
{
    // The response is designed before any lock is taken: the audio thread skips the blocks that find the
    // engine locked, and that is only while the engines are cleared.
    auto const design = [this](double rate)
    {
        return DispersionStage::designResponse(parameterSet.dispersion.getAsFloatValue(), rate)
            .createMultichannelSignal(numOutputChannels.load());
    };
    Signal32 response;
    if (formatValid.load())
        response = design(dispersionStage.getDesignRate());
    // After a reset the frame primes its output queue with the whole latency again, so nothing queued
    // before may still arrive: the latency pipeline starts empty (queue lock before state lock).
    std::lock_guard<std::recursive_mutex> queueLock(queueMutex);
    waitForPendingBlocks();
    latencyPipeline.clearInput();
    std::lock_guard<std::recursive_mutex> stateLock(stateMutex);
    // A format change since the design (another thread) makes it the wrong shape: design it again here.
    if (formatValid.load() && (response.getNumOfChannels() != numOutputChannels.load() ||
                               response.getNumOfSamples() != dispersionStage.getResponseLength()))
        response = design(sampleRate);
    if (formatValid.load())
        dispersionStage.install(response, engineBlockSize());
    clearEngines();
    // A host resets when it prepares to play: the workers look for work again, so that the first blocks
    // hand it over without waking them.
    rouseWorkers();
}

void Reverberation::rouseWorkers()
{
    rebuilder.rouse();
    dispersionStage.rouse();
    // The late reverb in force, and the one "Algorithm" has just chosen, whose workers the state update
    // hands work to from its switch on.
    BaseLateReverb* const late = lateReverb.load();
    BaseLateReverb& chosen = chosenLateReverb();
    chosen.rouseWorkers();
    if (late != nullptr && late != &chosen)
        late->rouseWorkers();
    if (latency.load() >= 1)
        latencyPipeline.rouse();
}

void Reverberation::clearEngines()
{
    std::lock_guard<std::recursive_mutex> stateLock(stateMutex);

    bool const formatted = formatValid.load();
    if (formatted)
    {
        // The modulation line is sized for the deepest setting: setting it anew reserves nothing.
        inputModulation.update(parameterSet);
        inputModulation.reset();
        preDelays.restart();
        earlyReflectionsSlot.inForce()->reset();
        lateReverb.load()->reset();
        outputMix.getGains().updateAll(parameterSet, panning);
        outputMix.getGains().settle();
    }
    dispersionStage.clear(formatted);

    silenceGate.reset();
    processedSamples = 0;
    lastUpdateSamples = 0;
    // The latency input queue belongs to the queue lock: the pool's worker clears the engines through here
    // (a bypassed block) and never touches it.
    earlyReflectionsSlot.clear();
    lastBlockBypassed = false;
}

// ---- parameters and properties ----------------------------------------------------------------------

void Reverberation::setParameterValue(int id, float value, void* sender, bool notify)
{
    BaseAudioProcessor::setParameterValue(id, value, sender, notify);
    // A change from a thread that plays no blocks (the editor, the host's controller, a preset) rouses the
    // workers that may have fallen asleep, so that the state update it leads to hands its work over
    // without waking them on the audio thread. Automation on any of a host's audio threads does not.
    bool const playing = ProcessingThread::isCurrent();
    if (!playing)
        rouseWorkers();
    // A whole setting being applied reaches the engines in one go when it is complete
    // (settingsChangeEnded), never value by value.
    if (isChangingSettings())
        return;
    earlyReflectionsSlot.forward(*this, id, value, playing);
    BaseLateReverb* const late = lateReverb.load();
    if (late && late->hasParameter(id))
        late->setParameterValue(id, value, this, false);
}

void Reverberation::settingsChangeEnded()
{
    earlyReflectionsSlot.forwardAll(*this, ProcessingThread::isCurrent());
    if (BaseLateReverb* const late = lateReverb.load())
        forwardCurrentValues(*late);
}

void Reverberation::forwardCurrentValues(BaseAudioProcessor& engine)
{
    ReverbParameterTable::forwardValues(*this, engine);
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
    int const previousBlockSize = engineBlockSize();
    latency.store(samples);
    bool const formatted = inputFormat.getNumChannels() > 0 && inputFormat.sampleRate > 0.0;
    if (!formatted)
    {
        std::lock_guard<std::recursive_mutex> stateLock(stateMutex);
        prepareEngineBlocks();
        return;
    }

    // Emptying the queue drops a rebuild that waits to run or to be collected; ask for it again, or the
    // early reflections would keep the old shape. A chunk still in work may post one, so the chunks finish
    // first; the look, the drop and the new post happen under the state lock, so that no block (with
    // latency 0 the audio thread runs them without the queue lock) posts in between. The engines now
    // process blocks of another length: a rebuild running meanwhile may be built for the old one, which is
    // dropped when it arrives, so it is asked for again.
    waitForPendingBlocks();
    std::shared_ptr<EarlyReflections> uncollected; // released after the state lock
    std::lock_guard<std::recursive_mutex> stateLock(stateMutex);
    prepareEngineBlocks();
    // In this order: a build that ends after the first look is still found by the last one.
    bool const buildingForOldLength = rebuilder.isBuilding() && engineBlockSize() != previousBlockSize;
    bool rebuildDropped = rebuilder.isPending();
    rebuildDropped = rebuilder.takeUncollected(uncollected) || rebuildDropped;
    latencyPipeline.clearInput();
    prepareLatencyPipeline();
    rebuilder.cancel();
    if (rebuildDropped || buildingForOldLength)
        postRebuild();
    rouseWorkers();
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
    return rebuilder.isPending();
}

// ---- processing queue -------------------------------------------------------------------------------

void Reverberation::clearProcessingQueue()
{
    std::lock_guard<std::recursive_mutex> queueLock(queueMutex);
    waitForPendingBlocks();
    latencyPipeline.clearInput();
    rebuilder.cancel();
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
    if (inputFormat.sampleRate > 0.0)
        latencyPipeline.setChunkDuration(
            std::chrono::microseconds(static_cast<long long>(1e6 * chunkLength / inputFormat.sampleRate)));
}

void Reverberation::runChunkWorker()
{
    latencyPipeline.runWorker();
}

void Reverberation::processChunk(Signal32 const& input, bool bypassed, Signal32& chunkOutput, bool onCaller)
{
    // The output is copied into the slot while the state lock keeps the next block off the work signals.
    // The host's thread only tries it while playing live (a reset or format change holds it): the chunk
    // is then silent, as a skipped block is.
    std::unique_lock<std::recursive_mutex> stateLock(stateMutex, std::defer_lock);
    if (onCaller && !isNonRealtime())
    {
        if (!stateLock.try_lock())
        {
            LatencyPipeline::storeChunkOutput(skippedBlock(input.getNumOfSamples()), input.getNumOfSamples(),
                                              chunkOutput);
            return;
        }
    }
    else
    {
        stateLock.lock();
    }
    Signal32 const output = processBlock(input, bypassed);
    LatencyPipeline::storeChunkOutput(output, input.getNumOfSamples(), chunkOutput);
}

Signal32 Reverberation::process(Signal32 const& input, bool bypassed)
{
    ScopedFlushToZero const flushToZero;
    ProcessingThread::Scope const processCall;
    randomReverb.noteHostThread();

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
    return latencyPipeline.process(input, bypassed, chunkLength, std::max(numOutputChannels.load(), 1),
                                   isNonRealtime());
}

// ---- block processing -------------------------------------------------------------------------------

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
    // Values a thread that plays blocks set meanwhile, and the object in force where an earlier block
    // could not publish it.
    earlyReflectionsSlot.forwardNoted(*this);
    earlyReflectionsSlot.publish();
    int const n = block.getNumOfSamples();
    BlockProfiler* const profile = profiler.load(std::memory_order_acquire);
    ProfiledBlock const profiled(profile);

    if (!formatValid.load() || block.getNumOfChannels() != inputFormat.getNumChannels())
    {
        Signal32 const output = outputMix.silence(numOutputChannels.load(), n);
        writeToAnalyzers(output);
        return output;
    }
    Signal32 const& input = inputGuard.apply(block);
    // Read once: the host may switch between live and offline between blocks.
    bool const offline = isNonRealtime();

    updateState();
    profiled.stageEnded(BlockProfiler::Stage::update);
    // Read once as well: another thread may pause the priming of new filters (while it loads many values)
    // and every stage of a block acts on the same choice.
    bool const prime = primeNewFilters.load();

    double const fs = sampleRate;
    processedSamples += n;

    if (bypassed && lastBlockBypassed)
    {
        takeRebuildAtRest(offline);
        Signal32 const output = outputMix.dryOutput(input, legacyDryPanning.load());
        writeToAnalyzers(output);
        return output;
    }

    ReverberationParameters const& p = parameterSet;
    float const preDelayMs = p.preDelay.getAsFloatValue();
    if (silenceGate.isTailOver(input, fs, p.freeze.getAsFloatValue() >= 0.5f, p.reverbTime.getAsFloatValue(),
                               preDelayMs))
    {
        takeRebuildAtRest(offline);
        Signal32 const output = outputMix.silence(numOutputChannels.load(), n);
        writeToAnalyzers(output);
        return output;
    }

    processWet(input, offline, prime, preDelayMs, profiled);
    Signal32 wet = dispersionStage.process(outputMix.getWet(), p.dispersion.getAsFloatValue(), fs, offline,
                                           prime, gainRamp);
    profiled.stageEnded(BlockProfiler::Stage::dispersion);

    // output = wet + the dry path in the output layout.
    Signal32 const output =
        outputMix.mixOutput(wet, input, numOutputChannels.load(), legacyDryPanning.load(), gainRamp);
    wet = Signal32();

    writeToAnalyzers(output);

    if (bypassed)
        clearEngines();

    outputMix.getGains().settle();
    lastBlockBypassed = bypassed;
    profiled.stageEnded(BlockProfiler::Stage::output);
    return output;
}

void Reverberation::processWet(Signal32 const& input, bool offline, bool prime, float preDelayMs,
                               ProfiledBlock const& profiled)
{
    // Late-reverb input, modulated only for the delay network.
    ReverberationParameters const& p = parameterSet;
    bool const fdn =
        static_cast<int>(p.algorithm.getAsFloatValue()) == static_cast<int>(ReverbAlgorithm::Fdn);
    Signal32 const lateInput =
        fdn && p.modulationDepth.getAsFloatValue() > 0.0f ? inputModulation.process(input) : input;

    BaseLateReverb* const lateEngine = lateReverb.load();
    Signal32 late = lateEngine->process(lateInput, false);
    profiled.stageEnded(BlockProfiler::Stage::lateReverb);
    Signal32 er = earlyReflectionsSlot.inForce()->process(input, false);
    profiled.stageEnded(BlockProfiler::Stage::earlyReflections);

    // A rebuilt early-reflections object, when it was built for the formats and block length in force.
    if (std::shared_ptr<EarlyReflections> rebuilt = rebuilder.take(offline, lateEngine))
        earlyReflectionsSlot.handOver(rebuilt, er, input, prime, gainRamp);
    earlyReflectionsSlot.append(input);
    profiled.stageEnded(BlockProfiler::Stage::handOver);

    if (preDelayMs > 0.0f)
    {
        preDelays.process(late, er);
    }

    outputMix.mixWet(er, late, p.spread.getAsFloatValue(), gainRamp);
    er = Signal32();
    late = Signal32();
    earlyReflectionsSlot.trim(earlyReflectionsSlot.inForce()->getNumOfSamplesInIR());
    profiled.stageEnded(BlockProfiler::Stage::spatial);
}

void Reverberation::takeRebuildAtRest(bool offline)
{
    if (std::shared_ptr<EarlyReflections> rebuilt = rebuilder.take(offline, lateReverb.load()))
        earlyReflectionsSlot.takeOverAtRest(rebuilt);
}

void Reverberation::setBlockProfiler(BlockProfiler* blockProfiler)
{
    profiler.store(blockProfiler, std::memory_order_release);
}

// ---- state update -----------------------------------------------------------------------------------

void Reverberation::updateState()
{
    std::lock_guard<std::recursive_mutex> stateLock(stateMutex);
    if (!BaseLateReverb::isUpdateDue(processedSamples - lastUpdateSamples, sampleRate))
        return;
    if (rebuilder.isPending())
        return;
    // A setting being applied is taken whole: live the update waits for a later block; offline, where a
    // render may wait, for the setting (the host applies it between two of its blocks).
    if (isChangingSettings() && !(isNonRealtime() && waitUntilSettingsSettled(offlineWaitLimit)))
        return;

    std::uint64_t const settingsChanges = getNumOfSettingsChanges();
    ParameterChanges changed;
    changed.take(parameters, getNumOfParameters());
    if (isChangingSettings() || getNumOfSettingsChanges() != settingsChanges)
    {
        // One began while the flags were taken: they may hold part of it. Back with them, for the
        // update after it.
        changed.restore(parameters);
        return;
    }

    // Only a real change of engine starts the new one empty: the flag is also raised by a preset or a
    // host that sets the same algorithm again, and emptying the running engine then cuts its tail.
    if (changed[Id::algorithm] && switchLateReverb())
        lateReverb.load()->reset();
    if (changed.shapesEarlyReflections())
        postRebuild();
    if (changed[Id::preDelay])
        updatePreDelay();
    if (changed[Id::modulationRate] || changed[Id::modulationDepth])
        inputModulation.update(parameterSet);
    if (changed[Id::dispersion])
        dispersionStage.post(parameterSet.dispersion.getAsFloatValue(), isNonRealtime());
    outputMix.getGains().updateChanged(changed, parameterSet, panning);

    lastUpdateSamples = processedSamples;
}

BaseLateReverb& Reverberation::chosenLateReverb()
{
    if (static_cast<int>(parameterSet.algorithm.getAsFloatValue()) == static_cast<int>(ReverbAlgorithm::Fdn))
        return fdnReverb;
    return randomReverb;
}

bool Reverberation::switchLateReverb()
{
    std::lock_guard<std::recursive_mutex> stateLock(stateMutex);
    BaseLateReverb* const late = &chosenLateReverb();
    if (late == lateReverb.load())
        return false;
    lateReverb.store(late);
    forwardCurrentValues(*late);
    earlyReflectionsSlot.inForce()->setLateReverb(late);
    return true;
}

void Reverberation::postRebuild()
{
    rebuilder.post(lateReverb.load());
}

void Reverberation::updatePreDelay()
{
    preDelays.setDelay(static_cast<double>(parameterSet.preDelay.getAsFloatValue()), inputFormat.sampleRate);
}

void Reverberation::updateDispersionFilter()
{
    dispersionStage.setPendingResponse(
        DispersionStage::designResponse(parameterSet.dispersion.getAsFloatValue(), inputFormat.sampleRate));
}

Signal32 Reverberation::designDispersionResponse(float dispersion, double rate)
{
    return DispersionStage::designResponse(dispersion, rate);
}

// ---- output layout, spread and gains (for measuring) ------------------------------------------------

Signal32 Reverberation::convertChannelFormat(Signal32 const& input)
{
    return outputMix.convert(input, legacyDryPanning.load());
}

Signal32 Reverberation::applyStereoSpread(Signal32 const& signal, float amount)
{
    return outputMix.spread(signal, amount);
}

Signal32 Reverberation::applySmoothScaling(std::vector<float> const& gains,
                                           std::vector<float> const& previousGains, Signal32 const& signal)
{
    Signal32 result;
    gainRamp.scaleInto(gains, previousGains, signal, result, false);
    return result;
}

} // namespace duvo::audio
