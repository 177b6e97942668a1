#include "core/FirFilter.h"
#include "core/FirLengthDesk.h"

#include "support/AllocationCounter.h"
#include "FirTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The length desk: block partitions of the block lengths a live filter lacks, built on another thread and
// taken in by the filter that asked for them.

namespace fir_length_desk_test
{

using duvo::audio::FirFilter;
using duvo::audio::Signal32;

using duvo::audio::testing::AllocationCounter;
using namespace fir_test_support;

namespace
{

constexpr unsigned seed = 1217;

// Serves a desk on a thread of its own while a test plays live, as an owner's update thread does: the
// doorbell only raises a flag (the playing thread makes no system call), and the thread looks often. Between
// two looks it runs `job`, when given: the owner's other work on that thread (designs, rebuilds).
class DeskWorker
{
public:
    explicit DeskWorker(FirFilter::LengthDesk& served, std::function<void()> job = {})
        : desk(served), otherWork(std::move(job))
    {
        desk.setDoorbell([this] { rung.store(true); });
        thread = std::thread(
            [this]
            {
                while (!stop.load())
                {
                    bool const served = rung.exchange(false) && desk.serve();
                    if (otherWork)
                        otherWork();
                    else if (!served)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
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
    std::function<void()> otherWork;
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
            filter.joinLengthDesk();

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
                auto const kept = desk.getSteadyLengths();
                EXPECT_NE(std::find(kept.begin(), kept.end(), held), kept.end());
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
        filter.joinLengthDesk();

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
} // namespace fir_length_desk_test
