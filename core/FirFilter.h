#pragma once

#include "core/CircularBuffer.h"
#include "core/FirLayout.h"
#include "core/Signal.h"

#include <array>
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
// exactly the same. When the block length b is a power of two from 64
// to 8192 (or another length in that range that has held steady for a few blocks), a block partition
// takes the place of the time-domain head: one transform per block, of twice the power of two that
// holds b, with a delay line of past input spectra so that it also takes over every partition
// starting below b and, while that is cheaper for the channel counts at hand, the partitions after
// them. The partitions beyond it stay in use in full, so no tap is ever dropped, whatever the block
// length.
//
// Modes: per-IR (process, processMultiple): output k has the IRs' channel count, channel c being
// input channel c convolved with channel c of IR k. Summed (processSummed): one output channel per IR,
// channel k = sum over c of input channel c convolved with channel c of IR k. A filter is driven in one
// mode for its whole life.
//
// All IRs of one load have the same length and channel count; every input block has that channel
// count (missing input channels count as silence).
//
// Allocation and threads: loading (constructor with IR, setMultipleIRs, setImpulseResponse) allocates
// and takes the FFTW planner lock: not on the audio thread; prepareBlockSize allocates (no lock), not
// on the audio thread either. A reload with the same IR count, channel count and length only
// recomputes spectra (no allocation, no lock). process, processSummed, the
// out-parameter processMultiple, reset and setDelayLine allocate nothing and take no lock once a block
// length has been seen or prepared (the first block partition for a length allocates its spectra, and a block
// longer than any before grows the buffers); processMultiple's returned vector and the returning
// applyDirectly allocate, the out-parameter applyDirectly only until it has seen its input length (and
// while `out` is too small or shares its store). FFT plans are shared by all filters and made at load
// only. One filter is used by one thread at a time.
//
// Returned signals share a store the filter reuses: keep a result past the next call and that call
// copies the store instead (never changing what you hold).
class FirFilter
{
public:
    class Partition;

    // Head taps convolved in the time domain and offset of the first FFT partition.
    static constexpr int directLength = FirLayout::directLength;
    // Block lengths served by a block partition; other blocks use the head and the partitions.
    static constexpr int minBlockPartitionSize = 64;
    static constexpr int maxBlockPartitionSize = 8192;
    // Blocks of one length that is not a power of two before that length gets a block partition of its
    // own (built, and allocated, in the block that completes the count).
    static constexpr int steadyBlocks = 3;

    FirFilter();
    explicit FirFilter(Signal32 const& ir);
    ~FirFilter();
    FirFilter(FirFilter&&) noexcept;
    FirFilter& operator=(FirFilter&&) noexcept;
    FirFilter(FirFilter const&) = delete;
    FirFilter& operator=(FirFilter const&) = delete;

    void setImpulseResponse(Signal32 const& ir);
    // Loads the IRs. With an unchanged IR count and channel count the input history is kept, and
    // partitions of unchanged placement keep their queued output (computed with the previous IRs).
    void setMultipleIRs(std::vector<Signal32> const& irs);
    // Takes the response of `other` in place of its own, as a reload of IRs of the same shape would
    // (setMultipleIRs), without computing anything: `other` was loaded with the new IRs off the audio
    // thread and prepared for the block length in use (prepareBlockSize), and gets the replaced spectra
    // (it is of no further use but to be released: its time-domain head is left as it was). This filter
    // keeps its input history and queued output. Returns false, changing neither, when the two differ in
    // shape (IR count, channel count, length, partitions, or the block partition in use). Allocates
    // nothing, takes no lock: meant for the audio thread.
    bool swapResponses(FirFilter& other);
    // Makes ready, off the audio thread, what the first block of blockSize samples would otherwise build
    // (the block partition for that length, buffers for blocks that long, the returned signals), so that
    // such blocks allocate nothing from the first one on; the output is unchanged. `summed` names the
    // mode the filter is about to be driven in (ignored once it has been driven). Call again after a load
    // with a different IR or channel count; a load that keeps them reloads the prepared partition.
    void prepareBlockSize(int blockSize, bool summed);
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
    int getBlockPartitionSize() const { return blockPartitionSize; }

private:
    enum class Mode
    {
        unknown,
        perIR,
        summed
    };

    struct Workspace;
    static constexpr int numBlockPartitionSlots = 8; // block lengths 64 ... 8192

    void updateBlockSize(int n);
    void selectBlockPartition(int b);
    // The cached block partition for block length b (served lengths only), built when missing or stale.
    Partition* cachedBlockPartition(int b);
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
    Partition* blockPartition = nullptr; // one of blockPartitionCache, or null
    // One block partition per power-of-two length seen, and one for the latest steady other length.
    std::array<std::unique_ptr<Partition>, numBlockPartitionSlots + 1> blockPartitionCache;
    std::vector<Signal32> partitionOutputs; // per-IR results handed out by process()
    Signal32 summedOutput;
    Signal32 directInput; // applyDirectly's extended input
    int irChannels = 0;
    int numIRs = 0;
    int irLength = 0;
    int lastBlockSize = -1;
    int sameLengthBlocks = 0;
    int blockPartitionSize = -1;
    int headLength = 0;
    int historyReach = directLength;
    std::unique_ptr<Workspace> workspace;
    Mode mode = Mode::unknown;
    FirLayout layout;
};

} // namespace duvo::audio
