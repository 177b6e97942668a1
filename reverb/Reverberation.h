#pragma once

#include "core/AudioFormat.h"
#include "core/BaseAudioProcessor.h"
#include "core/BaseAudioWriter.h"
#include "core/Delay.h"
#include "core/FirFilter.h"
#include "core/FourierTransform.h"
#include "core/ProcessingInfo.h"
#include "core/RetirementBin.h"
#include "core/Signal.h"
#include "core/SignalQueue.h"
#include "core/ThreadPool.h"
#include "core/Variant.h"
#include "reverb/AnalyzerOutputList.h"
#include "reverb/BaseLateReverb.h"
#include "reverb/BlockProfiler.h"
#include "reverb/DispersionStage.h"
#include "reverb/EarlyReflections.h"
#include "reverb/EarlyReflectionsRebuilder.h"
#include "reverb/EarlyReflectionsSlot.h"
#include "reverb/FdnReverb.h"
#include "reverb/GainRamp.h"
#include "reverb/HistoryRing.h"
#include "reverb/InputCapture.h"
#include "reverb/InputGuard.h"
#include "reverb/InputModulation.h"
#include "reverb/LatencyPipeline.h"
#include "reverb/OutputMix.h"
#include "reverb/Panning.h"
#include "reverb/PreDelays.h"
#include "reverb/RandomReverb.h"
#include "reverb/ReverbParameterTable.h"
#include "reverb/ReverberationParameters.h"
#include "reverb/SilenceGate.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace duvo::audio
{

// The complete multichannel reverb: both late reverbs, the early reflections, pre-delays, input
// modulation, stereo spread, dispersion, the ramped gains of the dry, reverb and early-reflection paths
// and the analyzer outputs, as one processor with the 93 parameters of ReverbParameterTable.
//
// Life cycle: construct, setFormat (message thread; allocates, plans FFTs), then process per host block.
// Parameter changes are stored at once (atomics, any thread) and applied by the state update at the start
// of a block, at most every 0.1 s of audio; a change that shapes the early reflections builds a new
// EarlyReflections object on the update-sequencer thread from the engine's own values (the late reverb's
// onset too), which the processing thread collects and crossfades to, or takes over at once while the
// engines rest. With a non-zero latency (512, 1024 or 2048 samples) blocks are cut into chunks of half
// the latency and processed on a one-worker pool while the host's next block arrives.
//
// Threads and locks:
// - process: the host's audio thread. With latency 0 the block is processed there, otherwise in chunks on
//   the pool, or there too when a chunk it needs at once has not been started (LatencyPipeline).
// - setFormat, reset, analyzer registration, setLatency, applyProcessorProperty, clearProcessingQueue:
//   the message thread. setFormat and setLatency wait for the chunks on the pool; setFormat also waits for
//   a rebuild that is running, since that reads the late reverb it reformats.
// - The update sequencer's thread runs early-reflection rebuilds; the pool's worker runs chunks.
// - setParameterValue: any thread; it takes no engine lock, and nothing the processing thread waits for.
//   The early reflections in force belong to the processing thread; other threads forward values to them
//   through a published reference (EarlyReflectionsSlot) when its guard is free, a thread that plays
//   blocks (or finds the guard taken) through the processing thread's next block: none waits for it.
// - Lock order: queueMutex, then rebuildMutex, then stateMutex; the engines' and the analyzers' own locks
//   are leaves inside these. Nobody asks for queueMutex while holding stateMutex. processBlock holds
//   stateMutex for the whole block.
// - The audio thread never waits for a lock or guard that another thread holds: it only tries queueMutex
//   (latency mode) and stateMutex (latency 0), and a block that finds either taken (a reset, format or
//   latency change on the message thread) comes out silent and is counted (getNumOfSkippedBlocks); the
//   next block tries again. It only tries the guard of the published early reflections too, and publishes
//   at a later block when it is taken. The rebuild thread takes neither lock, the rebuilds are handed over
//   lock-free (UpdateSequencer), and the analyzer outputs are a lock-free list.
// Allocation on the processing thread: none once set up (setFormat sizes the pre-delays, the modulation,
// the spread, gain, silence and crossfade work signals, the histories and the captures for the longest block,
// the deepest modulation and the longest early-reflection response), whatever the parameters do, apart from
// a block longer than any announced and a caller that keeps the returned block. Rebuilt early reflections
// and redesigned dispersion filters arrive built and primed with the newest input from their update
// threads (through the input and wet captures); the processing thread only adds the blocks since, and
// primes them itself only as a counted fallback (getNumOfPrimingFallbacks). What it lets go of is retired.
class Reverberation : public BaseAudioProcessor
{
public:
    // Processor properties the product processor forwards to applyProcessorProperty.
    static constexpr int latencyPropertyId = 8192;
    static constexpr int dryPanningPropertyId = 8193;
    // Blocks up to this length, or up to the announced one when that is longer, are prepared for in
    // setFormat (histories, captures, modulation, the latency pipeline).
    static constexpr int longestPreparedBlock = 8192;
    // Input level at or below which a block counts as silent.
    static constexpr float silenceThreshold = 2.5e-6f;
    // Shortest interval between two applied state updates, in seconds of processed audio.
    static constexpr double updateInterval = BaseLateReverb::updateInterval;
    // The longest "Pre-Delay" the delay lines are prepared for, in milliseconds.
    static constexpr double maxPreDelayMs = PreDelays::longestDelayMs;
    // Input samples beyond this magnitude (+60 dBFS) are limited to it at the entry, so that no feedback
    // path, envelope, spectrum or filter can overflow; NaN and infinite samples are taken as silence.
    static constexpr float maxInputMagnitude = 1000.0f;

    explicit Reverberation(bool fullParameterSet);
    ~Reverberation() override;

    Reverberation(Reverberation const&) = delete;
    Reverberation& operator=(Reverberation const&) = delete;

    // Formats both late reverbs, the early reflections, the modulation and the panning and resets; false
    // (engines unchanged, output silent until a later call succeeds) for unequal or non-positive sample
    // rates or a layout without channels.
    bool setFormat(AudioFormat const& in, AudioFormat const& out) override;
    // The host's block length: the delay network, the early reflections (also every rebuild) and the
    // dispersion filter prepare their convolutions for it, now and at each setFormat, so that blocks
    // of that length allocate nothing there from the first one on. A rebuild finished for the length
    // before is asked for again. Message thread; allocates.
    void setEstimatedBlockSize(int blockSize) override;
    ProcessingInfo getProcessingInfo() const override;
    // The silence gate's own figure: 4 x "Reverb Time" + 1 s + "Pre-Delay"; infinite while "Freeze" is on.
    double getTailLengthSeconds() const override;
    bool allowChannelCountChange() const override;
    // Stores the value, then forwards the caller's value to the current early reflections and late
    // reverb when they own the id; during a settings change (a preset, a restored state) the whole
    // setting is forwarded once it is complete instead. Any thread; takes no engine lock and waits for no
    // guard. On a thread that plays blocks (automation), or while another thread reads the published early
    // reflections, the early reflections in force get the value at the processing thread's next block.
    void setParameterValue(int id, float value, void* sender, bool notify) override;
    // Clears every engine, the history and the gain ramps, installs the dispersion response of the current
    // "Dispersion" and empties the latency pipeline (a chunk on the pool is waited for and dropped).
    // Message thread (designs the response first, outside the locks); not on the pool's worker.
    void reset() override;
    // One host block in the input layout; returns the output layout. With latency 0 the same length,
    // otherwise a multiple of latency / 2 samples (possibly none). A block that finds the engine locked by
    // another thread is skipped: as many silent samples (none when the block is longer than
    // longestPreparedBlock or the layout wider than maxSkippedChannels).
    Signal32 process(Signal32 const& input, bool bypassed) override;
    std::string getName() const override;
    // Offline, a block whose state update asks for new early reflections or a new dispersion response
    // waits for them and puts them in force in that block (the late reverbs do the same with their own
    // designs), so that an export sounds like playback and does not depend on how busy the machine is.
    // Live, nothing waits. Any thread.
    void setNonRealtime(bool offline) noexcept override;

    // One block of the input format, processed at once (the audio thread or the pool's worker). NaN and
    // infinite input samples count as silence and larger ones are limited to maxInputMagnitude, for the
    // dry path, the bypass and the engines alike: the output is finite whatever comes in.
    Signal32 processBlock(Signal32 const& input, bool bypassed);

    // Writers get every output block, newest registration first, on the processing thread. Not owned; no
    // duplicate check (at most AnalyzerOutputList::capacity entries, std::length_error beyond); remove drops
    // every entry of the writer and returns once no block in progress can still call it. Any thread but
    // the processing thread; neither waits for a block nor blocks one.
    void addLevelAnalyzerOutput(BaseAudioWriter* writer);
    void removeLevelAnalyzerOutput(BaseAudioWriter* writer);

    // Waits for every chunk on the pool (a failed one is reported on std::cerr), empties the input
    // waiting for a chunk and drops an early-reflection rebuild that has not started or not been collected.
    void clearProcessingQueue();

    // 0, 512, 1024 or 2048 samples; anything else throws std::invalid_argument and changes nothing.
    // Creates the pool the first time a non-zero latency is chosen and empties the processing queue; a
    // rebuild that the change dropped is posted again. Message thread.
    void setLatency(int samples);
    // The latency in force: changes only through setLatency (message thread), so a host frame polls it there
    // (or through getProcessingInfo, equally lock-free) and never has to report it from the audio thread.
    int getLatency() const { return latency.load(); }
    // The dry path's stereo mode: true spreads L and R only onto speakers at exactly their positions.
    void setLegacyDryPanning(bool legacy) { legacyDryPanning.store(legacy); }
    bool isLegacyDryPanning() const { return legacyDryPanning.load(); }
    // The product processor's onPropertyChanged forwards here: latencyPropertyId (int) goes to
    // setLatency, dryPanningPropertyId (int) sets legacy dry panning for 1 and clears it otherwise; other
    // ids are ignored. A non-int value for either id throws std::runtime_error from Variant::get. A refused
    // latency puts the stored latency property back to the latency in force before it throws.
    void applyProcessorProperty(int id, Variant const& value);

    // Designs the dispersion response for the current "Dispersion" and input rate into
    // the pending dispersion response (getPendingDispersionResponse). Allocates; called with the state lock
    // held (off the audio thread).
    void updateDispersionFilter();
    // The dispersion response (one channel) for a dispersion in percent at a sample rate. Allocates.
    static Signal32 designDispersionResponse(float dispersion, double rate);

    // The input in the output layout (the input itself when the layouts are equal).
    Signal32 convertChannelFormat(Signal32 const& input);
    // Narrows the full-range channels toward their mono sum: amount 1 leaves them, 0 makes them equal.
    Signal32 applyStereoSpread(Signal32 const& signal, float amount);
    // Channel c scaled by gains[c], ramped from previousGains[c] over the block where they differ.
    Signal32 applySmoothScaling(std::vector<float> const& gains, std::vector<float> const& previousGains,
                                Signal32 const& signal);

    // Tells `profiler` (null: nobody) where each block spends its time; see BlockProfiler. Not owned; set
    // or clear it while no block is processed.
    void setBlockProfiler(BlockProfiler* profiler);
    // The spectral reverb (its hop records), for measuring.
    RandomReverb const& getSpectralReverb() const { return randomReverb; }

    // Read-outs for the owner and tests (processing thread or while nothing processes).
    ReverberationParameters& getParameters() { return parameterSet; }
    // The early reflections in force as published (a block after they were put in force at the latest).
    // Not on a thread that plays blocks.
    std::shared_ptr<EarlyReflections> getEarlyReflections() const { return earlyReflectionsSlot.load(); }
    BaseLateReverb* getLateReverb() const { return lateReverb.load(); }
    int getPreDelaySamples() const { return preDelays.getDelaySamples(); }
    std::vector<float> const& getDryGains() const { return outputMix.getGains().current(OutputGains::dry); }
    std::vector<float> const& getReverbGains() const
    {
        return outputMix.getGains().current(OutputGains::reverb);
    }
    std::vector<float> const& getEarlyReflectionGains() const
    {
        return outputMix.getGains().current(OutputGains::earlyReflections);
    }
    Signal32 const& getPendingDispersionResponse() const { return dispersionStage.getPendingResponse(); }
    double getProcessedTime() const { return secondsOf(processedSamples); }
    double getLastUpdateTime() const { return secondsOf(lastUpdateSamples); }
    // True while a posted rebuild has not been taken by the sequencer's thread.
    bool isRebuildPending();
    // True while a rebuild is posted or being built. Any thread.
    bool isRebuildUnderWay() const { return rebuilder.isPending() || rebuilder.isBuilding(); }
    // True once setFormat has succeeded (and no later call failed).
    bool isFormatValid() const { return formatValid.load(); }
    // Early-reflection rebuilds posted since construction.
    int getNumOfRebuildsPosted() const { return rebuilder.getNumOfPosted(); }
    // Early-reflection rebuilds finished on the update thread since construction; each is taken in by the
    // processing thread's next block (crossfaded where the engines sound, at once where they rest). Any
    // thread.
    int getNumOfRebuildsFinished() const { return rebuilder.getNumOfFinished(); }
    // Collected early-reflection rebuilds and dispersion responses that the processing thread had to prime
    // itself (their priming on the update thread fell too far behind the input, or the engine was reset
    // meanwhile): the costly fallback.
    int getNumOfPrimingFallbacks() const
    {
        return earlyReflectionsSlot.getNumOfPrimingFallbacks() + dispersionStage.getNumOfPrimingFallbacks();
    }
    // True while an early-reflection rebuild, a dispersion design or an equaliser design is asked for, being
    // built or waiting to be taken. Any thread.
    bool isUpdateUnderWay() const
    {
        return rebuilder.isBusy() || dispersionStage.isDesignUnderWay() || fdnReverb.isDesignUnderWay();
    }
    // Block partitions asked of each length desk since construction: the early reflections', the network's
    // output equaliser's and dispersion's (a held block length without one asks once; see
    // FirFilter::LengthDesk). Any thread.
    struct LengthRequests
    {
        long earlyReflections = 0;
        long equalizer = 0;
        long dispersion = 0;
    };
    LengthRequests getNumOfLengthRequests() const
    {
        return {rebuilder.getLengthDesk().getNumOfRequests(), fdnReverb.getLengthDesk().getNumOfRequests(),
                dispersionStage.getLengthDesk().getNumOfRequests()};
    }
    // Blocks whose input held NaN or infinite samples (taken as silence), and blocks whose input was only
    // limited to maxInputMagnitude, since construction. Any thread.
    long long getNumOfNonFiniteInputBlocks() const { return inputGuard.getNumOfNonFiniteBlocks(); }
    long long getNumOfLimitedInputBlocks() const { return inputGuard.getNumOfLimitedBlocks(); }
    // Blocks that came out silent because another thread held the engine (see process). Any thread.
    long long getNumOfSkippedBlocks() const { return skippedBlocks.load(); }
    // The widest layout a skipped block is answered with silence for.
    static constexpr int maxSkippedChannels = 16;

protected:
    // Ends every background activity that reads this processor: the pool's chunks, a running rebuild
    // (waited for) and the two threads. A derived processor calls it first in its own destructor, so no
    // thread sees its members being destroyed; afterwards only destruction may follow. Idempotent.
    void stopBackgroundThreads();

    // Applies stored parameter changes (at most every 0.1 s of audio, not while a rebuild waits to be
    // taken, and never part of a setting being applied: live it leaves them for a later block, offline it
    // waits for the setting). Processing thread, with the state lock held.
    void updateState();
    // Waits for every chunk on the worker and drops its output (a failure is reported on std::cerr here,
    // off the audio thread). Takes the queue lock; never call it holding the state lock.
    void waitForPendingBlocks();

    // A whole setting has been applied: its values go to the current early reflections and late reverb
    // (on the thread that ended the setting). A derived processor (a test) may act before them and then
    // call this.
    void settingsChangeEnded() override;

    // The early-reflection rebuilds (a test may post jobs of its own there), and the early reflections in
    // force (a test may hold the guard other threads read them under).
    EarlyReflectionsRebuilder& getRebuilder() { return rebuilder; }
    EarlyReflectionsSlot& getEarlyReflectionsSlot() { return earlyReflectionsSlot; }

    std::recursive_mutex stateMutex;
    std::recursive_mutex queueMutex;
    // What the processing thread lets go of (replaced early reflections and responses), released by the
    // update threads and the message thread.
    RetirementBin retirementBin;
    // Input samples waiting for a whole latency chunk (queue lock).
    std::int64_t getNumOfQueuedLatencyInput() const { return latencyPipeline.getNumOfQueuedInput(); }
    AnalyzerOutputList levelAnalyzerOutputs;
    std::atomic<bool> legacyDryPanning{false};
    std::atomic<std::int32_t> latency{0};
    std::unique_ptr<ThreadPool> threadPool;

private:
    // reset() without the latency pipeline and without a new dispersion response: what the first bypassed
    // block does on the processing thread. Every engine, history, capture, ramp and timer starts from
    // silence; the responses and filters stay. State lock held; allocates and frees nothing.
    void clearEngines();
    // Tells every worker that may be asleep that work may come soon. Not on the host's audio thread.
    void rouseWorkers();
    // Silence for a block the processing thread skipped (never allocates; empty beyond its reservation).
    Signal32 skippedBlock(int numSamples);

    // Sizes the chunk accumulator, the slots and the collected output for the current formats, latency and
    // block length. Queue lock held, nothing pending; allocates.
    void prepareLatencyPipeline();
    // The length of the blocks the engines process: the latency chunk, or the host's block at latency 0.
    int engineBlockSize() const;
    // Prepares the convolving engines (and the builds to come) for engineBlockSize. Queue and state locks
    // held, and the rebuild lock where a build may read the length; allocates.
    void prepareEngineBlocks();
    // The worker's loop (runs as the pool's one long task until stopBackgroundThreads).
    void runChunkWorker();
    // One latency chunk into its slot's output, on the worker or on the host's thread (onCaller).
    void processChunk(Signal32 const& input, bool bypassed, Signal32& chunkOutput, bool onCaller);

    // A block's calls to the profiler, when one is set: started at construction, ended at destruction.
    class ProfiledBlock
    {
    public:
        explicit ProfiledBlock(BlockProfiler* p) : profiler(p)
        {
            if (profiler != nullptr)
                profiler->blockStarted();
        }
        ~ProfiledBlock()
        {
            if (profiler != nullptr)
                profiler->blockEnded();
        }
        ProfiledBlock(ProfiledBlock const&) = delete;
        ProfiledBlock& operator=(ProfiledBlock const&) = delete;
        void stageEnded(BlockProfiler::Stage stage) const
        {
            if (profiler != nullptr)
                profiler->stageEnded(stage);
        }

    private:
        BlockProfiler* profiler;
    };

    // The late reverb and the early reflections of one block (input already guarded), with a rebuilt
    // early-reflections object taken in; pre-delayed, spread and scaled by their gains into the mix's wet
    // signal.
    void processWet(Signal32 const& input, bool offline, bool prime, float preDelayMs,
                    ProfiledBlock const& profiled);
    // A block in which the engines rest (gated as silent, or bypassed after a bypassed block) takes a
    // rebuilt early-reflections object in at once, without a crossfade, so that sound coming back is
    // answered by the reflections of the setting in force, however long it rested.
    void takeRebuildAtRest(bool offline);
    // Every value of ours that the engine also has, as it stands now (no notification).
    void forwardCurrentValues(BaseAudioProcessor& engine);
    // The late reverb "Algorithm" selects.
    BaseLateReverb& chosenLateReverb();
    // Points lateReverb at the engine "Algorithm" selects and hands it the current values; false when it
    // was already current.
    bool switchLateReverb();
    // Posts an early-reflection rebuild with the current late reverb (replacing one not yet taken).
    void postRebuild();
    // Pre-delay in samples from "Pre-Delay" and the input rate.
    void updatePreDelay();
    void writeToAnalyzers(Signal32 const& output);

    std::mutex rebuildMutex; // held by a running rebuild job and by setFormat
    std::atomic<BlockProfiler*> profiler{nullptr};
    // The latency pipeline (queue lock).
    LatencyPipeline latencyPipeline;
    bool chunkWorkerStarted = false;
    bool lastBlockBypassed = false;
    // Time is kept in samples so that the 0.1 s gate is exact; the seconds derive from them.
    std::int64_t processedSamples = 0;
    std::int64_t lastUpdateSamples = 0;
    // Samples of processed audio in seconds at the current rate (0 before a rate is known).
    double secondsOf(std::int64_t samples) const
    {
        return sampleRate > 0.0 ? static_cast<double>(samples) / sampleRate : 0.0;
    }
    std::atomic<bool> formatValid{false};
    std::atomic<int> numOutputChannels{0};
    double sampleRate = 0.0;
    // The current early reflections with the input that primes their rebuilds, and their rebuilds.
    EarlyReflectionsSlot earlyReflectionsSlot;
    EarlyReflectionsRebuilder rebuilder;
    std::atomic<BaseLateReverb*> lateReverb{nullptr};
    RandomReverb randomReverb;
    FdnReverb fdnReverb;
    // The dispersion of the wet signal, designed on a thread of its own.
    DispersionStage dispersionStage;
    InputModulation inputModulation;
    PreDelays preDelays;
    Panning panning;
    InputGuard inputGuard{maxInputMagnitude};
    SilenceGate silenceGate{silenceThreshold};

    // The dry conversion, the stereo spread and the gains of the three paths, with their work signals.
    OutputMix outputMix;
    std::atomic<long long> skippedBlocks{0};
    // Zeros for skipped blocks, reserved at construction and never written afterwards: a skip happens while
    // another thread may reformat everything else.
    Signal32 skippedOutput;
    // The ramps of the gains and of the crossfades to a new filter.
    GainRamp gainRamp;

    ReverberationParameters parameterSet;
};

} // namespace duvo::audio
