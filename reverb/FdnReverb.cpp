#include "reverb/FdnReverb.h"

#include "core/MathEx.h"
#include "core/VectorOps.h"
#include "reverb/ReverbParameterTable.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace duvo::audio
{

namespace
{

// Input shares: 0.65 goes into every line after the channel permutation, the rest before it.
constexpr float inputShareAGain = 0.65f;
constexpr float inputShareBGain = 1.0f - 0.65f; // 0.35000002f, one step above the float nearest 0.35

constexpr float lineGainScale = 0.25f; // 0.25 x the 16-point Hadamard transform preserves energy
constexpr float lowShelfCornerScale = 1.4142135f;
constexpr float highShelfCornerScale = 0.70710677f;
constexpr int numMagnitudeProbes = 256;
// Energy per sample a hit returns from the network at first, relative to the energy it puts into each
// line divided by the mean line length (in theory 1: the 16 lines' first passes, each at the 0.25 of the
// mixing, carry the hit back at that rate; measured 1.19 by the tail's decay from two to six shortest
// lines after the hit, carried back to it).
constexpr double onsetEnergyShare = 1.19;

// The channel exponent of the geometric interleaving of the channels' delay sets.
int channelExponent(int c, int numChannels)
{
    return numChannels == 2 ? c : 2 * (c % 2) + c / 2;
}

// Network channel whose mixed line signal feeds channel c of line k.
int permutedChannel(int line, int c, int numChannels)
{
    if (numChannels == 1)
        return c;
    if (numChannels == 4 && line % 2 == 0)
        return (c + 2) % 4;
    return c ^ 1;
}

// One butterfly of the Hadamard transform over two rows: sum = a + d, difference = a - d. One pass reads
// each pair once (the rows are a network frame long, a few dozen samples, so the two separate calls of
// the vector add and subtract cost as much in set-up as in arithmetic). The outputs are rows of the other
// working block, so nothing overlaps.
void butterfly(float const* __restrict a, float const* __restrict d, float* __restrict sum,
               float* __restrict difference, int n)
{
    for (int i = 0; i < n; ++i)
    {
        float const x = a[i];
        float const z = d[i];
        sum[i] = x + z;
        difference[i] = x - z;
    }
}

// A line's new samples: its mixed signal plus the two input shares, out = (v + b) + a in that order, in
// one pass over the frame.
void addInputShares(float const* __restrict v, float const* __restrict b, float const* __restrict a,
                    float* __restrict out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = (v[i] + b[i]) + a[i];
}

// |H(e^jw)|^2 of a biquad at the probe point z^-1 = e^-jw (z2 = z^-2).
double squaredMagnitudeAt(IirCoefficients const& set, std::complex<double> z1, std::complex<double> z2)
{
    auto const coefficient = [](std::vector<double> const& v, std::size_t i)
    { return i < v.size() ? v[i] : 0.0; };
    std::complex<double> const numerator =
        coefficient(set.b, 0) + coefficient(set.b, 1) * z1 + coefficient(set.b, 2) * z2;
    std::complex<double> const denominator =
        coefficient(set.a, 0) + coefficient(set.a, 1) * z1 + coefficient(set.a, 2) * z2;
    return std::norm(numerator) / std::norm(denominator);
}

} // namespace

FdnReverb::FdnReverb()
    : postDesigner(
          std::make_unique<UpdateSequencer<PostDesign>>("duvo fdn eq", [this] { lengthDesk.serve(); }))
{
    // Block partitions the post filter finds missing while it plays live are built on the designer's
    // thread; the filter asks with one ring. Designs only read the desk's lengths: they never play.
    lengthDesk.ringChoreOf(postDesigner);
    postFilter.setLengthDesk(&lengthDesk);
    postFilter.joinLengthDesk();
    postFilter.setLoadDistribution(true, 4);
    for (int k = 0; k < numLines; ++k)
        baseDelayTimes[static_cast<std::size_t>(k)] = 1.0f / (30.0f - 67.0f * static_cast<float>(k) / 64.0f);
}

FdnReverb::~FdnReverb() = default;

float FdnReverb::decayShelfCorner(bool highShelf, float frequencyHz, double sampleRate)
{
    float const limit = static_cast<float>(sampleRate) * 0.5f * 0.9f;
    return std::min(frequencyHz * (highShelf ? highShelfCornerScale : lowShelfCornerScale), limit);
}

IirCoefficients FdnReverb::designDecayShelf(bool highShelf, float frequencyHz, float gain, double sampleRate)
{
    float const corner = decayShelfCorner(highShelf, frequencyHz, sampleRate);
    if (highShelf)
        return IirCoefficients::createHighShelf(corner, gain, sampleRate);
    return IirCoefficients::createLowShelf(corner, gain, sampleRate);
}

Signal32 FdnReverb::evaluateDecayShelfTimeRatio(std::vector<float> const& frequencies, bool highShelf,
                                                float frequencyHz, float timePercent, double sampleRate)
{
    int const n = static_cast<int>(frequencies.size());
    Signal32 ratio(1, n, 1.0f);
    if (n == 0 || !(sampleRate > 0.0) || !(timePercent > 0.0f) || timePercent == 100.0f)
        return ratio;
    // A line's loop gain is g |H(f)| with the broadband gain g and a shelf of gain G at its far end, where
    // ln G = ln g (100 / p - 1). Its decay time relative to the reverb time is ln g / (ln g + ln |H(f)|).
    // For G near 1, ln |H(f)| = s(f) ln G with a shape s from 1 (far end) to 0, which gives
    // 1 / (1 + s(f) (100 / p - 1)) for every line and reverb time.
    constexpr double probeLogGain = 1.0e-4;
    IirCoefficients const shelf =
        designDecayShelf(highShelf, frequencyHz, static_cast<float>(std::exp(probeLogGain)), sampleRate);
    double const excess = 100.0 / static_cast<double>(timePercent) - 1.0;
    float* out = ratio.getWriteChannelPtr(0);
    for (int i = 0; i < n; ++i)
    {
        double const f =
            std::clamp(static_cast<double>(frequencies[static_cast<std::size_t>(i)]), 0.0, sampleRate / 2.0);
        std::complex<double> const z = std::polar(1.0, -2.0 * std::numbers::pi * f / sampleRate);
        double const shape = 0.5 * std::log(squaredMagnitudeAt(shelf, z, z * z)) / probeLogGain;
        out[i] = static_cast<float>(1.0 / (1.0 + shape * excess));
    }
    return ratio;
}

bool FdnReverb::setFormat(AudioFormat const& in, AudioFormat const& out)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    // A design in work reads the set-up this call replaces; one not yet collected is for the old one.
    std::lock_guard<std::mutex> designGuard(designMutex);
    postDesigner->cancel();
    BaseAudioProcessor::setFormat(in, out);
    numInputSpeakers.store(in.getNumChannels(), std::memory_order_release);
    numOutputSpeakers.store(out.getNumChannels(), std::memory_order_release);
    // A rate of 0 (or below) would give lines of no length and a frame loop that never advances.
    if (in.sampleRate != out.sampleRate || !(in.sampleRate > 0.0) || !std::isfinite(in.sampleRate) ||
        in.getNumChannels() < 1 || out.getNumChannels() < 1)
        return false;

    // The output equaliser's phases first: a rate they refuse (below 10 Hz) leaves the network as it was.
    try
    {
        phaseRandomization.initPhaseDistribution(outputFormat, 0.1f, 0.6f, 1);
    }
    catch (std::invalid_argument const&)
    {
        return false;
    }

    sampleRate = in.sampleRate;
    numInputChannels = in.getNumChannels();
    numOutputChannels = out.getNumChannels();
    if (in.speakerIds == out.speakerIds && in.getNumChannels() <= 2)
    {
        mixChannels = false;
        numNetworkChannels = in.getNumChannels();
    }
    else
    {
        mixChannels = true;
        numNetworkChannels = out.getNumChannels() < 3 ? out.getNumChannels() : 4;
    }
    int const N = numNetworkChannels;

    // Mixing weights by speaker position. A one-channel network takes the average of the full-range
    // inputs and feeds every full-range output.
    inputFormat.updateSpeakerDescriptions();
    outputFormat.updateSpeakerDescriptions();
    downMixWeights.assign(static_cast<std::size_t>(N * numInputChannels), 0.0f);
    upMixWeights.assign(static_cast<std::size_t>(numOutputChannels * N), 0.0f);
    if (mixChannels)
    {
        int numFullRangeInputs = 0;
        for (auto const& speaker : inputFormat.speakerDescriptions)
            numFullRangeInputs += speaker->isFullRange() ? 1 : 0;
        for (int s = 0; s < numInputChannels; ++s)
        {
            auto const& speaker = *inputFormat.speakerDescriptions[static_cast<std::size_t>(s)];
            if (!speaker.isFullRange())
                continue;
            for (int j = 0; j < N; ++j)
                downMixWeights[static_cast<std::size_t>(j * numInputChannels + s)] =
                    N == 1 ? 1.0f / static_cast<float>(numFullRangeInputs) : positionWeight(speaker, j);
        }
        // A network channel fed by several speakers takes their weighted mean, not their sum, so that
        // the same signal on every input gives each output the level it has in stereo, in any layout.
        for (int j = 0; j < N; ++j)
        {
            float sum = 0.0f;
            for (int s = 0; s < numInputChannels; ++s)
                sum += downMixWeights[static_cast<std::size_t>(j * numInputChannels + s)];
            if (sum > 1.0f)
                for (int s = 0; s < numInputChannels; ++s)
                    downMixWeights[static_cast<std::size_t>(j * numInputChannels + s)] /= sum;
        }
        for (int o = 0; o < numOutputChannels; ++o)
        {
            auto const& speaker = *outputFormat.speakerDescriptions[static_cast<std::size_t>(o)];
            if (!speaker.isFullRange())
                continue;
            for (int j = 0; j < N; ++j)
                upMixWeights[static_cast<std::size_t>(o * N + j)] =
                    N == 1 ? 1.0f : positionWeight(speaker, j);
        }
    }

    equalizerFrequencies.resize(static_cast<std::size_t>(std::max(phaseRandomization.getNumOfBins(), 0)));

    // Ring storage for the largest room, so that room-size changes on the processing thread only move
    // offsets. The lengths grow with the room factor, so room 100 % bounds every line.
    int offset = 0;
    int longestShortestLine = 1;
    for (int c = 0; c < N; ++c)
        for (int k = 0; k < numLines; ++k)
        {
            int const capacity = static_cast<int>(lineLength(c, k, N, 100.0f)) + 1;
            delayOffsets[static_cast<std::size_t>(ringIndex(c, k))] = offset;
            offset += capacity;
            if (c == 0 && k == 0)
                longestShortestLine = capacity;
        }
    delayStorage.assign(static_cast<std::size_t>(offset), 0.0f);

    // Working blocks for the longest possible frame; the block-sized ones for the announced block. All
    // written now: the network may first run long after this, when the user switches to it.
    reserveSilence(lineSignals, numLines * N, longestShortestLine);
    reserveSilence(mixSignals, numLines * N, longestShortestLine);
    reserveSilence(inputShareA, N, longestShortestLine);
    reserveSilence(inputShareB, N, longestShortestLine);
    lowShelfSets.assign(static_cast<std::size_t>(numLines * N),
                        IirCoefficients{{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}});
    highShelfSets = lowShelfSets;
    lowShelves = IirFilter<float>();
    highShelves = IirFilter<float>();
    updateRoomSize();
    updatePostProcessor();
    prepareForBlocks(std::max(estimatedBlockSize, 1));
    return true;
}

void FdnReverb::prepareForBlocks(int blockSize)
{
    int const N = numNetworkChannels;
    reserveSilence(networkInput, N, blockSize);
    reserveSilence(networkOutput, N, blockSize);
    reserveSilence(upMixed, numOutputChannels, blockSize);
    reserveSilence(silence, numOutputChannels, blockSize);
    // Ready for every block length up to the announced one from its first block; designs are prepared for
    // the lengths played so far, so that swapping their responses in keeps those ready (another length is
    // built on the designer's thread when the host first plays it).
    if (estimatedBlockSize >= 1)
    {
        postFilter.prepareBlockSize(blockSize, false);
        postBlockSize.store(blockSize, std::memory_order_relaxed);
    }
}

void FdnReverb::setNonRealtime(bool offline) noexcept
{
    BaseLateReverb::setNonRealtime(offline);
    lengthDesk.setOffline(offline);
}

float FdnReverb::positionWeight(SpeakerDescription const& speaker, int j) const
{
    float const xPosition = (speaker.x + 1.0f) / 2.0f;
    float const yPosition = (speaker.y + 1.0f) / 2.0f;
    float const left = std::sqrt(std::max(1.0f - xPosition, 0.0f));
    float const right = std::sqrt(std::max(xPosition, 0.0f));
    float const front = std::sqrt(std::max(yPosition, 0.0f));
    float const rear = std::sqrt(std::max(1.0f - yPosition, 0.0f));
    switch (j)
    {
    case 0:
        return left * front;
    case 1:
        return right * front;
    case 2:
        return left * rear;
    default:
        return right * rear;
    }
}

void FdnReverb::reset()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    lowShelves.reset();
    highShelves.reset();
    if (numNetworkChannels > 0)
        updateRoomSize();
    postFilter.reset();
}

void FdnReverb::setEstimatedBlockSize(int blockSize)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    BaseAudioProcessor::setEstimatedBlockSize(blockSize);
    int const N = numNetworkChannels;
    if (estimatedBlockSize < 1 || N < 1)
        return; // setFormat sizes for it
    // What setFormat sizes for the announced block (only the views change when the stores are large enough).
    prepareForBlocks(estimatedBlockSize);
}

void FdnReverb::updateRoomSize()
{
    int const N = numNetworkChannels;
    if (N < 1)
        return;
    linesRoomSize = roomSize.value.load(std::memory_order_acquire);
    for (int c = 0; c < N; ++c)
        for (int k = 0; k < numLines; ++k)
        {
            auto const index = static_cast<std::size_t>(ringIndex(c, k));
            delayLengths[index] = std::max(static_cast<int>(lineLength(c, k, N, linesRoomSize)), 1);
            delayPositions[index] = 0;
            // Silent until the first pass has written it: read as zeros, never cleared in bulk here.
            lineUnwritten[index] = true;
        }
    updateGains();
}

double FdnReverb::lineLength(int channel, int line, int numChannels, float roomPercent) const
{
    // The channels' delay sets interleave geometrically between neighbouring base delays.
    float const ratio =
        std::pow(baseDelayTimes[1] / baseDelayTimes[0], 1.0f / static_cast<float>(numChannels));
    float const lineSeconds = baseDelayTimes[static_cast<std::size_t>(line)] * roomFactor(roomPercent);
    return std::pow(static_cast<double>(ratio), channelExponent(channel, numChannels)) *
           (sampleRate * static_cast<double>(lineSeconds));
}

void FdnReverb::updateGains()
{
    int const N = numNetworkChannels;
    if (N < 1)
        return;
    float const rt = reverbTime.value.load(std::memory_order_acquire);
    bool const frozen = freeze.value.load(std::memory_order_acquire);
    float const r = roomFactor(roomSize.value.load(std::memory_order_acquire));
    auto const& decay = decayEqualizer;
    float const lowTime = decay.lowShelfGain.value.load(std::memory_order_acquire);
    float const lowFrequency = decay.lowShelfFrequency.value.load(std::memory_order_acquire);
    float const highTime = decay.highShelfGain.value.load(std::memory_order_acquire);
    float const highFrequency = decay.highShelfFrequency.value.load(std::memory_order_acquire);
    float const lowCorner = decayShelfCorner(false, lowFrequency, sampleRate);
    float const highCorner = decayShelfCorner(true, highFrequency, sampleRate);

    // The sets are members of the set-up's shape, designed in place.
    std::vector<IirCoefficients>& lowSets = lowShelfSets;
    std::vector<IirCoefficients>& highSets = highShelfSets;
    std::array<float, numLines> allowedBoost{};
    for (int k = 0; k < numLines; ++k)
    {
        float const t = baseDelayTimes[static_cast<std::size_t>(k)] * r;
        float const g = frozen ? lineGainScale : MathEx::reverbTimeToGain(rt, t) * lineGainScale;
        lineGains[static_cast<std::size_t>(k)] = g;
        float const lowGain = MathEx::reverbTimeToGain(lowTime / 100.0f * rt, t) * lineGainScale / g;
        float const highGain = MathEx::reverbTimeToGain(highTime / 100.0f * rt, t) * lineGainScale / g;
        allowedBoost[static_cast<std::size_t>(k)] = std::max({lowGain, highGain, 1.0f});
        // Designed into the first channel's set and copied to the others: same-sized vectors, no allocation.
        auto const first = static_cast<std::size_t>(k * N);
        IirCoefficients::designLowShelf(lowSets[first], lowCorner, lowGain, sampleRate);
        IirCoefficients::designHighShelf(highSets[first], highCorner, highGain, sampleRate);
        for (int c = 1; c < N; ++c)
        {
            lowSets[first + static_cast<std::size_t>(c)] = lowSets[first];
            highSets[first + static_cast<std::size_t>(c)] = highSets[first];
        }
    }
    if (!frozen)
        limitShelfLoopGain(lowSets, highSets, decay.lowShelfEnable.value.load(std::memory_order_acquire),
                           decay.highShelfEnable.value.load(std::memory_order_acquire), allowedBoost);
    lowShelves.setFilter(lowSets);
    highShelves.setFilter(highSets);
}

void FdnReverb::limitShelfLoopGain(std::vector<IirCoefficients> const& lowSets,
                                   std::vector<IirCoefficients> const& highSets, bool lowEnabled,
                                   bool highEnabled, std::array<float, numLines> const& allowedBoost)
{
    // Each shelf alone never lifts a band above the gain of its own decay time; only two boosting
    // shelves whose bands overlap can multiply beyond it. Probe the cascade on a logarithmic grid from
    // 10 Hz to Nyquist (and at 0 Hz) and scale the line gain down where that happens.
    if (!lowEnabled || !highEnabled)
        return;
    int const N = numNetworkChannels;
    double const nyquist = sampleRate / 2.0;
    std::array<std::complex<double>, numMagnitudeProbes> z1{};
    for (int i = 0; i < numMagnitudeProbes; ++i)
    {
        double const f =
            i == 0 ? 0.0
                   : 10.0 * std::pow(nyquist / 10.0, static_cast<double>(i - 1) / (numMagnitudeProbes - 2));
        z1[static_cast<std::size_t>(i)] = std::polar(1.0, -2.0 * std::numbers::pi * f / sampleRate);
    }
    for (int k = 0; k < numLines; ++k)
    {
        auto const& low = lowSets[static_cast<std::size_t>(k * N)];
        auto const& high = highSets[static_cast<std::size_t>(k * N)];
        double largestSquared = 0.0;
        for (auto const z : z1)
            largestSquared = std::max(largestSquared,
                                      squaredMagnitudeAt(low, z, z * z) * squaredMagnitudeAt(high, z, z * z));
        double const largest = std::sqrt(largestSquared);
        // Shelves that do not overlap reach the allowed boost exactly (at 0 Hz or Nyquist) and stay
        // untouched. The allowed boost itself is that of a finite decay time, at least 0.36 % below a
        // loop gain of 1, which covers the single-precision coefficients and the points between probes.
        double const allowed = static_cast<double>(allowedBoost[static_cast<std::size_t>(k)]);
        if (largest > allowed * 1.0001)
            lineGains[static_cast<std::size_t>(k)] *= static_cast<float>(allowed / largest);
    }
}

void FdnReverb::updatePostProcessor()
{
    Signal32 const response = designPostResponse();
    if (response.isEmpty())
        return;
    activePostResponse = response;
    postFilter.setImpulseResponse(activePostResponse);
}

Signal32 FdnReverb::designPostResponse()
{
    int const numBins = phaseRandomization.getNumOfBins();
    if (numNetworkChannels < 1 || numBins < 2)
        return Signal32();
    float const fs = static_cast<float>(sampleRate);
    float const divisor = static_cast<float>(2 * numBins - 2);
    std::vector<float> frequencies(static_cast<std::size_t>(numBins));
    for (int i = 0; i < numBins; ++i)
        frequencies[static_cast<std::size_t>(i)] = fs * static_cast<float>(i) / divisor;
    Signal32 const magnitude = getEqFrequencyResponse(frequencies);
    Signal32 response = phaseRandomization.getCoefficients(magnitude);
    // Cut to its length, the filter lets through some DC where the equaliser has none (a low cut), and the
    // network's large gain at DC makes that audible as an offset and rumble after every hit. The
    // truncation's sum is taken out along a Hann window over the whole response, which changes nothing
    // above a few tens of hertz.
    float peak = 0.0f;
    float const* m = magnitude.getReadChannelPtr(0);
    for (int i = 0; i < numBins; ++i)
        peak = std::max(peak, m[i]);
    int const taps = response.getNumOfSamples();
    if (taps >= 2 && !(m[0] > 1.0e-4f * peak))
    {
        std::vector<double> window(static_cast<std::size_t>(taps));
        double windowSum = 0.0;
        for (int j = 0; j < taps; ++j)
        {
            window[static_cast<std::size_t>(j)] =
                0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (static_cast<double>(j) + 0.5) /
                                     static_cast<double>(taps));
            windowSum += window[static_cast<std::size_t>(j)];
        }
        for (int c = 0; c < response.getNumOfChannels(); ++c)
        {
            float* h = response.getWriteChannelPtr(c);
            double sum = 0.0;
            for (int j = 0; j < taps; ++j)
                sum += static_cast<double>(h[j]);
            double const scale = sum / windowSum;
            for (int j = 0; j < taps; ++j)
                h[j] -= static_cast<float>(scale * window[static_cast<std::size_t>(j)]);
        }
    }
    return response;
}

void FdnReverb::updateState()
{
    // Read-and-clear each flag in one step, so a change arriving meanwhile is never lost.
    bool gainsChanged = false;
    bool roomChanged = false;
    bool equalizerChanged = false;
    for (std::size_t id = 0; id < parameters.size(); ++id)
    {
        ProcessorParameter* const p = parameters[id];
        if (p == nullptr || !p->changed.exchange(false, std::memory_order_acq_rel))
            continue;
        if (p == &reverbTime || p == &freeze ||
            (id >= ReverbParameterTable::decayEqualizerBase &&
             id < ReverbParameterTable::outputEqualizerBase))
            gainsChanged = true;
        else if (p == &roomSize)
            roomChanged = true;
        else if (id >= ReverbParameterTable::outputEqualizerBase &&
                 id < ReverbParameterTable::inputEqualizerBase + EqualizerParameters::numParameters)
            equalizerChanged = true;
    }
    // The same size set again (a preset or a host restating its values) keeps the lines and their tail.
    if (roomChanged && roomSize.value.load(std::memory_order_acquire) != linesRoomSize)
        updateRoomSize(); // also the gains
    else if (gainsChanged || roomChanged)
        updateGains();
    if (equalizerChanged)
        postDesigner->post(
            [this]
            {
                retiredResponses.drain();
                std::lock_guard<std::mutex> designGuard(designMutex);
                PostDesign design;
                design.response = designPostResponse();
                if (!design.response.isEmpty())
                {
                    design.filter = std::make_shared<FirFilter>();
                    design.filter->setLengthDesk(&lengthDesk);
                    design.filter->setImpulseResponse(design.response);
                    if (int const blockSize = postBlockSize.load(std::memory_order_relaxed); blockSize >= 1)
                        design.filter->prepareBlockSize(blockSize, false, FirFilter::BlockLengths::played);
                }
                return design;
            },
            isNonRealtime());

    // Offline, a design under way is waited for, so that the new equaliser is in force from this block.
    if (isNonRealtime())
        postDesigner->waitUntilIdle(offlineWaitLimit);
    // A finished design replaces the response: its spectra are swapped in (the design was prepared for the
    // same block lengths; a partition it lacks is built again on the designer's thread), or, should the
    // filters differ in shape, computed here. The replaced response and the designer's filter (or a design
    // of the wrong shape) are released by the designer's next job, never here.
    if (PostDesign design; postDesigner->takeResult(design))
    {
        Signal32 const& response = design.response;
        if (response.getNumOfChannels() == activePostResponse.getNumOfChannels() &&
            response.getNumOfSamples() == activePostResponse.getNumOfSamples())
        {
            if (!design.filter || !postFilter.swapResponses(*design.filter))
                postFilter.setImpulseResponse(response);
            Signal32 const previous = std::exchange(activePostResponse, response);
            retiredResponses.retire(std::shared_ptr<SignalData<float>>(previous.getStorage()));
        }
        else
        {
            retiredResponses.retire(std::shared_ptr<SignalData<float>>(response.getStorage()));
        }
        retiredResponses.retire(std::move(design.filter));
    }
}

Signal32 FdnReverb::process(Signal32 const& x, bool bypassed)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    updateState();
    int const n = x.getNumOfSamples();
    int const N = numNetworkChannels;
    if (bypassed || N < 1)
    {
        int const channels = N < 1 ? outputFormat.getNumChannels() : numOutputChannels;
        silence.ensureDimensions(channels, n);
        for (int c = 0; c < channels; ++c)
            vo::clear(silence.getWriteChannelPtr(c), n);
        return silence;
    }

    // Network input. Channels the block lacks count as silence.
    Signal32 const* u = &x;
    if (mixChannels || x.getNumOfChannels() < N)
    {
        downMixSignal(x);
        u = &networkInput;
    }

    networkOutput.ensureDimensions(N, n);
    int const shortestLine = delayLengths[0];
    for (int offset = 0; offset < n;)
    {
        int const frame = std::min(n - offset, shortestLine);
        processTailFrame(*u, offset, frame, networkOutput);
        offset += frame;
    }
    // A NaN or an infinity in a line would circulate for good. Whatever lands in a line or a shelf
    // reaches the network output within one pass of the longest line, so watching the output per block
    // catches it at the cost of one scan of N x n samples.
    bool finite = true;
    for (int c = 0; c < N; ++c)
        finite = finite && vo::allFinite(networkOutput.getReadChannelPtr(c), n);
    if (!finite)
        repairNetwork();

    Signal32 const* toFilter = &networkOutput;
    if (mixChannels)
    {
        upMixSignal(networkOutput);
        toFilter = &upMixed;
    }
    Signal32 y = postFilter.process(*toFilter);
    finite = true;
    for (int c = 0; c < y.getNumOfChannels(); ++c)
        finite = finite && vo::allFinite(y.getReadChannelPtr(c), n);
    if (!finite)
    {
        // Only a non-finite input can have left the equaliser's history non-finite.
        postFilter.reset();
        for (int c = 0; c < y.getNumOfChannels(); ++c)
            vo::clearNonFinite(y.getWriteChannelPtr(c), n);
        noteStateRepair();
    }
    return y;
}

void FdnReverb::repairNetwork()
{
    // Clear what is not finite and keep the rest playing: the lines' samples, the shelves' pasts and this
    // block's output.
    float* const ring = delayStorage.data();
    for (int c = 0; c < numNetworkChannels; ++c)
    {
        for (int k = 0; k < numLines; ++k)
        {
            auto const index = static_cast<std::size_t>(ringIndex(c, k));
            vo::clearNonFinite(ring + delayOffsets[index], delayLengths[index]); // unwritten parts too
        }
        vo::clearNonFinite(networkOutput.getWriteChannelPtr(c), networkOutput.getNumOfSamples());
    }
    lowShelves.resetNonFiniteChannels();
    highShelves.resetNonFiniteChannels();
    noteStateRepair();
}

void FdnReverb::downMixSignal(Signal32 const& x)
{
    int const N = numNetworkChannels;
    int const n = x.getNumOfSamples();
    int const available = std::min(x.getNumOfChannels(), numInputChannels);
    networkInput.ensureDimensions(N, n);
    for (int j = 0; j < N; ++j)
    {
        float* row = networkInput.getWriteChannelPtr(j);
        vo::clear(row, n);
        if (!mixChannels)
        {
            if (j < available)
                vo::copy(x.getReadChannelPtr(j), row, n);
            continue;
        }
        for (int s = 0; s < available; ++s)
        {
            float const w = downMixWeights[static_cast<std::size_t>(j * numInputChannels + s)];
            if (w > 0.0f)
                vo::sma(x.getReadChannelPtr(s), w, row, row, n);
        }
    }
}

void FdnReverb::upMixSignal(Signal32 const& y)
{
    int const N = numNetworkChannels;
    int const n = y.getNumOfSamples();
    upMixed.ensureDimensions(numOutputChannels, n);
    for (int o = 0; o < numOutputChannels; ++o)
    {
        float* row = upMixed.getWriteChannelPtr(o);
        vo::clear(row, n);
        for (int j = 0; j < N; ++j)
        {
            float const w = upMixWeights[static_cast<std::size_t>(o * N + j)];
            if (w > 0.0f)
                vo::sma(y.getReadChannelPtr(j), w, row, row, n);
        }
    }
}

void FdnReverb::processTailFrame(Signal32 const& u, int offset, int n, Signal32& y)
{
    int const N = numNetworkChannels;
    int const rows = numLines * N;
    bool const frozen = freeze.value.load(std::memory_order_acquire);
    lineSignals.ensureDimensions(rows, n);
    mixSignals.ensureDimensions(rows, n);
    std::ptrdiff_t const stride = lineSignals.getStride();
    std::ptrdiff_t const mixStride = mixSignals.getStride();
    float* const lines = lineSignals.getWriteChannelPtr(0);
    float* const mixed = mixSignals.getWriteChannelPtr(0);
    float* const ring = delayStorage.data();

    // 1. The n oldest samples of every line, times its decay gain, then the decay shelves.
    for (int k = 0; k < numLines; ++k)
    {
        float const g = lineGains[static_cast<std::size_t>(k)];
        for (int c = 0; c < N; ++c)
        {
            auto const index = static_cast<std::size_t>(ringIndex(c, k));
            float const* line = ring + delayOffsets[index];
            int const position = delayPositions[index];
            int const first = std::min(n, delayLengths[index] - position);
            float* row = lines + (k * N + c) * stride;
            // A line in its first pass holds silence from its position to its end; past the wrap it
            // reads what this pass wrote.
            if (lineUnwritten[index])
                vo::clear(row, first);
            else
                vo::smul(line + position, g, row, first);
            vo::smul(line, g, row + first, n - first);
        }
    }
    if (!frozen && decayEqualizer.lowShelfEnable.value.load(std::memory_order_acquire))
        lowShelves.process(lineSignals, lineSignals);
    if (!frozen && decayEqualizer.highShelfEnable.value.load(std::memory_order_acquire))
        highShelves.process(lineSignals, lineSignals);

    // 2. Unnormalised 16-point Hadamard transform over the lines, every channel and sample alike,
    //    ping-ponging between the two working blocks (four stages end where they started).
    float* source = lines;
    float* target = mixed;
    std::ptrdiff_t sourceStride = stride;
    std::ptrdiff_t targetStride = mixStride;
    for (int h = 1; h < numLines; h *= 2)
    {
        for (int b = 0; b < numLines; b += 2 * h)
            for (int j = 0; j < h; ++j)
                for (int c = 0; c < N; ++c)
                {
                    float const* a = source + ((b + j) * N + c) * sourceStride;
                    float const* d = source + ((b + j + h) * N + c) * sourceStride;
                    butterfly(a, d, target + ((b + j) * N + c) * targetStride,
                              target + ((b + j + h) * N + c) * targetStride, n);
                }
        std::swap(source, target);
        std::swap(sourceStride, targetStride);
    }

    // 3. The frame's output is the last row of the mixing.
    for (int c = 0; c < N; ++c)
        vo::copy(lines + ((numLines - 1) * N + c) * stride, y.getWriteChannelPtr(c) + offset, n);

    // 4. Input shares, then every line gets its mixed signal (plus B), channel-permuted, plus A.
    if (!frozen)
    {
        inputShareA.ensureDimensions(N, n);
        inputShareB.ensureDimensions(N, n);
        for (int c = 0; c < N; ++c)
        {
            vo::smul(u.getReadChannelPtr(c) + offset, inputShareAGain, inputShareA.getWriteChannelPtr(c), n);
            vo::smul(u.getReadChannelPtr(c) + offset, inputShareBGain, inputShareB.getWriteChannelPtr(c), n);
        }
    }
    for (int k = 0; k < numLines; ++k)
        for (int c = 0; c < N; ++c)
        {
            auto const index = static_cast<std::size_t>(ringIndex(c, k));
            float* line = ring + delayOffsets[index];
            int const length = delayLengths[index];
            int const position = delayPositions[index];
            int const first = std::min(n, length - position);
            int const mixedChannel = permutedChannel(k, c, N);
            float const* v = lines + (k * N + mixedChannel) * stride;
            if (frozen)
            {
                vo::copy(v, line + position, first);
                vo::copy(v + first, line, n - first);
            }
            else
            {
                // Share B goes in with the mixed row (its own channel), share A after the permutation.
                float const* a = inputShareA.getReadChannelPtr(c);
                float const* b = inputShareB.getReadChannelPtr(mixedChannel);
                addInputShares(v, b, a, line + position, first);
                addInputShares(v + first, b + first, a + first, line, n - first);
            }
            int const next = position + n;
            delayPositions[index] = next >= length ? next - length : next;
            if (next >= length)
                lineUnwritten[index] = false;
        }
}

FdnReverb::OnsetSpan FdnReverb::onsetSpan(float roomPercent) const
{
    int const N = numNetworkChannels;
    if (N < 1)
        return {};
    // The shortest line is channel 0's line 0.
    auto const shortest = static_cast<int>(lineLength(0, 0, N, roomPercent));
    OnsetSpan span;
    span.fadeInEnd = shortest / 2;
    span.fadeOutStart = shortest;
    span.end = shortest + std::max(shortest / 2, 1);
    return span;
}

int FdnReverb::getMinimumEarlyReflectionLength() const
{
    return onsetSpan(earlyReflectionValue(ReverbParameterId::roomSize, roomSize)).end;
}

std::vector<Signal32> FdnReverb::getEarlyReflectionsIRs(std::vector<Signal32> const& irs)
{
    int const length = irs.empty() ? 0 : irs.front().getNumOfSamples();
    int const inputs = numInputSpeakers.load(std::memory_order_acquire);
    int const outputs = numOutputSpeakers.load(std::memory_order_acquire);
    std::vector<Signal32> result;
    result.reserve(static_cast<std::size_t>(outputs));
    for (int o = 0; o < outputs; ++o)
        result.emplace_back(inputs, length, 0.0f);

    int const N = numNetworkChannels;
    // The "Room Size" of the early-reflection settings, read once: the span and the level belong to one
    // room.
    float const room = earlyReflectionValue(ReverbParameterId::roomSize, roomSize);
    OnsetSpan const span = onsetSpan(room);
    if (N < 1 || span.end < 1 || inputs != numInputChannels || outputs != numOutputChannels ||
        static_cast<int>(irs.size()) < outputs)
        return result;

    // The network answers a hit only after its shortest line. Until then its onset is decaying noise
    // in the early response, as loud as the tail it leads into: a hit returns from the network about
    // onsetEnergyShare x (its energy put into each line) / (mean line length) per sample at first,
    // decaying at the reverb time. Each input reaches each output with the share of that energy its down-mix
    // weights put into the network and its up-mix weights take out (the channels mix within a few passes).
    // The onset rises over the first half of the shortest line, under the reflections, and fades over the
    // next half line after it, while the network's first echoes gather (they reach the tail's level after
    // about two shortest lines; a longer fade would lengthen the early-reflection convolution of the default
    // room).
    double meanLine = 0.0;
    for (int c = 0; c < N; ++c)
        for (int k = 0; k < numLines; ++k)
            meanLine += lineLength(c, k, N, room);
    meanLine /= static_cast<double>(N * numLines);
    // A one-channel network takes both input shares into the same channel; wider ones into two.
    double const injected = N == 1 ? (inputShareAGain + inputShareBGain) * (inputShareAGain + inputShareBGain)
                                   : inputShareAGain * inputShareAGain + inputShareBGain * inputShareBGain;
    double const perSample = onsetEnergyShare * injected / std::max(meanLine, 1.0);
    double const decay = static_cast<double>(
        MathEx::reverbTimeToGain(earlyReflectionValue(ReverbParameterId::reverbTime, reverbTime),
                                 1.0f / static_cast<float>(sampleRate)));
    int const end = std::min(span.end, length);

    // The envelope every pair shares, up to its gain.
    std::vector<float> envelope(static_cast<std::size_t>(end));
    double level = 1.0;
    for (int n = 0; n < end; ++n)
    {
        double weight = level;
        if (n < span.fadeInEnd)
            weight *= std::sqrt(0.5 - 0.5 * std::cos(std::numbers::pi * n / span.fadeInEnd));
        if (n >= span.fadeOutStart)
            weight *=
                std::cos(0.5 * std::numbers::pi * (n - span.fadeOutStart) / (span.end - span.fadeOutStart));
        envelope[static_cast<std::size_t>(n)] = static_cast<float>(weight);
        level *= decay;
    }

    for (int o = 0; o < outputs; ++o)
    {
        Signal32 const& noise = irs[static_cast<std::size_t>(o)];
        if (noise.getNumOfChannels() < inputs || noise.getNumOfSamples() < end)
            continue;
        double outputShare = 0.0; // of one network channel's energy, summed over the network channels
        for (int j = 0; j < N; ++j)
        {
            float const u =
                mixChannels ? upMixWeights[static_cast<std::size_t>(o * N + j)] : (j == o ? 1.0f : 0.0f);
            outputShare += static_cast<double>(u) * u;
        }
        for (int i = 0; i < inputs; ++i)
        {
            double inputShare = 0.0; // of the energy of input i that enters the network
            for (int j = 0; j < N; ++j)
            {
                float const w = mixChannels
                                    ? downMixWeights[static_cast<std::size_t>(j * numInputChannels + i)]
                                    : (j == i ? 1.0f : 0.0f);
                inputShare += static_cast<double>(w) * w;
            }
            double const energy = perSample * inputShare * outputShare / N;
            if (!(energy > 0.0))
                continue;
            auto const gain = static_cast<float>(std::sqrt(energy));
            float const* from = noise.getReadChannelPtr(i);
            float* to = result[static_cast<std::size_t>(o)].getWriteChannelPtr(i);
            for (int n = 0; n < end; ++n)
                to[n] = from[n] * gain * envelope[static_cast<std::size_t>(n)];
        }
    }
    return result;
}

} // namespace duvo::audio
