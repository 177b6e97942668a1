#include "core/FirFilter.h"
#include "core/FirLengthDesk.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fir_filter_test
{

using duvo::audio::FirFilter;
using duvo::audio::Signal32;

using duvo::audio::testing::AllocationCounter;

namespace
{

constexpr unsigned seed = 1141;

// Uniform noise in [-1, 1]; with density < 1 most samples are zero (long responses stay cheap to
// check by direct convolution while every partition still holds taps).
Signal32 randomSignal(int numChannels, int numSamples, unsigned s, double density = 1.0)
{
    std::mt19937 rng(s);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::uniform_real_distribution<double> pick(0.0, 1.0);
    Signal32 x(numChannels, numSamples, 0.0f);
    for (int c = 0; c < numChannels; ++c)
    {
        float* row = x.getWriteChannelPtr(c);
        for (int i = 0; i < numSamples; ++i)
            if (density >= 1.0 || pick(rng) < density || i == numSamples - 1)
                row[i] = value(rng);
    }
    return x;
}

std::vector<Signal32> randomIRs(int numIRs, int numChannels, int length, unsigned s)
{
    double const density = length > 2048 ? 0.125 : 1.0; // 1/8 of the taps of long IRs
    std::vector<Signal32> irs;
    for (int k = 0; k < numIRs; ++k)
        irs.push_back(randomSignal(numChannels, length, s + 17u * static_cast<unsigned>(k), density));
    return irs;
}

using Rows = std::vector<std::vector<double>>;

// Direct convolution in double precision, over the non-zero taps only. Summed: one row per IR, the
// sum over channels; per IR: row k * channels + c.
Rows naiveConvolution(Signal32 const& x, std::vector<Signal32> const& irs, bool summed)
{
    int const channels = x.getNumOfChannels();
    int const n = x.getNumOfSamples();
    int const numIRs = static_cast<int>(irs.size());
    Rows out(static_cast<std::size_t>(summed ? numIRs : numIRs * channels),
             std::vector<double>(static_cast<std::size_t>(n)));
    for (int k = 0; k < numIRs; ++k)
        for (int c = 0; c < channels; ++c)
        {
            auto& row = out[static_cast<std::size_t>(summed ? k : k * channels + c)];
            float const* h = irs[static_cast<std::size_t>(k)].getReadChannelPtr(c);
            float const* in = x.getReadChannelPtr(c);
            for (int j = 0; j < irs[static_cast<std::size_t>(k)].getNumOfSamples(); ++j)
            {
                if (h[j] == 0.0f)
                    continue;
                double const tap = h[j];
                for (int t = j; t < n; ++t)
                    row[static_cast<std::size_t>(t)] += tap * in[t - j];
            }
        }
    return out;
}

// Feeds x through the filter in blocks whose lengths cycle through `blocks`; returns the output rows
// laid out as naiveConvolution's.
Rows stream(FirFilter& filter, Signal32 const& x, std::vector<int> const& blocks, bool summed, int start = 0,
            Rows out = {})
{
    int const n = x.getNumOfSamples();
    std::size_t b = 0;
    for (int t = start; t < n; ++b)
    {
        int const len = std::min(blocks[b % blocks.size()], n - t);
        Signal32 const block = x.extractSection(t, len);
        std::vector<Signal32> outputs;
        if (summed)
            outputs.push_back(filter.processSummed(block));
        else
            outputs = filter.processMultiple(block);
        std::size_t row = 0;
        for (auto const& o : outputs)
        {
            EXPECT_EQ(o.getNumOfSamples(), len);
            for (int c = 0; c < o.getNumOfChannels(); ++c, ++row)
            {
                if (out.size() <= row)
                    out.emplace_back(static_cast<std::size_t>(n));
                std::copy_n(o.getReadChannelPtr(c), len, out[row].begin() + t);
            }
        }
        t += len;
    }
    return out;
}

// Largest deviation relative to the reference's peak (at least 1).
double relativeError(Rows const& actual, Rows const& expected, int from = 0)
{
    double peak = 1.0;
    double worst = 0.0;
    EXPECT_EQ(actual.size(), expected.size());
    for (std::size_t r = 0; r < std::min(actual.size(), expected.size()); ++r)
        for (std::size_t t = static_cast<std::size_t>(from); t < expected[r].size(); ++t)
        {
            peak = std::max(peak, std::abs(expected[r][t]));
            worst = std::max(worst, std::abs(actual[r][t] - expected[r][t]));
        }
    return worst / peak;
}

constexpr double tolerance = 2e-5;

struct StreamCase
{
    int length;
    std::vector<int> blocks;
    bool summed;
    bool loadDistribution;
    int interval;
};

std::string describe(StreamCase const& c)
{
    std::string blocks;
    for (int b : c.blocks)
        blocks += std::to_string(b) + "/";
    return "L=" + std::to_string(c.length) + " blocks " + blocks + (c.summed ? " summed" : " per-IR") +
           (c.loadDistribution ? " LD " + std::to_string(c.interval) : "");
}

// Every response length and block sequence at least once, both modes, with and without load
// distribution (8192-sample blocks with load distribution at interval 4 exercise a partition that
// starts below the block length and ends beyond it; interval 1 does the same at 1024).
TEST(FirFilterTest, StreamingEqualsDirectConvolution)
{
    std::vector<int> const alternating{512, 500};
    std::vector<StreamCase> const cases{
        {1, {1}, false, false, 4},
        {1, {500}, true, true, 4},
        {128, {64}, true, false, 4},
        {128, {512}, false, true, 4},
        {129, alternating, false, false, 4},
        {129, {1}, true, true, 4},
        {300, {500}, false, false, 4},
        {300, {5000}, true, true, 4},
        {385, {64}, false, true, 4},
        {385, {512}, true, false, 4},
        {4096, alternating, true, true, 4},
        {4096, {8192}, false, false, 4},
        {4096, {5000}, false, true, 4},
        {4096, {1}, true, false, 4},
        {20000, {512}, true, true, 4},
        {20000, {8192}, true, true, 4},
        {20000, {8192}, false, true, 4},
        {20000, {500}, false, false, 4},
        {20000, alternating, true, false, 4},
        {20000, {64}, true, true, 4},
        {6000, {1024}, true, true, 1},
        {6000, {8192, 64, 1024, 500}, false, true, 2},
        // The last stage shortened to 256 taps at 6784: far more slack than its size.
        {7000, {64}, true, false, 4},
        {7000, alternating, false, false, 4},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(describe(c));
        int const channels = 2;
        int const numIRs = c.summed ? 3 : 2;
        int const longest = *std::max_element(c.blocks.begin(), c.blocks.end());
        int const n = std::max(c.length + 1500, 3 * longest);
        auto const irs = randomIRs(numIRs, channels, c.length, seed + static_cast<unsigned>(c.length));
        Signal32 const x = randomSignal(channels, n, seed);

        FirFilter filter;
        filter.setLoadDistribution(c.loadDistribution, c.interval);
        filter.setMultipleIRs(irs);
        EXPECT_LT(relativeError(stream(filter, x, c.blocks, c.summed), naiveConvolution(x, irs, c.summed)),
                  tolerance);
    }
}

// Partitions come in stages of doubling size; every stage after the first starts at least a quarter of
// its size later than its size, the time its transforms are spread over, and the partitions cover the
// response.
TEST(FirFilterTest, PartitionLayout)
{
    struct Layout
    {
        int length;
        std::vector<int> sizes;
        int covered;
    };
    std::vector<Layout> const layouts{
        {100, {}, 128},
        {128, {}, 128},
        {129, {2}, 129},
        {300, {128, 128}, 300},
        {385, {128, 128, 2}, 385},
        {1000, {128, 128, 256, 512}, 1000},
        {4096, {128, 128, 256, 512, 512, 1024, 2048}, 4096},
        {20000, {128, 128, 256, 512, 512, 1024, 2048, 2048, 4096, 8192, 8192}, 20000},
    };
    for (auto const& layout : layouts)
    {
        SCOPED_TRACE("L=" + std::to_string(layout.length));
        FirFilter filter;
        filter.setImpulseResponse(Signal32(1, layout.length, 0.5f));
        auto const& sizes = filter.getPartitionSizes();
        EXPECT_EQ(sizes, layout.sizes);
        EXPECT_EQ(filter.getCoveredLength(), layout.covered);
        int offset = FirFilter::directLength;
        for (std::size_t j = 0; j < sizes.size(); ++j)
        {
            bool const stageStarts = j == 0 || sizes[j] != sizes[j - 1];
            if (stageStarts && offset > FirFilter::directLength)
            {
                EXPECT_GE(offset - sizes[j], sizes[j] / 4) << "partition " << j;
            }
            offset += sizes[j];
        }
        EXPECT_GE(offset, layout.length);
    }
}

// Reloading the same responses mid-stream, across block partitions of different lengths, changes
// nothing; reloading a truncated copy (a shorter ring would do) keeps the history, so the output
// from then on is the convolution of the whole stream with the shorter response.
TEST(FirFilterTest, ReloadKeepsHistory)
{
    auto const irs = randomIRs(2, 2, 20000, seed);
    Signal32 const x = randomSignal(2, 30000, seed + 1);
    int const split = 5 * (512 + 500 + 1024 + 64); // past the length a shrunken ring would have

    std::vector<int> const mixed{512, 500, 1024, 64};
    std::vector<int> const steady{441};
    std::vector<std::pair<std::vector<int>, bool>> const cases{
        {mixed, true}, {mixed, false}, {steady, true}, {steady, false}};
    for (auto const& [blocks, summed] : cases)
    {
        SCOPED_TRACE((summed ? "summed, first block " : "per-IR, first block ") +
                     std::to_string(blocks.front()));
        FirFilter straight;
        straight.setLoadDistribution(true, 4);
        straight.setMultipleIRs(irs);
        Rows const expected = stream(straight, x, blocks, summed);

        FirFilter reloaded;
        reloaded.setLoadDistribution(true, 4);
        reloaded.setMultipleIRs(irs);
        Rows out = stream(reloaded, x.extractSection(0, split), blocks, summed);
        for (auto& row : out)
            row.resize(static_cast<std::size_t>(x.getNumOfSamples()));
        reloaded.setMultipleIRs(irs);
        out = stream(reloaded, x, blocks, summed, split, std::move(out));
        EXPECT_LT(relativeError(out, expected), 1e-6);

        std::vector<Signal32> shorter;
        for (auto const& ir : irs)
            shorter.push_back(ir.extractSection(0, 300));
        FirFilter shortened;
        shortened.setMultipleIRs(irs);
        Rows cut = stream(shortened, x.extractSection(0, split), blocks, summed);
        for (auto& row : cut)
            row.resize(static_cast<std::size_t>(x.getNumOfSamples()));
        shortened.setMultipleIRs(shorter);
        cut = stream(shortened, x, blocks, summed, split, std::move(cut));
        EXPECT_LT(relativeError(cut, naiveConvolution(x, shorter, summed), split), tolerance);
    }
}

// A response loaded off the audio thread and swapped in gives exactly what a reload of the same response
// gives, allocating nothing; a filter of another shape is refused and changes nothing.
TEST(FirFilterTest, SwappedResponseEqualsReload)
{
    auto const irs = randomIRs(2, 2, 6000, seed + 30);
    auto const others = randomIRs(2, 2, 6000, seed + 31);
    Signal32 const x = randomSignal(2, 20000, seed + 32);
    for (bool const summed : {true, false})
        for (int const block : {64, 500})
        {
            SCOPED_TRACE((summed ? "summed, blocks of " : "per-IR, blocks of ") + std::to_string(block));
            FirFilter reloaded;
            FirFilter swapped;
            for (FirFilter* filter : {&reloaded, &swapped})
            {
                filter->setMultipleIRs(irs);
                filter->prepareBlockSize(block, summed);
            }
            int const split = 37 * block; // in the middle of the large partitions' steps
            Rows const before = stream(reloaded, x.extractSection(0, split), {block}, summed);
            EXPECT_EQ(stream(swapped, x.extractSection(0, split), {block}, summed), before);

            FirFilter longer;
            longer.setMultipleIRs(randomIRs(2, 2, 9000, seed + 33));
            longer.prepareBlockSize(block, summed);
            EXPECT_FALSE(swapped.swapResponses(longer));

            FirFilter loaded;
            loaded.setMultipleIRs(others);
            loaded.prepareBlockSize(block, summed);
            reloaded.setMultipleIRs(others);
            {
                AllocationCounter::Scope const counting;
                EXPECT_TRUE(swapped.swapResponses(loaded));
                EXPECT_EQ(counting.count(), 0);
                EXPECT_EQ(counting.frees(), 0);
            }
            Rows const after = stream(reloaded, x, {block}, summed, split);
            EXPECT_EQ(stream(swapped, x, {block}, summed, split), after);
            EXPECT_LT(relativeError(after, naiveConvolution(x, others, summed), split + 6000), tolerance);
        }
}

// setDelayLine(h) followed by x equals streaming h and then x, on a fresh filter and on one that has
// been running (its queued output must not leak into the primed stream).
TEST(FirFilterTest, PrimingEqualsStreamedHistory)
{
    int const historyLength = 7000;
    auto const irs = randomIRs(3, 2, 6000, seed + 2);
    Signal32 const whole = randomSignal(2, historyLength + 9000, seed + 3);
    Signal32 const history = whole.extractSection(0, historyLength);
    Signal32 const x = whole.extractSection(historyLength, 9000);
    Rows const reference = naiveConvolution(whole, irs, true);
    Rows expected;
    for (auto const& row : reference)
        expected.emplace_back(row.begin() + historyLength, row.end());

    // Also with the block length prepared first: the priming then finishes the partitions' steps under way.
    for (int const prepared : {0, 64})
        for (bool const running : {false, true})
        {
            SCOPED_TRACE((running ? "running filter, prepared " : "fresh filter, prepared ") +
                         std::to_string(prepared));
            FirFilter filter;
            filter.setMultipleIRs(irs);
            if (prepared > 0)
                filter.prepareBlockSize(prepared, true);
            if (running)
                stream(filter, randomSignal(2, 3000, seed + 4), {300}, true);
            filter.setDelayLine(history);
            std::vector<int> const blocks =
                prepared > 0 ? std::vector<int>{prepared} : std::vector<int>{500, 512};
            EXPECT_LT(relativeError(stream(filter, x, blocks, true), expected), tolerance);
        }
}

TEST(FirFilterTest, ResetGivesSilenceAndAFreshStart)
{
    // 64-sample blocks reset the large partitions in the middle of their spread-out steps. After a reset
    // the filter sounds like a new one: silence for silence, and for new input nothing of the old.
    std::vector<Signal32> const irs = randomIRs(2, 2, 20000, seed + 5);
    Signal32 const next = randomSignal(2, 25000, seed + 7);
    for (int const block : {64, 500, 512})
    {
        SCOPED_TRACE(block);
        FirFilter filter;
        filter.setMultipleIRs(irs);
        stream(filter, randomSignal(2, 12000, seed + 6), {block}, true);
        filter.reset();
        Rows const out = stream(filter, Signal32(2, 25000, 0.0f), {block}, true);
        for (auto const& row : out)
            EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](double v) { return v == 0.0; }));

        stream(filter, randomSignal(2, 7000, seed + 8), {block}, true);
        filter.reset();
        EXPECT_LT(relativeError(stream(filter, next, {block}, true), naiveConvolution(next, irs, true)),
                  tolerance);
    }
}

TEST(FirFilterTest, ApplyDirectly)
{
    Signal32 const x = randomSignal(2, 1000, seed + 7);

    FirFilter identity(Signal32(2, 1, 1.0f));
    Signal32 const same = identity.applyDirectly(x, false, -1);
    ASSERT_EQ(same.getNumOfSamples(), 1000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
            EXPECT_FLOAT_EQ(same.getReadChannelPtr(c)[i], x.getReadChannelPtr(c)[i]);

    // A centred three-tap average with edge extension.
    FirFilter average(Signal32(2, 3, 1.0f / 3.0f));
    Signal32 const smooth = average.applyDirectly(x, true, -1);
    for (int c = 0; c < 2; ++c)
    {
        float const* in = x.getReadChannelPtr(c);
        float const* out = smooth.getReadChannelPtr(c);
        EXPECT_NEAR(out[0], (2.0f * in[0] + in[1]) / 3.0f, 1e-6);
        EXPECT_NEAR(out[500], (in[499] + in[500] + in[501]) / 3.0f, 1e-6);
        EXPECT_NEAR(out[999], (in[998] + 2.0f * in[999]) / 3.0f, 1e-6);
    }

    // A long symmetric response adds no delay: an impulse stays centred on its input position.
    int const length = 2001;
    Signal32 symmetric(1, length, 0.0f);
    for (int j = 0; j < length; ++j)
        symmetric.getWriteChannelPtr(0)[j] = std::exp(-0.01f * float(std::abs(j - length / 2)));
    Signal32 impulse(1, 3000, 0.0f);
    impulse.getWriteChannelPtr(0)[1200] = 1.0f;
    FirFilter centred(symmetric);
    Signal32 const response = centred.applyDirectly(impulse, false, -1);
    for (int i = 0; i < 3000; ++i)
        EXPECT_NEAR(response.getReadChannelPtr(0)[i],
                    i < 200 || i > 2200 ? 0.0f : std::exp(-0.01f * float(std::abs(i - 1200))), 1e-5);
}

// The out-parameter form gives exactly the returning form's samples, into a larger signal, in place, and
// fed with its own previous result (as an envelope smoothed once per hop is); once it has seen the
// length it allocates nothing.
TEST(FirFilterTest, ApplyDirectlyIntoASignalMatchesTheReturningForm)
{
    auto expectSame = [](Signal32 const& a, Signal32 const& b)
    {
        ASSERT_EQ(a.getNumOfChannels(), b.getNumOfChannels());
        ASSERT_EQ(a.getNumOfSamples(), b.getNumOfSamples());
        for (int c = 0; c < a.getNumOfChannels(); ++c)
            ASSERT_TRUE(std::equal(a.getReadChannelPtr(c), a.getReadChannelPtr(c) + a.getNumOfSamples(),
                                   b.getReadChannelPtr(c)))
                << "channel " << c;
    };
    Signal32 const x = randomSignal(2, 700, seed + 12);
    Signal32 const ir = randomSignal(2, 301, seed + 13); // long enough for FFT partitions
    struct Case
    {
        bool extend;
        int offset;
    };
    std::vector<Case> const cases{{true, -1}, {false, -1}, {true, 0}, {false, 300}, {true, 17}};
    for (auto const [extend, offset] : cases)
    {
        SCOPED_TRACE(testing::Message() << "extend " << extend << ", offset " << offset);
        // Both filters see the same calls: a filter's path depends on the block lengths it has seen.
        FirFilter returning(ir);
        FirFilter writing(ir);
        Signal32 expected = returning.applyDirectly(x, extend, offset);
        Signal32 running = x; // shares x's store, which must stay untouched
        writing.applyDirectly(running, extend, offset, running);
        expectSame(running, expected);
        expectSame(x, randomSignal(2, 700, seed + 12));

        Signal32 out(3, 2000, 5.0f);
        expected = returning.applyDirectly(expected, extend, offset);
        writing.applyDirectly(running, extend, offset, out);
        expectSame(out, expected);

        long allocations = 0;
        for (int call = 0; call < 4; ++call)
        {
            expected = returning.applyDirectly(expected, extend, offset);
            AllocationCounter::Scope const counting;
            writing.applyDirectly(out, extend, offset, out);
            allocations = counting.count();
            expectSame(out, expected);
        }
        EXPECT_EQ(allocations, 0);
    }
}

// Once every block length has been seen, processing (either mode), reset, priming and reloading
// responses of the same shape allocate nothing.
TEST(FirFilterTest, NoAllocationOnceWarmedUp)
{
    std::vector<int> const lengths{512, 500, 64, 441, 1024, 8192, 128, 1};
    std::vector<Signal32> blocks;
    for (int n : lengths)
        blocks.push_back(randomSignal(2, n, seed + 8));
    Signal32 const history = randomSignal(2, 3000, seed + 9);
    auto const irs = randomIRs(3, 2, 20000, seed + 10);
    auto const others = randomIRs(3, 2, 20000, seed + 11);

    for (bool const summed : {true, false})
    {
        SCOPED_TRACE(summed ? "summed, three responses" : "per-IR, one response");
        FirFilter filter;
        filter.setLoadDistribution(true, 4);
        if (summed)
            filter.setMultipleIRs(irs);
        else
            filter.setImpulseResponse(irs[0]);
        auto run = [&]
        {
            for (int pass = 0; pass < 2; ++pass)
                for (auto const& block : blocks)
                    Signal32 const y = summed ? filter.processSummed(block) : filter.process(block);
        };
        run();
        AllocationCounter::Scope const counting;
        run();
        filter.reset();
        filter.setDelayLine(history);
        if (summed)
            filter.setMultipleIRs(others);
        else
            filter.setImpulseResponse(others[0]);
        run();
        EXPECT_EQ(counting.count(), 0);
    }
}

// A filter prepared for a block length allocates nothing from the first block of that length on (also
// after blocks of another length and after a reload of the same shape) and gives exactly the output of
// a filter that was not prepared.
TEST(FirFilterTest, PreparedBlockSizeAllocatesNothingFromTheFirstBlock)
{
    struct Case
    {
        bool summed;
        int numIRs;
        int blockSize;
        int earlierBlockSize; // blocks of this length before the preparation (0: none)
    };
    Case const cases[] = {
        {true, 3, 256, 0},  {false, 1, 512, 0}, {true, 1, 1024, 0},  {false, 2, 441, 0},
        {true, 3, 8192, 0}, {false, 1, 32, 0},  {true, 3, 128, 512}, {false, 1, 1000, 64},
    };
    auto const irs = randomIRs(3, 2, 20000, seed + 12);
    auto const others = randomIRs(3, 2, 20000, seed + 13);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.summed ? "summed" : "per-IR") + ", " + std::to_string(c.numIRs) +
                     " responses, blocks of " + std::to_string(c.blockSize) + " after " +
                     std::to_string(c.earlierBlockSize));
        std::vector<Signal32> const loaded(irs.begin(), irs.begin() + c.numIRs);
        std::vector<Signal32> const reloaded(others.begin(), others.begin() + c.numIRs);
        FirFilter prepared;
        FirFilter plain;
        for (FirFilter* filter : {&prepared, &plain})
        {
            filter->setLoadDistribution(true, 4);
            filter->setMultipleIRs(loaded);
        }
        auto run = [&](FirFilter& filter, Signal32 const& block)
        {
            Signal32 const y = c.summed ? filter.processSummed(block) : filter.process(block);
            return std::vector<float>(y.getReadChannelPtr(0), y.getReadChannelPtr(0) + y.getNumOfSamples());
        };
        if (c.earlierBlockSize > 0)
            for (int k = 0; k < 4; ++k)
            {
                Signal32 const block =
                    randomSignal(2, c.earlierBlockSize, seed + 14 + static_cast<unsigned>(k));
                EXPECT_EQ(run(prepared, block), run(plain, block));
            }
        prepared.prepareBlockSize(c.blockSize, c.summed);

        long allocations = 0;
        for (int k = 0; k < 8; ++k)
        {
            Signal32 const block = randomSignal(2, c.blockSize, seed + 20 + static_cast<unsigned>(k));
            if (k == 4)
            {
                AllocationCounter::Scope const counting;
                prepared.setMultipleIRs(reloaded);
                allocations += counting.count();
                plain.setMultipleIRs(reloaded);
            }
            AllocationCounter::Scope const counting;
            Signal32 const y = c.summed ? prepared.processSummed(block) : prepared.process(block);
            allocations += counting.count();
            std::vector<float> const actual(y.getReadChannelPtr(0),
                                            y.getReadChannelPtr(0) + y.getNumOfSamples());
            EXPECT_EQ(actual, run(plain, block)) << "block " << k;
        }
        if (AllocationCounter::isHooked())
        {
            EXPECT_EQ(allocations, 0);
        }
    }
}

// Serves a desk on a thread of its own while a test plays live, as an owner's update thread does: the
// doorbell only raises a flag (the playing thread makes no system call), and the thread looks often.
class DeskWorker
{
public:
    explicit DeskWorker(FirFilter::LengthDesk& served) : desk(served)
    {
        desk.setDoorbell([this] { rung.store(true); });
        thread = std::thread(
            [this]
            {
                while (!stop.load())
                    if (!rung.exchange(false) || !desk.serve())
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
            });
    }
    ~DeskWorker()
    {
        stop.store(true);
        thread.join();
    }
    DeskWorker(DeskWorker const&) = delete;
    DeskWorker& operator=(DeskWorker const&) = delete;

private:
    FirFilter::LengthDesk& desk;
    std::atomic<bool> rung{false};
    std::atomic<bool> stop{false};
    std::thread thread;
};

// The block lengths of one way of playing, cycled: `count` lengths from `pattern`, or, for an empty pattern,
// irregular lengths from 1 to `longest` (fixed seed).
std::vector<int> blockLengths(std::vector<int> const& pattern, int longest, int count)
{
    std::vector<int> lengths;
    std::mt19937 rng(seed + 40);
    std::uniform_int_distribution<int> any(1, longest);
    for (int k = 0; k < count; ++k)
        lengths.push_back(pattern.empty() ? any(rng) : pattern[static_cast<std::size_t>(k) % pattern.size()]);
    return lengths;
}

// Live with a desk, a filter prepared for blocks of up to 512 samples plays other lengths (a shorter power
// of two, a steady length that is not one, split cycles, irregular lengths): no block makes a heap call,
// the output is the convolution throughout, and a length held steady gets its block partition from the
// desk's worker.
TEST(FirFilterDesk, EveryBlockLengthUpToThePreparedOneMakesNoHeapCall)
{
    struct Case
    {
        char const* name;
        std::vector<int> pattern;
        bool steady; // a length that is not a power of two, held: the desk builds its partition
    };
    Case const cases[] = {
        {"shorter power of two", {128}, false},
        {"steady length not a power of two", {500}, true},
        {"split cycles", {64, 448}, false},
        {"irregular", {}, false},
        {"steady, then another",
         {441, 441, 441, 441, 441, 441, 441, 441, 300, 300, 300, 300, 300, 300},
         true},
    };
    int const longest = 512;
    auto const irs = randomIRs(3, 2, 6000, seed + 41);
    Signal32 const x = randomSignal(2, 48000, seed + 42);
    for (bool const summed : {true, false})
        for (Case const& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (summed ? ", summed" : ", per-IR"));
            std::vector<Signal32> const loaded = summed ? irs : std::vector<Signal32>{irs[0]};
            FirFilter::LengthDesk desk;
            DeskWorker const worker(desk);
            FirFilter filter;
            filter.setLengthDesk(&desk);
            filter.setMultipleIRs(loaded);
            filter.prepareBlockSize(longest, summed);

            std::vector<int> const lengths = blockLengths(c.pattern, longest, 400);
            Rows out;
            long heapCalls = 0;
            std::size_t k = 0;
            for (int t = 0; t < x.getNumOfSamples(); ++k)
            {
                int const n = std::min(lengths[k % lengths.size()], x.getNumOfSamples() - t);
                Signal32 const block = x.extractSection(t, n);
                Signal32 y;
                {
                    AllocationCounter::Scope const counting;
                    y = summed ? filter.processSummed(block) : filter.process(block);
                    heapCalls += counting.count() + counting.frees();
                }
                for (int row = 0; row < y.getNumOfChannels(); ++row)
                {
                    if (out.size() <= static_cast<std::size_t>(row))
                        out.emplace_back(static_cast<std::size_t>(x.getNumOfSamples()));
                    std::copy_n(y.getReadChannelPtr(row), n, out[static_cast<std::size_t>(row)].begin() + t);
                }
                t += n;
                // Now and then the worker gets a moment, as between a host's callbacks.
                if (k % 16 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_LT(relativeError(out, naiveConvolution(x, loaded, summed)), tolerance);
            if (c.steady)
            {
                // The last length of the pattern held on: its partition arrives and is taken in.
                int const held = lengths[(k - 1) % lengths.size()];
                Signal32 const silence(2, held, 0.0f);
                for (int more = 0; more < 2000 && filter.getBlockPartitionSize() != held; ++more)
                {
                    {
                        AllocationCounter::Scope const counting;
                        Signal32 const y = summed ? filter.processSummed(silence) : filter.process(silence);
                        heapCalls += counting.count() + counting.frees();
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                EXPECT_GE(desk.getNumOfBuilds(), 1);
                EXPECT_EQ(desk.getSteadyLength(), held);
                EXPECT_EQ(filter.getBlockPartitionSize(), held);
            }
            else
            {
                EXPECT_EQ(desk.getNumOfRequests(), 0) << "every power of two was ready, no other length held";
            }
            EXPECT_EQ(heapCalls, 0);
        }
}

// A response swapped in from a filter prepared otherwise: block partitions trade spectra with their
// counterparts, one the other filter has and this one lacks is taken over whole, and one in use without a
// counterpart is dropped (the head serves its blocks) until the desk has built it again. Neither the swap
// nor the blocks make a heap call, and the output is the convolution with the new response.
TEST(FirFilterDesk, SwappedResponseKeepsEveryLengthReadyOrServedByTheHead)
{
    struct Case
    {
        char const* name;
        int otherPrepared; // the longest block the swapped-in filter was prepared for
        int blockAfter;    // the length played after the swap (256 before)
        bool asked;        // the desk is asked for a partition after the swap
    };
    Case const cases[] = {
        {"counterparts traded", 512, 256, false},
        {"counterpart missing", 64, 256, true},
        {"taken over whole", 500, 500, false},
    };
    int const before = 256;
    auto const irs = randomIRs(2, 2, 6000, seed + 43);
    auto const others = randomIRs(2, 2, 6000, seed + 44);
    int const blocksAfter = 60;
    Signal32 const x = randomSignal(2, 40 * before + blocksAfter * 500, seed + 45);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        FirFilter::LengthDesk desk;
        DeskWorker const worker(desk);
        FirFilter filter;
        filter.setLengthDesk(&desk);
        filter.setMultipleIRs(irs);
        filter.prepareBlockSize(512, true);

        int const split = 40 * before;
        Rows out = stream(filter, x.extractSection(0, split), {before}, true);
        for (auto& row : out)
            row.resize(static_cast<std::size_t>(x.getNumOfSamples()));
        ASSERT_EQ(filter.getBlockPartitionSize(), before);

        FirFilter designed;
        designed.setLengthDesk(&desk);
        designed.setMultipleIRs(others);
        designed.prepareBlockSize(c.otherPrepared, true);
        long const requests = desk.getNumOfRequests();
        {
            AllocationCounter::Scope const counting;
            ASSERT_TRUE(filter.swapResponses(designed));
            EXPECT_EQ(counting.count() + counting.frees(), 0);
        }
        EXPECT_EQ(filter.getBlockPartitionSize(), c.asked ? -1 : before);

        long heapCalls = 0;
        int const end = split + blocksAfter * c.blockAfter;
        for (int k = 0; k < blocksAfter; ++k)
        {
            int const t = split + k * c.blockAfter;
            int const n = c.blockAfter;
            Signal32 const block = x.extractSection(t, n);
            Signal32 y;
            {
                AllocationCounter::Scope const counting;
                y = filter.processSummed(block);
                heapCalls += counting.count() + counting.frees();
            }
            for (int row = 0; row < y.getNumOfChannels(); ++row)
                std::copy_n(y.getReadChannelPtr(row), n, out[static_cast<std::size_t>(row)].begin() + t);
            if (k % 8 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(heapCalls, 0);
        EXPECT_EQ(desk.getNumOfRequests() > requests, c.asked);
        EXPECT_EQ(filter.getBlockPartitionSize(), c.blockAfter);

        // The stream with the new response loaded at the split (queued output computed before it still
        // carries the old response: compared from one response length on).
        Signal32 const played = x.extractSection(0, end);
        Rows expected = naiveConvolution(played, irs, true);
        Rows const after = naiveConvolution(played, others, true);
        for (std::size_t row = 0; row < expected.size(); ++row)
            std::copy(after[row].begin() + split, after[row].end(), expected[row].begin() + split);
        for (auto& row : out)
            row.resize(static_cast<std::size_t>(end));
        EXPECT_LT(relativeError(out, expected, split + 6000), tolerance);
    }
}

} // namespace
} // namespace fir_filter_test
