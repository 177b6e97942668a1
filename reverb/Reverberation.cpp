#include "reverb/Reverberation.h"

#include "core/FourierTransform.h"
#include "core/MathEx.h"
#include "core/ModulationGenerator.h"
#include "core/ScopedFlushToZero.h"
#include "core/SignalGenerator.h"
#include "core/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <numbers>
#include <stdexcept>

namespace duvo::audio
{

namespace
{

constexpr int algorithmId = 6;
constexpr int numIds = ReverbParameterTable::numParameters;

// Ids whose change shapes the early reflections and so asks for a rebuild.
bool isRebuildId(int id)
{
    switch (id)
    {
    case 8:  // Reverb Time
    case 10: // Room Size
    case 15: // Bloom
    case 4:  // ER Boost
    case 7:  // EarlyReflectionsType
    case 6:  // Algorithm
        return true;
    default:
        break;
    }
    return (id >= ReverbParameterTable::inputEqualizerBase && id < ReverbParameterTable::panningBase) ||
           (id >= ReverbParameterTable::outputEqualizerBase && id < ReverbParameterTable::inputEqualizerBase) ||
           (id >= ReverbParameterTable::reverbPanningBase && id < numIds);
}

bool isFullRange(SpeakerDescription const& speaker)
{
    return !(speaker.maxFrequency > 0.0f);
}

bool formatsMatch(AudioFormat const& a, AudioFormat const& b)
{
    return a.sampleRate == b.sampleRate && a.speakerIds == b.speakerIds;
}

} // namespace

Reverberation::Reverberation(bool fullParameterSet)
    : updateSequencer(std::make_unique<UpdateSequencer<std::shared_ptr<EarlyReflections>>>()),
      parameterSet(fullParameterSet)
{
    parameterSet.registerParameters([this](int id, ProcessorParameter* p) { addParameter(id, p); });
    auto first = std::make_shared<EarlyReflections>();
    lateReverb.store(&randomReverb);
    lastBlockBypassed = false;
    first->setLateReverb(&randomReverb);
    storeEarlyReflections(std::move(first));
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
    if (threadPool)
        threadPool->stop();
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
        modulationDelay.setFormat(in.getNumChannels(), static_cast<double>(static_cast<float>(in.sampleRate)));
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
    inputHistory.reserve(in.getNumChannels(), loadEarlyReflections()->getNumOfSamplesInIR() + 8192);
    int const dispersionLength = MathEx::findLargerPowerOfTwo(static_cast<int>(in.sampleRate / 25.0));
    wetHistory.reserve(out.getNumChannels(), 2 * dispersionLength + 8192);
    if (dispersionTransform.getSize() != dispersionLength)
        dispersionTransform.allocate(dispersionLength);
    sampleRate = in.sampleRate;
    numOutputChannels.store(out.getNumChannels());
    updateChannelTables();
    updatePreDelay();
    formatValid.store(true);
    reset();
    return true;
}

void Reverberation::setEstimatedBlockSize(int blockSize)
{
    std::lock_guard<std::recursive_mutex> stateLock(stateMutex);
    BaseAudioProcessor::setEstimatedBlockSize(blockSize);
    // The convolving engines prepare for blocks of this length now (when formatted) and at every build.
    fdnReverb.setEstimatedBlockSize(blockSize);
    loadEarlyReflections()->setEstimatedBlockSize(blockSize);
    if (formatValid.load() && estimatedBlockSize >= 1)
        dispersionFilter.prepareBlockSize(estimatedBlockSize, false);
}

ProcessingInfo Reverberation::getProcessingInfo() const
{
    ProcessingInfo info;
    info.latency = latency.load();
    info.extraLatency = 0;
    info.rateRatio = 1.0;
    return info;
}

bool Reverberation::allowChannelCountChange() const
{
    return true;
}

std::string Reverberation::getName() const
{
    return "Dovidevar 2";
}

void Reverberation::reset()
{
    // After a reset the frame primes its output queue with the whole latency again, so nothing queued
    // before may still arrive: the latency pipeline starts empty (queue lock before state lock).
    std::lock_guard<std::recursive_mutex> queueLock(queueMutex);
    waitForPendingBlocks();
    latencyInputQueue.clear();
    resetEngines();
}

void Reverberation::resetEngines()
{
    std::lock_guard<std::recursive_mutex> stateLock(stateMutex);

    if (formatValid.load())
    {
        updateModulation();
        updateDispersionFilter();
        dispersionFilter.setImpulseResponse(
            pendingDispersionResponse.createMultichannelSignal(numOutputChannels.load()));
        pendingDispersionResponse = Signal32::empty;
        if (estimatedBlockSize >= 1)
            dispersionFilter.prepareBlockSize(estimatedBlockSize, false);
        dispersionFilter.reset(); // a reload of the same shape keeps the history: start from silence
        modulationDelay.reset();
        lateReverbPreDelay.numChannels = 0;
        earlyReflectionsPreDelay.numChannels = 0;
        loadEarlyReflections()->reset();
        lateReverb.load()->reset();

        dryGains = computeDryGains();
        reverbGains = computeReverbGains();
        earlyReflectionGains = computeEarlyReflectionGains();
        previousDryGains = dryGains;
        previousReverbGains = reverbGains;
        previousEarlyReflectionGains = earlyReflectionGains;
    }

    silenceTime = 0.0f;
    processedSamples = 0;
    lastUpdateSamples = 0;
    processedTime = 0.0;
    lastUpdateTime = 0.0;
    // The latency input queue belongs to the queue lock: the pool's worker resets the engines through here
    // (a bypassed block) and never touches it.
    inputHistory.clear();
    wetHistory.clear();
    dispersionWasActive = false;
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
    latencyInputQueue.clear();
    updateSequencer->cancel();
    if (rebuildDropped)
        postRebuild();
}

void Reverberation::addLevelAnalyzerOutput(BaseAudioWriter* writer)
{
    std::lock_guard<std::recursive_mutex> stateLock(stateMutex);
    levelAnalyzerOutputs.push_front(writer);
}

void Reverberation::removeLevelAnalyzerOutput(BaseAudioWriter* writer)
{
    std::lock_guard<std::recursive_mutex> stateLock(stateMutex);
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
    latencyInputQueue.clear();
    if (updateSequencer)
        updateSequencer->cancel();
}

void Reverberation::waitForPendingBlocks()
{
    std::lock_guard<std::recursive_mutex> queueLock(queueMutex);
    while (!pendingBlocks.empty())
    {
        try
        {
            pendingBlocks.front().result.get();
        }
        catch (std::exception const& e)
        {
            std::cerr << "Reverberation: a processing chunk failed: " << e.what() << '\n';
        }
        catch (...)
        {
            std::cerr << "Reverberation: a processing chunk failed\n";
        }
        pendingBlocks.pop_front();
    }
}

Signal32 Reverberation::collectOldestBlock()
{
    PendingBlock block = std::move(pendingBlocks.front());
    pendingBlocks.pop_front();
    try
    {
        return block.result.get();
    }
    catch (std::exception const& e)
    {
        std::cerr << "Reverberation: a processing chunk failed: " << e.what() << '\n';
    }
    catch (...)
    {
        std::cerr << "Reverberation: a processing chunk failed\n";
    }
    // Silence in its place keeps the output stream in step with the input.
    return Signal32(std::max(numOutputChannels.load(), 1), block.numSamples, 0.0f);
}

Signal32 Reverberation::process(Signal32 const& input, bool bypassed)
{
    ScopedFlushToZero const flushToZero;

    // A change between choosing the path and cutting chunks must never make a chunk of 0.
    if (latency.load() == 0 || !threadPool)
        return processBlock(input, bypassed);

    std::lock_guard<std::recursive_mutex> queueLock(queueMutex);
    // setLatency stores a new latency and empties the pipeline under this lock, so the value read here
    // holds for the whole call. A change since the look above sends this block down the new setting's
    // path rather than leaving a chunk of the old length behind in the emptied pipeline.
    int const currentLatency = latency.load();
    if (currentLatency == 0)
        return processBlock(input, bypassed);
    latencyInputQueue.add(input);
    int const chunkLength = currentLatency / 2;
    while (latencyInputQueue.getNumOfSamples() >= chunkLength)
    {
        Signal32 chunk = latencyInputQueue.get(chunkLength);
        PendingBlock block;
        block.numSamples = chunkLength;
        block.result = threadPool->add(
            [this](Signal32 const& samples, bool bypass)
            {
                ScopedFlushToZero const workerFlushToZero;
                try
                {
                    // The block crosses to the audio thread: hand over a store of its own, copied while
                    // the state lock still keeps the next block (here or on the audio thread) off the
                    // work signals.
                    std::lock_guard<std::recursive_mutex> stateLock(stateMutex);
                    Signal32 const output = processBlock(samples, bypass);
                    return Signal32(output.extractSection(0, output.getNumOfSamples()));
                }
                catch (std::exception const& e)
                {
                    std::cerr << "Reverberation: a processing chunk failed: " << e.what() << '\n';
                }
                catch (...)
                {
                    std::cerr << "Reverberation: a processing chunk failed\n";
                }
                // Silence in its place keeps the output stream in step with the input.
                return Signal32(std::max(numOutputChannels.load(), 1), samples.getNumOfSamples(), 0.0f);
            },
            std::move(chunk), bypassed);
        pendingBlocks.push_back(std::move(block));
    }

    // The newest chunk stays in work so that it overlaps the host's next block.
    if (pendingBlocks.size() < 2)
        return Signal32();
    if (pendingBlocks.size() == 2)
        return collectOldestBlock();
    SignalQueue<Signal32> collected;
    while (pendingBlocks.size() >= 2)
        collected.add(collectOldestBlock());
    return collected.get(static_cast<int>(collected.getNumOfSamples()));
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
    for (BaseAudioWriter* writer : levelAnalyzerOutputs)
        writer->write(output);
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
    // The whole block runs under the state lock: setFormat, reset and registrations on other threads
    // wait for it, and it never waits for them.
    std::lock_guard<std::recursive_mutex> stateLock(stateMutex);
    int const n = block.getNumOfSamples();

    if (!formatValid.load() || block.getNumOfChannels() != inputFormat.getNumChannels())
    {
        Signal32 const output = silentOutput(n);
        writeToAnalyzers(output);
        return output;
    }
    Signal32 const& input = guardInput(block);

    updateState();

    double const fs = sampleRate;
    processedSamples += n;
    processedTime = static_cast<double>(processedSamples) / fs;

    if (bypassed && lastBlockBypassed)
    {
        Signal32 const output = convertChannelFormat(input);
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
    bool const fdn = static_cast<int>(p.algorithm.getAsFloatValue()) == static_cast<int>(ReverbAlgorithm::Fdn);
    Signal32 const lateInput =
        fdn && p.modulationDepth.getAsFloatValue() > 0.0f ? modulationDelay.process(input) : input;

    std::shared_ptr<EarlyReflections> current = loadEarlyReflections();
    Signal32 late = lateReverb.load()->process(lateInput, false);
    Signal32 er = current->process(input, false);

    // A rebuilt early-reflections object: install it when it was built for the current formats.
    std::shared_ptr<EarlyReflections> rebuilt;
    if (updateSequencer && updateSequencer->takeResult(rebuilt) && rebuilt &&
        formatsMatch(rebuilt->inputFormat, inputFormat) && formatsMatch(rebuilt->outputFormat, outputFormat))
    {
        storeEarlyReflections(rebuilt);
        current = rebuilt;
        if (primeNewFilters.load())
        {
            // Prime with the newest input before this block, so the new convolver continues where the
            // old one is.
            int const primeLength = std::min(inputHistory.size(), rebuilt->getNumOfSamplesInIR());
            if (primeLength >= 1)
            {
                inputHistory.copyNewest(primeLength, primingBuffer);
                rebuilt->setDelayLine(primingBuffer);
            }
            Signal32 const fresh = rebuilt->process(input, false);
            crossfadeInto(er, fresh, crossfadeBuffer);
            er = crossfadeBuffer;
        }
    }
    rebuilt.reset();
    inputHistory.append(input);

    if (preDelayMs > 0.0f)
    {
        late = lateReverbPreDelay.process(late);
        er = earlyReflectionsPreDelay.process(er);
    }

    float const spread = p.spread.getAsFloatValue();
    if (spread < 100.0f)
    {
        float const amount = std::clamp(spread / 100.0f, 0.0f, 1.0f);
        er = applyStereoSpread(er, amount);
        late = applyStereoSpread(late, amount);
    }

    scaleInto(earlyReflectionGains, previousEarlyReflectionGains, er, wetBuffer, false);
    scaleInto(reverbGains, previousReverbGains, late, wetBuffer, true);
    er = Signal32();
    late = Signal32();

    Signal32 wet = wetBuffer;
    bool const dispersionActive = p.dispersion.getAsFloatValue() > 0.0f;
    if (dispersionActive)
    {
        int const responseLength = dispersionFilter.getCoveredLength();
        // Back from a pause: the filter's own history is stale, continue from the wet signal instead.
        if (!dispersionWasActive && primeNewFilters.load())
            primeFromWetHistory(responseLength);
        Signal32 const y = dispersionFilter.process(wet);
        if (!pendingDispersionResponse.isEmpty())
        {
            dispersionFilter.setImpulseResponse(
                pendingDispersionResponse.createMultichannelSignal(numOutputChannels.load()));
            pendingDispersionResponse = Signal32::empty;
            if (primeNewFilters.load())
            {
                // Rewind the history to just before this block, so the block is heard once, then fade
                // from the old response to the new one.
                primeFromWetHistory(dispersionFilter.getCoveredLength());
                Signal32 const fresh = dispersionFilter.process(wet);
                crossfadeInto(y, fresh, crossfadeBuffer);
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
    dispersionWasActive = dispersionActive;
    wetHistory.append(wetBuffer);
    wetHistory.trim(std::max(dispersionFilter.getCoveredLength(), 1));

    // output = wet + the dry path in the output layout.
    outputBuffer.ensureDimensions(numOutputChannels.load(), n);
    for (int c = 0; c < outputBuffer.getNumOfChannels(); ++c)
        vo::copy(wet.getReadChannelPtr(c), outputBuffer.getWriteChannelPtr(c), n);
    wet = Signal32();
    if (convertChannelFormatInto(input, dryBuffer))
        scaleInto(dryGains, previousDryGains, dryBuffer, outputBuffer, true);
    else
        scaleInto(dryGains, previousDryGains, input, outputBuffer, true);
    Signal32 const output = outputBuffer;

    writeToAnalyzers(output);

    inputHistory.trim(current->getNumOfSamplesInIR());

    if (bypassed)
        resetEngines();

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

// ---- history rings ----------------------------------------------------------------------------------

void Reverberation::HistoryRing::clear()
{
    start = 0;
    count = 0;
}

void Reverberation::HistoryRing::reserve(int numChannels, int samples)
{
    if (buffer.getNumOfChannels() == numChannels && buffer.getNumOfSamples() >= samples)
        return;
    Signal32 grown(numChannels, samples, 0.0f);
    int kept = 0;
    if (buffer.getNumOfChannels() == numChannels)
    {
        kept = std::min(count, samples);
        if (kept > 0)
        {
            copyNewest(kept, grown);
            grown.ensureDimensions(numChannels, samples); // the view back to the whole store
        }
    }
    buffer = grown;
    start = 0;
    count = kept;
}

void Reverberation::HistoryRing::append(Signal32 const& input)
{
    int const n = input.getNumOfSamples();
    int const numChannels = input.getNumOfChannels();
    if (n == 0)
        return;
    if (buffer.getNumOfChannels() != numChannels)
        clear();
    if (buffer.getNumOfChannels() != numChannels || buffer.getNumOfSamples() < count + n)
        reserve(numChannels, std::max(2 * buffer.getNumOfSamples(), count + n));

    int const capacity = buffer.getNumOfSamples();
    int const writePosition = (start + count) % capacity;
    int const first = std::min(n, capacity - writePosition);
    for (int c = 0; c < numChannels; ++c)
    {
        float const* source = input.getReadChannelPtr(c);
        float* destination = buffer.getWriteChannelPtr(c);
        vo::copy(source, destination + writePosition, first);
        if (first < n)
            vo::copy(source + first, destination, n - first);
    }
    count += n;
}

void Reverberation::HistoryRing::trim(int samples)
{
    samples = std::max(samples, 0);
    if (count <= samples || buffer.getNumOfSamples() == 0)
        return;
    start = (start + count - samples) % buffer.getNumOfSamples();
    count = samples;
}

void Reverberation::HistoryRing::copyNewest(int samples, Signal32& out) const
{
    int const n = std::min(samples, count);
    int const numChannels = buffer.getNumOfChannels();
    out.ensureDimensions(numChannels, n);
    if (n == 0)
        return;
    int const capacity = buffer.getNumOfSamples();
    int const readPosition = (start + count - n) % capacity;
    int const first = std::min(n, capacity - readPosition);
    for (int c = 0; c < numChannels; ++c)
    {
        float const* source = buffer.getReadChannelPtr(c);
        float* destination = out.getWriteChannelPtr(c);
        vo::copy(source + readPosition, destination, first);
        if (first < n)
            vo::copy(source, destination + first, n - first);
    }
}

// ---- state update -----------------------------------------------------------------------------------

void Reverberation::updateState()
{
    std::lock_guard<std::recursive_mutex> stateLock(stateMutex);
    if (static_cast<double>(processedSamples - lastUpdateSamples) / sampleRate <= updateInterval)
        return;
    if (updateSequencer && updateSequencer->hasPendingTask())
        return;

    // Each flag is cleared as it is read: a change stored after this point raises it again and is
    // applied by the next update.
    std::array<bool, numIds> changed{};
    int const numParameters = std::min(getNumOfParameters(), numIds);
    for (int id = 0; id < numParameters; ++id)
        if (ProcessorParameter* parameter = parameters[static_cast<std::size_t>(id)])
            changed[static_cast<std::size_t>(id)] = parameter->changed.exchange(false, std::memory_order_acq_rel);

    auto const isChanged = [&changed](int id) { return changed[static_cast<std::size_t>(id)]; };
    ReverberationParameters& p = parameterSet;

    if (isChanged(algorithmId))
    {
        BaseLateReverb* late = nullptr;
        if (static_cast<int>(p.algorithm.getAsFloatValue()) == static_cast<int>(ReverbAlgorithm::Fdn))
            late = &fdnReverb;
        else
            late = &randomReverb;
        lateReverb.store(late);
        late->reset();
        int const lateParameters = std::min(late->getNumOfParameters(), getNumOfParameters());
        for (int id = 0; id < lateParameters; ++id)
            if (late->hasParameter(id) && hasParameter(id))
                late->setParameterValue(id, getParameterValue(id), this, false);
        loadEarlyReflections()->setLateReverb(late);
    }

    for (int id = 0; id < numParameters; ++id)
    {
        if (isChanged(id) && isRebuildId(id))
        {
            postRebuild();
            break;
        }
    }

    if (isChanged(11))
        updatePreDelay();
    if (isChanged(16) || isChanged(17))
        updateModulation();
    if (isChanged(13))
        updateDispersionFilter();

    auto const anyChanged = [&isChanged](int first, int count)
    {
        for (int id = first; id < first + count; ++id)
            if (isChanged(id))
                return true;
        return false;
    };
    // Ids 75 to 92 lie beyond the reduced table: their flags read as unchanged there.
    if (anyChanged(ReverbParameterTable::dryPanningBase, 6) || isChanged(1) || isChanged(0))
        dryGains = computeDryGains();
    bool const reverbPanChanged = anyChanged(ReverbParameterTable::reverbPanningBase, 6);
    if (reverbPanChanged || isChanged(3) || isChanged(2))
        reverbGains = computeReverbGains();
    if (reverbPanChanged || isChanged(5) || isChanged(9) || isChanged(2))
        earlyReflectionGains = computeEarlyReflectionGains();

    lastUpdateSamples = processedSamples;
    lastUpdateTime = processedTime;
}

void Reverberation::postRebuild()
{
    if (!updateSequencer)
        return;
    rebuildsPosted.fetch_add(1);
    updateSequencer->add([this](BaseLateReverb* late) { return buildEarlyReflections(late); },
                         lateReverb.load());
}

std::shared_ptr<EarlyReflections> Reverberation::buildEarlyReflections(BaseLateReverb* late)
{
    // Excludes setFormat, which reformats the late reverb this build reads.
    std::lock_guard<std::mutex> rebuildLock(rebuildMutex);
    auto result = std::make_shared<EarlyReflections>();
    result->setLateReverb(late);
    int const count = getNumOfParameters();
    for (int id = 0; id < count; ++id)
        if (result->hasParameter(id) && hasParameter(id))
            result->setParameterValue(id, getParameterValue(id), this, false);
    AudioFormat in;
    AudioFormat out;
    int blockSize = -1;
    {
        std::lock_guard<std::recursive_mutex> stateLock(stateMutex);
        in = inputFormat;
        out = outputFormat;
        blockSize = estimatedBlockSize;
    }
    // The build prepares the convolver for the announced block length, so collecting it allocates nothing.
    result->setEstimatedBlockSize(blockSize);
    result->setFormat(in, out);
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

std::vector<float> gainsOf(Panning const& panning, float level, PanningParameters const& pan)
{
    return panning.getChannelGains(level, pan.panX.getAsFloatValue(), pan.panY.getAsFloatValue(),
                                   pan.panZ.getAsFloatValue(), pan.divergenceX.getAsFloatValue(),
                                   pan.divergenceY.getAsFloatValue(), pan.divergenceZ.getAsFloatValue());
}

bool isOn(ProcessorParameter const& p)
{
    return p.getAsFloatValue() >= 0.5f;
}

} // namespace

std::vector<float> Reverberation::computeDryGains() const
{
    ReverberationParameters const& p = parameterSet;
    float const level = isOn(p.dryMute) ? 0.0f : MathEx::fromDecibel(p.dryLevel.getAsFloatValue());
    return gainsOf(panning, level, p.dryPanning);
}

std::vector<float> Reverberation::computeReverbGains() const
{
    ReverberationParameters const& p = parameterSet;
    float const level = isOn(p.reverbMute) ? 0.0f : MathEx::fromDecibel(p.reverbLevel.getAsFloatValue());
    return gainsOf(panning, level, p.reverbPanning);
}

std::vector<float> Reverberation::computeEarlyReflectionGains() const
{
    ReverberationParameters const& p = parameterSet;
    float const level =
        isOn(p.erMute) || isOn(p.freeze) ? 0.0f : MathEx::fromDecibel(p.reverbLevel.getAsFloatValue());
    return gainsOf(panning, level, p.reverbPanning);
}

void Reverberation::updateDispersionFilter()
{
    int const size = MathEx::findLargerPowerOfTwo(static_cast<int>(inputFormat.sampleRate / 25.0));
    int const bins = size / 2 + 1;
    double const d = static_cast<double>(parameterSet.dispersion.getAsFloatValue());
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
    // Planned for the rate by setFormat; only a call before any format plans here.
    if (dispersionTransform.getSize() != size)
        dispersionTransform.allocate(size);
    pendingDispersionResponse = dispersionTransform.inverseReal(ComplexSignal32(magnitude, phase));
}

// ---- channel conversion, spread and gains ----------------------------------------------------------

void Reverberation::updateChannelTables()
{
    inputFormat.updateSpeakerDescriptions();
    outputFormat.updateSpeakerDescriptions();
    int const inCount = inputFormat.getNumChannels();
    int const outCount = outputFormat.getNumChannels();
    auto const& inSpeakers = inputFormat.speakerDescriptions;
    auto const& outSpeakers = outputFormat.speakerDescriptions;

    layoutsEqual = formatsMatch(inputFormat, outputFormat);
    outputFullRange.assign(static_cast<std::size_t>(outCount), true);
    for (int o = 0; o < outCount; ++o)
        outputFullRange[static_cast<std::size_t>(o)] = isFullRange(*outSpeakers[static_cast<std::size_t>(o)]);

    auto const at = [inCount](int o, int i) { return static_cast<std::size_t>(o * inCount + i); };
    dryMatrix.assign(static_cast<std::size_t>(inCount * outCount), 0.0f);
    legacyDryMatrix.assign(dryMatrix.size(), 0.0f);

    auto const count = [&](SpeakerId id)
    { return std::count(inputFormat.speakerIds.begin(), inputFormat.speakerIds.end(), id); };
    bool const hasLeftRight = count(SpeakerId::Left) > 0 && count(SpeakerId::Right) > 0;
    bool const front = (inCount == 2 && hasLeftRight) || (inCount == 3 && hasLeftRight && count(SpeakerId::Center) > 0);

    if (inCount == 1)
    {
        for (int o = 0; o < outCount; ++o)
            if (outputFullRange[static_cast<std::size_t>(o)])
                dryMatrix[at(o, 0)] = 1.0f;
        legacyDryMatrix = dryMatrix;
    }
    else if (front)
    {
        float const width = inCount == 2 ? 2.0f : 1.0f;
        for (int o = 0; o < outCount; ++o)
        {
            if (!outputFullRange[static_cast<std::size_t>(o)])
                continue;
            float const xo = outSpeakers[static_cast<std::size_t>(o)]->x;
            for (int i = 0; i < inCount; ++i)
            {
                float const xi = inSpeakers[static_cast<std::size_t>(i)]->x;
                float const weight = 1.0f - std::fabs(xo - xi) / width;
                if (weight > 0.0f)
                    dryMatrix[at(o, i)] = weight;
                if (xo == xi)
                    legacyDryMatrix[at(o, i)] = 1.0f;
            }
        }
    }
    else
    {
        for (int o = 0; o < outCount; ++o)
            for (int i = 0; i < inCount; ++i)
                if (outputFormat.speakerIds[static_cast<std::size_t>(o)] ==
                    inputFormat.speakerIds[static_cast<std::size_t>(i)])
                    dryMatrix[at(o, i)] = 1.0f;
        legacyDryMatrix = dryMatrix;
    }
}

bool Reverberation::convertChannelFormatInto(Signal32 const& input, Signal32& out) const
{
    if (layoutsEqual)
        return false;
    int const inCount = inputFormat.getNumChannels();
    int const outCount = outputFormat.getNumChannels();
    int const n = input.getNumOfSamples();
    std::vector<float> const& matrix = legacyDryPanning.load() ? legacyDryMatrix : dryMatrix;
    out.ensureDimensions(outCount, n);
    for (int o = 0; o < outCount; ++o)
    {
        float* destination = out.getWriteChannelPtr(o);
        vo::clear(destination, n);
        for (int i = 0; i < inCount && i < input.getNumOfChannels(); ++i)
        {
            float const weight = matrix[static_cast<std::size_t>(o * inCount + i)];
            if (weight == 1.0f)
                vo::add(destination, input.getReadChannelPtr(i), destination, n);
            else if (weight > 0.0f)
                vo::sma(input.getReadChannelPtr(i), weight, destination, destination, n);
        }
    }
    return true;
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
    int const count = signal.getNumOfChannels();
    int const n = signal.getNumOfSamples();
    if (count < 1)
        return signal;
    auto const fullRange = [this](int c)
    { return c >= static_cast<int>(outputFullRange.size()) || outputFullRange[static_cast<std::size_t>(c)]; };

    Signal32 result(count, n);
    // The scaled mono sum, already weighted by (1 - amount).
    Signal32 mono(1, n);
    float* sum = mono.getWriteChannelPtr(0);
    vo::copy(signal.getReadChannelPtr(0), sum, n);
    for (int c = 1; c < count; ++c)
        if (fullRange(c))
            vo::add(sum, signal.getReadChannelPtr(c), sum, n);
    vo::smul(sum, std::sqrt(1.0f / static_cast<float>(count)) * (1.0f - amount), sum, n);
    for (int c = 0; c < count; ++c)
    {
        float* destination = result.getWriteChannelPtr(c);
        if (fullRange(c))
            vo::sma(signal.getReadChannelPtr(c), amount, sum, destination, n);
        else
            vo::copy(signal.getReadChannelPtr(c), destination, n);
    }
    return result;
}

float const* Reverberation::getUnitRamp(int n)
{
    if (static_cast<int>(unitRamp.size()) != n)
    {
        Signal32 const ramp = SignalGenerator<float>::generateSinusRamp(1, n, 0.0f, 1.0f);
        unitRamp.assign(ramp.getReadChannelPtr(0), ramp.getReadChannelPtr(0) + n);
    }
    return unitRamp.data();
}

void Reverberation::scaleInto(std::vector<float> const& gains, std::vector<float> const& previousGains,
                              Signal32 const& signal, Signal32& out, bool accumulate)
{
    int const count = signal.getNumOfChannels();
    int const n = signal.getNumOfSamples();
    if (!accumulate)
        out.ensureDimensions(count, n);
    bool const ramped = gains != previousGains && static_cast<int>(gains.size()) == count &&
                        static_cast<int>(previousGains.size()) == count;
    float const* ramp = ramped ? getUnitRamp(n) : nullptr;
    for (int c = 0; c < count && c < out.getNumOfChannels(); ++c)
    {
        float const* x = signal.getReadChannelPtr(c);
        float* y = out.getWriteChannelPtr(c);
        auto const index = static_cast<std::size_t>(c);
        float const gain = index < gains.size() ? gains[index] : 0.0f;
        if (ramped && gains[index] != previousGains[index])
        {
            float const start = previousGains[index];
            float const step = gain - start;
            if (accumulate)
                for (int i = 0; i < n; ++i)
                    y[i] += x[i] * (start + step * ramp[i]);
            else
                for (int i = 0; i < n; ++i)
                    y[i] = x[i] * (start + step * ramp[i]);
        }
        else if (accumulate)
        {
            vo::sma(x, gain, y, y, n);
        }
        else
        {
            vo::smul(x, gain, y, n);
        }
    }
}

Signal32 Reverberation::applySmoothScaling(std::vector<float> const& gains, std::vector<float> const& previousGains,
                                           Signal32 const& signal)
{
    Signal32 result;
    scaleInto(gains, previousGains, signal, result, false);
    return result;
}

void Reverberation::crossfadeInto(Signal32 const& a, Signal32 const& b, Signal32& out)
{
    int const count = a.getNumOfChannels();
    int const n = a.getNumOfSamples();
    float const* ramp = getUnitRamp(n);
    out.ensureDimensions(count, n);
    for (int c = 0; c < count; ++c)
    {
        float const* x = a.getReadChannelPtr(c);
        float const* y = b.getReadChannelPtr(c);
        float* z = out.getWriteChannelPtr(c);
        for (int i = 0; i < n; ++i)
            z[i] = x[i] + (y[i] - x[i]) * ramp[i];
    }
}

} // namespace duvo::audio
