#pragma once

#include "core/BaseAudioProcessor.h"
#include "core/BoolProcessorParameter.h"
#include "core/Signal.h"
#include "core/SignalQueue.h"
#include "core/TypedProcessorParameter.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace duvo::audio
{

// Streaming sample-rate converter ("ReSample"): converts from the input format's sample rate to the
// output format's, optionally shifting pitch, with a polyphase bank of Gaussian-windowed sinc kernels
// (UpSamplingFactor phases of FilterLength milliseconds each). Every call queues its block and returns
// as many output frames as the queued input allows, so the output length varies from call to call.
// The output lags by FilterLength / 2 (reported as latency T / 2 + 1 input frames, T the kernel length).
//
// When the cut-off is exactly the input's Nyquist frequency (output rate, in input time, at least the
// input rate, and CutOffScaling 100), phase 0 is a pure delay: at an integer oversampling factor equal to
// UpSamplingFactor, every factor-th output frame is an input frame unchanged.
//
// Refused with std::invalid_argument: a sample rate that is not positive (setFormat, and any use before a
// valid setFormat), a PitchScale of 0 (at setFormat, getProcessingInfo and the next process), and an
// input block whose channel count differs from the input format's.
//
// Threads: setFormat, reset, process and getProcessingInfo exclude each other through one lock and may
// run on any thread; parameters may be set from any thread and are picked up by the next process.
// Allocation: setFormat (the kernel table), reset, and every process call (its output and a copy of the
// queued input) allocate, so the converter is meant for a non-real-time thread such as the meter's timer.
class SampleRateConversion : public BaseAudioProcessor
{
public:
    // Parameter ids.
    enum ParameterId : int
    {
        PitchScale = 0,          // %: 100 keeps the pitch
        FilterLength = 1,        // ms: kernel length
        CutOffScaling = 2,       // %: pass-band edge relative to the Nyquist frequency
        UpSamplingFactor = 3,    // phases of the kernel table; a power of two
        LinearInterpolation = 4, // interpolate between neighbouring phases
    };

    SampleRateConversion();
    ~SampleRateConversion() override;

    // Different input and output channel counts: returns false and changes nothing. Otherwise stores the
    // formats, rebuilds the kernel table and resets.
    bool setFormat(AudioFormat const& input, AudioFormat const& output) override;
    ProcessingInfo getProcessingInfo() const override;
    // Empties the queue and primes it with T / 2 silent frames, the kernel's look-ahead.
    void reset() override;
    // Queues the block and returns the frames it allows (possibly none). forceCopy passes the queued
    // input through unconverted (a plain delay of T / 2 frames).
    Signal32 process(Signal32 const& input, bool forceCopy) override;
    using BaseAudioProcessor::process;
    std::string getName() const override;

    // Rebuilds the kernel table from the formats and the parameters.
    void updateSincTables();

    // Kernel length T in input frames, and the phase whose kernel is a pure delay (-1 when none).
    int getNumOfTaps() const;
    int getIntegerDelayPhase() const;

private:
    // Throws std::invalid_argument unless both sample rates and the pitch scale are positive and finite.
    void checkRates(double inputRate, double outputRate, float pitchScalePercent) const;

    mutable std::recursive_mutex mutex;
    TypedProcessorParameter<float> pitchScale;
    TypedProcessorParameter<float> filterLength;
    TypedProcessorParameter<float> cutOffScaling;
    TypedProcessorParameter<int> upSamplingFactor;
    BoolProcessorParameter linearInterpolation;
    std::int32_t phaseMask = 0;
    std::int32_t numTaps = 0;
    std::int32_t integerDelayPhase = -1;
    Signal64 sincTable;
    SignalQueue<Signal32> inputQueue;
    double readPosition = 0.0;
};

} // namespace duvo::audio
