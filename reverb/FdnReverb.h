#pragma once

#include "core/AudioFormat.h"
#include "core/FirFilter.h"
#include "core/FirLengthDesk.h"
#include "core/RetirementBin.h"
#include "core/UpdateSequencer.h"
#include "core/IirCoefficients.h"
#include "core/IirFilter.h"
#include "core/PhaseRandomization.h"
#include "core/Signal.h"
#include "reverb/BaseLateReverb.h"

#include <array>
#include <memory>
#include <atomic>
#include <mutex>
#include <vector>

namespace duvo::audio
{

// The feedback-delay-network late reverb ("Zozaro Zozi"). Per network channel 16 delay lines, each with
// a decay gain and a decay low and high shelf, mixed by an unnormalised 16-point Hadamard transform
// (times the 0.25 of the line gains: energy-preserving) with the input fed into every line. The network
// is 1, 2 or 4 channels wide; between other layouts the input is down-mixed onto it and its output
// up-mixed onto the output speakers by their positions. A phase-randomised FIR per output channel
// applies the output and input equalisers and decorrelates the outputs.
//
// The tail is independent of how the input is cut into blocks: a block is processed in frames no longer
// than the shortest line, so every sample a frame reads was written before it.
//
// Threads and allocation: the constructor and setFormat allocate and plan FFTs (message thread);
// setEstimatedBlockSize allocates (message thread). process runs on the processing thread and allocates
// nothing for blocks up to the announced length, in any order: decay shelves are redesigned in place, the
// output equaliser on its designer's thread (the replaced response is released there; offline, process
// waits for it), a block partition the output equaliser lacks for a length the host holds is built there
// too (the filter's length desk), and a new room restarts the lines without clearing them in bulk. setFormat,
// reset, setEstimatedBlockSize and process exclude each other through `lock`; the two early-reflection
// queries take no lock and may run on any thread.
class FdnReverb : public BaseLateReverb
{
public:
    static constexpr int numLines = 16;
    static constexpr int maxNetworkChannels = 4;

    FdnReverb();
    ~FdnReverb() override;
    FdnReverb(FdnReverb const&) = delete;
    FdnReverb& operator=(FdnReverb const&) = delete;

    // Stores both formats; rebuilds the network when the sample rates are equal and usable (10 Hz and
    // up) and both formats have speakers (true), otherwise keeps the previous network (false).
    bool setFormat(AudioFormat const& in, AudioFormat const& out) override;
    // Silences the lines, the decay shelves and the output equaliser.
    void reset() override;
    void rouseWorkers() override { postDesigner->rouse(); }
    // Stores the announced block length and prepares the output equaliser for blocks up to that long.
    void setEstimatedBlockSize(int blockSize) override;
    // Offline, the output equaliser builds what a block length needs in place (a render never depends on
    // when the designer's thread gets round to it).
    void setNonRealtime(bool offline) noexcept override;
    // True while an equaliser design is asked for, being built or waiting to be taken. Any thread.
    bool isDesignUnderWay() const { return postDesigner && postDesigner->isBusy(); }
    // Where the output equaliser asks for the block partitions it lacks (its counts: any thread).
    FirFilter::LengthDesk const& getLengthDesk() const { return lengthDesk; }
    // One block of the input format's channels in, the output format's channels out, same length.
    // A bypassed block gives silence and leaves the network where it was.
    Signal32 process(Signal32 const& x, bool bypassed) override;

    // The network's first output comes after its shortest line: its onset in the early response (the
    // given noise, decaying at the reverb time, as loud as the tail that follows) reaches from the start
    // to half that line past it, fading while the network's first echoes gather. So the tail meets the
    // reflections of every pattern and room size. Any thread; no lock: both read the set-up of the last
    // setFormat (not while it runs) and atomic parameter values (those of the early-reflection settings,
    // see BaseLateReverb).
    int getMinimumEarlyReflectionLength() const override;
    std::vector<Signal32> getEarlyReflectionsIRs(std::vector<Signal32> const& irs) override;

    // Read-outs of the current set-up (processing thread, or while nothing processes).
    // N: 1, 2 or 4 (0 before the first accepted format).
    int getNumOfNetworkChannels() const { return numNetworkChannels; }
    // True when the input is down-mixed onto the network and its output up-mixed.
    bool isMixingChannels() const { return mixChannels; }
    // Length in samples of line k of network channel c.
    int getDelayLength(int channel, int line) const { return delayLengths[ringIndex(channel, line)]; }
    // Decay gain of line k per pass (0.25 times the 60 dB-in-Reverb-Time gain, 0.25 when frozen).
    float getLineGain(int line) const { return lineGains[static_cast<std::size_t>(line)]; }
    // Base delay of line k in seconds, before the room scaling.
    float getBaseDelayTime(int line) const { return baseDelayTimes[static_cast<std::size_t>(line)]; }

    // The decay shelf of a line: a low (highShelf false) or high shelf of linear gain `gain` at 0 Hz (at
    // Nyquist), its corner placed for the decay band's frequency and kept below 0.45 times the rate.
    // Pure; allocates the coefficient vectors.
    static IirCoefficients designDecayShelf(bool highShelf, float frequencyHz, float gain, double sampleRate);
    // The corner of that shelf in Hz.
    static float decayShelfCorner(bool highShelf, float frequencyHz, double sampleRate);
    // Decay time relative to the reverb time that one decay shelf set to timePercent gives the network at
    // each frequency: timePercent / 100 at its far end, 1 on the other side. This is the limit for decays
    // long against the lines (every line's shelf gain near 1), where the ratio depends neither on the line
    // nor on the reverb time. Pure; allocates its result. The editor draws the decay curve from this.
    static Signal32 evaluateDecayShelfTimeRatio(std::vector<float> const& frequencies, bool highShelf,
                                                float frequencyHz, float timePercent, double sampleRate);

private:
    static int ringIndex(int channel, int line) { return channel * numLines + line; }

    // Length in samples (before truncation) of line k of network channel c in a network of N channels
    // at a "Room Size" (percent) and the set-up's rate.
    double lineLength(int channel, int line, int numChannels, float roomPercent) const;
    // Where the onset rises to its full level, starts to fade and ends (samples from the hit) at a
    // "Room Size" (percent).
    struct OnsetSpan
    {
        int fadeInEnd = 0;
        int fadeOutStart = 0;
        int end = 0;
    };
    OnsetSpan onsetSpan(float roomPercent) const;

    void updateRoomSize();
    void updateGains();
    void updatePostProcessor();
    // The block-sized work signals and the post filter, for blocks of blockSize samples (message thread;
    // allocates, and writes the signals so that their pages are mapped).
    void prepareForBlocks(int blockSize);
    void updateState();
    // Network input of x into networkInput (N x n).
    void downMixSignal(Signal32 const& x);
    // Output speakers of y into upMixed (output channels x n).
    void upMixSignal(Signal32 const& y);
    // One frame of n <= shortest line samples: u's samples [offset, offset + n) in, y's samples
    // [offset, offset + n) out.
    void processTailFrame(Signal32 const& u, int offset, int n, Signal32& y);
    // Clears the non-finite samples of the lines and this block's network output and the non-finite
    // shelf pasts (processing thread, rare: a scan of every line).
    void repairNetwork();
    // Keeps the combined decay shelves of every line below the gain of the longest decay set, so the
    // network always decays (overlapping boosts would otherwise multiply to a loop gain of 1 or more).
    void limitShelfLoopGain(std::vector<IirCoefficients> const& lowSets,
                            std::vector<IirCoefficients> const& highSets, bool lowEnabled, bool highEnabled,
                            std::array<float, numLines> const& allowedBoost);
    // Mixing weights of a speaker onto network channel j (N = 2 or 4).
    float positionWeight(SpeakerDescription const& speaker, int j) const;

    std::recursive_mutex lock;
    FirFilter postFilter;
    std::array<float, numLines> baseDelayTimes{};
    std::array<float, numLines> lineGains{};

    // The delay lines: one ring per network channel and line, each exactly its length long, so that
    // it holds exactly its length of samples between blocks. A frame reads its n oldest samples at the
    // ring position and writes the n new ones to the same place. Storage covers the largest room.
    std::vector<float> delayStorage;
    std::array<int, maxNetworkChannels * numLines> delayOffsets{};
    std::array<int, maxNetworkChannels * numLines> delayLengths{};
    float linesRoomSize = -1.0f; // the "Room Size" the line lengths were last set for
    std::array<int, maxNetworkChannels * numLines> delayPositions{};
    // Lines resized or reset since their position last wrapped: from the position to the end they hold
    // silence, whatever the storage says (a new room or a reset costs no bulk clear on the audio thread).
    std::array<bool, maxNetworkChannels * numLines> lineUnwritten{};

    // Working blocks of one frame: every line's samples, row = line x N + channel; mixSignals is the
    // other half of the ping-pong of the Hadamard stages.
    Signal32 lineSignals;
    Signal32 mixSignals;
    Signal32 inputShareA; // N x n: input x 0.65, added after the channel permutation
    Signal32 inputShareB; // N x n: input x 0.35, added before it
    Signal32 networkInput;
    Signal32 networkOutput;
    Signal32 upMixed;
    Signal32 silence;

    // Decay shelves of all lines at once, one biquad per line and network channel (rows as above).
    IirFilter<float> lowShelves;
    IirFilter<float> highShelves;
    std::vector<IirCoefficients> lowShelfSets; // per row, reused by every gain update
    std::vector<IirCoefficients> highShelfSets;
    PhaseRandomization phaseRandomization;
    std::vector<float> equalizerFrequencies;
    // The output-equaliser response the post filter holds, and its designer: an equaliser change is
    // designed on the designer's thread and swapped in by process (designMutex keeps setFormat and a
    // design apart; process never takes it).
    Signal32 activePostResponse;
    std::mutex designMutex;
    // Responses the processing thread let go of, released by the designer's next job (or at destruction).
    RetirementBin retiredResponses;
    // The post filter's response for the current equaliser values. Holds designMutex; allocates.
    Signal32 designPostResponse();
    // A designed response, and a filter loaded with it on the designer's thread whose spectra process
    // swaps into the post filter (computing them there would take a large part of a short block).
    struct PostDesign
    {
        Signal32 response;
        std::shared_ptr<FirFilter> filter;
    };
    // The longest block the post filter is prepared for: the designer prepares its filters for it.
    std::atomic<int> postBlockSize{0};
    // Where the post filter asks for block partitions it lacks while playing live, served by the designer.
    FirFilter::LengthDesk lengthDesk;

    int numNetworkChannels = 0;
    bool mixChannels = false;
    double sampleRate = 0.0;
    int numInputChannels = 0;          // of the accepted set-up
    int numOutputChannels = 0;         // of the accepted set-up
    std::vector<float> downMixWeights; // N x inputs, row-major
    std::vector<float> upMixWeights;   // outputs x N, row-major

    // Speaker counts of the stored formats, for the lock-free early-reflection queries.
    std::atomic<int> numInputSpeakers{0};
    std::atomic<int> numOutputSpeakers{0};
    // Last member: destroyed (and joined) first, before anything a running design reads.
    std::unique_ptr<UpdateSequencer<PostDesign>> postDesigner;
};

} // namespace duvo::audio
