/*
 * Resamples audio from the input format's rate to the output format's rate, scaled by PitchScale,
 * using a polyphase windowed-sinc filter. setFormat checks the rates, builds a table of
 * UpSamplingFactor phases with numTaps coefficients each, and resets the queue. process rebuilds
 * that table when a filter parameter has changed, appends each block to an input queue, and emits
 * as many output frames as the queued look-ahead allows. The fractional read position carries over
 * to the next block. A recursive mutex guards the table, queue and position, so setFormat, reset
 * and updateSincTables can call each other while holding it.
 */
#include "core/SampleRateConversion.h"

#include "core/MathEx.h"
#include "core/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace duvo::audio
{

SampleRateConversion::SampleRateConversion()
{
    pitchScale.initialize("PitchScale", "%", 0.0f, 1000.0f, 100.0f, 0, 2);
    filterLength.initialize("FilterLength", "ms", 0.1f, 100.0f, 1.5f, 0, 2);
    cutOffScaling.initialize("CutOffScaling", "%", 50.0f, 100.0f, 100.0f, 0, 2);
    upSamplingFactor.initialize("UpSamplingFactor", "", 1, 4096, 64, 0, 0);
    linearInterpolation.initialize("LinearInterpolation", "", false);

    addParameter(PitchScale, &pitchScale);
    addParameter(FilterLength, &filterLength);
    addParameter(CutOffScaling, &cutOffScaling);
    addParameter(UpSamplingFactor, &upSamplingFactor);
    addParameter(LinearInterpolation, &linearInterpolation);
}

SampleRateConversion::~SampleRateConversion() = default;

void SampleRateConversion::checkRates(double inputRate, double outputRate, float pitchScalePercent) const
{
    // Writing the test as a negated comparison also rejects NaN, which fails every ordered
    // comparison.
    if (!(inputRate > 0.0) || !std::isfinite(inputRate))
        throw std::invalid_argument("SampleRateConversion: the input sample rate must be positive");
    if (!(outputRate > 0.0) || !std::isfinite(outputRate))
        throw std::invalid_argument("SampleRateConversion: the output sample rate must be positive");
    // The pitch divides the rate ratio, so a zero or negative pitch would give a division by zero
    // or a negative step.
    if (!(pitchScalePercent > 0.0f))
        throw std::invalid_argument("SampleRateConversion: PitchScale must be greater than 0");
}

bool SampleRateConversion::setFormat(AudioFormat const& input, AudioFormat const& output)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Resampling keeps the channel count; a mismatched pair is refused before any state changes.
    if (input.getNumChannels() != output.getNumChannels())
        return false;
    checkRates(input.sampleRate, output.sampleRate, pitchScale.getAsFloatValue());

    // The base stores the formats first, because updateSincTables and reset read inputFormat and
    // outputFormat.
    BaseAudioProcessor::setFormat(input, output);
    updateSincTables();
    reset();
    return true;
}

ProcessingInfo SampleRateConversion::getProcessingInfo() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    double const inputRate = inputFormat.sampleRate;
    double const outputRate = outputFormat.sampleRate;
    float const pitch = pitchScale.getAsFloatValue();
    checkRates(inputRate, outputRate, pitch);

    ProcessingInfo info;
    // reset primes the queue with numTaps / 2 frames of silence, which the output lags behind. For
    // example, 1.5 ms at 44.1 kHz gives 66 taps, so the latency is 33 + 1 = 34.
    info.latency = numTaps / 2 + 1;
    info.extraLatency = 0;
    // 44.1 kHz to 48 kHz at 100 % gives 48000 * 100 / (44100 * 100), about 1.088 output frames per
    // input frame.
    info.rateRatio = outputRate * 100.0 / (inputRate * pitch);
    return info;
}

void SampleRateConversion::reset()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    readPosition = 0.0;
    inputQueue.clear();
    // Half a kernel of silence centres the first kernel on the first real input frame.
    inputQueue.add(Signal32(inputFormat.getNumChannels(), numTaps / 2, 0.0f));
}

std::string SampleRateConversion::getName() const
{
    return "ReSample";
}

int SampleRateConversion::getNumOfTaps() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return numTaps;
}

int SampleRateConversion::getIntegerDelayPhase() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return integerDelayPhase;
}

void SampleRateConversion::updateSincTables()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    double const inputRate = inputFormat.sampleRate;
    double const outputRate = outputFormat.sampleRate;
    float const pitch = pitchScale.getAsFloatValue();
    checkRates(inputRate, outputRate, pitch);

    // 1.5 ms at 48 kHz gives 72 taps. A low rate combined with a short length can round to 0 taps,
    // which the impulse step below checks for.
    int const taps = MathEx::roundToNearestInt(inputRate * filterLength.getAsFloatValue() / 1000.0);
    // At least one phase, so phaseMask + 1 stays a positive divisor in process.
    int const phases = std::max(1, upSamplingFactor.value.load());
    int const half = taps / 2;

    numTaps = taps;
    phaseMask = phases - 1;
    sincTable = Signal64(phases, taps);
    // -1 matches no phase index, so every phase is filtered unless the full-band case below sets
    // phase 0.
    integerDelayPhase = -1;

    // Pass-band edge relative to the input's Nyquist frequency; below 1 when the output rate, in input
    // time, is below the input rate.
    float const rateRatio = static_cast<float>(outputRate * 100.0 / (inputRate * pitch));
    // 96 kHz to 48 kHz at 100 % gives rateRatio 0.5; with 100 % scaling, cutOff is 0.5, half the
    // input's Nyquist frequency, which keeps the downsampled output free of aliasing.
    float const cutOff = (cutOffScaling.getAsFloatValue() / 100.0f) * std::min(rateRatio, 1.0f);
    double const c = cutOff;
    double const sigma = 0.1 * taps; // the Gaussian window's standard deviation: a tenth of the kernel

    for (int p = 0; p < phases; ++p)
    {
        double* row = sincTable.getWriteChannelPtr(p);
        for (int k = 0; k < taps; ++k)
        {
            // x is the distance in input samples from the kernel's centre, shifted by the phase's
            // fraction: phase p of P delays by p / P of a sample.
            double const x = static_cast<double>(k - half) - static_cast<double>(p) / phases;
            double const xs = x / sigma;
            double const w = std::exp(-0.5 * xs * xs);
            double const a = c * std::numbers::pi * x;
            // sin(a) / a is 0/0 at the centre; its limit, 1, is used instead.
            double const s = a == 0.0 ? 1.0 : std::sin(a) / a;
            // Scaling by c keeps the sum of the kernel near 1 as the band narrows, so the DC gain
            // holds.
            row[k] = w * c * s;
        }
    }

    // An exact comparison is enough here: only 100 % scaling with rateRatio at or above 1 yields
    // exactly 1.
    if (cutOff == 1.0f)
    {
        // Phase 0 sits on whole input samples: with the full band its kernel is a unit impulse.
        integerDelayPhase = 0;
        if (taps > 0)
        {
            double* row = sincTable.getWriteChannelPtr(0);
            vo::clear(row, taps);
            row[half] = 1.0;
        }
    }
}

Signal32 SampleRateConversion::process(Signal32 const& input, bool forceCopy)
{
    // Returns before taking the lock or checking the rates; an empty block neither queues nor
    // emits anything.
    if (input.isEmpty())
        return Signal32();

    std::lock_guard<std::recursive_mutex> lock(mutex);
    double const inputRate = inputFormat.sampleRate;
    double const outputRate = outputFormat.sampleRate;
    float const pitch = pitchScale.getAsFloatValue();
    checkRates(inputRate, outputRate, pitch);

    int const numChannels = inputFormat.getNumChannels();
    if (input.getNumOfChannels() != numChannels)
        throw std::invalid_argument("SampleRateConversion: the block's channel count differs from the input "
                                    "format's");

    // A change to any of the four filter parameters rebuilds the table here, on the processing
    // thread and under the lock.
    if (pitchScale.changed.load() || filterLength.changed.load() || cutOffScaling.changed.load() ||
        upSamplingFactor.changed.load())
        updateSincTables();
    // Every flag is cleared, including LinearInterpolation's, which needs no rebuild because it is
    // read afresh for each block below.
    for (ProcessorParameter* parameter : parameters)
        if (parameter != nullptr)
            parameter->changed.store(false);

    int const taps = numTaps;
    int const phases = phaseMask + 1;
    // Input frames consumed per output frame.
    double const step = inputRate * pitch / (outputRate * 100.0);

    std::int64_t const queued = inputQueue.getNumOfSamples() + input.getNumOfSamples();
    // taps + 1 frames are held back: the kernel reads taps frames from its base, and interpolation
    // reaches one phase further, which can move to base + 1.
    std::int64_t const available = queued - taps - 1; // frames whose kernel look-ahead is queued
    // With 100 frames queued, 66 taps and a step of 0.9, available is 33 and count is about 36.7,
    // so 36 frames come out.
    double const count = static_cast<double>(available) / step;
    if (count > static_cast<double>(std::numeric_limits<int>::max()))
        throw std::invalid_argument("SampleRateConversion: PitchScale too small, the block would make more "
                                    "output frames than a signal can hold");
    // The block is queued even when no frame can come out yet; its frames wait for the next call.
    inputQueue.add(input);
    if (count < 1.0)
        return Signal32();
    int n = static_cast<int>(count);

    // A step of exactly 1 (equal rates at 100 %) or forceCopy copies queued frames with no
    // filtering. readPosition still carries any fraction left from earlier blocks.
    if (step == 1.0 || forceCopy)
    {
        // Pass-through: never more frames than the look-ahead leaves, whatever the step would allow.
        n = static_cast<int>(std::min<std::int64_t>(n, available));
        Signal32 output = inputQueue.peek(n);
        readPosition += n;
        auto const consumed = static_cast<std::int64_t>(readPosition);
        readPosition -= static_cast<double>(consumed);
        inputQueue.skip(static_cast<int>(consumed));
        return output;
    }

    // The whole queue is converted to doubles once per block, so the dot products run in double
    // precision against the double table.
    Signal64 const x = inputQueue.peek(static_cast<int>(queued)).toSignal64();
    Signal32 output(numChannels, n);
    bool const interpolate = linearInterpolation.value.load();
    int const delayPhase = integerDelayPhase;
    int const half = taps / 2;

    // Every channel starts from the same readPosition and walks the same positions; the position
    // reached after the last channel becomes the new readPosition.
    double position = readPosition;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        double const* in = x.getReadChannelPtr(ch);
        float* out = output.getWriteChannelPtr(ch);

        // One phase of the polyphase bank at index i = phase + P * base.
        auto value = [&](std::int64_t i) -> double
        {
            // i counts in steps of 1/P of an input frame: i = 130 with P = 64 gives base 2 and
            // phase 2.
            auto const phase = static_cast<int>(i % phases);
            std::int64_t const base = i / phases;
            // For the unit-impulse phase, the dot product is replaced by reading the centre
            // sample, which gives the same value.
            if (phase == delayPhase)
                return in[base + half];
            return vo::dot(in + base, sincTable.getReadChannelPtr(phase), taps);
        };

        position = readPosition;
        for (int j = 0; j < n; ++j)
        {
            double const f = position * phases;
            auto const i = static_cast<std::int64_t>(f);
            double y = value(i);
            if (interpolate)
            {
                // weight is the fraction of a phase step between i and i + 1, so two neighbouring
                // phases are blended.
                double const weight = static_cast<float>(f - static_cast<double>(i));
                y += (value(i + 1) - y) * weight;
            }
            out[j] = static_cast<float>(y);
            position += step;
        }
    }
    readPosition = position;

    // Whole frames passed are dropped from the queue and the fraction stays in readPosition: a
    // position of 37.4 drops 37 frames and keeps 0.4.
    auto const consumed = static_cast<std::int64_t>(readPosition);
    readPosition -= static_cast<double>(consumed);
    inputQueue.skip(static_cast<int>(consumed));
    return output;
}

} // namespace duvo::audio
