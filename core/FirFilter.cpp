#include "core/FirFilter.h"

#include "core/FourierTransform.h"
#include "core/VectorOps.h"

#include <fftw3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <cstdio>

namespace duvo::audio
{
namespace
{

// The hot loops of the convolution get an AVX2/FMA variant next to the baseline one, picked once at
// load time by the dynamic linker. Both are the same plain loops.
#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer instruments the load-time resolver, which would then run before its runtime is up.
#define DUVO_FIR_KERNEL
#else
#define DUVO_FIR_KERNEL __attribute__((target_clones("arch=x86-64-v3", "default")))
#endif

// The least slack of a stage, as a fraction of its size (see updatePartitionSizes).
constexpr int slackNumerator = 1;
constexpr int slackDenominator = 4;

int roundUp(int n, int multiple)
{
    return (n + multiple - 1) / multiple * multiple;
}

bool isPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// 64-byte-aligned, zero-initialised scratch of floats.
class AlignedFloats
{
public:
    AlignedFloats() = default;
    explicit AlignedFloats(std::size_t n) { allocate(n); }

    void allocate(std::size_t n)
    {
        std::size_t const bytes = std::max<std::size_t>(64, (n * sizeof(float) + 63) / 64 * 64);
        auto* p = static_cast<float*>(std::aligned_alloc(64, bytes));
        if (!p)
            throw std::bad_alloc();
        std::memset(p, 0, bytes);
        data.reset(p);
        count = n;
    }
    // Grows (zeroed, contents dropped) when smaller than n.
    void ensure(std::size_t n)
    {
        if (count < n || !data)
            allocate(n);
    }
    float* get() const { return data.get(); }
    std::size_t size() const { return count; }
    fftwf_complex* complex() const { return reinterpret_cast<fftwf_complex*>(data.get()); }

private:
    struct Free
    {
        void operator()(float* p) const { std::free(p); }
    };
    std::unique_ptr<float, Free> data;
    std::size_t count = 0;
};

// The plans of one transform length, from the product's shared cache: made on first use and kept until the
// process ends. Executing a plan is thread-safe, so every filter shares them; they are always executed on
// 64-byte-aligned arrays, which share the SIMD alignment they were planned with.
using FftPlans = FourierTransform::RealPlans;

FftPlans plansFor(int fftSize)
{
    return FourierTransform::sharedPlans(fftSize);
}

// ---- kernels ------------------------------------------------------------------------------------

// out[v] = sum over inputs i and taps p < h of x[i][t + v + p] * f[i][p], v < W.
template <int W>
[[gnu::always_inline]] inline void convolveChunk(float const* const* x, float const* const* f, int numInputs, int h,
                                                  int t, float* out)
{
    float acc[W] = {};
    for (int i = 0; i < numInputs; ++i)
    {
        float const* xi = x[i] + t;
        float const* fi = f[i];
        for (int p = 0; p < h; ++p)
        {
            float const tap = fi[p];
            float const* xp = xi + p;
            for (int v = 0; v < W; ++v)
                acc[v] += xp[v] * tap;
        }
    }
    for (int v = 0; v < W; ++v)
        out[v] = acc[v];
}

// Output samples per step of the head convolution: 8 independent AVX accumulators keep the FMA
// units busy despite their latency.
constexpr int headChunk = 64;

// Time-domain head, vectorised across output samples: y[t] = sum_i sum_{p<h} x[i][t + p] * f[i][p] for
// t in [0, n). x[i] holds h - 1 history samples followed by the block and is readable (and silent) up
// to n rounded up to headChunk; scratch takes one chunk for the last partial step.
DUVO_FIR_KERNEL
void convolveHead(float const* const* x, float const* const* f, int numInputs, int h, float* y, int n, float* scratch)
{
    int t = 0;
    for (; t + headChunk <= n; t += headChunk)
        convolveChunk<headChunk>(x, f, numInputs, h, t, y + t);
    if (t < n)
    {
        convolveChunk<headChunk>(x, f, numInputs, h, t, scratch);
        std::memcpy(y + t, scratch, sizeof(float) * static_cast<std::size_t>(n - t));
    }
}

// out (interleaved bins) = sum over i < count of X_i * H_i, split-complex operands of bp bins each (bp a
// multiple of 16).
DUVO_FIR_KERNEL
void multiplyAccumulateSpectra(float const* const* xRe, float const* const* xIm, float const* const* hRe,
                               float const* const* hIm, int count, int bp, float* out)
{
    constexpr int W = 16;
    constexpr int prefetchDistance = 8 * W;
    for (int j = 0; j < bp; j += W)
    {
        // Four independent sums, so that no multiply-add waits for the one before it.
        float rr[W] = {};
        float ii[W] = {};
        float ri[W] = {};
        float ir[W] = {};
        for (int i = 0; i < count; ++i)
        {
            float const* xr = xRe[i] + j;
            float const* xi = xIm[i] + j;
            float const* hr = hRe[i] + j;
            float const* hi = hIm[i] + j;
            // The response spectra of large partitions stream from main memory: ask for them early.
            __builtin_prefetch(hr + prefetchDistance);
            __builtin_prefetch(hi + prefetchDistance);
            for (int v = 0; v < W; ++v)
            {
                rr[v] += xr[v] * hr[v];
                ii[v] += xi[v] * hi[v];
                ri[v] += xr[v] * hi[v];
                ir[v] += xi[v] * hr[v];
            }
        }
        for (int v = 0; v < W; ++v)
        {
            out[2 * (j + v)] = rr[v] - ii[v];
            out[2 * (j + v) + 1] = ri[v] + ir[v];
        }
    }
}

// Interleaved bins -> split arrays, each part times scale.
DUVO_FIR_KERNEL
void splitSpectrum(float const* in, float scale, float* re, float* im, int bp)
{
    for (int j = 0; j < bp; ++j)
    {
        re[j] = in[2 * j] * scale;
        im[j] = in[2 * j + 1] * scale;
    }
}

} // namespace

// ---- workspace ----------------------------------------------------------------------------------

// Scratch shared by the filter's partitions and its head, and the plans of the block partitions.
struct FirFilter::Workspace
{
    AlignedFloats segment;     // fftSize input samples of one channel
    AlignedFloats product;     // fftSize output samples of one inverse transform
    AlignedFloats inBins;      // interleaved bins of one forward transform (padding stays zero)
    AlignedFloats outBins;     // interleaved bins fed to one inverse transform
    AlignedFloats inputRe;     // split bins of every input channel, channel c at c * bp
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
    std::array<FftPlans, numBlockPartitionSlots> blockPlans{};
    int maxFftSize = 0;
    int channels = 0;
    int headStride = 0;
    int headChannels = 0;

    static int paddedBins(int fftSize) { return roundUp(fftSize / 2 + 1, 16); }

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
        int const stride = roundUp(directLength - 1 + maxBlockSize + headChunk, 16);
        headScratch.ensure(headChunk);
        if (stride > headStride || numChannels > headChannels)
        {
            headStride = std::max(headStride, stride);
            headChannels = std::max({headChannels, numChannels, 1});
            headInput.allocate(static_cast<std::size_t>(headStride) * static_cast<std::size_t>(headChannels));
            headInputRows.resize(static_cast<std::size_t>(headChannels));
        }
    }
};

// ---- partition ----------------------------------------------------------------------------------

// One uniformly sized overlap-save stage covering taps [offset, offset + depth * hop) in depth
// sub-partitions of `hop` taps, transform length fftSize = 2 * size, hop = size except for a block
// partition serving a block length that is not a power of two. Sub-partition j of an output block
// reads the input spectrum of the block j steps earlier, so every step transforms each input channel
// once (a frequency-domain delay line of depth spectra). A stage starts a step once the ring holds its
// input (offset - size samples before its output is first heard, or one period of the stage before if
// that is later), spreads the step's work over the blocks until its output is first heard and queues the
// finished output. Offset 0 marks the block partition: hop equals the block length, nothing is queued,
// its one block per call (the last hop samples of the transform) goes straight out.
class FirFilter::Partition
{
public:
    // hopSamples: taps per sub-partition and samples per step, at most sizeSamples (less only for a
    // block partition serving a block length that is not a power of two).
    Partition(int channels, int irs, int offsetSamples, int sizeSamples, int numSubPartitions, FftPlans fftPlans,
              int hopSamples = 0)
        : numIRs(irs), numChannels(channels), fftSize(2 * sizeSamples), size(sizeSamples),
          hop(hopSamples > 0 ? hopSamples : sizeSamples), offset(offsetSamples), depth(numSubPartitions),
          paddedBins(Workspace::paddedBins(2 * sizeSamples)), plans(fftPlans)
    {
        std::size_t const bp = static_cast<std::size_t>(paddedBins);
        std::size_t const total = static_cast<std::size_t>(depth) * static_cast<std::size_t>(numIRs) *
                                  static_cast<std::size_t>(numChannels) * bp;
        spectraRe.allocate(total);
        spectraIm.allocate(total);
        if (depth > 1 || offset > 0)
        {
            historyRe.allocate(static_cast<std::size_t>(depth) * static_cast<std::size_t>(numChannels) * bp);
            historyIm.allocate(static_cast<std::size_t>(depth) * static_cast<std::size_t>(numChannels) * bp);
        }
        if (offset > 0)
            rowBins.allocate(2 * bp);
    }

    // Spectra of the IRs' taps [offset, min(offset + depth * hop, tapEnd)), sub-partition j holding
    // hop taps from offset + j * hop, scaled by 1 / fftSize so that the unscaled inverse transform gives
    // the convolution directly.
    void setImpulseResponses(std::vector<Signal32> const& irs, int tapEnd, Workspace& ws)
    {
        float const scale = 1.0f / static_cast<float>(fftSize);
        bool anyTap = false;
        for (int j = 0; j < depth; ++j)
            for (int k = 0; k < numIRs; ++k)
            {
                Signal32 const& ir = irs[static_cast<std::size_t>(k)];
                int const first = offset + j * hop;
                int const end = std::min({first + hop, tapEnd, ir.getNumOfSamples()});
                int const count = std::max(0, end - first);
                for (int c = 0; c < numChannels; ++c)
                {
                    float* segment = ws.segment.get();
                    std::fill_n(segment, fftSize, 0.0f);
                    if (c < ir.getNumOfChannels() && count > 0)
                    {
                        std::memcpy(segment, ir.getReadChannelPtr(c) + first, sizeof(float) * static_cast<std::size_t>(count));
                        anyTap = true;
                    }
                    fftwf_execute_dft_r2c(plans.forward, segment, ws.inBins.complex());
                    std::size_t const at = spectrumIndex(j, k, c);
                    splitSpectrum(ws.inBins.get(), scale, spectraRe.get() + at, spectraIm.get() + at, paddedBins);
                }
            }
        silent = !anyTap;
        if (silent)
            clearQueues();
    }

    // Provides queues for numOutputs output rows and blocks of up to maxBlockSize samples, keeping
    // the queued output when the row count stays.
    void prepareOutputs(int numOutputs, int maxBlockSize)
    {
        if (offset == 0)
            return;
        int const capacity = offset + size + maxBlockSize;
        if (numOutputs == queueRows && capacity <= queueCapacity)
            return;
        AlignedFloats grown(static_cast<std::size_t>(numOutputs) * static_cast<std::size_t>(capacity));
        if (numOutputs == queueRows)
        {
            for (int i = 0; i < numOutputs; ++i)
                readQueue(i, grown.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(capacity), queued, false);
        }
        else
            clearQueues();
        outputs = std::move(grown);
        queueRows = numOutputs;
        queueCapacity = capacity;
        queueRead = 0;
    }

    // Empties the queues and forgets the input spectra and the steps under way: the next block starts
    // again from the ring.
    void clearQueues()
    {
        queued = 0;
        queueRead = 0;
        historyFilled = 0;
        numSteps = 0;
    }

    // Silences the queued output and the remembered input spectra; counts and positions stay.
    void zeroQueues()
    {
        // Only the queued stretch can be read before a step writes it: every step copies its whole
        // output in, and the stretch after it is written before it is due.
        if (outputs.get())
            for (int i = 0; i < queueRows; ++i)
            {
                float* q = queueRow(i);
                int const first = std::min(queued, queueCapacity - queueRead);
                std::fill_n(q + queueRead, first, 0.0f);
                std::fill_n(q, queued - first, 0.0f);
            }
        // The remembered input spectra count as silence until steps replace them.
        heard = 0;
        // A step under way goes on from silence: its remaining transforms read the silenced ring.
        if (rowBins.get())
            std::fill_n(rowBins.get(), rowBins.size(), 0.0f);
    }

    // Adds this stage's share of the next n output samples to out[i] (summed: one row per IR;
    // per-IR: row k * numChannels + c). The block partition writes its rows instead of adding.
    void process(CircularBuffer<Signal32> const& ring, int n, float* const* out, bool summed, Workspace& ws)
    {
        int const rows = summed ? numIRs : numIRs * numChannels;
        if (offset == 0)
        {
            computeBlock(ring, hop - fftSize, n, out, summed, ws);
            return;
        }
        if (silent || n <= 0)
            return;
        startSteps(ring, n, rows, summed, ws);
        workOnSteps(ring, n, rows, summed, ws);
        for (int i = 0; i < rows; ++i)
            readQueue(i, out[i], n, true);
        queueRead = (queueRead + n) % queueCapacity;
        queued -= n;
        for (int i = 0; i < numSteps; ++i)
        {
            Step& step = steps[static_cast<std::size_t>((firstStep + i) % maxSteps)];
            step.due -= n;
            step.start -= n;
        }
    }

    // After priming: starts the steps whose input is already in the ring and finishes the one heard from
    // the next block's first sample, which that block would otherwise carry whole; the others stay
    // spread over their windows.
    void catchUp(CircularBuffer<Signal32> const& ring, bool summed, Workspace& ws)
    {
        if (silent || offset == 0 || queueCapacity == 0)
            return;
        int const rows = summed ? numIRs : numIRs * numChannels;
        startSteps(ring, 0, rows, summed, ws);
        if (numSteps > 0 && steps[static_cast<std::size_t>(firstStep)].due <= 0)
            finishOldest(ring, rows, summed, ws);
    }
    int numIRs;
    int numChannels;
    int fftSize;
    int size;
    int hop;
    int offset;
    int depth;
    int paddedBins;
    int tapEnd = 0;      // block partition: taps it convolves
    int coverage = 0;    // block partition: the partitions from here on stay in use
    FftPlans plansUsed() const { return plans; }
    bool active = true;
    bool silent = false; // no tap of any IR falls into this stage
    bool stale = false;  // a cached block partition whose spectra belong to an earlier response

    // Trades response spectra with a partition of the same placement of another filter (see
    // FirFilter::swapResponses); the queued output stays.
    void swapSpectra(Partition& other)
    {
        std::swap(spectraRe, other.spectraRe);
        std::swap(spectraIm, other.spectraIm);
        std::swap(silent, other.silent);
        if (silent)
            clearQueues();
    }
    bool samePlacement(Partition const& other) const
    {
        return size == other.size && offset == other.offset && depth == other.depth && hop == other.hop &&
               tapEnd == other.tapEnd && numIRs == other.numIRs && numChannels == other.numChannels;
    }

private:
    std::size_t spectrumIndex(int j, int k, int c) const
    {
        return ((static_cast<std::size_t>(j) * static_cast<std::size_t>(numIRs) + static_cast<std::size_t>(k)) *
                    static_cast<std::size_t>(numChannels) +
                static_cast<std::size_t>(c)) *
               static_cast<std::size_t>(paddedBins);
    }

    // Split input spectrum of channel c, `age` steps old.
    float* inputRe(Workspace& ws, int age, int c) const
    {
        std::size_t const bp = static_cast<std::size_t>(paddedBins);
        if (!historyRe.get())
            return ws.inputRe.get() + static_cast<std::size_t>(c) * bp;
        int const slot = (newest - age + depth) % depth;
        return historyRe.get() + (static_cast<std::size_t>(slot) * static_cast<std::size_t>(numChannels) + static_cast<std::size_t>(c)) * bp;
    }
    float* inputIm(Workspace& ws, int age, int c) const
    {
        std::size_t const bp = static_cast<std::size_t>(paddedBins);
        if (!historyIm.get())
            return ws.inputIm.get() + static_cast<std::size_t>(c) * bp;
        int const slot = (newest - age + depth) % depth;
        return historyIm.get() + (static_cast<std::size_t>(slot) * static_cast<std::size_t>(numChannels) + static_cast<std::size_t>(c)) * bp;
    }

    // The block partition's step: the output block whose newest sub-partition reads the fftSize input
    // samples starting `start` samples after the read position; writes the hop valid output samples (the
    // last ones of the transform) of every output row to out.
    void computeBlock(CircularBuffer<Signal32> const& ring, int start, int n, float* const* out, bool summed,
                      Workspace& ws)
    {
        startNewestSpectrum();
        for (int c = 0; c < numChannels; ++c)
        {
            transformChannel(ring, start, 0, c, ws);
            // The older spectra are missing (first step, or the queue was cleared): take them from the ring.
            for (int age = historyFilled + 1; age < depth; ++age)
                transformChannel(ring, start - age * hop, age, c, ws);
        }
        historyFilled = depth - 1;
        int const rows = summed ? numIRs : numIRs * numChannels;
        for (int row = 0; row < rows; ++row)
        {
            multiplyRow(row, summed, 0, paddedBins, ws.outBins.get(), ws);
            fftwf_execute_dft_c2r(plans.inverse, ws.outBins.complex(), ws.product.get());
            std::memcpy(out[row], ws.product.get() + fftSize - hop, sizeof(float) * static_cast<std::size_t>(n));
        }
    }

    // One step of a stage: the transforms, spectrum products and inverse transforms that give the
    // next `size` output samples. It starts stepSlack() samples before its output is first heard, and its
    // work is spread over the blocks in between. Units, in order: one forward transform per input channel,
    // then per output row its spectrum products in chunks of bins and its inverse transform.
    struct Step
    {
        int due;    // first output sample, counted from the current block's start
        int start;  // first input sample of its newest segment, counted the same way
        int done;   // units finished
        int window; // blocks from its start up to the one that hears it
        bool queuedBehind; // started while another step was under way: its window starts when that one ends
    };
    static constexpr int maxSteps = 8;
    static constexpr int minChunkBins = 1024; // smaller stages multiply a row in one go

    int productsPerRow(bool summed) const { return depth * (summed ? numChannels : 1); }

    void updateChunks(bool summed)
    {
        // A chunk of bins holds about as much work as one transform.
        int const products = productsPerRow(summed);
        chunkBins = std::min(paddedBins, roundUp(std::max(minChunkBins, 4 * paddedBins / std::max(products, 1)), 16));
        macChunks = (paddedBins + chunkBins - 1) / chunkBins;
    }

    // How long before its output is heard a step starts: when its input is complete (offset - size
    // samples before), but no earlier than a period of the stage. The last stage, shortened to the taps
    // left, can have far more slack than its size: starting every step it could would keep a dozen under
    // way, each waiting for the one before, and the oldest would have to be finished in single blocks.
    int stepSlack() const { return std::min(offset - size, size); }

    int unitsPerStep(int rows) const { return numChannels + rows * (macChunks + 1); }

    // Starts the steps whose input the ring holds once the current block of n samples is in.
    void startSteps(CircularBuffer<Signal32> const& ring, int n, int rows, bool summed, Workspace& ws)
    {
        updateChunks(summed);
        int const slack = stepSlack();
        while (queued <= slack + n)
        {
            // More steps under way than provided for (blocks far longer than the stage): finish in order.
            if (numSteps == maxSteps)
                finishOldest(ring, rows, summed, ws);
            Step& step = steps[static_cast<std::size_t>((firstStep + numSteps) % maxSteps)];
            step.due = queued;
            step.start = queued - offset - size;
            step.done = 0;
            step.window = n > 0 ? queued / n + 1 : 1;
            step.queuedBehind = numSteps > 0;
            ++numSteps;
            queued += size;
        }
    }

    void workOnSteps(CircularBuffer<Signal32> const& ring, int n, int rows, bool summed, Workspace& ws)
    {
        int const units = unitsPerStep(rows);
        while (numSteps > 0)
        {
            Step& step = steps[static_cast<std::size_t>(firstStep)];
            int target = units;
            if (step.queuedBehind)
            {
                // The step before it has finished (the two share the input spectra): its window starts now.
                step.queuedBehind = false;
                step.window = step.due / n + 1;
            }
            if (step.due >= n)
            {
                // Spread evenly over the window; a step whose output is heard in this block finishes.
                int const blocksLeft = step.due / n + 1;
                int const window = std::max(step.window, blocksLeft);
                int const elapsed = window - blocksLeft;
                target = std::min(units, static_cast<int>((2LL * units * (elapsed + 1) + window) / (2LL * window)));
            }
            while (step.done < target)
                doUnit(ring, step, step.done++, rows, summed, ws);
            if (step.done < units)
                break;
            firstStep = (firstStep + 1) % maxSteps;
            --numSteps;
        }
    }

    void finishOldest(CircularBuffer<Signal32> const& ring, int rows, bool summed, Workspace& ws)
    {
        Step& step = steps[static_cast<std::size_t>(firstStep)];
        int const units = unitsPerStep(rows);
        while (step.done < units)
            doUnit(ring, step, step.done++, rows, summed, ws);
        firstStep = (firstStep + 1) % maxSteps;
        --numSteps;
    }

    void doUnit(CircularBuffer<Signal32> const& ring, Step const& step, int unit, int rows, bool summed, Workspace& ws)
    {
        if (unit < numChannels)
        {
            int const c = unit;
            if (c == 0)
                startNewestSpectrum();
            transformChannel(ring, step.start, 0, c, ws);
            // The older spectra are missing (first step, or the queue was cleared): take them from the ring.
            for (int age = historyFilled + 1; age < depth; ++age)
                transformChannel(ring, step.start - age * hop, age, c, ws);
            if (c == numChannels - 1)
                historyFilled = depth - 1;
            return;
        }
        int const v = unit - numChannels;
        int const row = v / (macChunks + 1);
        int const part = v % (macChunks + 1);
        if (row >= rows)
            return;
        if (part < macChunks)
        {
            int const first = part * chunkBins;
            int const count = std::min(chunkBins, paddedBins - first);
            multiplyRow(row, summed, first, count, rowBins.get(), ws);
            return;
        }
        fftwf_execute_dft_c2r(plans.inverse, rowBins.complex(), ws.product.get());
        writeQueue(row, step.due, ws.product.get() + fftSize - hop);
    }

    // Spectrum products of one output row over bins [first, first + count) into bins (interleaved).
    void multiplyRow(int row, bool summed, int first, int count, float* bins, Workspace& ws)
    {
        float const** xr = ws.operandRe.data();
        float const** xi = ws.operandIm.data();
        float const** hr = ws.operandSpectraRe.data();
        float const** hi = ws.operandSpectraIm.data();
        int const k = summed ? row : row / numChannels;
        int const firstChannel = summed ? 0 : row % numChannels;
        int const lastChannel = summed ? numChannels : firstChannel + 1;
        int i = 0;
        for (int j = 0; j < heard; ++j)
            for (int c = firstChannel; c < lastChannel; ++c, ++i)
            {
                std::size_t const at = spectrumIndex(j, k, c) + static_cast<std::size_t>(first);
                xr[i] = inputRe(ws, j, c) + first;
                xi[i] = inputIm(ws, j, c) + first;
                hr[i] = spectraRe.get() + at;
                hi[i] = spectraIm.get() + at;
            }
        multiplyAccumulateSpectra(xr, xi, hr, hi, i, count, bins + 2 * first);
    }

    // A step's first transform takes the next slot of the delay line of input spectra. It is heard from
    // now on; so are all the older ones when they are about to be taken from the ring again.
    void startNewestSpectrum()
    {
        newest = (newest + 1) % depth;
        heard = historyFilled + 1 < depth ? depth : std::min(heard + 1, depth);
    }

    void transformChannel(CircularBuffer<Signal32> const& ring, int start, int age, int c, Workspace& ws)
    {
        ring.peek(c, start, fftSize, ws.segment.get());
        fftwf_execute_dft_r2c(plans.forward, ws.segment.get(), ws.inBins.complex());
        splitSpectrum(ws.inBins.get(), 1.0f, inputRe(ws, age, c), inputIm(ws, age, c), paddedBins);
    }

    // Copies one step's `size` output samples of a row into the queue, `due` samples after its read position.
    void writeQueue(int row, int due, float const* block)
    {
        int const at = (queueRead + due) % queueCapacity;
        int const first = std::min(size, queueCapacity - at);
        float* q = queueRow(row);
        std::memcpy(q + at, block, sizeof(float) * static_cast<std::size_t>(first));
        std::memcpy(q, block + first, sizeof(float) * static_cast<std::size_t>(size - first));
    }

    float* queueRow(int row) const
    {
        return outputs.get() + static_cast<std::size_t>(row) * static_cast<std::size_t>(queueCapacity);
    }

    // Adds (or copies) the next n queued samples of a row to dest without consuming them.
    void readQueue(int row, float* dest, int n, bool accumulate) const
    {
        if (n <= 0)
            return;
        float const* q = queueRow(row);
        int const first = std::min(n, queueCapacity - queueRead);
        if (accumulate)
        {
            vo::add(dest, q + queueRead, dest, first);
            vo::add(dest + first, q, dest + first, n - first);
        }
        else
        {
            std::memcpy(dest, q + queueRead, sizeof(float) * static_cast<std::size_t>(first));
            std::memcpy(dest + first, q, sizeof(float) * static_cast<std::size_t>(n - first));
        }
    }

    AlignedFloats spectraRe; // per sub-partition, IR and channel: paddedBins split bins
    AlignedFloats spectraIm;
    AlignedFloats historyRe; // depth > 1: the last depth input spectra, per slot and channel
    AlignedFloats historyIm;
    int newest = 0;          // slot of the newest input spectrum
    int historyFilled = 0;   // older input spectra that are valid (up to depth - 1)
    int heard = 0;           // the newest input spectra that are not silence (since a reset), up to depth
    AlignedFloats outputs;   // queueRows rings of queueCapacity samples
    int queueRows = 0;
    int queueCapacity = 0;
    int queueRead = 0;
    int queued = 0;          // samples from the current block on that started steps cover
    std::array<Step, maxSteps> steps{};
    int firstStep = 0;
    int numSteps = 0;
    AlignedFloats rowBins;   // spectrum products of the row under way (stages only)
    int chunkBins = 16;
    int macChunks = 1;
    FftPlans plans;
};

// ---- filter -------------------------------------------------------------------------------------

FirFilter::FirFilter() : workspace(std::make_unique<Workspace>()) {}

FirFilter::FirFilter(Signal32 const& ir) : FirFilter()
{
    setImpulseResponse(ir);
}

FirFilter::~FirFilter() = default;
FirFilter::FirFilter(FirFilter&&) noexcept = default;
FirFilter& FirFilter::operator=(FirFilter&&) noexcept = default;

void FirFilter::setImpulseResponse(Signal32 const& ir)
{
    // Through a kept one-element list, so that reloading a response of the same shape allocates nothing.
    singleResponse.resize(1);
    singleResponse.front() = ir;
    setMultipleIRs(singleResponse);
}

void FirFilter::setLoadDistribution(bool, int) {}

void FirFilter::updatePartitionSizes()
{
    // Stages of doubling size, each with as many partitions of its size (a delay line of input
    // spectra) as it takes for the next stage to start at least minimumSlack of its size after its
    // size: that slack is the time a stage's step has between its input completing and its output
    // being heard, the time its work is spread over. The first stage (at the head's end) has none and
    // stays small.
    stages.clear();
    partitionSizes.clear();
    coveredLength = directLength;
    int const length = irLength;
    int offset = directLength;
    for (int size = directLength; offset < length; size *= 2)
    {
        int const remaining = length - offset;
        // Next stage (2 size) at offset + depth * size >= (2 + 2 slack) * size.
        int const needed = 2 * size * (slackDenominator + slackNumerator) / slackDenominator - offset;
        int depth = std::max(1, (needed + size - 1) / size);
        int stageSize = size;
        if (remaining <= depth * size)
        {
            // The last stage: as many partitions as the rest takes, or one smaller partition.
            depth = (remaining + size - 1) / size;
            while (depth == 1 && stageSize / 2 >= remaining && stageSize > 2)
                stageSize /= 2;
        }
        stages.push_back({stageSize, offset, depth});
        for (int j = 0; j < depth; ++j)
            partitionSizes.push_back(stageSize);
        offset += depth * stageSize;
    }
    coveredLength = std::max(directLength, std::min(offset, length));
}

void FirFilter::setMultipleIRs(std::vector<Signal32> const& irs)
{
    impulseResponses = irs;
    int const newIRs = static_cast<int>(irs.size());
    int const newChannels = irs.empty() ? 0 : irs.front().getNumOfChannels();
    if (newIRs != numIRs || newChannels != irChannels)
    {
        partitions.clear();
        blockPartition = nullptr;
        for (auto& cached : blockPartitionCache)
            cached.reset();
        ring.release();
    }
    numIRs = newIRs;
    irChannels = newChannels;
    int const previousLength = irLength;
    irLength = irs.empty() ? 0 : irs.front().getNumOfSamples();
    headLength = std::min(irLength, directLength);

    Workspace& ws = *workspace;
    if (numIRs > 0 && irChannels > 0 && !ws.blockPlans[0].forward)
        for (int slot = 0; slot < numBlockPartitionSlots; ++slot)
            ws.blockPlans[static_cast<std::size_t>(slot)] = plansFor(2 * (minBlockPartitionSize << slot));

    updatePartitionSizes();

    // Stages of unchanged placement stay (with their queued output); the others are rebuilt
    historyReach = directLength;
    int largest = 0;
    int deepest = 1;
    for (std::size_t j = 0; j < stages.size(); ++j)
    {
        Stage const stage = stages[j];
        // (and the same taps of it in use: a shortened response must not leave stale output queued)
        int const extent = stage.offset + stage.depth * stage.size;
        bool const keep = j < partitions.size() && partitions[j]->size == stage.size &&
                          partitions[j]->offset == stage.offset && partitions[j]->depth == stage.depth &&
                          std::min(extent, previousLength) == std::min(extent, irLength);
        if (!keep)
        {
            auto created = std::make_unique<Partition>(irChannels, numIRs, stage.offset, stage.size, stage.depth,
                                                       plansFor(2 * stage.size));
            if (j < partitions.size())
                partitions[j] = std::move(created);
            else
                partitions.push_back(std::move(created));
        }
        historyReach = std::max(historyReach, stage.offset + stage.depth * stage.size);
        largest = std::max(largest, stage.size);
        deepest = std::max(deepest, stage.depth);
    }
    partitions.resize(stages.size());

    ws.ensureFft(2 * std::max(largest, 1), irChannels);
    ws.ensureOperands(deepest * irChannels);
    ws.ensureHead(irChannels, ring.getMaxBlockSize());

    if (irChannels > 0 && (ring.getNumChannels() != irChannels || !ring.hasStorage()))
        ring.allocate(irChannels, ringLengthNeeded());
    ensureRingLength();
    prepareHeads();

    int const rows = numOutputsFor(mode);
    for (auto& partition : partitions)
    {
        partition->prepareOutputs(rows, ring.getMaxBlockSize());
        partition->setImpulseResponses(impulseResponses, irLength, ws);
    }

    // Block partitions seen before are reloaded, and rebuilt when their layout changed.
    for (auto& cached : blockPartitionCache)
    {
        if (!cached)
            continue;
        BlockLayout const layout = blockLayout(cached->hop);
        bool const current = cached.get() == blockPartition;
        if (layout.depth != cached->depth)
        {
            ws.ensureFft(cached->fftSize, irChannels);
            ws.ensureOperands(layout.depth * irChannels);
            cached = std::make_unique<Partition>(irChannels, numIRs, 0, cached->size, layout.depth, cached->plansUsed(),
                                                 cached->hop);
            if (current)
                blockPartition = cached.get();
        }
        cached->tapEnd = layout.tapEnd;
        cached->coverage = layout.coverage;
        cached->setImpulseResponses(impulseResponses, cached->tapEnd, ws);
        cached->stale = false;
    }
    updateActivePartitions();
    if (blockPartitionSize >= 1 && !blockPartition)
    {
        // A different IR or channel count dropped the block partition in use: build it again.
        int const b = blockPartitionSize;
        blockPartitionSize = -1;
        selectBlockPartition(servesBlockPartition(b) ? b : -1);
    }
}

bool FirFilter::swapResponses(FirFilter& other)
{
    if (&other == this || other.numIRs != numIRs || other.irChannels != irChannels || other.irLength != irLength ||
        other.partitions.size() != partitions.size() || numIRs < 1)
        return false;
    for (std::size_t j = 0; j < partitions.size(); ++j)
        if (!partitions[j]->samePlacement(*other.partitions[j]))
            return false;
    // The block partition in use must have its counterpart; the other cached ones are rebuilt if they are
    // used again.
    auto counterpart = [&other](std::size_t slot, Partition const& mine) -> Partition*
    {
        Partition* theirs = other.blockPartitionCache[slot].get();
        return theirs != nullptr && !theirs->stale && theirs->samePlacement(mine) ? theirs : nullptr;
    };
    for (std::size_t slot = 0; slot < blockPartitionCache.size(); ++slot)
        if (blockPartitionCache[slot] && blockPartitionCache[slot].get() == blockPartition &&
            counterpart(slot, *blockPartitionCache[slot]) == nullptr)
            return false;

    std::swap(impulseResponses, other.impulseResponses);
    std::swap(singleResponse, other.singleResponse);
    for (std::size_t j = 0; j < partitions.size(); ++j)
        partitions[j]->swapSpectra(*other.partitions[j]);
    for (std::size_t slot = 0; slot < blockPartitionCache.size(); ++slot)
        if (Partition* mine = blockPartitionCache[slot].get())
        {
            if (Partition* theirs = counterpart(slot, *mine))
                mine->swapSpectra(*theirs);
            else
                mine->stale = true;
        }
    prepareHeads();
    return true;
}

int FirFilter::numOutputsFor(Mode m) const
{
    switch (m)
    {
    case Mode::summed:
        return numIRs;
    case Mode::perIR:
        return numIRs * irChannels;
    case Mode::unknown:
        break;
    }
    // Not driven yet: several IRs usually mean a matrix (summed), a single IR a per-channel filter.
    return numIRs > 1 ? numIRs : numIRs * irChannels;
}

void FirFilter::prepareHeads()
{
    Workspace& ws = *workspace;
    std::size_t const pairs = static_cast<std::size_t>(numIRs) * static_cast<std::size_t>(irChannels);
    ws.heads.ensure(std::max<std::size_t>(1, pairs * directLength));
    std::fill_n(ws.heads.get(), ws.heads.size(), 0.0f);
    for (int k = 0; k < numIRs; ++k)
    {
        Signal32 const& ir = impulseResponses[static_cast<std::size_t>(k)];
        int const h = std::min(headLength, ir.getNumOfSamples());
        for (int c = 0; c < irChannels && c < ir.getNumOfChannels(); ++c)
        {
            float* head = ws.heads.get() + (static_cast<std::size_t>(k) * static_cast<std::size_t>(irChannels) + static_cast<std::size_t>(c)) * directLength;
            float const* taps = ir.getReadChannelPtr(c);
            // Reversed and aligned to the end of the head, so shorter IRs still line up with headLength.
            for (int j = 0; j < h; ++j)
                head[headLength - 1 - j] = taps[j];
        }
    }
    ws.headRows.resize(pairs);
    for (std::size_t i = 0; i < pairs; ++i)
        ws.headRows[i] = ws.heads.get() + i * directLength;
    ws.outputRows.resize(std::max<std::size_t>(pairs, static_cast<std::size_t>(numIRs)));
}

int FirFilter::ringLengthNeeded() const
{
    // The history the partitions reach back to, plus room for a block partition's delay line (whose
    // transforms reach up to three block lengths further back than its taps) and the block itself.
    return historyReach + 4 * ring.getMaxBlockSize();
}

void FirFilter::ensureRingLength()
{
    int const required = ringLengthNeeded();
    ring.resize(required);
}

void FirFilter::growForBlock(int n)
{
    if (n <= ring.getMaxBlockSize())
        return;
    ring.provideForBlock(n);
    ensureRingLength();
    workspace->ensureHead(irChannels, ring.getMaxBlockSize());
    int const rows = numOutputsFor(mode);
    for (auto& partition : partitions)
        partition->prepareOutputs(rows, ring.getMaxBlockSize());
}

bool FirFilter::worthAbsorbing(int extraSubPartitions, int size) const
{
    // Taking a partition of `size` taps into the block partition's delay line adds extraSubPartitions
    // spectrum products per block and saves the partition's own transforms and products. One complex
    // multiply-add costs about as much as relativeProductCost butterfly points of a transform.
    constexpr double relativeProductCost = 4.0;
    double const products = static_cast<double>(numIRs) * static_cast<double>(irChannels);
    double const transforms = static_cast<double>(irChannels + numOutputsFor(mode));
    double log2Size = 1.0;
    for (int v = 2 * size; v > 1; v /= 2)
        log2Size += 1.0;
    return (extraSubPartitions - 1) * products * relativeProductCost < 2.0 * transforms * log2Size;
}

FirFilter::BlockLayout FirFilter::blockLayout(int b) const
{
    // The block partition takes over every partition that starts below the block length (such a
    // partition ends before twice the block length, so it adds one sub-partition at most: it is never
    // left half covered) and, while that is cheaper, the partitions after it. The rest stay in use in full.
    auto subPartitions = [this, b](int end) { return std::max(1, (std::min(end, irLength) + b - 1) / b); };
    int coverage = directLength;
    for (auto const& partition : partitions)
    {
        int const end = partition->offset + partition->depth * partition->size;
        if (end > b && !worthAbsorbing(subPartitions(end) - subPartitions(coverage) - partition->depth + 1,
                                       partition->size))
            break;
        coverage = end;
    }
    return {coverage, std::min(coverage, irLength), subPartitions(coverage)};
}

void FirFilter::updateActivePartitions()
{
    int const coverage = blockPartition ? blockPartition->coverage : -1;
    for (auto& partition : partitions)
    {
        bool const active = coverage < 0 || partition->offset >= coverage;
        if (active != partition->active)
            partition->clearQueues();
        partition->active = active;
    }
}

bool FirFilter::servesBlockPartition(int n) const
{
    return n >= minBlockPartitionSize && n <= maxBlockPartitionSize && numIRs >= 1 && irChannels >= 1;
}

void FirFilter::updateBlockSize(int n)
{
    if (n == lastBlockSize)
    {
        // A block length that is not a power of two earns a block partition once it has held steady
        // for a few blocks (hosts that keep changing the length keep the head instead).
        if (sameLengthBlocks < steadyBlocks && ++sameLengthBlocks == steadyBlocks && blockPartitionSize == -1 &&
            servesBlockPartition(n))
            selectBlockPartition(n);
        return;
    }
    lastBlockSize = n;
    sameLengthBlocks = 1;
    int const b = isPowerOfTwo(n) && servesBlockPartition(n) ? n : -1;
    if (b != blockPartitionSize)
        selectBlockPartition(b);
}

void FirFilter::selectBlockPartition(int b)
{
    blockPartitionSize = b;
    blockPartition = nullptr;
    if (b != -1)
    {
        Partition* selected = cachedBlockPartition(b);
        // Its delay line of input spectra is out of date after blocks of other lengths.
        selected->clearQueues();
        blockPartition = selected;
    }
    updateActivePartitions();
}

FirFilter::Partition* FirFilter::cachedBlockPartition(int b)
{
    // Transforms of twice the power of two that holds the block; a block length that is not a power
    // of two has one slot of its own.
    int slot = 0;
    while ((minBlockPartitionSize << slot) < b)
        ++slot;
    int const transformHalf = minBlockPartitionSize << slot;
    auto& cached = blockPartitionCache[static_cast<std::size_t>(isPowerOfTwo(b) ? slot : numBlockPartitionSlots)];
    Workspace& ws = *workspace;
    BlockLayout const layout = blockLayout(b);
    if (!cached || cached->hop != b || cached->depth != layout.depth || cached->stale)
    {
        // First block of this length (or its preparation): build its partition (allocates; the plans
        // were made at load).
        ws.ensureFft(2 * transformHalf, irChannels);
        ws.ensureOperands(layout.depth * irChannels);
        cached = std::make_unique<Partition>(irChannels, numIRs, 0, transformHalf, layout.depth,
                                             ws.blockPlans[static_cast<std::size_t>(slot)], b);
        cached->tapEnd = layout.tapEnd;
        cached->coverage = layout.coverage;
        cached->setImpulseResponses(impulseResponses, cached->tapEnd, ws);
    }
    return cached.get();
}

void FirFilter::prepareBlockSize(int blockSize, bool summed)
{
    if (blockSize < 1 || numIRs < 1 || irChannels < 1)
        return;
    if (mode == Mode::unknown)
    {
        // What the first block does when it finds the mode (nothing is queued before it).
        mode = summed ? Mode::summed : Mode::perIR;
        int const rows = numOutputsFor(mode);
        for (auto& partition : partitions)
            partition->prepareOutputs(rows, ring.getMaxBlockSize());
    }
    growForBlock(blockSize);
    if (mode == Mode::summed)
        summedOutput.ensureDimensions(numIRs, blockSize);
    else
    {
        partitionOutputs.resize(static_cast<std::size_t>(numIRs));
        for (auto& output : partitionOutputs)
            output.ensureDimensions(irChannels, blockSize);
    }
    if (servesBlockPartition(blockSize))
    {
        // The partition in use stays as it is (a load keeps it up to date); a steady length that is not a
        // power of two would replace it in its slot, so it is left to the blocks.
        int slot = 0;
        while ((minBlockPartitionSize << slot) < blockSize)
            ++slot;
        auto const& cached =
            blockPartitionCache[static_cast<std::size_t>(isPowerOfTwo(blockSize) ? slot : numBlockPartitionSlots)];
        if (!blockPartition || cached.get() != blockPartition)
            cachedBlockPartition(blockSize);
    }
    if (lastBlockSize == -1)
    {
        // Never driven: the first block would pick its partitions and have every stage work out the
        // steps heard from its first sample all at once (on the silent history). Both happen here, so
        // that first block, which may come long after (a reverb the user switches to), costs what the
        // others do.
        if (isPowerOfTwo(blockSize) && servesBlockPartition(blockSize))
            updateBlockSize(blockSize);
        for (auto& partition : partitions)
            if (partition->active)
                partition->catchUp(ring, mode == Mode::summed, *workspace);
    }
}

void FirFilter::prepareBlock(Signal32 const& x, Mode blockMode)
{
    int const n = x.getNumOfSamples();
    if (blockMode != mode)
    {
        // Queued output of the other mode is of no use: start the queues again from the history.
        bool const switching = mode != Mode::unknown;
        mode = blockMode;
        int const rows = numOutputsFor(mode);
        for (auto& partition : partitions)
        {
            if (switching)
                partition->clearQueues();
            partition->prepareOutputs(rows, ring.getMaxBlockSize());
        }
    }
    growForBlock(n);
    ring.add(x);
    updateBlockSize(n);
}

void FirFilter::fillHeadInput(int n)
{
    Workspace& ws = *workspace;
    int const h = headLength;
    for (int c = 0; c < irChannels; ++c)
    {
        float* row = ws.headInput.get() + static_cast<std::size_t>(c) * static_cast<std::size_t>(ws.headStride);
        ring.peek(c, 1 - h, h - 1 + n, row);
        std::fill_n(row + h - 1 + n, headChunk, 0.0f); // read by the last, partial chunk
        ws.headInputRows[static_cast<std::size_t>(c)] = row;
    }
}

void FirFilter::processBruteForce(int n)
{
    Workspace& ws = *workspace;
    fillHeadInput(n);
    for (int k = 0; k < numIRs; ++k)
        for (int c = 0; c < irChannels; ++c)
        {
            std::size_t const pair = static_cast<std::size_t>(k) * static_cast<std::size_t>(irChannels) + static_cast<std::size_t>(c);
            convolveHead(&ws.headInputRows[static_cast<std::size_t>(c)], &ws.headRows[pair], 1, headLength,
                         ws.outputRows[pair], n, ws.headScratch.get());
        }
}

void FirFilter::processBruteForceSummed(int n)
{
    Workspace& ws = *workspace;
    fillHeadInput(n);
    for (int k = 0; k < numIRs; ++k)
        convolveHead(ws.headInputRows.data(), &ws.headRows[static_cast<std::size_t>(k) * static_cast<std::size_t>(irChannels)],
                     irChannels, headLength, ws.outputRows[static_cast<std::size_t>(k)], n, ws.headScratch.get());
}

void FirFilter::processMultiple(Signal32 const& x, std::vector<Signal32>& out)
{
    int const n = x.getNumOfSamples();
    out.resize(static_cast<std::size_t>(numIRs));
    if (numIRs < 1 || irChannels < 1)
        return;
    prepareBlock(x, Mode::perIR);
    Workspace& ws = *workspace;
    for (int k = 0; k < numIRs; ++k)
    {
        Signal32& signal = out[static_cast<std::size_t>(k)];
        signal.ensureDimensions(irChannels, n);
        for (int c = 0; c < irChannels; ++c)
            ws.outputRows[static_cast<std::size_t>(k * irChannels + c)] = signal.getWriteChannelPtr(c);
    }
    if (blockPartition)
        blockPartition->process(ring, n, ws.outputRows.data(), false, ws);
    else
        processBruteForce(n);
    for (auto& partition : partitions)
        if (partition->active)
            partition->process(ring, n, ws.outputRows.data(), false, ws);
    ring.advance(n);
}

std::vector<Signal32> FirFilter::processMultiple(Signal32 const& x)
{
    processMultiple(x, partitionOutputs);
    return partitionOutputs;
}

Signal32 FirFilter::process(Signal32 const& x)
{
    processMultiple(x, partitionOutputs);
    if (partitionOutputs.empty())
        return Signal32(x.getNumOfChannels(), x.getNumOfSamples(), 0.0f);
    return partitionOutputs.front();
}

Signal32 FirFilter::processSummed(Signal32 const& x)
{
    int const n = x.getNumOfSamples();
    summedOutput.ensureDimensions(numIRs, n);
    if (numIRs < 1 || irChannels < 1)
    {
        for (int k = 0; k < numIRs; ++k)
            std::fill_n(summedOutput.getWriteChannelPtr(k), n, 0.0f);
        return summedOutput;
    }
    prepareBlock(x, Mode::summed);
    Workspace& ws = *workspace;
    for (int k = 0; k < numIRs; ++k)
        ws.outputRows[static_cast<std::size_t>(k)] = summedOutput.getWriteChannelPtr(k);
    if (blockPartition)
        blockPartition->process(ring, n, ws.outputRows.data(), true, ws);
    else
        processBruteForceSummed(n);
    for (auto& partition : partitions)
        if (partition->active)
            partition->process(ring, n, ws.outputRows.data(), true, ws);
    ring.advance(n);
    return summedOutput;
}

void FirFilter::reset()
{
    ring.clear();
    for (auto& partition : partitions)
        partition->zeroQueues();
    for (auto& cached : blockPartitionCache)
        if (cached)
            cached->zeroQueues();
}

void FirFilter::setDelayLine(Signal32 const& history)
{
    reset();
    // Queued output and remembered input spectra predate this history: compute them again.
    for (auto& partition : partitions)
        partition->clearQueues();
    for (auto& cached : blockPartitionCache)
        if (cached)
            cached->clearQueues();
    // Only the last historyReach samples can reach any output; they go in blocks the ring is made for.
    int const length = std::min(history.getNumOfSamples(), historyReach);
    for (int done = 0; done < length;)
    {
        int const chunk = std::min(length - done, ring.getMaxBlockSize());
        ring.add(history, history.getNumOfSamples() - length + done, chunk);
        ring.advance(chunk);
        done += chunk;
    }
    // The partitions' first steps, which the next block hears from its first sample, are done here.
    bool const summed = mode == Mode::summed || (mode == Mode::unknown && numOutputsFor(mode) == numIRs);
    for (auto& partition : partitions)
        if (partition->active)
            partition->catchUp(ring, summed, *workspace);
}

Signal32 FirFilter::applyDirectly(Signal32 const& x, bool extend, int offset)
{
    Signal32 out;
    applyDirectly(x, extend, offset, out);
    return out;
}

void FirFilter::applyDirectly(Signal32 const& x, bool extend, int offset, Signal32& out)
{
    reset();
    int const length = irLength;
    int const n = x.getNumOfSamples();
    int const channels = x.getNumOfChannels();
    if (length < 1 || numIRs < 1)
    {
        out.ensureDimensions(channels, n);
        for (int c = 0; c < channels; ++c)
            vo::fill(0.0f, out.getWriteChannelPtr(c), n);
        return;
    }
    int const pos = std::clamp(offset >= 0 ? offset : (length - 1) / 2, 0, length - 1);
    int const after = length - 1 - pos;
    // x is read in full before out is written, so the two may be the same signal.
    directInput.ensureDimensions(channels, n + length - 1);
    for (int c = 0; c < channels; ++c)
    {
        float* row = directInput.getWriteChannelPtr(c);
        float const* in = x.getReadChannelPtr(c);
        if (n > 0)
            std::memcpy(row + pos, in, sizeof(float) * static_cast<std::size_t>(n));
        bool const edges = extend && n > 0;
        vo::fill(edges ? in[0] : 0.0f, row, pos);
        vo::fill(edges ? in[n - 1] : 0.0f, row + pos + n, after);
    }
    processMultiple(directInput, partitionOutputs);
    Signal32 const& y = partitionOutputs.front();
    out.ensureDimensions(y.getNumOfChannels(), n);
    for (int c = 0; c < y.getNumOfChannels(); ++c)
        if (n > 0)
            std::memcpy(out.getWriteChannelPtr(c), y.getReadChannelPtr(c) + length - 1,
                        sizeof(float) * static_cast<std::size_t>(n));
}

} // namespace duvo::audio
