#include "core/FirFilter.h"
#include "core/FirLengthDesk.h"

#include "support/AllocationCounter.h"
#include "FirTestSupport.h"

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
using namespace fir_test_support;

namespace
{

constexpr unsigned seed = 1141;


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

} // namespace
} // namespace fir_filter_test
