#pragma once

#include "core/AudioFormat.h"
#include "core/FirFilter.h"
#include "core/FourierTransform.h"
#include "core/MapScale.h"
#include "core/NoiseGenerator.h"
#include "core/Signal.h"
#include "core/SignalQueue.h"
#include "core/TypedProcessorParameter.h"
#include "reverb/BaseLateReverb.h"
#include "reverb/Panning.h"
#include "reverb/PanningParameters.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

namespace duvo::audio
{

// The spectral late reverb ("Vized Iviz"). Every 50 ms hop it analyses the last frame of input (four
// hops, square-root Hann window), reduces it to one magnitude spectrum, follows that with a magnitude
// envelope that rises at the bloom rate and falls at the reverb time (per band through the decay
// equaliser), applies the output and input equalisers and imposes the result on a fresh Gaussian noise
// spectrum per output channel. The inverse transforms are overlap-added; the input only ever contributes
// magnitude, every output phase comes from the noise, so the output channels are mutually decorrelated.
// Above 100 % Spread a second, slower envelope adds a left/right side component; positive Swirl blurs the
// envelope along a log-frequency grid once per hop, negative Swirl sharpens the output magnitudes.
//
// Timing: each call returns as many samples as it is given; the late path answers an input sample one to
// two hops after it (exactly 2 hops for a sample at the start of a hop). The early reflections fill that
// gap with getEarlyReflectionsIRs (hop + frame samples of decaying noise).
//
// Parameter changes reach the envelopes through the state update, at most every 0.1 s of audio. The
// broadband decay, the output gain and the per-band feedback magnitudes always come from the same
// reverb-time snapshot, so a jump of the reverb time can never make a band grow from hop to hop; and where
// a new setting holds a band less far above its input than the old one did, the envelope is lowered to
// match, so no jump plays the tail louder than the new setting would with the same input.
//
// Threads and allocation: construction and setFormat allocate (FFT plans, windows, maps): message
// thread, under the engine's state lock. reset allocates a few small blocks (queue chunks, noise).
// process runs on the processing thread; after warm-up it allocates only in a state update after a change
// of the decay, the equalisers or Swirl (the new responses and kernels); queues, transforms, envelopes,
// spectra, noise and output blocks reuse buffers made in setFormat or in the first hops (a returned block
// that the caller keeps past the next call is copied instead of overwritten). setFormat, reset and the envelope update
// exclude each other through `lock`. getEarlyReflectionsIRs allocates its result and runs on the rebuild
// thread while process runs; it takes no lock and reads only sizes, the speaker geometry and parameter
// values.
class RandomReverb : public BaseLateReverb
{
public:
    RandomReverb();
    ~RandomReverb() override;

    // Sets up sizes, windows, maps, kernels and a new noise seed, then resets. Refuses (false, nothing
    // changed here) formats with different or non-positive sample rates, or without channels.
    bool setFormat(AudioFormat const& input, AudioFormat const& output) override;
    // Silences the envelopes and the overlap-add, refills the input queue with hop + frame zeros and
    // restocks three noise spectra.
    void reset() override;
    // input: the input format's channel count (a block of another width is conformed: missing channels
    // silent, extra ones dropped), any length; returns the output format's channel count, the same
    // length. The flag is ignored. Before a successful setFormat it returns silence.
    Signal32 process(Signal32 const& input, bool bypassed) override;

    // hop + frame samples.
    int getMinimumEarlyReflectionLength() const override;
    // Decaying noise onsets: for output o and input i, row i of result o is noise[o] row i shaped to the
    // late path's onset (delay by speaker distance and room size, fade in, reverb-time decay, fade out
    // over the last half frame, zero from hop + frame on).
    std::vector<Signal32> getEarlyReflectionsIRs(std::vector<Signal32> const& noise) override;

    // Applies parameter changes, at most once per 0.1 s of processed audio unless a response is missing.
    void updateState();
    // Per-hop decay of each frequency relative to the broadband one, from the current reverb time and
    // decay equaliser (1 where the equaliser is flat).
    Signal32 getFeedbackMagnitudes(std::vector<float> const& frequencies);
    // Rebuilds the smoothing and sharpening kernels from the current Swirl.
    void updateSwirlFilter();
    // Appends the next windowed noise spectrum (outCh x bins) to the stock.
    void generateNoiseSpectrum();

    // One frame: input spectrum X (inCh x bins) and noise spectrum Z (outCh x bins) to the output spectrum
    // (outCh x bins). The result shares a buffer that the next call overwrites.
    ComplexSignal32 processSpectrum(ComplexSignal32 const& x, ComplexSignal32 const& z);
    // Updates the envelopes from the input magnitude m (1 x bins) and writes the output magnitudes a and,
    // when wide, b (1 x bins each).
    void processMagnitudes(Signal32 const& m, Signal32& a, Signal32& b, bool wide);

    int getHopSize() const { return hopSize; }
    int getFrameSize() const { return frameSize; }
    int getFftSize() const { return fftSize; }
    int getNumOfLogCells() const { return linearToLogMap.getNumOfEntries(); }
    bool isLogDomain() const { return logDomain; }
    std::size_t getNumOfNoiseSpectra() const { return noiseSpectra.size(); }
    std::int64_t getNumOfQueuedInputSamples() const { return inputQueue.getNumOfSamples(); }

    std::recursive_mutex lock;
    NoiseGenerator noiseGenerator;
    Panning panning;
    int frameSize = 0;
    int fftSize = 0;
    int hopSize = 0;
    SignalQueue<Signal32> inputQueue;
    SignalQueue<Signal32> outputQueue;
    SignalQueue<Signal32> noiseQueue;
    FourierTransform fourierTransform;
    Signal32 envelope;
    Signal32 wideEnvelope;
    Signal32 feedbackMagnitudes;
    Signal32 equalizerResponse;
    Signal32 analysisWindow;
    Signal32 noiseWindow;
    Signal32 synthesisWindow;
    Signal32 noiseFrame;
    std::list<ComplexSignal32> noiseSpectra;
    Signal32 inputFrame;
    ComplexSignal32 inputSpectrum;
    Signal32 inverseFrame;
    Signal32 outputFrame;
    Signal32 paddedInputFrame;
    Signal32 outputBlock;
    Signal32 overlapBuffer;
    FirFilter smoothingFilter;
    FirFilter sharpeningFilter;
    duvo::MapScale logToLinearMap;
    duvo::MapScale linearToLogMap;
    bool logDomain = false;
    double lastUpdateTime = 0.0;
    double processedTime = 0.0;
    std::vector<float> binFrequencies;

    TypedProcessorParameter<float, void> swirl;  // id 14, %
    TypedProcessorParameter<float, void> bloom;  // id 15, %
    TypedProcessorParameter<float, void> spread; // id 12, %
    PanningParameters reverbPanning;             // ids 81-86, %

private:
    // Feedback magnitudes for an explicit reverb time (the state update's snapshot).
    Signal32 computeFeedbackMagnitudes(std::vector<float> const& frequencies, float reverbTimeSeconds);
    // Rises at the bloom rate (gain gb per hop) towards in, falls at gain gr per hop, then multiplies by
    // the feedback magnitudes.
    void followEnvelope(Signal32& env, float const* in, float gb, float gr);
    // Envelope (either domain) on the bin grid, times gain and the equaliser response, into out.
    void toOutputMagnitudes(Signal32 const& env, float gain, Signal32& out);
    // After new feedback magnitudes: scales the envelopes down where the new setting lifts a band less
    // above its input than the previous one (previous: the old magnitudes and their reverb time).
    void limitEnvelopeLift(Signal32 const& previous, float previousReverbTime);
    // A signal of the pool that nothing else shares (a queue has let go of it), viewed as channels x
    // samples; a new one joins the pool only while the queues still hold every other.
    static Signal32& takeFreeChunk(std::vector<Signal32>& pool, int channels, int samples);

    // Reverb time (s) that the broadband decay, the output gain and feedbackMagnitudes were computed
    // for; changes only together with feedbackMagnitudes.
    float appliedReverbTime = 2.0f;

    // The accepted format (setFormat may leave the base holding a refused one).
    int inputChannels = 0;
    int outputChannels = 0;
    double sampleRate = 0.0;

    // Speaker geometry, built in setFormat.
    std::vector<char> inputIsLfe;
    std::vector<char> outputIsLfe;
    std::vector<float> outputX;
    std::vector<std::array<float, 3>> inputPositions;
    std::vector<std::array<float, 3>> outputPositions;

    // Per-hop buffers, sized in setFormat.
    Signal32 magnitude;                      // M, 1 x bins
    Signal32 power;                          // |X_c|^2, 1 x bins
    Signal32 magnitudesA;                    // A, 1 x bins
    Signal32 magnitudesB;                    // B, 1 x bins
    Signal32 logInput;                       // I on the log grid, 1 x cells
    Signal32 difference;                     // 1 x max(bins, cells)
    Signal32 bounded;                        // 1 x max(bins, cells)
    ComplexSignal32 outputSpectrum;          // Y, outCh x bins
    ComplexSignal32 sideSpectrum;            // C and scratch, 2 x bins
    std::list<ComplexSignal32> spareSpectra; // consumed noise spectra, reused by generateNoiseSpectrum
    std::vector<Signal32> noiseChunks;       // stores of the noise stream, reused once the queue let go
    std::vector<Signal32> hopBlocks;         // stores of finished hops, reused once the queue let go
    std::vector<Signal32> inputChunks;       // copies of the input blocks, reused once the queue let go
    Signal32 processOutput;                  // the block process returns, reused when the caller let go
    std::vector<char> changedFlags;          // per parameter id, taken at the start of a full update
};

} // namespace duvo::audio
