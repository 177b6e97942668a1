#include "reverb/RandomReverb.h"

#include "core/MathEx.h"
#include "core/VectorOps.h"
#include "core/WindowFunctions.h"
#include "reverb/ReverbParameterTable.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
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

RandomReverb::RandomReverb()
    : designParameters(std::make_unique<DesignParameters>()),
      hops([this](HopJob& job, bool cancelled) { runClaimedHop(job, cancelled); })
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
    // The worker runs this object's hops: it stops before any member goes.
    hops.stop();
}

bool RandomReverb::setFormat(AudioFormat const& input, AudioFormat const& output)
{
    // The worker stops before anything it reads changes, and starts again on the new set-up; a refused
    // format keeps the old set-up running.
    hops.stop();
    struct Restart
    {
        RandomReverb& self;
        ~Restart()
        {
            if (self.hopSize >= 1)
                self.hops.start();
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
    hopSize = std::max(MathEx::roundToNearestInt(fs * 0.05), 1);
    hops.setHopDuration(std::chrono::microseconds(static_cast<long long>(1e6 * hopSize / fs)));
    frameSize = 4 * hopSize;
    fftSize = MathEx::findLargerPowerOfTwo(frameSize);
    int const n = fftSize;
    int const bins = n / 2 + 1;

    noise.setFormat(outCh, n, hopSize, frameSize);
    overlapBuffer = Signal32(outCh, frameSize, 0.0f);

    binFrequencies.resize(static_cast<std::size_t>(bins));
    for (int k = 0; k < bins; ++k)
        binFrequencies[static_cast<std::size_t>(k)] =
            static_cast<float>(fs * static_cast<double>(k) / static_cast<double>(n));

    // The log grid: cells points from 0 Hz to Nyquist, evenly spaced in log10(1 + f).
    int const cells = std::max(MathEx::roundToNearestInt(512.0 * std::log10(fs)), 2);
    SpectralResponseDesign::createLogMaps(fs, bins, cells, linearToLogMap, logToLinearMap);

    // Both responses are rebuilt by the next state update.
    feedbackMagnitudes = Signal32();
    equalizerResponse = Signal32();

    synthesisWindow = SpectralResponseDesign::synthesisWindow(frameSize, n, outCh);
    analysisWindow = WindowFunctions::generateSqrtHanningWindow(inCh, frameSize);

    fourierTransform.allocate(n);
    inputFrame = Signal32(inCh, frameSize, 0.0f);
    inputSpectrum = ComplexSignal32(inCh, bins);
    inverseFrame = Signal32(outCh, n);
    outputFrame = Signal32(outCh, frameSize, 0.0f);
    paddedInputFrame = Signal32(inCh, n, 0.0f);

    frameWork.allocate(outCh, bins, cells);
    prepareOutputBlock();
    for (HopJob& job : hops.getJobs())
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
    responses.setFormat(inputFormat, outputFormat);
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
    noise.reserveStores(fourierTransform);
    clearHopState();
    updateSwirlFilter(currentValue(swirl));
    responsesMissing = true;
    panning.setFormat(output);
    return true;
}

void RandomReverb::reset()
{
    if (hopSize < 1)
        return; // not formatted

    // Hops posted before and not yet started are not needed any more.
    generationStart = hops.cancelUnstarted();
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

    noise.restart(fourierTransform);
}

bool RandomReverb::isLogDomain()
{
    finishPostedHops();
    return logDomain;
}

std::size_t RandomReverb::getNumOfNoiseSpectra()
{
    finishPostedHops();
    return noise.getNumOfSpectra();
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
    auto const [smoothing, sharpening] = SpectralResponseDesign::swirlKernels(s);
    smoothingFilter.setImpulseResponse(smoothing);
    sharpeningFilter.setImpulseResponse(sharpening);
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
            hops.finish(filling - numJobs); // the slot's previous hop, long finished in real time
        HopJob& in = hops.jobOf(filling);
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
            hops.finish(sequence);
            HopJob const& out = hops.jobOf(sequence);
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
    std::int64_t const sequence = hops.getNumOfPosted();
    hops.finish(sequence - numJobs);
    HopJob& job = hops.jobOf(sequence);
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
    hops.publish(sequence, isNonRealtime());
}

void RandomReverb::finishPostedHops()
{
    hops.finishPosted();
}

void RandomReverb::runClaimedHop(HopJob& job, bool cancelled)
{
    if (!cancelled)
        runHop(job);
    else if (job.update)
        applyUpdate(job); // the frame is not wanted after a reset, the new settings are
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

    if (noise.isEmpty())
        noise.generate(fourierTransform);
    {
        ComplexSignal32 const y = processSpectrum(inputSpectrum, noise.front(), job.values);
        fourierTransform.inverseReal(y, inverseFrame);
    }
    noise.consumeFront();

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
        if (responses.getOutputIsLfe()[static_cast<std::size_t>(c)])
            vo::clear(out, hop);
        else
            vo::copy(acc, out, hop);
    }

    // The next frame's noise, ahead of time.
    if (noise.getNumOfSpectra() <= 1)
        noise.generate(fourierTransform);
}

ComplexSignal32 RandomReverb::processSpectrum(ComplexSignal32 const& x, ComplexSignal32 const& z,
                                              Values const& v)
{
    if (frameWork.takeInputMagnitude(x, responses.getInputIsLfe(), inputChannels))
        noteStateRepair();
    bool const wide = v[spreadId] > 100.0f;
    computeMagnitudes(frameWork.magnitude, frameWork.magnitudesA, frameWork.magnitudesB, wide, v);
    return frameWork.shapeNoise(z, wide, responses.getOutputX());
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
        linearToLogMap.apply(m, frameWork.logInput);
        in = frameWork.logInput.getReadChannelPtr(0);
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
            frameWork.followEnvelope(envelope, in, gb, gr, feedbackMagnitudes);
        }
        else
        {
            float const f = std::pow(1.1f, std::max(0.0f, (v[spreadId] - 100.0f) / 50.0f));
            float const gs = MathEx::reverbTimeToGain(reverbTimeSeconds / f, t);
            float const gl = MathEx::reverbTimeToGain(f * reverbTimeSeconds, t);
            if (logDomain)
                smoothingFilter.applyDirectly(wideEnvelope, true, -1, wideEnvelope);
            frameWork.followEnvelope(envelope, in, gb, gs, feedbackMagnitudes);
            frameWork.followEnvelope(wideEnvelope, in, gb, gl, feedbackMagnitudes);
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
        Signal32 magnitudes = SpectralResponseDesign::feedbackMagnitudes(binFrequencies, reverbTimeSeconds,
                                                                         design.decayEqualizer, hopSeconds());
        Signal32 const previous = feedbackMagnitudes;
        float const previousReverbTime = appliedReverbTime;
        feedbackMagnitudes = logDomain ? linearToLogMap.apply(magnitudes) : magnitudes;
        appliedReverbTime = reverbTimeSeconds;
        limitEnvelopeLift(previous, previousReverbTime, v[spreadId]);
    }

    if (equalizerResponse.isEmpty() || job.equalizerChanged)
        equalizerResponse = design.getEqFrequencyResponse(binFrequencies);
}

void RandomReverb::limitEnvelopeLift(Signal32 const& previous, float previousReverbTime, float spreadPercent)
{
    // Bands whose decay outlasts the broadband one sit above their input by a lift that depends on the
    // reverb time (very short times lift them most, but their output gain hides it). When a new setting
    // lowers that lift, the envelope drops by the same ratio; otherwise a jump to a long time would play
    // the old, larger lift for seconds, louder than the new setting ever holds the same input.
    float const t = hopSeconds();
    float const f = std::pow(1.1f, std::max(0.0f, (spreadPercent - 100.0f) / 50.0f));
    bool const wide = spreadPercent > 100.0f;
    auto limit = [&](Signal32& env, float oldGain, float newGain)
    { SpectralResponseDesign::limitEnvelopeLift(env, previous, feedbackMagnitudes, oldGain, newGain); };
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
    return SpectralResponseDesign::feedbackMagnitudes(frequencies, currentValue(reverbTime), decayEqualizer,
                                                      hopSeconds());
}

float RandomReverb::hopSeconds() const
{
    return static_cast<float>(static_cast<double>(hopSize) / sampleRate);
}

int RandomReverb::getMinimumEarlyReflectionLength() const
{
    return hopSize + frameSize;
}

std::vector<Signal32> RandomReverb::getEarlyReflectionsIRs(std::vector<Signal32> const& noiseSignals)
{
    SpectralResponseDesign::OnsetSettings settings;
    settings.sampleRate = sampleRate;
    settings.hopSize = hopSize;
    settings.frameSize = frameSize;
    settings.minimumLength = getMinimumEarlyReflectionLength();
    settings.bloomPercent = earlyReflectionValue(bloomId, bloom);
    settings.roomSizePercent = earlyReflectionValue(roomSizeId, roomSize);
    settings.reverbTimeSeconds = earlyReflectionValue(reverbTimeId, reverbTime);
    if (!noiseSignals.empty())
    {
        // The reverb's pan and divergences, in PanningParameters' order.
        auto const pan = [this](int offset, ProcessorParameter const& own)
        { return earlyReflectionValue(ReverbParameterTable::reverbPanningBase + offset, own); };
        using P = PanningParameters;
        settings.channelGains = panning.getChannelGains(
            1.0f, pan(P::panXOffset, reverbPanning.panX), pan(P::panYOffset, reverbPanning.panY),
            pan(P::panZOffset, reverbPanning.panZ), pan(P::divergenceXOffset, reverbPanning.divergenceX),
            pan(P::divergenceYOffset, reverbPanning.divergenceY),
            pan(P::divergenceZOffset, reverbPanning.divergenceZ));
    }
    return responses.onsetResponses(noiseSignals, settings);
}

} // namespace duvo::audio
