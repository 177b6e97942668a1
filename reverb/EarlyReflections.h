#pragma once

#include "core/BaseAudioProcessor.h"
#include "core/FirFilter.h"
#include "core/Signal.h"
#include "core/TypedProcessorParameter.h"
#include "reverb/BaseLateReverb.h"
#include "reverb/EarlyReflectionsType.h"
#include "reverb/Panning.h"
#include "reverb/PanningParameters.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace duvo::audio
{

// The early reflections: one multichannel convolution whose responses (one per output speaker, one
// channel per input speaker) are built once, in setFormat, from one of 15 reflection patterns. Each
// reflection is a burst of equalised noise placed at a time, level and lateral spread given by the
// pattern, scaled by the room size, decayed by the reverb time, weighted by the distance between input
// and output speaker and by the early-reflection panning, and added onto the late reverb's own onset.
// Low-frequency-effects speakers take no part: their noise is silence, and responses that are all zero
// (theirs, or those of an output whose panning gain is 0) are left out of the convolution. Changing a
// parameter afterwards changes nothing audible until the next setFormat: the engine builds a new object
// and crossfades to it.
//
// Parameters (engine ids): 4 "ER Boost" (dB), 7 "EarlyReflectionsType", 8 "Reverb Time" (s), 10 "Room Size"
// (%), 87-92 the early-reflection pans and divergences (%). This object's own names for 4 and 8 are
// "EarlyReflectionsLevel" and "ReverbTime".
//
// Threads and allocation: construction, setFormat (the build: noise, equalisation, responses, partition
// spectra, FFT plans) and setDelayLine allocate: update-sequencer or message thread, never the audio
// thread. process and reset run on the processing thread; setFormat, reset and process exclude each other
// through the object's recursive mutex, so rebuilding the current object blocks its processing for the
// length of the build. process allocates only its result when the caller still holds the previous one.
// setLateReverb, setDelayLine and the getters take no lock: call them while no other thread uses the
// object. A build takes no lock of the late reverb.
//
// Every creator sets a late reverb before the first setFormat; a build without one uses unequalised noise
// and no onset of its own.
class EarlyReflections : public BaseAudioProcessor
{
public:
    // Interval of the convolver's load distribution.
    static constexpr int loadDistributionInterval = 4;

    EarlyReflections();
    ~EarlyReflections() override;

    // The late reverb whose equaliser, minimum length and onset the next build uses; not owned.
    void setLateReverb(BaseLateReverb* reverb);

    // Stores both formats; with equal sample rates and at least one speaker on each side also builds the
    // responses, resets the convolver, clears every parameter's changed flag and returns true. Otherwise
    // returns false and keeps the previous responses.
    bool setFormat(AudioFormat const& input, AudioFormat const& output) override;

    // Clears the convolver's history and pending output.
    void reset() override;
    // Stores the announced block length and prepares the convolver and the work signals for blocks up to
    // that long, of any length (allocates: not on the audio thread). setFormat prepares for the length
    // announced before it.
    void setEstimatedBlockSize(int blockSize) override;

    // One channel per output speaker, the input's length: output o is the sum over input channels i of
    // input i convolved with channel i of response o, without latency. Bypassed: silence.
    Signal32 process(Signal32 const& input, bool bypassed) override;
    using BaseAudioProcessor::process;

    // Resets the convolver and makes `history` (input layout) the input that preceded the next block.
    void setDelayLine(Signal32 const& history);
    // Where the convolver asks for the block partitions it lacks while it plays live (see
    // FirFilter::LengthDesk); set before setFormat, while the object does not process.
    void setLengthDesk(FirFilter::LengthDesk* desk) { convolver.setLengthDesk(desk); }
    // The object is handed to the thread that plays it, or leaves play (FirFilter::joinLengthDesk and
    // leaveLengthDesk): on that thread; allocate nothing.
    void joinLengthDesk() { convolver.joinLengthDesk(); }
    void leaveLengthDesk() { convolver.leaveLengthDesk(); }
    // While the processing thread catches the object up (FirFilter::setCatchingUp).
    void setCatchingUp(bool catchingUp) { convolver.setCatchingUp(catchingUp); }
    // Which block lengths setFormat's build prepares the convolver for (every one by default; a rebuild
    // replacing the object in force: those the host has played). setEstimatedBlockSize prepares every one.
    void setBlockLengthsPrepared(FirFilter::BlockLengths lengths) { preparedLengths = lengths; }

    // The span [from, to) of the engine's input stream this object has already heard when it was primed
    // off the processing thread (both -1 when it was not). Set by the builder before hand-over.
    void setPrimedSpan(std::int64_t from, std::int64_t to)
    {
        primedFrom = from;
        primedTo = to;
    }
    std::int64_t getPrimedFrom() const { return primedFrom; }
    std::int64_t getPrimedTo() const { return primedTo; }

    // Response length of the last build in samples (0 before the first).
    int getNumOfSamplesInIR() const { return numOfSamplesInIR; }
    // The response length of a build of pattern typeIndex at a "Room Size" (percent) and rate, for a late
    // reverb whose onset needs minimumLength samples; and the longest of any build at that rate. Pure.
    static int responseLength(int typeIndex, float roomPercent, double fs, int minimumLength);
    static int longestResponseLength(double fs, int minimumLength);

    // The responses of the last build: one per output speaker, one channel per input speaker each.
    std::vector<Signal32> const& getImpulseResponses() const { return impulseResponses; }

private:
    // Builds the responses and loads the convolver. Called only by setFormat.
    void updateEarlyReflections();
    // Keeps the responses that are not all zero and loads them into the convolver.
    void loadConvolver();
    // The result and the compacted input for blocks of the announced length (allocates).
    void prepareWorkSignals();

    std::recursive_mutex mutex;
    BaseLateReverb* lateReverb = nullptr;
    FirFilter convolver;
    FirFilter::BlockLengths preparedLengths = FirFilter::BlockLengths::every;
    int numOfSamplesInIR = 0;
    std::int64_t primedFrom = -1;
    std::int64_t primedTo = -1;
    Panning panner;

    TypedProcessorParameter<float, void> reverbTime;
    TypedProcessorParameter<float, void> roomSize;
    TypedProcessorParameter<float, void> level;
    TypedProcessorParameter<EarlyReflectionsType, void> type;
    PanningParameters panning;

    // The built responses, and which output and input channels carry any of them: the convolver holds
    // only active outputs and active input channels, so silent speakers (the LFE) cost nothing.
    std::vector<Signal32> impulseResponses;
    std::vector<int> activeOutputs;
    std::vector<int> activeInputs;
    int numInputsLoaded = 0;
    bool allInputsLoaded = true; // the convolver's inputs are the input channels in order
    Signal32 compactInput;       // scratch: the active input channels of a block
    Signal32 output;             // the result store, reused from block to block
    // The used input channels of a priming history, kept from load to load.
    Signal32 primingHistory;
};

} // namespace duvo::audio
