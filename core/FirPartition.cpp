#include "core/FirPartition.h"

#include <cstring>

namespace duvo::audio
{

using namespace firkernels;

FirFilter::Partition::Partition(int channels, int irs, int offsetSamples, int sizeSamples,
                                int numSubPartitions, FftPlans fftPlans, int hopSamples)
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

void FirFilter::Partition::setImpulseResponses(std::vector<Signal32> const& irs, int tapEnd, Workspace& ws)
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
                    std::memcpy(segment, ir.getReadChannelPtr(c) + first,
                                sizeof(float) * static_cast<std::size_t>(count));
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

void FirFilter::Partition::prepareOutputs(int numOutputs, int maxBlockSize)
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
            readQueue(i, grown.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(capacity),
                      queued, false);
    }
    else
        clearQueues();
    outputs = std::move(grown);
    queueRows = numOutputs;
    queueCapacity = capacity;
    queueRead = 0;
}

void FirFilter::Partition::clearQueues()
{
    queued = 0;
    queueRead = 0;
    historyFilled = 0;
    numSteps = 0;
}

void FirFilter::Partition::zeroQueues()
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

void FirFilter::Partition::process(CircularBuffer<Signal32> const& ring, int n, float* const* out,
                                   bool summed, Workspace& ws)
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

void FirFilter::Partition::catchUp(CircularBuffer<Signal32> const& ring, bool summed, Workspace& ws)
{
    if (silent || offset == 0 || queueCapacity == 0)
        return;
    int const rows = summed ? numIRs : numIRs * numChannels;
    startSteps(ring, 0, rows, summed, ws);
    if (numSteps > 0 && steps[static_cast<std::size_t>(firstStep)].due <= 0)
        finishOldest(ring, rows, summed, ws);
}

void FirFilter::Partition::swapSpectra(Partition& other)
{
    std::swap(spectraRe, other.spectraRe);
    std::swap(spectraIm, other.spectraIm);
    std::swap(silent, other.silent);
    if (silent)
        clearQueues();
}

bool FirFilter::Partition::samePlacement(Partition const& other) const
{
    return size == other.size && offset == other.offset && depth == other.depth && hop == other.hop &&
           tapEnd == other.tapEnd && numIRs == other.numIRs && numChannels == other.numChannels;
}

std::size_t FirFilter::Partition::spectrumIndex(int j, int k, int c) const
{
    return ((static_cast<std::size_t>(j) * static_cast<std::size_t>(numIRs) + static_cast<std::size_t>(k)) *
                static_cast<std::size_t>(numChannels) +
            static_cast<std::size_t>(c)) *
           static_cast<std::size_t>(paddedBins);
}

float* FirFilter::Partition::inputPart(AlignedFloats const& history, AlignedFloats const& current, int age,
                                       int c) const
{
    std::size_t const bp = static_cast<std::size_t>(paddedBins);
    if (!history.get())
        return current.get() + static_cast<std::size_t>(c) * bp;
    int const slot = (newest - age + depth) % depth;
    return history.get() +
           (static_cast<std::size_t>(slot) * static_cast<std::size_t>(numChannels) + static_cast<std::size_t>(c)) * bp;
}

void FirFilter::Partition::computeBlock(CircularBuffer<Signal32> const& ring, int start, int n,
                                        float* const* out, bool summed, Workspace& ws)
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

void FirFilter::Partition::updateChunks(bool summed)
{
    // A chunk of bins holds about as much work as one transform.
    int const products = productsPerRow(summed);
    chunkBins =
        std::min(paddedBins, roundUp(std::max(minChunkBins, 4 * paddedBins / std::max(products, 1)), 16));
    macChunks = (paddedBins + chunkBins - 1) / chunkBins;
}

void FirFilter::Partition::startSteps(CircularBuffer<Signal32> const& ring, int n, int rows, bool summed,
                                      Workspace& ws)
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

void FirFilter::Partition::workOnSteps(CircularBuffer<Signal32> const& ring, int n, int rows, bool summed,
                                       Workspace& ws)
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
            target =
                std::min(units, static_cast<int>((2LL * units * (elapsed + 1) + window) / (2LL * window)));
        }
        while (step.done < target)
            doUnit(ring, step, step.done++, rows, summed, ws);
        if (step.done < units)
            break;
        firstStep = (firstStep + 1) % maxSteps;
        --numSteps;
    }
}

void FirFilter::Partition::finishOldest(CircularBuffer<Signal32> const& ring, int rows, bool summed,
                                        Workspace& ws)
{
    Step& step = steps[static_cast<std::size_t>(firstStep)];
    int const units = unitsPerStep(rows);
    while (step.done < units)
        doUnit(ring, step, step.done++, rows, summed, ws);
    firstStep = (firstStep + 1) % maxSteps;
    --numSteps;
}

void FirFilter::Partition::doUnit(CircularBuffer<Signal32> const& ring, Step const& step, int unit, int rows,
                                  bool summed, Workspace& ws)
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

void FirFilter::Partition::multiplyRow(int row, bool summed, int first, int count, float* bins, Workspace& ws)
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

void FirFilter::Partition::startNewestSpectrum()
{
    newest = (newest + 1) % depth;
    heard = historyFilled + 1 < depth ? depth : std::min(heard + 1, depth);
}

void FirFilter::Partition::transformChannel(CircularBuffer<Signal32> const& ring, int start, int age, int c,
                                            Workspace& ws)
{
    ring.peek(c, start, fftSize, ws.segment.get());
    fftwf_execute_dft_r2c(plans.forward, ws.segment.get(), ws.inBins.complex());
    splitSpectrum(ws.inBins.get(), 1.0f, inputRe(ws, age, c), inputIm(ws, age, c), paddedBins);
}

void FirFilter::Partition::writeQueue(int row, int due, float const* block)
{
    int const at = (queueRead + due) % queueCapacity;
    int const first = std::min(size, queueCapacity - at);
    float* q = queueRow(row);
    std::memcpy(q + at, block, sizeof(float) * static_cast<std::size_t>(first));
    std::memcpy(q, block + first, sizeof(float) * static_cast<std::size_t>(size - first));
}

float* FirFilter::Partition::queueRow(int row) const
{
    return outputs.get() + static_cast<std::size_t>(row) * static_cast<std::size_t>(queueCapacity);
}

void FirFilter::Partition::readQueue(int row, float* dest, int n, bool accumulate) const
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

} // namespace duvo::audio
