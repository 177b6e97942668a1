#pragma once

#include "core/AudioFormat.h"
#include "core/FirFilter.h"
#include "core/FourierTransform.h"
#include "core/MapScale.h"
#include "core/Signal.h"
#include "core/TypedProcessorParameter.h"
#include "reverb/BaseLateReverb.h"
#include "reverb/Panning.h"
#include "reverb/PanningParameters.h"
#include "reverb/SpectralFrame.h"
#include "reverb/SpectralHopScheduler.h"
#include "reverb/SpectralNoise.h"
#include "reverb/SpectralResponseDesign.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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
// Threads and allocation: the hop's work (state update, transforms, envelopes, overlap-add) runs on a
// worker thread of this object's own, in hop order, a hop ahead of when its output is first heard: the
// frame that an input hop completes is first heard one hop later, so the processing thread only copies
// input in, snapshots the parameter values the hop uses, and copies finished output out. When a hop is
// due and the worker has not started it, the processing thread runs it itself (a counted fallback, the
// same computation, so the output does not depend on who ran it); when the worker is running it, the
// processing thread waits for it (counted). A hop that redesigns the responses is never run on the
// processing thread (it allocates): when the worker has not started it, the processing thread wakes it and
// waits, rather than waiting for its next look. The worker runs at real-time priority where the system
// grants it, so such a wait lasts no longer than that hop's own work. Each hop runs
// with flush-to-zero on, whoever runs it. Rendering faster than real time therefore gives the same output
// as real time.
//
// Its parts: SpectralHopScheduler runs the hops, SpectralFrame does a frame's spectral work, SpectralNoise
// keeps the noise spectra, SpectralResponseDesign makes the kernels, windows, maps and responses.
//
// construction and setFormat allocate (FFT plans, windows, maps) and setFormat stops and restarts the
// worker: message thread, under the engine's state lock. reset and process allocate nothing after
// warm-up (a returned block that the caller keeps past the next call is copied instead of overwritten)
// and may run on the processing thread; reset hands the clearing of the hop state to the next hop.
// getEarlyReflectionsIRs allocates its result and runs on the rebuild thread while process runs; it
// takes no lock and reads only sizes, the speaker geometry and parameter values (those of the
// early-reflection settings, see BaseLateReverb).
class RandomReverb : public BaseLateReverb
{
public:
    RandomReverb();
    ~RandomReverb() override;

    // Sets up sizes, windows, maps, kernels and a new noise seed, then resets. Refuses (false, nothing
    // changed here) formats with different or non-positive sample rates, or without channels.
    bool setFormat(AudioFormat const& input, AudioFormat const& output) override;
    // Starts afresh: the next hops see hop + frame samples of silence before the next input, with silent
    // envelopes and overlap-add and three fresh noise spectra. Processing thread allowed: the clearing
    // itself runs with the next hop.
    void reset() override;
    void rouseWorkers() override { hops.rouse(); }
    // The host's thread that plays the blocks (its hop worker runs just below it), also when the blocks
    // reach this reverb on another worker. Real-time safe.
    void noteHostThread() { hops.noteHostThread(); }
    // input: the input format's channel count (a block of another width is conformed: missing channels
    // silent, extra ones dropped), any length; returns the output format's channel count, the same
    // length. The flag is ignored. Before a successful setFormat it returns silence.
    Signal32 process(Signal32 const& input, bool bypassed) override;
    // Prepares the returned block for blocks of this length (now when formatted, and at every setFormat).
    // Not while process runs.
    void setEstimatedBlockSize(int blockSize) override;

    // hop + frame samples.
    int getMinimumEarlyReflectionLength() const override;
    // Decaying noise onsets: for output o and input i, row i of result o is noise[o] row i shaped to the
    // late path's onset (delay by speaker distance and room size, fade in, reverb-time decay, fade out
    // over the last half frame, zero from hop + frame on).
    std::vector<Signal32> getEarlyReflectionsIRs(std::vector<Signal32> const& noiseSignals) override;

    // Takes parameter changes for the next hop, at most once per 0.1 s of processed audio unless the
    // responses were never made. Processing thread.
    void updateState();
    // Per-hop decay of each frequency relative to the broadband one, from the current reverb time and
    // decay equaliser (1 where the equaliser is flat). Allocates; any thread.
    Signal32 getFeedbackMagnitudes(std::vector<float> const& frequencies);

    // Updates the envelopes from the input magnitude m (1 x bins) with the current parameter values and
    // writes the output magnitudes a and, when wide, b (1 x bins each). Finishes the hops under way
    // first; not while another thread calls process.
    void processMagnitudes(Signal32 const& m, Signal32& a, Signal32& b, bool wide);

    // Runs or waits for every hop handed over so far (afterwards the worker is idle until the next
    // process call). Processing thread, or any thread while process is not running.
    void finishPostedHops();
    // Hops the processing thread ran itself because the worker had not started them, and times it
    // waited for the worker to finish a hop that was due. Any thread.
    long long getNumOfInlineHops() const { return hops.getNumOfInlineHops(); }
    long long getNumOfWorkerWaits() const { return hops.getNumOfWorkerWaits(); }
    // Hops published so far, and when and where hop `sequence` ran (for measuring; any thread).
    std::int64_t getNumOfPostedHops() const { return hops.getNumOfPosted(); }
    SpectralHopScheduler::HopRecord getHopRecord(std::int64_t sequence) const
    {
        return hops.getHopRecord(sequence);
    }

    int getHopSize() const { return hopSize; }
    int getFrameSize() const { return frameSize; }
    int getFftSize() const { return fftSize; }
    int getNumOfLogCells() const { return linearToLogMap.getNumOfEntries(); }
    // The next three describe the hop state: they finish the hops under way first (see
    // finishPostedHops).
    bool isLogDomain();
    std::size_t getNumOfNoiseSpectra();
    // Input samples held for frames still to be made, counting the hop + frame of silence after a reset.
    std::int64_t getNumOfQueuedInputSamples() const;

    SpectralNoise noise;
    Panning panning;
    int frameSize = 0;
    int fftSize = 0;
    int hopSize = 0;
    FourierTransform fourierTransform;
    Signal32 envelope;
    Signal32 wideEnvelope;
    Signal32 feedbackMagnitudes;
    Signal32 equalizerResponse;
    Signal32 analysisWindow;
    Signal32 synthesisWindow;
    Signal32 inputFrame; // the last frame of input, inCh x frame (the hop state's own copy)
    ComplexSignal32 inputSpectrum;
    Signal32 inverseFrame;
    Signal32 outputFrame;
    Signal32 paddedInputFrame;
    Signal32 overlapBuffer;
    FirFilter smoothingFilter;
    FirFilter sharpeningFilter;
    duvo::MapScale logToLinearMap;
    duvo::MapScale linearToLogMap;
    bool logDomain = false;
    // Samples processed since the last reset and at the last state update (the update pace's clock).
    std::int64_t lastUpdateSamples = 0;
    std::int64_t processedSamples = 0;
    std::vector<float> binFrequencies;

    TypedProcessorParameter<float, void> swirl;  // id 14, %
    TypedProcessorParameter<float, void> bloom;  // id 15, %
    TypedProcessorParameter<float, void> spread; // id 12, %
    PanningParameters reverbPanning;             // ids 81-86, %

private:
    // The parameter values one hop works with, taken on the processing thread (by id), and one hop of
    // work (see SpectralHopScheduler).
    using Values = SpectralHopScheduler::Values;
    using HopJob = SpectralHopScheduler::Job;
    static constexpr int numJobs = SpectralHopScheduler::numJobs;

    // Length of a hop in seconds (single precision, as every per-hop gain uses it).
    float hopSeconds() const;
    // The hop work (any thread that holds the claim of the hop): a cancelled hop only takes its update.
    void runClaimedHop(HopJob& job, bool cancelled);
    void runHop(HopJob& job);
    void clearHopState();
    void applyUpdate(HopJob const& job);
    void updateSwirlFilter(float swirlPercent);
    // One frame: input spectrum X (inCh x bins) and noise spectrum Z (outCh x bins) to the output
    // spectrum (outCh x bins). The result shares a buffer that the next call overwrites.
    ComplexSignal32 processSpectrum(ComplexSignal32 const& x, ComplexSignal32 const& z, Values const& v);
    void computeMagnitudes(Signal32 const& m, Signal32& a, Signal32& b, bool wide, Values const& v);
    // Envelope (either domain) on the bin grid, times gain and the equaliser response, into out.
    void toOutputMagnitudes(Signal32 const& env, float gain, Signal32& out);
    // After new feedback magnitudes: scales the envelopes down where the new setting lifts a band less
    // above its input than the previous one (previous: the old magnitudes and their reverb time).
    void limitEnvelopeLift(Signal32 const& previous, float previousReverbTime, float spreadPercent);
    // Makes the returned block for the announced block length.
    void prepareOutputBlock();

    // Reverb time (s) that the broadband decay, the output gain and feedbackMagnitudes were computed
    // for; changes only together with feedbackMagnitudes.
    float appliedReverbTime = 2.0f;

    // The accepted format (setFormat may leave the base holding a refused one).
    int inputChannels = 0;
    int outputChannels = 0;
    double sampleRate = 0.0;

    // Speaker geometry and the designs; the per-frame work and its buffers (sized in setFormat).
    SpectralResponseDesign responses;
    SpectralFrame frameWork;
    Signal32 processOutput;         // the block process returns, reused when the caller let go
    std::vector<char> changedFlags; // per parameter id, taken at the start of a full update
    Signal32 primeCells;            // scratch for a new kernel's first use, 1 x cells
    Signal32 primeBins;             // the same, 1 x bins
    bool filtersPrimed = false;
    bool wideEnvelopeRestarts = false; // the wide envelope starts at the next frame's input
    // Equaliser and decay parameters holding a hop's snapshot, for the response designs.
    std::unique_ptr<BaseLateReverb> designParameters;

    // ---- processing thread side
    void takeValues(Values& out) const;
    // Posts the next hop (sequence `posted`), with the staged update.
    void postHop(bool zeroInput);
    // Runs the hops (its worker runs this object's code: stopped first in the destructor).
    SpectralHopScheduler hops;
    std::int64_t inputSamples = 0;    // since the last reset
    std::int64_t generationStart = 0; // sequence of the first hop since the last reset
    bool generationStarted = false;
    bool resetPending = false;
    bool updateStaged = false;
    bool responsesMissing = true;
    HopJob staged; // the staged update (flags and updateValues)
};

} // namespace duvo::audio
