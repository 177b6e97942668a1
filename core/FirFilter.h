#pragma once

#include "core/CircularBuffer.h"
#include "core/FirLayout.h"
#include "core/Signal.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace duvo::audio
{

// Zero-latency partitioned convolution of a multichannel stream with one or several multichannel
// impulse responses (IRs). Every call returns as many samples as it was given, and output sample t
// already holds the contribution of input sample t.
//
// The first (up to) 128 taps are convolved in the time domain; the remaining taps are split into
// overlap-save FFT partitions in stages of doubling size (each stage a delay line of input spectra over
// its partitions) that read the input history from the ring. Every stage after the first starts at least
// a quarter of its size later than its size, so a step's input is complete that long before its output
// is first heard: its forward transforms, spectrum products (in chunks of bins) and inverse transforms
// are spread evenly over the blocks of that window instead of landing in one block, and the output stays
// exactly the same. When the block length b is a power of two from 64 to 8192 (or another length in that
// range that has held steady for a few blocks), a block partition takes the place of the time-domain
// head: one transform per block, of twice the power of two that holds b, with a delay line of past input
// spectra so that it also takes over every partition starting below b and, while that is cheaper for the
// channel counts at hand, the partitions after them. The partitions beyond it stay in use in full, so no
// tap is ever dropped, whatever the block length. A block length without a block partition ready is
// served by the head and the stages: the output is the same, only the cost differs.
//
// Block lengths: a host may play any length up to the longest it announced, in any order.
// prepareBlockSize(longest) makes ready, off the audio thread, the block partition of every power of two up
// to that length (and of the longest itself, and of the lengths its desk has seen held steady, when those are
// not powers of two), so that no length up to it builds anything in the block. A filter that replaces one in
// use (a rebuild, a design) may be prepared for the lengths played so far instead (BlockLengths::played: the
// powers of two its desk has seen played, the longest and the steady lengths), which holds what the host
// plays at a fraction of the memory. A filter keeps the partitions of a few lengths that are not powers of
// two side by side (numSteadyLengthSlots, the least recently played one replaced; core/FirBlockPartitionCache
// keeps them), so that a host holding two or three such lengths in turn finds each ready once built; live on
// a desk, a length with its partition ready is served by it from its first block. What a block still finds
// missing (a length that is not a power of two, held steady; a power of two not prepared, or left out of date
// by swapResponses) is built in place by a filter that is not on a LengthDesk, the offline way. A filter on a
// desk (setLengthDesk, then joinLengthDesk once it is handed to the thread that plays it) and prepared never
// builds while it plays live: it asks the desk, whose worker builds the partition while the head serves those
// blocks, and takes it in at a later block. A filter that only knows its desk (a design or a rebuild,
// prepared and primed on an update thread) is prepared for the desk's lengths and builds in place whatever
// else it meets; it never touches what the desk builds for the filters on it.
//
// Modes: per-IR (process, processMultiple): output k has the IRs' channel count, channel c being
// input channel c convolved with channel c of IR k. Summed (processSummed): one output channel per IR,
// channel k = sum over c of input channel c convolved with channel c of IR k. A filter is driven in one
// mode for its whole life.
//
// All IRs of one load have the same length and channel count; every input block has that channel
// count (missing input channels count as silence).
//
// Allocation and threads: loading (constructor with IR, setMultipleIRs, setImpulseResponse) allocates and
// takes the FFTW planner lock: not on the audio thread; prepareBlockSize allocates (no lock), not on the
// audio thread either. A reload with the same IR count, channel count and length only recomputes spectra (no
// allocation, no lock). process, processSummed, the out-parameter processMultiple, reset, setDelayLine,
// swapResponses and leaveLengthDesk allocate nothing and take no lock for blocks up to the prepared length,
// in any order, once the filter is on a desk (otherwise: once every length has been seen or prepared; a block
// longer than any before grows the buffers). processMultiple's returned vector and the returning
// applyDirectly allocate, the out-parameter applyDirectly only until it has seen its input length (and while
// `out` is too small or shares its store). FFT plans are shared by all filters and made at load only. One
// filter is used by one thread at a time.
//
// Returned signals share a store the filter reuses: keep a result past the next call and that call
// copies the store instead (never changing what you hold).
class FirFilter
{
public:
    class Partition;
    class LengthDesk;

    // Head taps convolved in the time domain and offset of the first FFT partition.
    static constexpr int directLength = FirLayout::directLength;
    // Block lengths served by a block partition; other blocks use the head and the partitions.
    static constexpr int minBlockPartitionSize = 64;
    static constexpr int maxBlockPartitionSize = 8192;
    // Blocks of one length that is not a power of two before that length gets a block partition of its
    // own (asked of the desk, or, off one, built in the block that completes the count).
    static constexpr int steadyBlocks = 3;
    // Block partitions of lengths that are not powers of two kept side by side.
    static constexpr int numSteadyLengthSlots = 4;

    // Which block lengths prepareBlockSize makes ready: every one a host may play, or those its desk has
    // seen played (and the longest; without a desk, every one).
    enum class BlockLengths
    {
        every,
        played
    };

    FirFilter();
    explicit FirFilter(Signal32 const& ir);
    ~FirFilter();
    FirFilter(FirFilter&&) noexcept;
    FirFilter& operator=(FirFilter&&) noexcept;
    FirFilter(FirFilter const&) = delete;
    FirFilter& operator=(FirFilter const&) = delete;

    void setImpulseResponse(Signal32 const& ir);
    // Loads the IRs. With an unchanged IR count and channel count the input history is kept, and
    // partitions of unchanged placement keep their queued output (computed with the previous IRs). A
    // filter on a desk withdraws what it asked for there (it was for the response before).
    void setMultipleIRs(std::vector<Signal32> const& irs);
    // Takes the response of `other` in place of its own, as a reload of IRs of the same shape would
    // (setMultipleIRs), without computing anything: `other` was loaded with the new IRs off the audio
    // thread and prepared for the block lengths in use (prepareBlockSize), and gets the replaced spectra
    // (it is of no further use but to be released: its time-domain head is left as it was). Block
    // partitions trade spectra with their counterparts of the same block length; one `other` has and this
    // filter lacks is taken over whole (for a length that is not a power of two, into an empty entry or in
    // place of the least recently used one), and one without a fresh counterpart is out of date until built
    // again (the head serves its blocks meanwhile). What either filter, when on a desk, asked the desk for
    // is withdrawn. This filter keeps its input history and queued output. Returns false,
    // changing neither, when the two differ in shape (IR count, channel count, length, partitions).
    // Allocates nothing, takes no lock: meant for the audio thread.
    bool swapResponses(FirFilter& other);
    // Makes ready, off the audio thread, what blocks of up to blockSize samples would otherwise build (the
    // block partitions of every power of two up to it, of blockSize itself and of the desk's steady lengths,
    // buffers for blocks that long, the returned signals), so that such blocks allocate nothing from the
    // first one on, in any order; the output is unchanged. `summed` names the mode the filter is about to be
    // driven in (ignored once it has been driven). Call again after a load with a different IR or channel
    // count; a load that keeps them reloads the prepared partitions. `lengths`: see BlockLengths.
    void prepareBlockSize(int blockSize, bool summed, BlockLengths lengths = BlockLengths::every);
    // The desk whose lengths this filter is prepared for (see BlockLengths) and, once it joins, that
    // builds off the processing thread the block partitions the filter finds missing while it plays live
    // (null: it builds them in place). Set before the filter is prepared, while it does not process.
    void setLengthDesk(LengthDesk* desk) { lengthDesk = desk; }
    LengthDesk* getLengthDesk() const { return lengthDesk; }
    // The filter is handed to the desk's processing side (the thread that plays it, or one that holds its
    // owner's lock while no block runs): from its next block it asks the desk for what it lacks instead of
    // building it, takes what was built for it, and notes the lengths it plays for filters prepared later.
    // Call on that side; allocates nothing.
    void joinLengthDesk() { onDesk = lengthDesk != nullptr; }
    // The filter leaves play (before it is let go of): what it asked the desk for is withdrawn and let go
    // of off this thread, and it no longer asks. On the desk's processing side; allocates and frees nothing.
    void leaveLengthDesk();
    // While set, the filter is fed input it missed (its owner catches it up on the processing thread before
    // putting it in force, in pieces of whatever length the gap leaves): those blocks do not count as played
    // by the host, and a length without a partition ready is served by the head without asking the desk
    // (offline it is still built in place). Allocates nothing.
    void setCatchingUp(bool catchingUp) { catchUp = catchingUp; }

    // Asks for the work of large transforms to be spread over the blocks (`interval`: every how many
    // doubling stages). Accepted and otherwise ignored: every stage already spreads its forward transforms,
    // spectrum products and inverse transforms evenly over the blocks of its window (bench_fir's
    // BM_FirFilterEvenness measures how evenly), so no extra partitions are inserted, and the layout, the
    // output and the cost are the same whatever is passed. Any time; allocates nothing.
    void setLoadDistribution(bool enabled, int interval);

    // Silences the input history and all queued output; sizes and positions stay.
    void reset();
    // reset(), then makes `history` the input that immediately precedes the next block.
    void setDelayLine(Signal32 const& history);

    // First output of processMultiple.
    Signal32 process(Signal32 const& x);
    // One output per IR, each of the IRs' channel count x x's length.
    std::vector<Signal32> processMultiple(Signal32 const& x);
    // The same into `out` (resized to the IR count); allocation-free once warmed up.
    void processMultiple(Signal32 const& x, std::vector<Signal32>& out);
    // One output channel per IR, x's length.
    Signal32 processSummed(Signal32 const& x);

    // Offline convolution of the whole of x with the first IR. x is placed at `offset` (negative:
    // (L - 1) / 2, so an odd-length symmetric IR adds no delay) inside zeros, or inside copies of its
    // first and last samples when `extend` is set; the result has x's length. Uses the filter's stream
    // state, so it belongs to a filter of its own.
    Signal32 applyDirectly(Signal32 const& x, bool extend, int offset);
    // The same into `out` (resized with ensureDimensions; x may be out itself).
    void applyDirectly(Signal32 const& x, bool extend, int offset, Signal32& out);

    // Sizes of the FFT partitions in offset order (the first at offset 128), and the taps covered by
    // the head and the partitions.
    std::vector<int> const& getPartitionSizes() const { return layout.getPartitionSizes(); }
    int getCoveredLength() const { return layout.getCoveredLength(); }
    int getNumOfIRs() const { return numIRs; }
    int getNumOfIRChannels() const { return irChannels; }
    // Length of the block partition in use, -1 for none.
    int getBlockPartitionSize() const;

private:
    enum class Mode
    {
        unknown,
        perIR,
        summed
    };

    struct Workspace;
    class BlockPartitionCache;
    static constexpr int numBlockPartitionSlots = 8; // block lengths 64 ... 8192

    void updateBlockSize(int n);
    // Puts the block partition of blocks of b samples in use (-1: none) when it is ready; otherwise the
    // head serves the blocks, and the partition is asked of the desk (live) or built (mayBuild).
    void selectBlockPartition(int b, bool mayBuild);
    // Makes the workspace fit a block partition of every served length up to `longest` (allocates).
    void prepareWorkspaceFor(int longest);
    bool fitsWorkspace(int transformHalf, int depth) const;
    // Drops the block partition in use (the head takes over from the next block).
    void dropBlockPartition();
    // True where a missing block partition may be built in the block (not on a desk, or an offline desk).
    bool buildsInPlace() const;
    // Lets go of what this filter's load asked the desk for (on the desk only).
    void withdrawFromDesk();
    bool servesBlockPartition(int n) const;
    void updateActivePartitions();
    // The block partition's layout for blocks of b samples with the current load and mode.
    FirLayout::BlockLayout blockLayout(int b) const;
    int ringLengthNeeded() const;
    void prepareBlock(Signal32 const& x, Mode blockMode);
    void growForBlock(int n);
    void ensureRingLength();
    void prepareHeads();
    void processBruteForce(int n);
    void processBruteForceSummed(int n);
    void fillHeadInput(int n);
    int numOutputsFor(Mode m) const;

    CircularBuffer<Signal32> ring; // the input history
    std::vector<Signal32> impulseResponses;
    std::vector<Signal32> singleResponse; // the list setImpulseResponse hands over
    std::vector<std::unique_ptr<Partition>> partitions;
    // The block partitions kept ready, and the one in use.
    std::unique_ptr<BlockPartitionCache> blockPartitions;
    std::vector<Signal32> partitionOutputs; // per-IR results handed out by process()
    Signal32 summedOutput;
    Signal32 directInput; // applyDirectly's extended input
    int irChannels = 0;
    int numIRs = 0;
    int irLength = 0;
    int lastBlockSize = -1;
    int sameLengthBlocks = 0;
    int headLength = 0;
    int historyReach = directLength;
    std::unique_ptr<Workspace> workspace;
    Mode mode = Mode::unknown;
    FirLayout layout;
    LengthDesk* lengthDesk = nullptr;
    bool prepared = false; // prepareBlockSize has run: from then on a desk serves what blocks lack
    bool onDesk = false;   // joined the desk: asks and takes there (processing side)
    bool catchUp = false;  // fed input it missed: neither asks nor notes lengths played
    // Tells loads apart (swapResponses trades it with the response): names this filter's request at the desk.
    std::uint64_t loadId = 0;
};

} // namespace duvo::audio
