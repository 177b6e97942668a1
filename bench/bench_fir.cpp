// Cost of the zero-latency partitioned convolution in summed mode (a full input-to-output matrix of
// responses), as a fraction of real time at 48 kHz: the counter "realtime" is processing time divided
// by the duration of the audio processed (0.05 = 5 % of one core).
//
// BM_FirFilterEvenness: how evenly that work is spread over the blocks (see there).
//
// BM_FirFilterOtherLength: a filter prepared for blocks of 512 (with a length desk, as the engine's are)
// playing another length: what a length costs once its block partition is ready, and what it costs while
// the time-domain head serves it (see there).
//
// Baseline: one plain uniformly partitioned FFT convolution (512-sample partitions, frequency-domain
// delay line, latency 512) doing the same work.
#include "core/FirFilter.h"
#include "core/FirLengthDesk.h"
#include "core/FourierTransform.h"

#include "CpuClock.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

using duvo::audio::FirFilter;
using duvo::audio::FourierTransform;
using duvo::audio::Signal32;

namespace
{

constexpr double sampleRate = 48000.0;

Signal32 noise(int numChannels, int numSamples, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Signal32 s(numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        std::generate_n(s.getWriteChannelPtr(c), numSamples, [&] { return dist(rng); });
    return s;
}

// Decaying noise responses, one per output channel, each with one channel per input.
std::vector<Signal32> responses(int channels, int length)
{
    std::vector<Signal32> irs;
    for (int k = 0; k < channels; ++k)
    {
        Signal32 ir = noise(channels, length, 100u + static_cast<unsigned>(k));
        for (int c = 0; c < channels; ++c)
        {
            float* row = ir.getWriteChannelPtr(c);
            for (int i = 0; i < length; ++i)
                row[i] *= std::exp(-4.0f * static_cast<float>(i) / static_cast<float>(length));
        }
        irs.push_back(ir);
    }
    return irs;
}

// A few different input blocks to cycle through.
std::vector<Signal32> inputBlocks(int channels, int blockSize)
{
    std::vector<Signal32> blocks;
    for (unsigned i = 0; i < 16; ++i)
        blocks.push_back(noise(channels, blockSize, 7u + i));
    return blocks;
}

void setRealTimeCounter(benchmark::State& state, int blockSize)
{
    double const audioSeconds = static_cast<double>(state.iterations()) * blockSize / sampleRate;
    state.counters["realtime"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arguments: channels (inputs = outputs), response length, host block length.
void BM_FirFilterSummed(benchmark::State& state)
{
    int const channels = static_cast<int>(state.range(0));
    int const length = static_cast<int>(state.range(1));
    int const blockSize = static_cast<int>(state.range(2));
    FirFilter filter;
    filter.setMultipleIRs(responses(channels, length));
    auto const blocks = inputBlocks(channels, blockSize);
    std::size_t i = 0;
    for (int warm = 0; warm < 64; ++warm)
        benchmark::DoNotOptimize(filter.processSummed(blocks[i++ % blocks.size()]));
    for (auto _ : state)
    {
        Signal32 out = filter.processSummed(blocks[i++ % blocks.size()]);
        benchmark::DoNotOptimize(out.getReadChannelPtr(0));
    }
    setRealTimeCounter(state, blockSize);
}

// A filter prepared for blocks of up to 512 samples, with a length desk, plays blocks of another length.
// Arguments: channels, response length, block length, and whether the desk is served (1: the partition of a
// length held steady is built off this thread and taken in during the warm-up, so the figure is the cost
// once it is ready; 0: nobody serves the desk, so a length that is not a power of two stays with the
// time-domain head, the cost of the blocks that wait for their partition). A power of two up to 512 is
// ready from the first block either way.
void BM_FirFilterOtherLength(benchmark::State& state)
{
    int const channels = static_cast<int>(state.range(0));
    int const length = static_cast<int>(state.range(1));
    int const blockSize = static_cast<int>(state.range(2));
    bool const served = state.range(3) != 0;
    FirFilter::LengthDesk desk;
    FirFilter filter;
    filter.setLengthDesk(&desk);
    filter.setMultipleIRs(responses(channels, length));
    filter.prepareBlockSize(512, true);
    filter.joinLengthDesk();
    auto const blocks = inputBlocks(channels, blockSize);
    std::size_t i = 0;
    for (int warm = 0; warm < 64; ++warm)
    {
        benchmark::DoNotOptimize(filter.processSummed(blocks[i++ % blocks.size()]));
        if (served && desk.serve())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto _ : state)
    {
        Signal32 out = filter.processSummed(blocks[i++ % blocks.size()]);
        benchmark::DoNotOptimize(out.getReadChannelPtr(0));
    }
    state.counters["block_partition"] = filter.getBlockPartitionSize();
    setRealTimeCounter(state, blockSize);
}

void otherLengthArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ch", "len", "block", "served"});
    for (int channels : {2, 14})
        for (int block : {128, 480, 441})
            for (int served : {1, 0})
                if (served == 1 || block != 128)
                    b->Args({channels, 8000, block, served});
}

// A host holds lengths that are not powers of two in turn (300 and 500, `held` blocks each) on a filter
// prepared for blocks of up to 512 samples, whose desk a thread of its own serves as an owner's update thread
// does. Arguments: channels, response length, blocks per turn. Counters: head_share, the blocks served by
// the time-domain head (each length waits for its partition once); builds, the partitions the desk built.
void BM_FirFilterLengthsInTurn(benchmark::State& state)
{
    int const channels = static_cast<int>(state.range(0));
    int const length = static_cast<int>(state.range(1));
    int const held = static_cast<int>(state.range(2));
    FirFilter::LengthDesk desk;
    std::atomic<bool> rung{false};
    std::atomic<bool> stop{false};
    desk.setDoorbell([&rung] { rung.store(true); });
    std::thread server(
        [&]
        {
            while (!stop.load())
                if (!rung.exchange(false) || !desk.serve())
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
    FirFilter filter;
    filter.setLengthDesk(&desk);
    filter.setMultipleIRs(responses(channels, length));
    filter.prepareBlockSize(512, true);
    filter.joinLengthDesk();
    int const lengths[] = {300, 500};
    std::vector<Signal32> const blocks[] = {inputBlocks(channels, 300), inputBlocks(channels, 500)};
    long k = 0;
    long onHead = 0;
    double audioSeconds = 0.0;
    for (auto _ : state)
    {
        std::size_t const turn = static_cast<std::size_t>((k / held) % 2);
        Signal32 out = filter.processSummed(blocks[turn][static_cast<std::size_t>(k) % blocks[turn].size()]);
        benchmark::DoNotOptimize(out.getReadChannelPtr(0));
        onHead += filter.getBlockPartitionSize() != lengths[turn] ? 1 : 0;
        audioSeconds += lengths[turn] / sampleRate;
        ++k;
    }
    stop.store(true);
    server.join();
    state.counters["head_share"] = static_cast<double>(onHead) / static_cast<double>(std::max(k, 1L));
    state.counters["builds"] = static_cast<double>(desk.getNumOfBuilds());
    state.counters["realtime"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void lengthsInTurnArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ch", "len", "held"});
    for (int channels : {2, 14})
        for (int held : {3, 8})
            b->Args({channels, 8000, held});
}

// How evenly the filter spreads its work over the blocks. Arguments: channels, response length, block
// length. The thread's CPU time of every block is read, and for each block position within the longest
// stage's period (16384 samples) the median over the periods is taken: the work that recurs there,
// without the machine's one-off spikes. Counters: peak_to_mean, the largest of those medians over the
// mean block; peak_fraction, the same largest median as a fraction of the block's duration. Lengths like
// 11792 end in a stage shortened to the taps left, with far more slack than its own size.
void BM_FirFilterEvenness(benchmark::State& state)
{
    int const channels = static_cast<int>(state.range(0));
    int const length = static_cast<int>(state.range(1));
    int const blockSize = static_cast<int>(state.range(2));
    FirFilter filter;
    filter.setMultipleIRs(responses(channels, length));
    filter.prepareBlockSize(blockSize, true);
    auto const blocks = inputBlocks(channels, blockSize);
    std::size_t i = 0;
    for (int warm = 0; warm < 1024; ++warm)
        benchmark::DoNotOptimize(filter.processSummed(blocks[i++ % blocks.size()]));
    int const period = std::max(1, 16384 / blockSize);
    std::vector<std::vector<double>> costs(static_cast<std::size_t>(period));
    double total = 0.0;
    long count = 0;
    for (auto _ : state)
    {
        double const before = duvo::bench::threadCpuSeconds();
        Signal32 out = filter.processSummed(blocks[i++ % blocks.size()]);
        benchmark::DoNotOptimize(out.getReadChannelPtr(0));
        double const spent = duvo::bench::threadCpuSeconds() - before;
        costs[static_cast<std::size_t>(count % period)].push_back(spent);
        total += spent;
        ++count;
    }
    double peak = 0.0;
    for (auto& position : costs)
    {
        if (position.empty())
            continue;
        auto const middle = position.begin() + static_cast<std::ptrdiff_t>(position.size() / 2);
        std::nth_element(position.begin(), middle, position.end());
        peak = std::max(peak, *middle);
    }
    state.counters["peak_to_mean"] = peak / (total / static_cast<double>(std::max(count, 1L)));
    state.counters["peak_fraction"] = peak / (blockSize / sampleRate);
    setRealTimeCounter(state, blockSize);
}

void evennessArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ch", "len", "block"});
    for (int channels : {2, 12})
        for (int length : {11792, 12000})
            for (int block : {64, 128, 512})
                b->Args({channels, length, block});
}

// ---- baseline: uniformly partitioned convolution, 512-sample partitions, latency 512 ------------

class AlignedFloats
{
public:
    explicit AlignedFloats(std::size_t n)
        : data(static_cast<float*>(
              std::aligned_alloc(64, std::max<std::size_t>(64, (n * sizeof(float) + 63) / 64 * 64))))
    {
        std::fill_n(data, n, 0.0f);
    }
    ~AlignedFloats() { std::free(data); }
    AlignedFloats(AlignedFloats const&) = delete;
    AlignedFloats& operator=(AlignedFloats const&) = delete;
    float* get() const { return data; }

private:
    float* data;
};

// out (interleaved) = sum over n of X_n * H_n, split inputs of bp bins each.
__attribute__((target_clones("arch=x86-64-v3", "default"))) void
multiplyAccumulate(float const* const* xRe, float const* const* xIm, float const* const* hRe,
                   float const* const* hIm, int count, int bp, float* out)
{
    constexpr int W = 16;
    for (int j = 0; j < bp; j += W)
    {
        float ar[W] = {};
        float ai[W] = {};
        for (int i = 0; i < count; ++i)
            for (int v = 0; v < W; ++v)
            {
                float const xr = xRe[i][j + v], xi = xIm[i][j + v], hr = hRe[i][j + v], hi = hIm[i][j + v];
                ar[v] += xr * hr - xi * hi;
                ai[v] += xr * hi + xi * hr;
            }
        for (int v = 0; v < W; ++v)
        {
            out[2 * (j + v)] = ar[v];
            out[2 * (j + v) + 1] = ai[v];
        }
    }
}

class UniformConvolver
{
public:
    static constexpr int block = 512;
    static constexpr int fftSize = 2 * block;
    static constexpr int bp = 528; // 513 bins padded to a multiple of 16

    UniformConvolver(std::vector<Signal32> const& irs)
        : outputs(static_cast<int>(irs.size())), inputs(irs.front().getNumOfChannels()),
          parts((irs.front().getNumOfSamples() + block - 1) / block), time(fftSize), bins(2 * bp),
          history(inputs * block), irRe(static_cast<std::size_t>(outputs * inputs * parts * bp)),
          irIm(static_cast<std::size_t>(outputs * inputs * parts * bp)),
          fdlRe(static_cast<std::size_t>(parts * inputs * bp)),
          fdlIm(static_cast<std::size_t>(parts * inputs * bp))
    {
        forward = FourierTransform::createPlanR2C(fftSize, time.get(),
                                                  reinterpret_cast<fftwf_complex*>(bins.get()));
        inverse = FourierTransform::createPlanC2R(fftSize, reinterpret_cast<fftwf_complex*>(bins.get()),
                                                  time.get());
        float const scale = 1.0f / fftSize;
        for (int k = 0; k < outputs; ++k)
            for (int c = 0; c < inputs; ++c)
                for (int p = 0; p < parts; ++p)
                {
                    std::fill_n(time.get(), fftSize, 0.0f);
                    int const count =
                        std::min(block, irs[static_cast<std::size_t>(k)].getNumOfSamples() - p * block);
                    std::copy_n(irs[static_cast<std::size_t>(k)].getReadChannelPtr(c) + p * block, count,
                                time.get());
                    fftwf_execute(forward);
                    std::size_t const at = irIndex(k, c, p);
                    for (int j = 0; j < bp; ++j)
                    {
                        irRe.get()[at + static_cast<std::size_t>(j)] =
                            j <= block ? bins.get()[2 * j] * scale : 0.0f;
                        irIm.get()[at + static_cast<std::size_t>(j)] =
                            j <= block ? bins.get()[2 * j + 1] * scale : 0.0f;
                    }
                }
        xRe.resize(static_cast<std::size_t>(parts * inputs));
        xIm.resize(xRe.size());
        hRe.resize(xRe.size());
        hIm.resize(xRe.size());
    }
    ~UniformConvolver()
    {
        FourierTransform::destroyPlan(forward);
        FourierTransform::destroyPlan(inverse);
    }

    // One 512-sample block in, the output of the block before it out (summed mode).
    void process(Signal32 const& x, Signal32& y)
    {
        newest = (newest + 1) % parts;
        for (int c = 0; c < inputs; ++c)
        {
            float* past = history.get() + c * block;
            std::copy_n(past, block, time.get());
            std::copy_n(x.getReadChannelPtr(c), block, time.get() + block);
            std::copy_n(x.getReadChannelPtr(c), block, past);
            fftwf_execute_dft_r2c(forward, time.get(), reinterpret_cast<fftwf_complex*>(bins.get()));
            std::size_t const at = fdlIndex(newest, c);
            for (int j = 0; j < bp; ++j)
            {
                fdlRe.get()[at + static_cast<std::size_t>(j)] = j <= block ? bins.get()[2 * j] : 0.0f;
                fdlIm.get()[at + static_cast<std::size_t>(j)] = j <= block ? bins.get()[2 * j + 1] : 0.0f;
            }
        }
        for (int k = 0; k < outputs; ++k)
        {
            std::size_t i = 0;
            for (int p = 0; p < parts; ++p)
                for (int c = 0; c < inputs; ++c, ++i)
                {
                    std::size_t const x0 = fdlIndex((newest - p + parts) % parts, c);
                    xRe[i] = fdlRe.get() + x0;
                    xIm[i] = fdlIm.get() + x0;
                    hRe[i] = irRe.get() + irIndex(k, c, p);
                    hIm[i] = irIm.get() + irIndex(k, c, p);
                }
            multiplyAccumulate(xRe.data(), xIm.data(), hRe.data(), hIm.data(), parts * inputs, bp,
                               bins.get());
            fftwf_execute_dft_c2r(inverse, reinterpret_cast<fftwf_complex*>(bins.get()), time.get());
            std::copy_n(time.get() + block, block, y.getWriteChannelPtr(k));
        }
    }

private:
    std::size_t irIndex(int k, int c, int p) const
    {
        return static_cast<std::size_t>(((k * parts + p) * inputs + c) * bp);
    }
    std::size_t fdlIndex(int p, int c) const { return static_cast<std::size_t>((p * inputs + c) * bp); }

    int outputs, inputs, parts, newest = 0;
    AlignedFloats time, bins, history, irRe, irIm, fdlRe, fdlIm;
    std::vector<float const*> xRe, xIm, hRe, hIm;
    fftwf_plan forward = nullptr, inverse = nullptr;
};

void BM_UniformBaseline512(benchmark::State& state)
{
    int const channels = static_cast<int>(state.range(0));
    int const length = static_cast<int>(state.range(1));
    UniformConvolver convolver(responses(channels, length));
    auto const blocks = inputBlocks(channels, UniformConvolver::block);
    Signal32 out(channels, UniformConvolver::block);
    std::size_t i = 0;
    for (auto _ : state)
    {
        convolver.process(blocks[i++ % blocks.size()], out);
        benchmark::DoNotOptimize(out.getReadChannelPtr(0));
    }
    setRealTimeCounter(state, UniformConvolver::block);
}

void summedArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ch", "len", "block"});
    for (int channels : {2, 6, 14})
        for (int length : {2000, 8000, 20000})
            for (int block : {64, 128, 512, 480, 441})
                b->Args({channels, length, block});
}

void baselineArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ch", "len"});
    for (int channels : {2, 6, 14})
        for (int length : {2000, 8000, 20000})
            b->Args({channels, length});
}

} // namespace

BENCHMARK(BM_FirFilterSummed)->Apply(summedArguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirFilterOtherLength)->Apply(otherLengthArguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirFilterLengthsInTurn)->Apply(lengthsInTurnArguments)->Unit(benchmark::kMicrosecond);
// 64 periods of the longest stage at the shortest block.
BENCHMARK(BM_FirFilterEvenness)
    ->Apply(evennessArguments)
    ->Iterations(64 * 16384 / 64)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UniformBaseline512)->Apply(baselineArguments)->Unit(benchmark::kMicrosecond);
