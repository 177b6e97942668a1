#include "reverb/EarlyReflections.h"

#include "core/FourierTransform.h"
#include "core/MathEx.h"
#include "core/NoiseGenerator.h"
#include "core/VectorOps.h"
#include "reverb/BaseLateReverb.h"
#include "reverb/Reflection.h"
#include "reverb/ReverbParameterTable.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <complex>
#include <numbers>

namespace duvo::audio
{

namespace
{

constexpr int levelId = ReverbParameterId::earlyReflectionsBoost;
constexpr int typeId = ReverbParameterId::earlyReflectionsType;

// Seed of the build's noise: every build of the same settings gives the same responses.
constexpr unsigned int noiseSeed = 0;

// Smoothing of the late reverb's onset magnitude into the envelope its mean is taken out along.
constexpr double onsetSmoothingSeconds = 0.005;

// Truncation toward zero of a product with the sample rate, formed in double precision.
int samplesOf(double value)
{
    return static_cast<int>(value);
}

// Room factor 1..5, burst unit (3 ms at the smallest room) and attack unit of a "Room Size" in percent.
struct RoomUnits
{
    float roomFactor;
    float burstUnit;
    float attackUnit;
};

RoomUnits roomUnitsOf(float roomPercent)
{
    float const roomFactor = BaseLateReverb::roomFactor(roomPercent);
    float const burstUnit = roomFactor * 0.003f;
    return {roomFactor, burstUnit, burstUnit / 10.0f};
}

// The envelope of one reflection, the same for every input/output pair: the exponential attack and
// decay (as powers of their per-sample factors, scaled per pair by the start values) or the Hann
// weights, over the burst's samples.
struct Burst
{
    int attackLength = 0;
    int decayLength = 0;
    std::vector<double> shape; // attack, then decay; or the Hann weights
};

Burst makeBurst(Reflection const& row, double fs, float burstUnit, float attackUnit)
{
    Burst burst;
    if (row.hannWindow != 0)
    {
        int const n = samplesOf(fs * static_cast<double>(burstUnit * row.length));
        if (n < 1)
            return burst;
        burst.shape.resize(static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j)
            burst.shape[static_cast<std::size_t>(j)] =
                0.5 -
                0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n));
        burst.decayLength = n;
        return burst;
    }
    // -24 dB at the start of the attack and at the end of the decay.
    double const floorGain = static_cast<double>(MathEx::fromDecibel(-24.0f));
    int const attack = samplesOf(fs * static_cast<double>(attackUnit * row.length));
    int const decay = samplesOf(fs * static_cast<double>(burstUnit * row.length));
    burst.attackLength = std::max(attack, 0);
    burst.decayLength = std::max(decay, 0);
    burst.shape.resize(static_cast<std::size_t>(burst.attackLength + burst.decayLength));
    double* out = burst.shape.data();
    if (burst.attackLength >= 1)
    {
        double const step = std::pow(floorGain, -1.0 / static_cast<double>(burst.attackLength));
        double w = 1.0;
        for (int j = 0; j < burst.attackLength; ++j, w *= step)
            *out++ = w;
    }
    if (burst.decayLength >= 1)
    {
        double const step = std::pow(floorGain, 1.0 / static_cast<double>(burst.decayLength));
        double w = 1.0;
        for (int j = 0; j < burst.decayLength; ++j, w *= step)
            *out++ = w;
    }
    return burst;
}

// Takes the mean and the slope out of a burst: subtracts (c0 + c1 * (j - centre)) * envelope[j] so that
// the burst's sum and first moment vanish. Windowed noise has a random mean of the order of the window's
// root energy; left in, every burst adds DC and sub-sonic content (a slow bump the length of the burst)
// whatever the output's low cut. With both moments gone the burst's spectrum falls to zero toward DC as
// the square of the frequency; since the envelope is smooth, what is subtracted lies far below the audio
// band and the burst's sound stays as it was.
void removeSlowMoments(float* burst, double const* envelope, int count)
{
    double sumEnvelope = 0.0;
    double sumWeightedTime = 0.0;
    for (int j = 0; j < count; ++j)
    {
        sumEnvelope += envelope[j];
        sumWeightedTime += envelope[j] * static_cast<double>(j);
    }
    if (!(sumEnvelope > 0.0))
        return;
    double const centre = sumWeightedTime / sumEnvelope;
    double mean = 0.0;
    double slope = 0.0;
    double spread = 0.0;
    for (int j = 0; j < count; ++j)
    {
        double const t = static_cast<double>(j) - centre;
        mean += static_cast<double>(burst[j]);
        slope += static_cast<double>(burst[j]) * t;
        spread += envelope[j] * t * t;
    }
    double const c0 = mean / sumEnvelope;
    double const c1 = spread > 0.0 ? slope / spread : 0.0;
    for (int j = 0; j < count; ++j)
        burst[j] -= static_cast<float>((c0 + c1 * (static_cast<double>(j) - centre)) * envelope[j]);
}

// One reflection of one input/output pair, built in scratch: noise[j] * (float) (scale * shape[j]) for
// j < count, the envelope scale * shape[j] beside it.
void shapeBurst(float const* noise, double scale, double const* shape, int count, float* burst,
                double* envelope)
{
    for (int j = 0; j < count; ++j)
    {
        burst[j] = noise[j] * static_cast<float>(scale * shape[j]);
        envelope[j] = scale * shape[j];
    }
}

// The same for a Hann burst: (float) ((double) (noise[j] * amplitude) * shape[j]).
void shapeHannBurst(float const* noise, float amplitude, double const* shape, int count, float* burst,
                    double* envelope)
{
    for (int j = 0; j < count; ++j)
    {
        burst[j] = static_cast<float>(static_cast<double>(noise[j] * amplitude) * shape[j]);
        envelope[j] = static_cast<double>(amplitude) * shape[j];
    }
}

// The late reverb's onset in one row, like the bursts, without its mean and slope: its envelope is
// unknown here and taken as the row's magnitude smoothed over `smoothing` samples (a few milliseconds,
// long against the audio band's periods).
void removeSlowMomentsOfOnset(float* row, int length, int smoothing, std::vector<double>& envelope)
{
    int first = 0;
    while (first < length && row[first] == 0.0f)
        ++first;
    int last = length;
    while (last > first && row[last - 1] == 0.0f)
        --last;
    int const count = last - first;
    if (count < 2)
        return;
    envelope.assign(static_cast<std::size_t>(count), 0.0);
    int const half = std::max(smoothing / 2, 1);
    double running = 0.0;
    // Box average of |row| over [j - half, j + half], clipped to the onset.
    for (int j = 0; j < std::min(half, count); ++j)
        running += std::fabs(static_cast<double>(row[first + j]));
    for (int j = 0; j < count; ++j)
    {
        if (j + half < count)
            running += std::fabs(static_cast<double>(row[first + j + half]));
        if (j - half - 1 >= 0)
            running -= std::fabs(static_cast<double>(row[first + j - half - 1]));
        envelope[static_cast<std::size_t>(j)] = std::max(running, 0.0);
    }
    removeSlowMoments(row + first, envelope.data(), count);
}

// removeSlowMomentsOfOnset for the given rows of one response.
void removeSlowMomentsOfOnsets(Signal32& response, std::vector<int> const& rows, int smoothing)
{
    std::vector<double> envelope;
    for (int i : rows)
        removeSlowMomentsOfOnset(response.getWriteChannelPtr(i), response.getNumOfSamples(), smoothing,
                                 envelope);
}

// Adds one reflection of one input/output pair at `at` (at most `room` samples): the burst's noise under
// its envelope, scaled by the amplitude, without its mean and slope. The scratch vectors hold the longest
// burst.
void addBurst(float* at, float const* noiseAt, Reflection const& row, Burst const& burst, float amplitude,
              float floorGain, int room, std::vector<float>& burstScratch,
              std::vector<double>& envelopeScratch)
{
    int count = 0;
    if (row.hannWindow != 0)
    {
        count = std::min(burst.decayLength, room);
        shapeHannBurst(noiseAt, amplitude, burst.shape.data(), count, burstScratch.data(),
                       envelopeScratch.data());
    }
    else
    {
        int const attack = std::min(burst.attackLength, room);
        shapeBurst(noiseAt, static_cast<double>(amplitude * floorGain), burst.shape.data(), attack,
                   burstScratch.data(), envelopeScratch.data());
        int const decayCount = std::min(burst.decayLength, room - attack);
        shapeBurst(noiseAt + attack, static_cast<double>(amplitude), burst.shape.data() + burst.attackLength,
                   decayCount, burstScratch.data() + attack, envelopeScratch.data() + attack);
        count = attack + decayCount;
    }
    removeSlowMoments(burstScratch.data(), envelopeScratch.data(), count);
    vo::add(burstScratch.data(), at, at, count);
}

// Convolves rows of noise with one equaliser response, centred so that the result stays time-aligned
// with the noise (zeros outside the noise): one FFT of each whole row, through one pair of buffers that
// stays in cache from row to row.
class NoiseEqualizer
{
public:
    NoiseEqualizer(Signal32 const& equalizer, int length) : length(length)
    {
        int const numTaps = equalizer.getNumOfSamples();
        // Centre of the response: output sample m is sample m + shift of the full convolution.
        shift = numTaps - 1 - (numTaps - 1) / 2;
        fftSize = MathEx::findLargerPowerOfTwo(std::max(length + shift, numTaps));
        numBins = fftSize / 2 + 1;
        real = fftwf_alloc_real(static_cast<std::size_t>(fftSize));
        spectrum = fftwf_alloc_complex(static_cast<std::size_t>(numBins));
        response = fftwf_alloc_complex(static_cast<std::size_t>(numBins));
        forward = FourierTransform::createPlanR2C(fftSize, real, spectrum);
        inverse = FourierTransform::createPlanC2R(fftSize, spectrum, real);

        vo::copy(equalizer.getReadChannelPtr(0), real, numTaps);
        vo::clear(real + numTaps, fftSize - numTaps);
        fftwf_execute(forward);
        // The inverse transform's scaling is folded into the response.
        vo::complexScale(bins(spectrum), 1.0f / static_cast<float>(fftSize), bins(response), numBins);
    }

    ~NoiseEqualizer()
    {
        FourierTransform::destroyPlan(forward);
        FourierTransform::destroyPlan(inverse);
        fftwf_free(real);
        fftwf_free(spectrum);
        fftwf_free(response);
    }

    NoiseEqualizer(NoiseEqualizer const&) = delete;
    NoiseEqualizer& operator=(NoiseEqualizer const&) = delete;

    // `length` samples of in, equalised, into out.
    void apply(float const* in, float* out)
    {
        vo::copy(in, real, length);
        vo::clear(real + length, fftSize - length);
        fftwf_execute(forward);
        vo::complexMultiply(bins(spectrum), bins(response), bins(spectrum), numBins);
        fftwf_execute(inverse);
        vo::copy(real + shift, out, length);
    }

private:
    static std::complex<float>* bins(fftwf_complex* p) { return reinterpret_cast<std::complex<float>*>(p); }

    int length;
    int shift = 0;
    int fftSize = 0;
    int numBins = 0;
    float* real = nullptr;
    fftwf_complex* spectrum = nullptr;
    fftwf_complex* response = nullptr;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

bool isAllZero(Signal32 const& s, int channel)
{
    float const* p = s.getReadChannelPtr(channel);
    return std::all_of(p, p + s.getNumOfSamples(), [](float v) { return v == 0.0f; });
}

} // namespace

EarlyReflections::EarlyReflections()
{
    ReverbParameterTable::setUp(reverbTime, ReverbParameterId::reverbTime, "ReverbTime");
    ReverbParameterTable::setUp(roomSize, ReverbParameterId::roomSize);
    ReverbParameterTable::setUp(level, levelId, "EarlyReflectionsLevel");
    ReverbParameterTable::setUp(type, typeId);
    panning.setUp(ReverbParameterTable::earlyReflectionsPanningBase);

    addParameter(ReverbParameterId::reverbTime, &reverbTime);
    addParameter(ReverbParameterId::roomSize, &roomSize);
    addParameter(levelId, &level);
    addParameter(typeId, &type);
    panning.forEach([this](int offset, ProcessorParameter& p)
                    { addParameter(ReverbParameterTable::earlyReflectionsPanningBase + offset, &p); });

    convolver.setLoadDistribution(true, loadDistributionInterval);
}

EarlyReflections::~EarlyReflections() = default;

void EarlyReflections::setLateReverb(BaseLateReverb* reverb)
{
    lateReverb = reverb;
}

bool EarlyReflections::setFormat(AudioFormat const& input, AudioFormat const& output)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    BaseAudioProcessor::setFormat(input, output);
    if (input.sampleRate != output.sampleRate || input.getNumChannels() < 1 || output.getNumChannels() < 1)
        return false;
    panner.setFormat(outputFormat);
    updateEarlyReflections();
    reset();
    for (ProcessorParameter* p : parameters)
        if (p)
            p->changed.store(false, std::memory_order_release);
    return true;
}

void EarlyReflections::setEstimatedBlockSize(int blockSize)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    BaseAudioProcessor::setEstimatedBlockSize(blockSize);
    if (estimatedBlockSize >= 1 && !activeOutputs.empty())
    {
        convolver.prepareBlockSize(estimatedBlockSize, true);
        prepareWorkSignals();
    }
}

void EarlyReflections::prepareWorkSignals()
{
    int const blockSize = std::max(estimatedBlockSize, 1);
    output.ensureDimensions(std::max(outputFormat.getNumChannels(), 1), blockSize);
    compactInput.ensureDimensions(std::max(numInputsLoaded, 1), blockSize);
}

void EarlyReflections::reset()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!activeOutputs.empty())
        convolver.reset();
}

Signal32 EarlyReflections::process(Signal32 const& input, bool bypassed)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    int const n = input.getNumOfSamples();
    int const numOutputs = outputFormat.getNumChannels();
    int const numActive = static_cast<int>(activeOutputs.size());
    if (bypassed || numActive == 0)
    {
        output.ensureDimensions(numOutputs, n);
        for (int o = 0; o < numOutputs; ++o)
            vo::clear(output.getWriteChannelPtr(o), n);
        return output;
    }

    Signal32 const* source = &input;
    if (!allInputsLoaded || numInputsLoaded != input.getNumOfChannels())
    {
        int const available = input.getNumOfChannels();
        compactInput.ensureDimensions(numInputsLoaded, n);
        for (int c = 0; c < numInputsLoaded; ++c)
        {
            int const from = activeInputs[static_cast<std::size_t>(c)];
            if (from < available)
                vo::copy(input.getReadChannelPtr(from), compactInput.getWriteChannelPtr(c), n);
            else
                vo::clear(compactInput.getWriteChannelPtr(c), n);
        }
        source = &compactInput;
    }

    Signal32 summed = convolver.processSummed(*source);
    if (numActive == numOutputs)
        return summed;

    output.ensureDimensions(numOutputs, n);
    for (int o = 0; o < numOutputs; ++o)
        vo::clear(output.getWriteChannelPtr(o), n);
    for (int k = 0; k < numActive; ++k)
        vo::copy(summed.getReadChannelPtr(k),
                 output.getWriteChannelPtr(activeOutputs[static_cast<std::size_t>(k)]), n);
    return output;
}

void EarlyReflections::setDelayLine(Signal32 const& history)
{
    if (activeOutputs.empty())
        return;
    int const n = history.getNumOfSamples();
    int const available = history.getNumOfChannels();
    Signal32& compact = primingHistory;
    compact.ensureDimensions(numInputsLoaded, n);
    for (int c = 0; c < numInputsLoaded; ++c)
    {
        int const from = activeInputs[static_cast<std::size_t>(c)];
        if (from < available)
            vo::copy(history.getReadChannelPtr(from), compact.getWriteChannelPtr(c), n);
        else
            vo::clear(compact.getWriteChannelPtr(c), n);
    }
    convolver.setDelayLine(compact);
}

int EarlyReflections::responseLength(int typeIndex, float roomPercent, double fs, int minimumLength)
{
    if (typeIndex < 0 || typeIndex >= numOfReflectionTables)
        return 0;
    auto const [roomFactor, burstUnit, attackUnit] = roomUnitsOf(roomPercent);
    Reflection const* const rows = reflectionTables[typeIndex];
    int const numRows = static_cast<int>(numOfReflections[typeIndex]);
    float const secondTime = rows[1].time;
    // Every burst, delayed by up to three times the second reflection's time (front to rear), ends inside
    // the response; the late reverb's onset needs its minimum length.
    int length = std::max(minimumLength, 0);
    for (int k = 0; k < numRows; ++k)
    {
        Reflection const& row = rows[k];
        float const span = (3.0f * secondTime + row.time) / 1000.0f + (burstUnit + attackUnit) * row.length;
        int const end = samplesOf(fs * roomFactor * span);
        if (end >= length)
            length = end + 1;
    }
    return length;
}

int EarlyReflections::longestResponseLength(double fs, int minimumLength)
{
    // The length grows with the room: the largest room bounds every build.
    int longest = 0;
    for (int typeIndex = 0; typeIndex < numOfReflectionTables; ++typeIndex)
        longest = std::max(longest, responseLength(typeIndex, 100.0f, fs, minimumLength));
    return longest;
}

void EarlyReflections::updateEarlyReflections()
{
    // Every value is read once.
    int const typeIndex = static_cast<int>(type.value.load(std::memory_order_acquire));
    if (typeIndex < 0 || typeIndex >= numOfReflectionTables)
        return;
    float const roomPercent = roomSize.value.load(std::memory_order_acquire);
    float const reverbSeconds = reverbTime.value.load(std::memory_order_acquire);
    float const levelDb = level.value.load(std::memory_order_acquire);
    float const panX = panning.panX.value.load(std::memory_order_acquire);
    float const panY = panning.panY.value.load(std::memory_order_acquire);
    float const panZ = panning.panZ.value.load(std::memory_order_acquire);
    float const divergenceX = panning.divergenceX.value.load(std::memory_order_acquire);
    float const divergenceY = panning.divergenceY.value.load(std::memory_order_acquire);
    float const divergenceZ = panning.divergenceZ.value.load(std::memory_order_acquire);

    inputFormat.updateSpeakerDescriptions();
    outputFormat.updateSpeakerDescriptions();
    double const fs = inputFormat.sampleRate;
    int const numInputs = inputFormat.getNumChannels();
    int const numOutputs = outputFormat.getNumChannels();

    auto const [roomFactor, burstUnit, attackUnit] = roomUnitsOf(roomPercent);
    Reflection const* const rows = reflectionTables[typeIndex];
    int const numRows = static_cast<int>(numOfReflections[typeIndex]);
    float const secondTime = rows[1].time;
    float maxTime = 0.0f;
    for (int k = 0; k < numRows; ++k)
        maxTime = std::max(maxTime, rows[k].time);
    int const length = responseLength(typeIndex, roomPercent, fs,
                                      lateReverb ? lateReverb->getMinimumEarlyReflectionLength() : 0);
    numOfSamplesInIR = length;

    std::vector<float> const gains = panner.getChannelGains(MathEx::fromDecibel(levelDb), panX, panY, panZ,
                                                            divergenceX, divergenceY, divergenceZ);

    auto const& inputSpeakers = inputFormat.speakerDescriptions;
    auto const& outputSpeakers = outputFormat.speakerDescriptions;
    std::vector<int> fullRangeInputs;
    for (int i = 0; i < numInputs; ++i)
        if (inputSpeakers[static_cast<std::size_t>(i)]->isFullRange())
            fullRangeInputs.push_back(i);

    // Equalised Gaussian noise, one signal per output. The generator runs through every output in order
    // so that each output always gets the same noise; low-frequency outputs and inputs carry no response,
    // so their noise is neither equalised nor handed on (zeros instead).
    NoiseGenerator generator;
    generator.initializeGaussian(numInputs, 1.0f, 0.0f, noiseSeed);
    Signal32 rawNoise(numInputs, length);
    Signal32 silence; // shared by every low-frequency output
    std::vector<Signal32> noise;
    noise.reserve(static_cast<std::size_t>(numOutputs));
    {
        std::unique_ptr<NoiseEqualizer> equalizer;
        int const taps = MathEx::findNearestPowerOfTwo(static_cast<int>(fs / 25.0));
        if (lateReverb && taps >= 2) // a rate below 50 Hz leaves nothing to equalise
            equalizer =
                std::make_unique<NoiseEqualizer>(lateReverb->createEqualizerImpulseResponse(1, taps), length);
        for (int o = 0; o < numOutputs; ++o)
        {
            generator.generate(rawNoise);
            if (!outputSpeakers[static_cast<std::size_t>(o)]->isFullRange())
            {
                if (silence.getNumOfChannels() == 0)
                    silence = Signal32(numInputs, length, 0.0f);
                noise.push_back(silence);
                continue;
            }
            Signal32 equalized(numInputs, length);
            for (int i = 0; i < numInputs; ++i)
            {
                float* row = equalized.getWriteChannelPtr(i);
                if (!inputSpeakers[static_cast<std::size_t>(i)]->isFullRange())
                    vo::clear(row, length);
                else if (equalizer)
                    equalizer->apply(rawNoise.getReadChannelPtr(i), row);
                else
                    vo::copy(rawNoise.getReadChannelPtr(i), row, length);
            }
            noise.push_back(std::move(equalized));
        }
    }

    // The late reverb's onset; the reflections are added onto it. A response of the wrong shape is
    // replaced by silence so that every write below stays inside its response.
    std::vector<Signal32> responses;
    if (lateReverb)
        responses = lateReverb->getEarlyReflectionsIRs(noise);
    responses.resize(static_cast<std::size_t>(numOutputs));
    for (auto& r : responses)
        if (r.getNumOfChannels() != numInputs || r.getNumOfSamples() != length)
            r = Signal32(numInputs, length, 0.0f);

    // The late reverb's onset carries the mean of its windowed noise too; it leaves like the bursts' (below).
    // Low-frequency rows are left as the late reverb made them.
    for (int o = 0; o < numOutputs; ++o)
        if (outputSpeakers[static_cast<std::size_t>(o)]->isFullRange())
            removeSlowMomentsOfOnsets(responses[static_cast<std::size_t>(o)], fullRangeInputs,
                                      static_cast<int>(fs * onsetSmoothingSeconds));

    std::vector<Burst> bursts;
    bursts.reserve(static_cast<std::size_t>(numRows));
    std::size_t longestBurst = 0;
    for (int k = 0; k < numRows; ++k)
    {
        bursts.push_back(makeBurst(rows[k], fs, burstUnit, attackUnit));
        longestBurst = std::max(longestBurst, bursts.back().shape.size());
    }
    // One reflection of one pair at a time, shaped here and added once its mean and slope are gone.
    std::vector<float> burstScratch(longestBurst);
    std::vector<double> envelopeScratch(longestBurst);

    float const decayPerMs = MathEx::reverbTimeToGain(1000.0f * reverbSeconds, 1.0f);
    float const floorGain = MathEx::fromDecibel(-24.0f);
    float const inputShare = static_cast<float>(numInputs);
    // The bursts are noise of one variance per sample, so their energy in any band would grow with the
    // rate while the late reverb's (like a sampled impulse's) falls with it. Scaling the variance with
    // 1 / rate, at unit gain for 48 kHz, keeps the early-to-late balance the same at every rate.
    float const rateScale = fs > 0.0 ? static_cast<float>(std::sqrt(48000.0 / fs)) : 0.0f;

    for (int o = 0; o < numOutputs; ++o)
    {
        SpeakerDescription const& out = *outputSpeakers[static_cast<std::size_t>(o)];
        float const gain = gains[static_cast<std::size_t>(o)];
        if (!out.isFullRange() || !(gain > 0.0f) || !(fs > 0.0))
            continue;
        // Later reflections are raised so that, at the pattern's last time, the panning gain (with the
        // level) is cancelled.
        float const decay =
            decayPerMs * std::pow(1.0f / std::max(gain, 0.063f), 1.0f / (roomFactor * maxTime));
        Signal32& response = responses[static_cast<std::size_t>(o)];
        Signal32 const& source = noise[static_cast<std::size_t>(o)];

        for (int i : fullRangeInputs)
        {
            SpeakerDescription const& in = *inputSpeakers[static_cast<std::size_t>(i)];
            float const dx = std::abs(out.x - in.x);
            float const dy = std::abs(out.y - in.y);
            float const d = std::max(dx, dy);
            float const h = dy / 2.0f;
            float* target = response.getWriteChannelPtr(i);
            float const* noiseRow = source.getReadChannelPtr(i);

            for (int k = 0; k < numRows; ++k)
            {
                Reflection const& row = rows[k];
                Burst const& burst = bursts[static_cast<std::size_t>(k)];
                float const spread = std::max(((1.0f - d) * row.lateral + 1.0f) / inputShare, 0.0f);
                float const amplitude = std::pow(decay, roomFactor * row.time) * 0.01f *
                                        MathEx::fromDecibel(row.level) * MathEx::fromDecibel(-6.0f * h) *
                                        gain * std::sqrt(spread) * 0.5f * rateScale;
                if (amplitude == 0.0f)
                    continue;
                int const onset = samplesOf(
                    fs * static_cast<double>(roomFactor * 3.0f * secondTime * h + roomFactor * row.time) *
                    0.001);
                // The length covers every burst at every speaker distance; the bounds below only guard
                // release builds against a length computed differently from the placement.
                assert(onset >= 0 && onset + burst.attackLength + burst.decayLength <= length);
                if (onset < 0 || onset >= length)
                    continue;
                int const room = length - onset;
                float* at = target + onset;
                float const* noiseAt = noiseRow + onset;
                addBurst(at, noiseAt, row, burst, amplitude, floorGain, room, burstScratch, envelopeScratch);
            }
        }
    }

    impulseResponses = std::move(responses);
    loadConvolver();
}

void EarlyReflections::loadConvolver()
{
    int const numOutputs = static_cast<int>(impulseResponses.size());
    int const numInputs = numOutputs > 0 ? impulseResponses.front().getNumOfChannels() : 0;
    std::vector<bool> inputUsed(static_cast<std::size_t>(numInputs), false);
    activeOutputs.clear();
    for (int o = 0; o < numOutputs; ++o)
    {
        bool any = false;
        for (int i = 0; i < numInputs; ++i)
            if (!isAllZero(impulseResponses[static_cast<std::size_t>(o)], i))
            {
                any = true;
                inputUsed[static_cast<std::size_t>(i)] = true;
            }
        if (any)
            activeOutputs.push_back(o);
    }
    activeInputs.clear();
    for (int i = 0; i < numInputs; ++i)
        if (inputUsed[static_cast<std::size_t>(i)])
            activeInputs.push_back(i);
    numInputsLoaded = static_cast<int>(activeInputs.size());
    allInputsLoaded = numInputsLoaded == numInputs;
    if (activeOutputs.empty())
        return;

    std::vector<Signal32> loaded;
    loaded.reserve(activeOutputs.size());
    for (int o : activeOutputs)
    {
        Signal32 const& full = impulseResponses[static_cast<std::size_t>(o)];
        if (numInputsLoaded == numInputs)
        {
            loaded.push_back(full);
            continue;
        }
        Signal32 compact(numInputsLoaded, full.getNumOfSamples());
        for (int c = 0; c < numInputsLoaded; ++c)
            vo::copy(full.getReadChannelPtr(activeInputs[static_cast<std::size_t>(c)]),
                     compact.getWriteChannelPtr(c), full.getNumOfSamples());
        loaded.push_back(std::move(compact));
    }
    convolver.setMultipleIRs(loaded);
    // Ready for the block lengths up to the announced one, so that the processing thread builds nothing.
    if (estimatedBlockSize >= 1)
        convolver.prepareBlockSize(estimatedBlockSize, true, preparedLengths);
    // Room for the longest priming history (the response's length) and for the announced block's work
    // signals, so that the first block and a priming allocate nothing.
    primingHistory.ensureDimensions(std::max(numInputsLoaded, 1), std::max(getNumOfSamplesInIR(), 1));
    prepareWorkSignals();
}

} // namespace duvo::audio
