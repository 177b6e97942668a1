#include "reverb/RandomReverb.h"

#include "core/Butterworth.h"
#include "core/LogarithmicValueMapping.h"
#include "core/MathEx.h"
#include "core/RealtimeThread.h"
#include "core/ScopedFlushToZero.h"
#include "core/VectorOps.h"
#include "core/WindowFunctions.h"
#include "reverb/ReverbParameterTable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <system_error>
#include <utility>

namespace duvo::audio
{

namespace
{

constexpr int reverbTimeId = ReverbParameterId::reverbTime;
constexpr int freezeId = ReverbParameterId::freeze;
constexpr int roomSizeId = ReverbParameterId::roomSize;
constexpr int spreadId = ReverbParameterId::spread;
constexpr int swirlId = ReverbParameterId::swirl;
constexpr int bloomId = ReverbParameterId::bloom;
constexpr int decayFirstId = ReverbParameterTable::decayEqualizerBase;      // 18
constexpr int decayLastId = ReverbParameterTable::outputEqualizerBase - 1;  // 36
constexpr int equalizerFirstId = ReverbParameterTable::outputEqualizerBase; // 37
constexpr int equalizerLastId =
    ReverbParameterTable::inputEqualizerBase + EqualizerParameters::numParameters - 1; // 74

// The largest frame we set up for (keeps every size far inside int and the power-of-two helper).
constexpr double maxFrameSize = 1 << 26;

// Nearest integer, halves to even (the default rounding mode).
int nearest(double x)
{
    return static_cast<int>(std::nearbyint(x));
}

float load(TypedProcessorParameter<float, void> const& p)
{
    return p.value.load(std::memory_order_acquire);
}

bool isOn(BoolProcessorParameter const& p)
{
    return p.value.load(std::memory_order_acquire);
}

bool isLfe(AudioFormat const& format, int channel)
{
    auto const& d = format.speakerDescriptions[static_cast<std::size_t>(channel)];
    return d && !d->isFullRange();
}

float* floats(std::complex<float>* p)
{
    return reinterpret_cast<float*>(p);
}

float const* floats(std::complex<float> const* p)
{
    return reinterpret_cast<float const*>(p);
}

// Holds the decay, output and input equalisers (and the reverb time) of one hop's snapshot, so that the
// response designs read those values instead of the live parameters.
class DesignParameters : public BaseLateReverb
{
public:
    int getMinimumEarlyReflectionLength() const override { return 0; }
    std::vector<Signal32> getEarlyReflectionsIRs(std::vector<Signal32> const&) override { return {}; }

    // Stores values[id] into every parameter this object has. Allocates nothing.
    void assign(std::vector<float> const& values)
    {
        std::size_t const count = std::min(values.size(), parameters.size());
        for (std::size_t id = 0; id < count; ++id)
            if (ProcessorParameter* p = parameters[id])
                p->setFromFloatValue(values[id]);
    }
};

} // namespace

RandomReverb::RandomReverb() : designParameters(std::make_unique<DesignParameters>())
{
    ReverbParameterTable::setUp(swirl, swirlId);
    ReverbParameterTable::setUp(bloom, bloomId);
    ReverbParameterTable::setUp(spread, spreadId);
    reverbPanning.setUp(ReverbParameterTable::reverbPanningBase);

    addParameter(swirlId, &swirl);
    addParameter(bloomId, &bloom);
    addParameter(spreadId, &spread);
    reverbPanning.forEach([this](int offset, ProcessorParameter& p)
                          { addParameter(ReverbParameterTable::reverbPanningBase + offset, &p); });
}

RandomReverb::~RandomReverb()
{
    stopWorker();
}

bool RandomReverb::setFormat(AudioFormat const& input, AudioFormat const& output)
{
    // The worker stops before anything it reads changes, and starts again on the new set-up; a refused
    // format keeps the old set-up running.
    stopWorker();
    struct Restart
    {
        RandomReverb& self;
        ~Restart()
        {
            if (self.hopSize >= 1)
                self.startWorker();
        }
    } const restart{*this};
    if (!BaseAudioProcessor::setFormat(input, output))
        return false;
    double const fs = input.sampleRate;
    int const inCh = input.getNumChannels();
    int const outCh = output.getNumChannels();
    // A non-positive or absurd rate would give empty or unaddressable frames.
    if (input.sampleRate != output.sampleRate || inCh < 1 || outCh < 1 || !(fs > 0.0) ||
        !(fs * 0.2 <= maxFrameSize))
        return false;

    // Only an accepted format counts: a refused call leaves the base holding formats these sizes do not fit.
    inputChannels = inCh;
    outputChannels = outCh;
    sampleRate = fs;
    hopSize = std::max(nearest(fs * 0.05), 1);
    frameSize = 4 * hopSize;
    fftSize = MathEx::findLargerPowerOfTwo(frameSize);
    int const n = fftSize;
    int const bins = n / 2 + 1;

    noiseGenerator.initializeGaussian(outCh, std::sqrt(1.0f / static_cast<float>(frameSize)), 0.0f,
                                      static_cast<unsigned int>(std::rand()));
    overlapBuffer = Signal32(outCh, frameSize, 0.0f);

    binFrequencies.resize(static_cast<std::size_t>(bins));
    for (int k = 0; k < bins; ++k)
        binFrequencies[static_cast<std::size_t>(k)] =
            static_cast<float>(fs * static_cast<double>(k) / static_cast<double>(n));

    // The log grid: cells points from 0 Hz to Nyquist, evenly spaced in log10(1 + f).
    int const cells = std::max(nearest(512.0 * std::log10(fs)), 2);
    double const nyq = fs / 2.0;
    auto const mapping = std::make_shared<LogarithmicValueMapping>();
    double const logNyq = std::log10(nyq);
    auto toLinear = [mapping, logNyq, nyq](double x)
    {
        double const y = x * logNyq;                      // [0, 1] -> [0, log10(nyq)]
        return (mapping->inverse(y) - 1.0) / (nyq - 1.0); // [1, nyq] -> [0, 1]
    };
    auto toLog = [mapping, logNyq, nyq](double x)
    {
        double const v = 1.0 + x * (nyq - 1.0); // [0, 1] -> [1, nyq]
        return mapping->forward(v) / logNyq;    // [0, log10(nyq)] -> [0, 1]
    };
    linearToLogMap.createInterpolationMap(bins, cells, toLinear);
    logToLinearMap.createInterpolationMap(cells, bins, toLog);

    // Both responses are rebuilt by the next state update.
    feedbackMagnitudes = Signal32();
    equalizerResponse = Signal32();

    // Synthesis window: a Hann window of two hops (sums to a constant at hop spacing) divided by the
    // noise window over the same span, scaled by 1 / frame; zero over the second half of the frame.
    {
        int const half = frameSize / 2;
        Signal32 const h = WindowFunctions::generateHanningWindow(1, half);
        Signal32 const s = WindowFunctions::generateSqrtHanningWindow(1, n);
        Signal32 w(1, frameSize, 0.0f);
        float* out = w.getWriteChannelPtr(0);
        vo::div(s.getReadChannelPtr(0), h.getReadChannelPtr(0), out, half);
        vo::smul(out, 1.0f / static_cast<float>(frameSize), out, half);
        synthesisWindow = w.createMultichannelSignal(outCh);
    }
    noiseWindow = WindowFunctions::generateSqrtHanningWindow(outCh, n);
    analysisWindow = WindowFunctions::generateSqrtHanningWindow(inCh, frameSize);

    fourierTransform.allocate(n);
    noiseFrame = Signal32(outCh, n);
    inputFrame = Signal32(inCh, frameSize, 0.0f);
    inputSpectrum = ComplexSignal32(inCh, bins);
    inverseFrame = Signal32(outCh, n);
    outputFrame = Signal32(outCh, frameSize, 0.0f);
    paddedInputFrame = Signal32(inCh, n, 0.0f);

    int const scratch = std::max(bins, cells);
    magnitude = Signal32(1, bins, 0.0f);
    power = Signal32(1, bins, 0.0f);
    magnitudesA = Signal32(1, bins, 0.0f);
    magnitudesB = Signal32(1, bins, 0.0f);
    logInput = Signal32(1, cells, 0.0f);
    difference = Signal32(1, scratch, 0.0f);
    bounded = Signal32(1, scratch, 0.0f);
    outputSpectrum = ComplexSignal32(outCh, bins);
    sideSpectrum = ComplexSignal32(2, bins);
    noiseSpectra.clear();
    spareSpectra.clear();
    // Enough stores for the chunks the queues hold at once (a frame of noise in hops, the finished hops
    // waiting to leave), so the pools do not move in the first hops.
    noiseChunks.clear();
    noiseChunks.reserve(static_cast<std::size_t>(n / hopSize + 4));
    prepareOutputBlock();
    for (HopJob& job : hopJobs)
    {
        job.input = Signal32(inCh, hopSize, 0.0f);
        job.output = Signal32(outCh, hopSize, 0.0f);
        job.values.assign(parameters.size(), 0.0f);
        job.updateValues.assign(parameters.size(), 0.0f);
    }
    staged.updateValues.assign(parameters.size(), 0.0f);

    // Speaker geometry of both sides.
    inputFormat.updateSpeakerDescriptions();
    outputFormat.updateSpeakerDescriptions();
    inputIsLfe.assign(static_cast<std::size_t>(inCh), 0);
    inputPositions.assign(static_cast<std::size_t>(inCh), {0.0f, 0.0f, 0.0f});
    for (int c = 0; c < inCh; ++c)
    {
        inputIsLfe[static_cast<std::size_t>(c)] = isLfe(inputFormat, c);
        if (auto const& d = inputFormat.speakerDescriptions[static_cast<std::size_t>(c)])
            inputPositions[static_cast<std::size_t>(c)] = {d->x, d->y, d->z};
    }
    outputIsLfe.assign(static_cast<std::size_t>(outCh), 0);
    outputX.assign(static_cast<std::size_t>(outCh), 0.0f);
    outputPositions.assign(static_cast<std::size_t>(outCh), {0.0f, 0.0f, 0.0f});
    for (int c = 0; c < outCh; ++c)
    {
        outputIsLfe[static_cast<std::size_t>(c)] = isLfe(outputFormat, c);
        if (auto const& d = outputFormat.speakerDescriptions[static_cast<std::size_t>(c)])
        {
            outputX[static_cast<std::size_t>(c)] = d->x;
            outputPositions[static_cast<std::size_t>(c)] = {d->x, d->y, d->z};
        }
    }
    changedFlags.assign(parameters.size(), 0);
    primeCells = Signal32(1, cells, 0.0f);
    primeBins = Signal32(1, bins, 0.0f);
    filtersPrimed = false;
    wideEnvelopeRestarts = false;

    // The worker is stopped: the hop state is cleared here and now. First the noise stores grow to what
    // the running hops hold at most (on the same noise, drawn again afterwards), so that no hop grows
    // them, whichever thread runs it.
    reset();
    resetPending = false;
    {
        NoiseGenerator const start = noiseGenerator;
        noiseQueue.clear();
        for (int i = 0; i < 8; ++i)
            generateNoiseSpectrum();
        noiseGenerator = start;
    }
    clearHopState();
    updateSwirlFilter(load(swirl));
    responsesMissing = true;
    panning.setFormat(output);
    return true;
}

void RandomReverb::reset()
{
    if (hopSize < 1)
        return; // not formatted

    // Hops posted before and not yet started are not needed any more.
    std::int64_t const end = posted.load(std::memory_order_relaxed);
    for (std::int64_t s = std::max(claimed.load(std::memory_order_acquire), end - numJobs); s < end; ++s)
        jobOf(s).cancelled.store(true, std::memory_order_release);
    generationStart = end;
    generationStarted = false;
    resetPending = true;
    inputSamples = 0;
    lastUpdateSamples = 0;
    processedSamples = 0;
}

void RandomReverb::clearHopState()
{
    auto zero = [](Signal32& s)
    {
        for (int c = 0; c < s.getNumOfChannels(); ++c)
            vo::clear(s.getWriteChannelPtr(c), s.getNumOfSamples());
    };
    zero(envelope);
    zero(wideEnvelope);
    zero(overlapBuffer);
    zero(inputFrame);

    noiseQueue.clear();
    spareSpectra.splice(spareSpectra.end(), noiseSpectra);
    for (int i = 0; i < 3; ++i)
        generateNoiseSpectrum();
}

bool RandomReverb::isLogDomain()
{
    finishPostedHops();
    return logDomain;
}

std::size_t RandomReverb::getNumOfNoiseSpectra()
{
    finishPostedHops();
    return noiseSpectra.size();
}

std::int64_t RandomReverb::getNumOfQueuedInputSamples() const
{
    if (hopSize < 1)
        return 0;
    // hop + frame of silence, plus the input, less a hop per frame made (two frames at the first block).
    std::int64_t const frames = generationStarted ? inputSamples / hopSize + 2 : 0;
    return hopSize + frameSize + inputSamples - frames * hopSize;
}

void RandomReverb::updateSwirlFilter(float s)
{
    if (s > 0.0f)
    {
        double const x = static_cast<double>(s) / 100.0;
        float const w = static_cast<float>(7.0 * x * x + 1.0);
        int const halfLength = static_cast<int>(w);
        Signal32 kernel(1, 2 * halfLength + 1);
        float* k = kernel.getWriteChannelPtr(0);
        k[halfLength] = 1.0f;
        for (int j = 1; j <= halfLength; ++j)
        {
            float const tap =
                0.5f + 0.5f * static_cast<float>(std::cos(static_cast<double>(j) * std::numbers::pi / w));
            k[halfLength - j] = tap;
            k[halfLength + j] = tap;
        }
        vo::smul(k, 1.0f / vo::sum(k, 2 * halfLength + 1), k, 2 * halfLength + 1);
        smoothingFilter.setImpulseResponse(kernel);
        sharpeningFilter.setImpulseResponse(Signal32(1, 1, 1.0f));
    }
    else
    {
        smoothingFilter.setImpulseResponse(Signal32(1, 1, 1.0f));
        Signal32 kernel(1, 3);
        float* k = kernel.getWriteChannelPtr(0);
        k[0] = s / 100.0f;
        k[1] = 1.0f - s / 50.0f;
        k[2] = s / 100.0f;
        sharpeningFilter.setImpulseResponse(kernel);
    }
}

void RandomReverb::generateNoiseSpectrum()
{
    std::int64_t const queued = noiseQueue.getNumOfSamples();
    if (queued < fftSize)
    {
        Signal32& chunk =
            takeFreeChunk(noiseChunks, noiseGenerator.getNumOfChannels(), static_cast<int>(fftSize - queued));
        noiseGenerator.generate(chunk);
        noiseQueue.add(chunk);
    }

    // Consecutive frames overlap by N - hop samples of one continuous noise stream.
    noiseQueue.peek(noiseFrame);
    noiseQueue.skip(hopSize);
    for (int c = 0; c < noiseFrame.getNumOfChannels(); ++c)
    {
        float* row = noiseFrame.getWriteChannelPtr(c);
        vo::mul(row, noiseWindow.getReadChannelPtr(c), row, fftSize);
    }

    int const bins = fftSize / 2 + 1;
    if (!spareSpectra.empty() && spareSpectra.front().getNumOfChannels() == noiseFrame.getNumOfChannels() &&
        spareSpectra.front().getNumOfSamples() == bins)
        noiseSpectra.splice(noiseSpectra.end(), spareSpectra, spareSpectra.begin());
    else
        noiseSpectra.emplace_back(noiseFrame.getNumOfChannels(), bins);
    fourierTransform.forwardReal(noiseFrame, noiseSpectra.back());
}

void RandomReverb::setEstimatedBlockSize(int blockSize)
{
    BaseAudioProcessor::setEstimatedBlockSize(blockSize);
    if (hopSize >= 1)
        prepareOutputBlock();
}

void RandomReverb::prepareOutputBlock()
{
    // Sized (and its pages touched) for the announced block, so that the first block after the engine
    // switches to this reverb does not make it on the audio thread.
    processOutput = Signal32(std::max(outputChannels, 1), std::max(estimatedBlockSize, 1), 0.0f);
}

Signal32& RandomReverb::takeFreeChunk(std::vector<Signal32>& pool, int channels, int samples)
{
    for (Signal32& chunk : pool)
        if (chunk.getStorage() && chunk.getStorage().use_count() == 1)
        {
            chunk.ensureDimensions(channels, samples);
            return chunk;
        }
    return pool.emplace_back(channels, samples);
}

Signal32 RandomReverb::process(Signal32 const& input, bool)
{
    int const n = input.getNumOfSamples();
    if (hopSize < 1) // never formatted: there is no frame to make
        return Signal32(std::max(outputChannels, 1), n, 0.0f);
    int const inCh = inputChannels;
    int const outCh = outputChannels;
    int const hop = hopSize;

    updateState();
    processedSamples += n;

    // The first block after a reset makes the two frames that hold only the silence before the input:
    // their output is silent, so nobody waits for them, but they run for the noise stream and envelopes.
    if (!generationStarted)
    {
        generationStarted = true;
        postHop(true);
        postHop(true);
    }

    // The returned block reuses its store unless the caller still holds the previous one.
    processOutput.ensureDimensions(outCh, n);
    for (int c = 0; c < outCh; ++c)
        processOutput.getWriteChannelPtr(c);

    // Pieces that stay inside one hop of input: input sample t goes to the hop posted as frame t / hop + 2
    // once full; output sample t comes from frame t / hop, posted a hop earlier.
    for (int done = 0; done < n;)
    {
        int const offset = static_cast<int>(inputSamples % hop);
        int const piece = std::min(n - done, hop - offset);
        std::int64_t const filling = generationStart + inputSamples / hop + 2;
        if (offset == 0)
            finishHop(filling - numJobs); // the slot's previous hop, long finished in real time
        HopJob& in = jobOf(filling);
        for (int c = 0; c < inCh; ++c)
        {
            float* to = in.input.getWriteChannelPtr(c) + offset;
            if (c < input.getNumOfChannels())
                vo::copy(input.getReadChannelPtr(c) + done, to, piece);
            else
                vo::clear(to, piece);
        }

        std::int64_t const frame = inputSamples / hop;
        if (frame < 2)
        {
            for (int c = 0; c < outCh; ++c)
                vo::clear(processOutput.getWriteChannelPtr(c) + done, piece);
        }
        else
        {
            std::int64_t const sequence = generationStart + frame;
            finishHop(sequence);
            HopJob const& out = jobOf(sequence);
            for (int c = 0; c < outCh; ++c)
                vo::copy(out.output.getReadChannelPtr(c) + offset, processOutput.getWriteChannelPtr(c) + done,
                         piece);
        }

        inputSamples += piece;
        done += piece;
        if (offset + piece == hop)
            postHop(false);
    }
    return processOutput;
}

void RandomReverb::takeValues(Values& out) const
{
    std::size_t const count = std::min(out.size(), parameters.size());
    for (std::size_t id = 0; id < count; ++id)
        out[id] = parameters[id] ? parameters[id]->getAsFloatValue() : 0.0f;
}

void RandomReverb::postHop(bool zeroInput)
{
    std::int64_t const sequence = posted.load(std::memory_order_relaxed);
    finishHop(sequence - numJobs);
    HopJob& job = jobOf(sequence);
    job.cancelled.store(false, std::memory_order_relaxed);
    job.zeroInput = zeroInput;
    job.resetFirst = std::exchange(resetPending, false);
    job.update = std::exchange(updateStaged, false);
    if (job.update)
    {
        job.swirlChanged = staged.swirlChanged;
        job.decayChanged = staged.decayChanged;
        job.equalizerChanged = staged.equalizerChanged;
        std::copy(staged.updateValues.begin(), staged.updateValues.end(), job.updateValues.begin());
    }
    takeValues(job.values);
    posted.store(sequence + 1, std::memory_order_release);
    workerWake.fetch_add(1, std::memory_order_release);
    workerWake.notify_one();
}

void RandomReverb::finishHop(std::int64_t sequence)
{
    bool waited = false;
    while (finished.load(std::memory_order_acquire) <= sequence)
    {
        std::int64_t const next = finished.load(std::memory_order_acquire);
        // Nobody has started the next hop: run it here (unless it redesigns, see tryRunNextHop).
        if (tryRunNextHop(true))
            continue;
        if (!waited)
        {
            waited = true;
            workerWaits.fetch_add(1, std::memory_order_relaxed);
        }
        int const signal = finishedSignal.load(std::memory_order_acquire);
        if (finished.load(std::memory_order_acquire) > next)
            continue;
        finishedSignal.wait(signal, std::memory_order_acquire);
    }
}

void RandomReverb::finishPostedHops()
{
    finishHop(posted.load(std::memory_order_relaxed) - 1);
}

bool RandomReverb::tryRunNextHop(bool fromProcessingThread)
{
    std::int64_t const next = finished.load(std::memory_order_acquire);
    if (next >= posted.load(std::memory_order_acquire))
        return false;
    // A hop that redesigns the responses allocates: the processing thread leaves it to the worker.
    if (fromProcessingThread && jobOf(next).update && worker.joinable())
        return false;
    std::int64_t expected = next;
    if (!claimed.compare_exchange_strong(expected, next + 1, std::memory_order_acq_rel))
        return false; // the other side is running it
    HopJob& job = jobOf(next);
    {
        ScopedFlushToZero const flushToZero;
        if (!job.cancelled.load(std::memory_order_acquire))
            runHop(job);
        else if (job.update)
            applyUpdate(job); // the frame is not wanted after a reset, the new settings are
    }
    if (fromProcessingThread)
        inlineHops.fetch_add(1, std::memory_order_relaxed);
    finished.store(next + 1, std::memory_order_release);
    finishedSignal.fetch_add(1, std::memory_order_release);
    finishedSignal.notify_all();
    if (fromProcessingThread && next + 1 < posted.load(std::memory_order_acquire))
    {
        // The worker may have found this hop taken and gone to sleep.
        workerWake.fetch_add(1, std::memory_order_release);
        workerWake.notify_one();
    }
    return true;
}

void RandomReverb::startWorker()
{
    if (worker.joinable())
        return;
    workerExit.store(false);
    try
    {
        worker = std::thread([this] { workerLoop(); });
        // The processing thread may wait for a hop in work: the worker must not lose the processor to
        // normal threads meanwhile (where refused, it runs at normal priority, as told on std::cerr).
        RealtimeThread::promote(worker, "the spectral reverb's hop worker");
    }
    catch (std::system_error const&)
    {
        // Without a worker every hop runs on the processing thread, as a fallback.
    }
}

void RandomReverb::stopWorker()
{
    if (!worker.joinable())
        return;
    workerExit.store(true);
    workerWake.fetch_add(1, std::memory_order_release);
    workerWake.notify_one();
    worker.join();
}

void RandomReverb::workerLoop()
{
    for (;;)
    {
        int const wake = workerWake.load(std::memory_order_acquire);
        if (workerExit.load())
            return;
        if (tryRunNextHop(false))
            continue;
        // A hop the processing thread runs: wait for it to finish, then take the next one.
        if (claimed.load(std::memory_order_acquire) > finished.load(std::memory_order_acquire))
        {
            int const signal = finishedSignal.load(std::memory_order_acquire);
            if (claimed.load(std::memory_order_acquire) > finished.load(std::memory_order_acquire))
                finishedSignal.wait(signal, std::memory_order_acquire);
            continue;
        }
        workerWake.wait(wake, std::memory_order_acquire);
    }
}

void RandomReverb::runHop(HopJob& job)
{
    int const inCh = inputChannels;
    int const outCh = outputChannels;
    int const hop = hopSize;
    int const frame = frameSize;
    int const half = frame / 2;

    if (job.resetFirst)
        clearHopState();
    if (job.update)
        applyUpdate(job);

    // The frame slides on by the new hop of input.
    for (int c = 0; c < inCh; ++c)
    {
        float* x = inputFrame.getWriteChannelPtr(c);
        std::memmove(x, x + hop, sizeof(float) * static_cast<std::size_t>(frame - hop));
        if (job.zeroInput)
            vo::clear(x + frame - hop, hop);
        else
            vo::copy(job.input.getReadChannelPtr(c), x + frame - hop, hop);
        vo::mul(x, analysisWindow.getReadChannelPtr(c), paddedInputFrame.getWriteChannelPtr(c), frame);
    }
    fourierTransform.forwardReal(paddedInputFrame, inputSpectrum);

    if (noiseSpectra.empty())
        generateNoiseSpectrum();
    {
        ComplexSignal32 const y = processSpectrum(inputSpectrum, noiseSpectra.front(), job.values);
        fourierTransform.inverseReal(y, inverseFrame);
    }
    spareSpectra.splice(spareSpectra.begin(), noiseSpectra, noiseSpectra.begin());

    // Overlap-add. The synthesis window is zero over the second half of the frame, so only the first half
    // of each output frame is formed and added.
    for (int c = 0; c < outCh; ++c)
    {
        float* acc = overlapBuffer.getWriteChannelPtr(c);
        float* windowed = outputFrame.getWriteChannelPtr(c);
        std::memmove(acc, acc + hop, sizeof(float) * static_cast<std::size_t>(frame - hop));
        vo::clear(acc + frame - hop, hop);
        vo::mul(inverseFrame.getReadChannelPtr(c), synthesisWindow.getReadChannelPtr(c), windowed, half);
        vo::add(acc, windowed, acc, half);
        // The overlap-add holds a frame of output: never let a non-finite one linger in it.
        if (!vo::allFinite(acc, half))
        {
            vo::clearNonFinite(acc, frame);
            noteStateRepair();
        }
        float* out = job.output.getWriteChannelPtr(c);
        if (outputIsLfe[static_cast<std::size_t>(c)])
            vo::clear(out, hop);
        else
            vo::copy(acc, out, hop);
    }

    // The next frame's noise, ahead of time.
    if (noiseSpectra.size() <= 1)
        generateNoiseSpectrum();
}

ComplexSignal32 RandomReverb::processSpectrum(ComplexSignal32 const& x, ComplexSignal32 const& z, Values const& v)
{
    int const bins = fftSize / 2 + 1;
    int const inCh = inputChannels;
    int const outCh = outputChannels;

    // M = sqrt(mean power over all input channels); low-frequency-effects inputs add nothing but count.
    float* m = magnitude.getWriteChannelPtr(0);
    float* p = power.getWriteChannelPtr(0);
    vo::clear(m, bins);
    for (int c = 0; c < std::min(inCh, x.getNumOfChannels()); ++c)
    {
        if (inputIsLfe[static_cast<std::size_t>(c)])
            continue;
        vo::zvmags(vo::split(x.getReadChannelPtr(c)), 2, p, 1, bins);
        vo::add(m, p, m, bins);
    }
    vo::smul(m, 1.0f / static_cast<float>(inCh), m, bins);
    vo::sqrt(m, m, bins);
    // A frame holding a NaN or an infinity (from a caller that does not guard its input) counts as
    // silence in the bins it spoils, instead of reaching the envelopes.
    if (!vo::allFinite(m, bins))
    {
        vo::clearNonFinite(m, bins);
        noteStateRepair();
    }

    bool const wide = v[spreadId] > 100.0f;
    computeMagnitudes(magnitude, magnitudesA, magnitudesB, wide, v);

    // The output takes A as its magnitude and the noise's phase: A >= 0, so scaling the noise spectrum
    // by A is the same as rebuilding it from polar form.
    float const* a = magnitudesA.getReadChannelPtr(0);
    for (int c = 0; c < outCh; ++c)
        vo::complexRealMultiply(z.getReadChannelPtr(c), a, outputSpectrum.getWriteChannelPtr(c), bins);

    if (wide)
    {
        // Side component from the noise alone: C = sum of x_c Z_c, normalised by the total |x_c|.
        std::complex<float>* side = sideSpectrum.getWriteChannelPtr(0);
        std::complex<float>* term = sideSpectrum.getWriteChannelPtr(1);
        vo::clear(side, bins);
        float sumAbs = 0.0f;
        for (int c = 0; c < outCh; ++c)
        {
            float const xc = outputX[static_cast<std::size_t>(c)];
            sumAbs += std::abs(xc);
            if (xc != 0.0f)
                vo::sma(floats(z.getReadChannelPtr(c)), xc, floats(side), floats(side), 2 * bins);
        }
        if (sumAbs > 0.0f)
            vo::complexScale(side, 2.0f / sumAbs, side, bins);

        float* d = difference.getWriteChannelPtr(0);
        float* w = bounded.getWriteChannelPtr(0);
        vo::sub(a, magnitudesB.getReadChannelPtr(0), d, bins); // B - A
        for (int c = 0; c < outCh; ++c)
        {
            float const xc = outputX[static_cast<std::size_t>(c)];
            if (xc == 0.0f)
                continue;
            vo::smul(d, xc, w, bins);
            vo::complexRealMultiply(side, w, term, bins);
            float* y = floats(outputSpectrum.getWriteChannelPtr(c));
            vo::add(y, floats(term), y, 2 * bins);
        }
    }
    return outputSpectrum;
}

void RandomReverb::followEnvelope(Signal32& env, float const* in, float gb, float gr)
{
    int const n = env.getNumOfSamples();
    float* e = env.getWriteChannelPtr(0);
    float* d = difference.getWriteChannelPtr(0);
    float* part = bounded.getWriteChannelPtr(0);
    constexpr float largest = std::numeric_limits<float>::max();
    vo::sub(e, in, d, n); // D = I - E
    vo::clip(d, 0.0f, largest, part, n);
    vo::sma(part, 1.0f - gb, e, e, n); // rise at the bloom rate
    vo::clip(d, -largest, 0.0f, part, n);
    vo::sma(part, 1.0f - gr, e, e, n); // fall at the reverb-time rate
    vo::mul(e, feedbackMagnitudes.getReadChannelPtr(0), e, std::min(n, feedbackMagnitudes.getNumOfSamples()));
}

void RandomReverb::toOutputMagnitudes(Signal32 const& env, float gain, Signal32& out)
{
    int const bins = fftSize / 2 + 1;
    if (out.getNumOfChannels() != 1 || out.getNumOfSamples() != bins)
        out = Signal32(1, bins);
    if (logDomain)
        logToLinearMap.apply(env, out);
    else
        vo::copy(env.getReadChannelPtr(0), out.getWriteChannelPtr(0), bins);
    float* o = out.getWriteChannelPtr(0);
    vo::smul(o, gain, o, bins);
    vo::mul(o, equalizerResponse.getReadChannelPtr(0), o,
            std::min(bins, equalizerResponse.getNumOfSamples()));
}

void RandomReverb::processMagnitudes(Signal32 const& m, Signal32& a, Signal32& b, bool wide)
{
    finishPostedHops();
    Values v(parameters.size());
    takeValues(v);
    computeMagnitudes(m, a, b, wide, v);
}

void RandomReverb::computeMagnitudes(Signal32 const& m, Signal32& a, Signal32& b, bool wide, Values const& v)
{
    float const t = static_cast<float>(static_cast<double>(hopSize) / sampleRate);
    float const bloomTime = ((v[bloomId] / 100.0f) * 0.8f) * (v[roomSizeId] / 100.0f);
    float const gb = MathEx::reverbTimeToGain(bloomTime, t);
    // The reverb time the feedback magnitudes were made for, never a newer one: a broadband decay from
    // one setting with band factors from another could exceed 1 per hop and burst.
    float const reverbTimeSeconds = appliedReverbTime;
    float const gr = MathEx::reverbTimeToGain(reverbTimeSeconds, t);

    float const* in = m.getReadChannelPtr(0);
    int size = m.getNumOfSamples();
    if (logDomain)
    {
        linearToLogMap.apply(m, logInput);
        in = logInput.getReadChannelPtr(0);
        size = linearToLogMap.getNumOfEntries();
    }
    // An envelope of another size (new, or from another domain or transform size) starts at the input.
    // An envelope of another size (new, or from another domain or transform size), or one marked to
    // restart, starts at the input.
    auto restart = [in, size](Signal32& env, bool& marked)
    {
        if (env.getNumOfChannels() == 1 && env.getNumOfSamples() == size && !marked)
            return;
        env.ensureDimensions(1, size);
        vo::copy(in, env.getWriteChannelPtr(0), size);
        marked = false;
    };
    bool notMarked = false;
    restart(envelope, notMarked);
    restart(wideEnvelope, wideEnvelopeRestarts);

    if (!(v[freezeId] >= 0.5f))
    {
        if (logDomain)
            smoothingFilter.applyDirectly(envelope, true, -1, envelope);
        if (!wide)
        {
            followEnvelope(envelope, in, gb, gr);
        }
        else
        {
            float const f = std::pow(1.1f, std::max(0.0f, (v[spreadId] - 100.0f) / 50.0f));
            float const gs = MathEx::reverbTimeToGain(reverbTimeSeconds / f, t);
            float const gl = MathEx::reverbTimeToGain(f * reverbTimeSeconds, t);
            if (logDomain)
                smoothingFilter.applyDirectly(wideEnvelope, true, -1, wideEnvelope);
            followEnvelope(envelope, in, gb, gs);
            followEnvelope(wideEnvelope, in, gb, gl);
        }
    }

    // The envelopes carry the tail from hop to hop: a bin that became NaN or infinite would stay so for
    // good. Clear only those bins, once per hop; the others keep sounding.
    bool repaired = false;
    for (Signal32* env : {&envelope, &wideEnvelope})
        if (!vo::allFinite(env->getReadChannelPtr(0), env->getNumOfSamples()))
        {
            vo::clearNonFinite(env->getWriteChannelPtr(0), env->getNumOfSamples());
            repaired = true;
        }
    if (repaired)
        noteStateRepair();

    // The envelope of one frame length ago: the output gain is the decay over one frame.
    float const g = 1.0f - (1.0f - gr);
    float const s = g * g * g * g;
    toOutputMagnitudes(envelope, s, a);
    if (v[swirlId] < 0.0f)
    {
        sharpeningFilter.applyDirectly(a, true, -1, a);
        float* sharpened = a.getWriteChannelPtr(0);
        vo::clip(sharpened, 0.0f, std::numeric_limits<float>::max(), sharpened, a.getNumOfSamples());
    }
    if (wide)
        toOutputMagnitudes(wideEnvelope, s, b);
}

void RandomReverb::updateState()
{
    if (!isUpdateDue(processedSamples - lastUpdateSamples, sampleRate) && !responsesMissing)
        return;

    // Take the flags before reading any value: a set that lands during this update stays flagged for the
    // next one instead of being cleared unseen.
    if (changedFlags.size() != parameters.size())
        changedFlags.assign(parameters.size(), 0);
    for (std::size_t id = 0; id < parameters.size(); ++id)
        changedFlags[id] =
            parameters[id] && parameters[id]->changed.exchange(false, std::memory_order_acq_rel);
    auto anyChanged = [this](int first, int last)
    {
        for (int id = first; id <= last && id < static_cast<int>(changedFlags.size()); ++id)
            if (changedFlags[static_cast<std::size_t>(id)])
                return true;
        return false;
    };

    // The designs run with the next hop, from the values of now. Two updates before a hop (only while
    // the responses are missing) merge.
    bool const swirlChanged = anyChanged(swirlId, swirlId);
    bool const decayChanged = anyChanged(reverbTimeId, reverbTimeId) || anyChanged(decayFirstId, decayLastId);
    bool const equalizerChanged = anyChanged(equalizerFirstId, equalizerLastId);
    if (swirlChanged || decayChanged || equalizerChanged || responsesMissing)
    {
        if (!updateStaged)
            staged.swirlChanged = staged.decayChanged = staged.equalizerChanged = false;
        staged.swirlChanged = staged.swirlChanged || swirlChanged;
        staged.decayChanged = staged.decayChanged || decayChanged;
        staged.equalizerChanged = staged.equalizerChanged || equalizerChanged;
        takeValues(staged.updateValues);
        updateStaged = true;
        responsesMissing = false;
    }

    lastUpdateSamples = processedSamples;
}

void RandomReverb::applyUpdate(HopJob const& job)
{
    Values const& v = job.updateValues;
    if (job.swirlChanged)
        updateSwirlFilter(v[swirlId]);

    bool const wantLog = v[swirlId] > 0.0f;
    if (logDomain != wantLog)
    {
        feedbackMagnitudes = Signal32();
        logDomain = wantLog;
        envelope = (logDomain ? linearToLogMap : logToLinearMap).apply(envelope);
        // Not converted: it restarts from the current input at the next frame (sized here, so that the
        // next frame allocates nothing, whichever thread runs it).
        wideEnvelope = Signal32(1, envelope.getNumOfSamples(), 0.0f);
        wideEnvelopeRestarts = true;
    }
    if (job.swirlChanged || !filtersPrimed)
    {
        // A new kernel sets up its buffers at its first use: use it here, on scratch of the sizes it
        // filters, so that no frame pays for that.
        // As often as a length other than a power of two must be seen before it gets its own set-up.
        for (int k = 0; k < FirFilter::steadyBlocks; ++k)
        {
            smoothingFilter.applyDirectly(primeCells, true, -1, primeCells);
            sharpeningFilter.applyDirectly(primeBins, true, -1, primeBins);
        }
        filtersPrimed = true;
    }

    auto& design = static_cast<DesignParameters&>(*designParameters);
    design.assign(v);
    if (feedbackMagnitudes.isEmpty() || job.decayChanged)
    {
        // One snapshot of the reverb time for both the band factors and the broadband decay.
        float const reverbTimeSeconds = v[reverbTimeId];
        Signal32 magnitudes = computeFeedbackMagnitudes(binFrequencies, reverbTimeSeconds, design.decayEqualizer);
        Signal32 const previous = feedbackMagnitudes;
        float const previousReverbTime = appliedReverbTime;
        feedbackMagnitudes = logDomain ? linearToLogMap.apply(magnitudes) : magnitudes;
        appliedReverbTime = reverbTimeSeconds;
        limitEnvelopeLift(previous, previousReverbTime, v[spreadId]);
    }

    if (equalizerResponse.isEmpty() || job.equalizerChanged)
        equalizerResponse = design.getEqFrequencyResponse(binFrequencies);
}

namespace
{

// How far the envelope of a band settles above a steady input when every hop multiplies it by the band
// factor f and a falling envelope relaxes with gain g: f (1 - g) / (1 - f g) for f > 1, else 1 (it then
// settles at or below the input).
float steadyLift(float f, float g)
{
    float const loop = f * g;
    if (!(f > 1.0f))
        return 1.0f;
    if (!(loop < 1.0f))
        return std::numeric_limits<float>::max();
    return f * (1.0f - g) / (1.0f - loop);
}

} // namespace

void RandomReverb::limitEnvelopeLift(Signal32 const& previous, float previousReverbTime, float spreadPercent)
{
    // Bands whose decay outlasts the broadband one sit above their input by a lift that depends on the
    // reverb time (very short times lift them most, but their output gain hides it). When a new setting
    // lowers that lift, the envelope drops by the same ratio; otherwise a jump to a long time would play
    // the old, larger lift for seconds, louder than the new setting ever holds the same input.
    float const t = static_cast<float>(static_cast<double>(hopSize) / sampleRate);
    float const f = std::pow(1.1f, std::max(0.0f, (spreadPercent - 100.0f) / 50.0f));
    bool const wide = spreadPercent > 100.0f;
    auto limit = [&](Signal32& env, float oldGain, float newGain)
    {
        int const n = env.getNumOfSamples();
        if (env.getNumOfChannels() != 1 || previous.getNumOfSamples() != n ||
            feedbackMagnitudes.getNumOfSamples() != n)
            return;
        float const* oldF = previous.getReadChannelPtr(0);
        float const* newF = feedbackMagnitudes.getReadChannelPtr(0);
        float* e = env.getWriteChannelPtr(0);
        for (int k = 0; k < n; ++k)
        {
            float const before = steadyLift(oldF[k], oldGain);
            float const after = steadyLift(newF[k], newGain);
            if (after < before)
                e[k] *= after / before;
        }
    };
    auto gain = [t](float reverbTimeSeconds) { return MathEx::reverbTimeToGain(reverbTimeSeconds, t); };
    if (wide)
    {
        limit(envelope, gain(previousReverbTime / f), gain(appliedReverbTime / f));
        limit(wideEnvelope, gain(f * previousReverbTime), gain(f * appliedReverbTime));
    }
    else
    {
        limit(envelope, gain(previousReverbTime), gain(appliedReverbTime));
    }
}

Signal32 RandomReverb::getFeedbackMagnitudes(std::vector<float> const& frequencies)
{
    return computeFeedbackMagnitudes(frequencies, load(reverbTime), decayEqualizer);
}

Signal32 RandomReverb::computeFeedbackMagnitudes(std::vector<float> const& frequencies,
                                                 float reverbTimeSeconds, EqualizerParameters const& d)
{
    int const n = static_cast<int>(frequencies.size());
    Signal32 rt(1, n, reverbTimeSeconds);
    if (n == 0)
        return rt;
    float* r = rt.getWriteChannelPtr(0);
    auto apply = [r, n](Signal32 const& band) { vo::mul(r, band.getReadChannelPtr(0), r, n); };
    // Slopes in % per octave become Butterworth orders (50 % per octave is first order); times in % of
    // the reverb time become gains.
    auto order = [](float slope) { return MathEx::toDecibel(1.0f - slope / 100.0f) / -6.0f; };
    auto gain = [](float time) { return MathEx::toDecibel(time / 100.0f); };

    if (isOn(d.lowCutEnable))
        apply(Butterworth::evaluateHighPassFilter(frequencies, load(d.lowCutFrequency),
                                                  order(load(d.lowCutSlope)), 0.0f));
    if (isOn(d.lowShelfEnable))
        apply(Butterworth::evaluateLowShelfFilter(frequencies, gain(load(d.lowShelfGain)),
                                                  load(d.lowShelfFrequency), order(load(d.lowShelfSlope)),
                                                  0.0f));
    if (isOn(d.peakEnable))
        apply(Butterworth::evaluatePeakFilter(frequencies, gain(load(d.peakGain)), load(d.peakFrequency),
                                              load(d.peakBandwidth), order(load(d.peakSlope))));
    if (isOn(d.highShelfEnable))
        apply(Butterworth::evaluateHighShelfFilter(frequencies, gain(load(d.highShelfGain)),
                                                   load(d.highShelfFrequency), order(load(d.highShelfSlope)),
                                                   0.0f));
    if (isOn(d.highCutEnable))
        apply(Butterworth::evaluateLowPassFilter(frequencies, load(d.highCutFrequency),
                                                 order(load(d.highCutSlope)), 0.0f));

    // Per-hop decay of every band relative to the broadband decay.
    float const t = static_cast<float>(static_cast<double>(hopSize) / sampleRate);
    float const inverseBroadband = 1.0f / MathEx::reverbTimeToGain(reverbTimeSeconds, t);
    for (int k = 0; k < n; ++k)
        r[k] = inverseBroadband * MathEx::reverbTimeToGain(r[k], t);
    return rt;
}

int RandomReverb::getMinimumEarlyReflectionLength() const
{
    return hopSize + frameSize;
}

std::vector<Signal32> RandomReverb::getEarlyReflectionsIRs(std::vector<Signal32> const& noise)
{
    int const inCh = static_cast<int>(inputIsLfe.size());
    int const outCh = static_cast<int>(outputIsLfe.size());
    std::vector<Signal32> result;
    if (noise.empty())
        return result;

    double const fs = sampleRate;
    int const length = noise.front().getNumOfSamples();
    float const t = static_cast<float>(static_cast<double>(hopSize) / fs);
    float const bloomTime = ((load(bloom) / 100.0f) * 0.8f) * (load(roomSize) / 100.0f);
    float const gb = MathEx::reverbTimeToGain(bloomTime, t);
    int const minLength = getMinimumEarlyReflectionLength();
    int const end = std::min(minLength, length); // the noise is meant to reach minLength at least
    std::vector<float> const gains = panning.getChannelGains(
        1.0f, load(reverbPanning.panX), load(reverbPanning.panY), load(reverbPanning.panZ),
        load(reverbPanning.divergenceX), load(reverbPanning.divergenceY), load(reverbPanning.divergenceZ));
    float const r = roomFactor(load(roomSize));
    float const g1 = MathEx::reverbTimeToGain(load(reverbTime), static_cast<float>(1.0 / fs));
    int const fadeIn = nearest(static_cast<double>(r * static_cast<float>(hopSize) / 5.0f));

    result.reserve(noise.size());
    for (int o = 0; o < static_cast<int>(noise.size()); ++o)
    {
        Signal32& out = result.emplace_back(inCh, length, 0.0f);
        Signal32 const& source = noise[static_cast<std::size_t>(o)];
        if (o >= outCh || outputIsLfe[static_cast<std::size_t>(o)] || source.getNumOfSamples() < length)
            continue;
        float const channelGain =
            o < static_cast<int>(gains.size()) ? gains[static_cast<std::size_t>(o)] : 0.0f;
        auto const& po = outputPositions[static_cast<std::size_t>(o)];
        for (int i = 0; i < std::min(inCh, source.getNumOfChannels()); ++i)
        {
            if (inputIsLfe[static_cast<std::size_t>(i)])
                continue;
            auto const& pi = inputPositions[static_cast<std::size_t>(i)];
            float const dx = po[0] - pi[0];
            float const dy = po[1] - pi[1];
            float const dz = po[2] - pi[2];
            float const dist = std::sqrt(dx * dx + dy * dy + dz * dz);
            // The late path's onset: part of the first frame, plus the travel between the speakers, both
            // scaled with the room.
            int const onset = nearest((0.2 * frameSize + fs * static_cast<double>(0.015f * dist)) *
                                      static_cast<double>(r / 5.0f));
            float* row = out.getWriteChannelPtr(i);
            float const* in = source.getReadChannelPtr(i);

            double a = static_cast<double>(1.0f - gb) * 2.0 * static_cast<double>(channelGain) *
                       std::sqrt(1.0 / (static_cast<double>(frameSize) * inCh));
            for (int k = std::max(onset, 0); k < end; ++k)
            {
                row[k] = static_cast<float>(static_cast<double>(in[k]) * a);
                a *= static_cast<double>(g1);
            }
            // Fade out over the falling half of a Hann window of the frame length, ending at minLength.
            for (int k = frameSize / 2; k < frameSize && hopSize + k < end; ++k)
                row[hopSize + k] *= static_cast<float>(
                    0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(k) / frameSize));
            // Fade in (square-root Hann rise) over fadeIn samples from the onset.
            for (int k = onset; fadeIn > 0 && k < onset + fadeIn && k < end; ++k)
                row[k] *= static_cast<float>(std::sqrt(
                    0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(k - onset) / fadeIn)));
        }
    }
    return result;
}

} // namespace duvo::audio
