#pragma once

#include "core/AlignedFloats.h"
#include "core/CircularBuffer.h"
#include "core/FirFilter.h"
#include "core/FirKernels.h"
#include "core/Signal.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace duvo::audio
{

// Scratch shared by the filter's partitions and its head, and the plans of the block partitions.
struct FirFilter::Workspace
{
    AlignedFloats segment; // fftSize input samples of one channel
    AlignedFloats product; // fftSize output samples of one inverse transform
    AlignedFloats inBins;  // interleaved bins of one forward transform (padding stays zero)
    AlignedFloats outBins; // interleaved bins fed to one inverse transform
    AlignedFloats inputRe; // split bins of every input channel, channel c at c * bp
    AlignedFloats inputIm;
    AlignedFloats heads;       // reversed head of IR k, channel c at (k * channels + c) * directLength
    AlignedFloats headInput;   // per channel: history followed by the block, channel c at c * headStride
    AlignedFloats headScratch; // one chunk of head output
    std::vector<float*> outputRows;
    std::vector<float const*> operandRe; // operands of one multiply-accumulate
    std::vector<float const*> operandIm;
    std::vector<float const*> operandSpectraRe;
    std::vector<float const*> operandSpectraIm;
    std::vector<float const*> headInputRows;
    std::vector<float const*> headRows;
    std::array<firkernels::FftPlans, numBlockPartitionSlots> blockPlans{};
    int maxFftSize = 0;
    int channels = 0;
    int headStride = 0;
    int headChannels = 0;

    static int paddedBins(int fftSize) { return firkernels::roundUp(fftSize / 2 + 1, 16); }

    void ensureFft(int fftSize, int numChannels)
    {
        if (fftSize <= maxFftSize && numChannels <= channels)
            return;
        maxFftSize = std::max(maxFftSize, fftSize);
        channels = std::max(channels, numChannels);
        auto const bp = static_cast<std::size_t>(paddedBins(maxFftSize));
        segment.ensure(static_cast<std::size_t>(maxFftSize));
        product.ensure(static_cast<std::size_t>(maxFftSize));
        inBins.ensure(2 * bp);
        outBins.ensure(2 * bp);
        inputRe.ensure(bp * static_cast<std::size_t>(channels));
        inputIm.ensure(bp * static_cast<std::size_t>(channels));
    }

    void ensureOperands(int count)
    {
        if (static_cast<int>(operandRe.size()) >= count)
            return;
        operandRe.resize(static_cast<std::size_t>(count));
        operandIm.resize(static_cast<std::size_t>(count));
        operandSpectraRe.resize(static_cast<std::size_t>(count));
        operandSpectraIm.resize(static_cast<std::size_t>(count));
    }

    void ensureHead(int numChannels, int maxBlockSize)
    {
        int const stride = firkernels::roundUp(directLength - 1 + maxBlockSize + firkernels::headChunk, 16);
        headScratch.ensure(firkernels::headChunk);
        if (stride > headStride || numChannels > headChannels)
        {
            headStride = std::max(headStride, stride);
            headChannels = std::max({headChannels, numChannels, 1});
            headInput.allocate(static_cast<std::size_t>(headStride) * static_cast<std::size_t>(headChannels));
            headInputRows.resize(static_cast<std::size_t>(headChannels));
        }
    }
};

// One uniformly sized overlap-save stage covering taps [offset, offset + depth * hop) in depth
// sub-partitions of `hop` taps, transform length fftSize = 2 * size, hop = size except for a block
// partition serving a block length that is not a power of two. Sub-partition j of an output block
// reads the input spectrum of the block j steps earlier, so every step transforms each input channel
// once (a frequency-domain delay line of depth spectra). A stage starts a step once the ring holds its
// input (offset - size samples before its output is first heard, or one period of the stage before if
// that is later), spreads the step's work over the blocks until its output is first heard and queues the
// finished output. Offset 0 marks the block partition: hop equals the block length, nothing is queued,
// its one block per call (the last hop samples of the transform) goes straight out.
//
// Threads and allocation: as the filter that owns it (the constructor, setImpulseResponses and a growing
// prepareOutputs allocate; processing allocates nothing).
class FirFilter::Partition
{
public:
    // hopSamples: taps per sub-partition and samples per step, at most sizeSamples (less only for a
    // block partition serving a block length that is not a power of two).
    Partition(int channels, int irs, int offsetSamples, int sizeSamples, int numSubPartitions,
              firkernels::FftPlans fftPlans, int hopSamples = 0);

    // Spectra of the IRs' taps [offset, min(offset + depth * hop, tapEnd)), sub-partition j holding
    // hop taps from offset + j * hop, scaled by 1 / fftSize so that the unscaled inverse transform gives
    // the convolution directly.
    void setImpulseResponses(std::vector<Signal32> const& irs, int tapEnd, Workspace& ws);

    // Provides queues for numOutputs output rows and blocks of up to maxBlockSize samples, keeping
    // the queued output when the row count stays.
    void prepareOutputs(int numOutputs, int maxBlockSize);

    // Empties the queues and forgets the input spectra and the steps under way: the next block starts
    // again from the ring.
    void clearQueues();

    // Silences the queued output and the remembered input spectra; counts and positions stay.
    void zeroQueues();

    // Adds this stage's share of the next n output samples to out[i] (summed: one row per IR;
    // per-IR: row k * numChannels + c). The block partition writes its rows instead of adding.
    void process(CircularBuffer<Signal32> const& ring, int n, float* const* out, bool summed, Workspace& ws);

    // After priming: starts the steps whose input is already in the ring and finishes the one heard from
    // the next block's first sample, which that block would otherwise carry whole; the others stay
    // spread over their windows.
    void catchUp(CircularBuffer<Signal32> const& ring, bool summed, Workspace& ws);
    int numIRs;
    int numChannels;
    int fftSize;
    int size;
    int hop;
    int offset;
    int depth;
    int paddedBins;
    int tapEnd = 0;   // block partition: taps it convolves
    int coverage = 0; // block partition: the partitions from here on stay in use
    firkernels::FftPlans plansUsed() const { return plans; }
    bool active = true;
    bool silent = false; // no tap of any IR falls into this stage
    bool stale = false;  // a cached block partition whose spectra belong to an earlier response
    std::uint64_t lastUsed = 0; // a cached block partition: when its filter last used it (its use clock)

    // Trades response spectra with a partition of the same placement of another filter (see
    // FirFilter::swapResponses); the queued output stays.
    void swapSpectra(Partition& other);
    bool samePlacement(Partition const& other) const;

private:
    std::size_t spectrumIndex(int j, int k, int c) const;

    // Split input spectrum of channel c, `age` steps old.
    float* inputRe(Workspace& ws, int age, int c) const { return inputPart(historyRe, ws.inputRe, age, c); }
    float* inputIm(Workspace& ws, int age, int c) const { return inputPart(historyIm, ws.inputIm, age, c); }
    // One part (real or imaginary) of that spectrum: from the history of input spectra when the partition
    // keeps one, otherwise the workspace's current spectrum.
    float* inputPart(AlignedFloats const& history, AlignedFloats const& current, int age, int c) const;

    // The block partition's step: the output block whose newest sub-partition reads the fftSize input
    // samples starting `start` samples after the read position; writes the hop valid output samples (the
    // last ones of the transform) of every output row to out.
    void computeBlock(CircularBuffer<Signal32> const& ring, int start, int n, float* const* out, bool summed,
                      Workspace& ws);

    // One step of a stage: the transforms, spectrum products and inverse transforms that give the
    // next `size` output samples. It starts stepSlack() samples before its output is first heard, and its
    // work is spread over the blocks in between. Units, in order: one forward transform per input channel,
    // then per output row its spectrum products in chunks of bins and its inverse transform.
    struct Step
    {
        int due;           // first output sample, counted from the current block's start
        int start;         // first input sample of its newest segment, counted the same way
        int done;          // units finished
        int window;        // blocks from its start up to the one that hears it
        bool queuedBehind; // started while another step was under way: its window starts when that one ends
    };
    static constexpr int maxSteps = 8;
    static constexpr int minChunkBins = 1024; // smaller stages multiply a row in one go

    int productsPerRow(bool summed) const { return depth * (summed ? numChannels : 1); }

    void updateChunks(bool summed);

    // How long before its output is heard a step starts: when its input is complete (offset - size
    // samples before), but no earlier than a period of the stage. The last stage, shortened to the taps
    // left, can have far more slack than its size: starting every step it could would keep a dozen under
    // way, each waiting for the one before, and the oldest would have to be finished in single blocks.
    int stepSlack() const { return std::min(offset - size, size); }

    int unitsPerStep(int rows) const { return numChannels + rows * (macChunks + 1); }

    // Starts the steps whose input the ring holds once the current block of n samples is in.
    void startSteps(CircularBuffer<Signal32> const& ring, int n, int rows, bool summed, Workspace& ws);

    void workOnSteps(CircularBuffer<Signal32> const& ring, int n, int rows, bool summed, Workspace& ws);

    void finishOldest(CircularBuffer<Signal32> const& ring, int rows, bool summed, Workspace& ws);

    void doUnit(CircularBuffer<Signal32> const& ring, Step const& step, int unit, int rows, bool summed,
                Workspace& ws);

    // Spectrum products of one output row over bins [first, first + count) into bins (interleaved).
    void multiplyRow(int row, bool summed, int first, int count, float* bins, Workspace& ws);

    // A step's first transform takes the next slot of the delay line of input spectra. It is heard from
    // now on; so are all the older ones when they are about to be taken from the ring again.
    void startNewestSpectrum();

    void transformChannel(CircularBuffer<Signal32> const& ring, int start, int age, int c, Workspace& ws);

    // Copies one step's `size` output samples of a row into the queue, `due` samples after its read position.
    void writeQueue(int row, int due, float const* block);

    float* queueRow(int row) const;

    // Adds (or copies) the next n queued samples of a row to dest without consuming them.
    void readQueue(int row, float* dest, int n, bool accumulate) const;

    AlignedFloats spectraRe; // per sub-partition, IR and channel: paddedBins split bins
    AlignedFloats spectraIm;
    AlignedFloats historyRe; // depth > 1: the last depth input spectra, per slot and channel
    AlignedFloats historyIm;
    int newest = 0;        // slot of the newest input spectrum
    int historyFilled = 0; // older input spectra that are valid (up to depth - 1)
    int heard = 0;         // the newest input spectra that are not silence (since a reset), up to depth
    AlignedFloats outputs; // queueRows rings of queueCapacity samples
    int queueRows = 0;
    int queueCapacity = 0;
    int queueRead = 0;
    int queued = 0; // samples from the current block on that started steps cover
    std::array<Step, maxSteps> steps{};
    int firstStep = 0;
    int numSteps = 0;
    AlignedFloats rowBins; // spectrum products of the row under way (stages only)
    int chunkBins = 16;
    int macChunks = 1;
    firkernels::FftPlans plans;
};

} // namespace duvo::audio
