#include "core/FirFilter.h"
#include "core/FirLengthDesk.h"

#include "support/AllocationCounter.h"
#include "support/WaitUntil.h"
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

// Plays `n` samples of `x` from `t` through the filter, counting heap calls, and returns the output.
Signal32 playBlock(FirFilter& filter, Signal32 const& x, int t, int n, bool summed, long& heapCalls)
{
    Signal32 const block = x.extractSection(t, n);
    AllocationCounter::Scope const counting;
    Signal32 y = summed ? filter.processSummed(block) : filter.process(block);
    heapCalls += counting.count() + counting.frees();
    return y;
}

// A live filter on the desk that was prepared for blocks of up to 512 samples (its owner's filter in force).
void makeLive(FirFilter& filter, FirFilter::LengthDesk& desk, std::vector<Signal32> const& irs, bool summed)
{
    filter.setLengthDesk(&desk);
    filter.setMultipleIRs(irs);
    filter.prepareBlockSize(512, summed);
    filter.joinLengthDesk();
}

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
            makeLive(filter, desk, loaded, summed);

            std::vector<int> const lengths = blockLengths(c.pattern, longest, 400);
            Rows out;
            long heapCalls = 0;
            std::size_t k = 0;
            for (int t = 0; t < x.getNumOfSamples(); ++k)
            {
                int const n = std::min(lengths[k % lengths.size()], x.getNumOfSamples() - t);
                Signal32 const y = playBlock(filter, x, t, n, summed, heapCalls);
                placeBlock(out, y, t, x.getNumOfSamples());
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
                    Signal32 const y = playBlock(filter, silence, 0, held, summed, heapCalls);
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
        makeLive(filter, desk, irs, true);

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
            Signal32 const y = playBlock(filter, x, t, c.blockAfter, true, heapCalls);
            placeBlock(out, y, t, x.getNumOfSamples());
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

// The owners' order on one thread: the live filter asks for a held length, the update thread builds it and
// then runs one of the owner's jobs on the same desk (a design prepared for the lengths played, as the
// network's equaliser does; a design also primed in blocks, as dispersion does; a rebuild of the early
// reflections, prepared and primed in summed mode) before the live filter's next block. The partition
// reaches the live filter; the job builds what it needs itself and never asks.
TEST(FirFilterDesk, AnOfferReachesOnlyTheFilterThatAskedForIt)
{
    struct Case
    {
        char const* name;
        bool summed;
        std::vector<int> priming; // the job's priming blocks, none for a design only prepared
    };
    Case const cases[] = {
        {"design prepared", false, {}},
        {"design primed", false, {512, 512, 512, 512}},
        {"design primed in blocks of the held length", false, {300, 300, 300, 300, 300}},
        {"rebuild prepared and primed", true, {512, 512, 512, 300, 300, 300}},
    };
    int const held = 300;
    auto const irs = randomIRs(2, 2, 6000, seed + 1);
    auto const others = randomIRs(2, 2, 6000, seed + 2);
    Signal32 const x = randomSignal(2, 12 * held, seed + 3);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Signal32> const live = c.summed ? irs : std::vector<Signal32>{irs[0]};
        std::vector<Signal32> const designed = c.summed ? others : std::vector<Signal32>{others[0]};
        FirFilter::LengthDesk desk;
        FirFilter filter;
        makeLive(filter, desk, live, c.summed);
        long heapCalls = 0;
        Rows out;
        auto play = [&](int k)
        {
            Signal32 const y = playBlock(filter, x, k * held, held, c.summed, heapCalls);
            placeBlock(out, y, k * held, x.getNumOfSamples());
        };
        for (int k = 0; k < 3; ++k)
            play(k);
        ASSERT_EQ(desk.getNumOfRequests(), 1);
        ASSERT_TRUE(desk.serve());

        {
            FirFilter job;
            job.setLengthDesk(&desk);
            job.setMultipleIRs(designed);
            job.prepareBlockSize(512, c.summed, FirFilter::BlockLengths::played);
            Signal32 const feed = randomSignal(2, 512, seed + 4);
            for (int n : c.priming)
            {
                Signal32 const block = feed.extractSection(0, n);
                Signal32 const dropped = c.summed ? job.processSummed(block) : job.process(block);
            }
            EXPECT_FALSE(desk.hasRequest()) << "the job asked the desk";
        }

        for (int k = 3; k < 12; ++k)
            play(k);
        EXPECT_EQ(filter.getBlockPartitionSize(), held);
        EXPECT_EQ(desk.getNumOfRequests(), 1);
        EXPECT_EQ(desk.getNumOfBuilds(), 1);
        EXPECT_EQ(heapCalls, 0);
        EXPECT_LT(relativeError(out, naiveConvolution(x, live, c.summed)), tolerance);
    }
}

// The owners' two threads, under ThreadSanitizer in the sanitizer pass: the update thread serves the desk
// and, between two looks, runs design jobs on the same desk (prepared for the lengths played, then primed in
// blocks of the lengths the host holds, so that they build those in place), while the live filter holds six
// lengths in turn, more than it keeps, so that offers come all the time. Every offer is taken by the live
// filter alone: no block makes a heap call and the output is the convolution throughout.
TEST(FirFilterDesk, DesignJobsOnTheServingThreadNeverTouchTheLiveFiltersOffers)
{
    std::vector<int> const held = {300, 500, 441, 333, 250, 380};
    auto const irs = randomIRs(2, 2, 3000, seed + 5);
    auto const others = randomIRs(2, 2, 3000, seed + 6);
    Signal32 const x = randomSignal(2, 48000, seed + 7);
    for (bool const summed : {false, true})
    {
        SCOPED_TRACE(summed ? "summed" : "per-IR");
        std::vector<Signal32> const live = summed ? irs : std::vector<Signal32>{irs[0]};
        std::vector<Signal32> const designed = summed ? others : std::vector<Signal32>{others[0]};
        Signal32 const feed = randomSignal(2, 512, seed + 8);
        FirFilter::LengthDesk desk;
        std::atomic<int> jobs{0};
        FirFilter filter;
        makeLive(filter, desk, live, summed);
        {
            DeskWorker const worker(desk,
                                    [&]
                                    {
                                        FirFilter job;
                                        job.setLengthDesk(&desk);
                                        job.setMultipleIRs(designed);
                                        job.prepareBlockSize(512, summed, FirFilter::BlockLengths::played);
                                        int const n =
                                            held[static_cast<std::size_t>(jobs.load()) % held.size()];
                                        for (int k = 0; k < FirFilter::steadyBlocks + 1; ++k)
                                        {
                                            Signal32 const block = feed.extractSection(0, n);
                                            Signal32 const dropped =
                                                summed ? job.processSummed(block) : job.process(block);
                                        }
                                        jobs.fetch_add(1);
                                    });
            Rows out;
            long heapCalls = 0;
            std::size_t k = 0;
            for (int t = 0; t < x.getNumOfSamples(); ++k)
            {
                int const n = std::min(held[(k / 4) % held.size()], x.getNumOfSamples() - t);
                // A new length asks the desk: the worker finishes the job it is in, serves, and runs one more
                // before the live filter plays on, however slow this machine is (a sanitizer build with other
                // tests beside it), so that offers land between jobs throughout the play.
                if (k % 4 == 0)
                    duvo::testing::waitUntil([&jobs, target = jobs.load() + 2] { return jobs.load() >= target; },
                                             std::chrono::seconds(2));
                Signal32 const y = playBlock(filter, x, t, n, summed, heapCalls);
                placeBlock(out, y, t, x.getNumOfSamples());
                t += n;
                if (k % 2 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            EXPECT_EQ(heapCalls, 0);
            EXPECT_LT(relativeError(out, naiveConvolution(x, live, summed)), tolerance);
        }
        EXPECT_GE(jobs.load(), 10);
        EXPECT_GE(desk.getNumOfBuilds(), 10) << "offers came often";
    }
}

// A host holds two or three lengths that are not powers of two in turn: each is asked for and built once,
// every later block of it is served by its partition, and a filter prepared afterwards for the lengths
// played (a rebuild, a design) has them all ready and asks for none.
TEST(FirFilterDesk, SteadyLengthsHeldInTurnAreEachBuiltOnce)
{
    struct Case
    {
        char const* name;
        std::vector<int> lengths;
        int heldBlocks;
    };
    Case const cases[] = {
        {"two lengths, three blocks each", {300, 500}, 3},
        {"two lengths, eight blocks each", {300, 500}, 8},
        {"three lengths, four blocks each", {300, 500, 441}, 4},
    };
    auto const irs = randomIRs(2, 2, 6000, seed + 9);
    Signal32 const x = randomSignal(2, 64000, seed + 10);
    for (Case const& c : cases)
        for (bool const summed : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (summed ? ", summed" : ", per-IR"));
            std::vector<Signal32> const live = summed ? irs : std::vector<Signal32>{irs[0]};
            FirFilter::LengthDesk desk;
            DeskWorker const worker(desk);
            FirFilter filter;
            makeLive(filter, desk, live, summed);
            auto const lengthOf = [&](std::size_t k)
            { return c.lengths[(k / static_cast<std::size_t>(c.heldBlocks)) % c.lengths.size()]; };
            Rows out;
            long heapCalls = 0;
            int onPartition = 0;
            int blocksLater = 0;
            std::size_t k = 0;
            for (int t = 0; t < x.getNumOfSamples(); ++k)
            {
                int const n = std::min(lengthOf(k), x.getNumOfSamples() - t);
                Signal32 const y = playBlock(filter, x, t, n, summed, heapCalls);
                placeBlock(out, y, t, x.getNumOfSamples());
                // From the second half on, every length has long been built.
                if (t >= x.getNumOfSamples() / 2 && n == lengthOf(k))
                {
                    ++blocksLater;
                    onPartition += filter.getBlockPartitionSize() == n ? 1 : 0;
                }
                t += n;
                if (k % 4 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            long const lengths = static_cast<long>(c.lengths.size());
            EXPECT_EQ(desk.getNumOfRequests(), lengths);
            EXPECT_EQ(desk.getNumOfBuilds(), lengths);
            EXPECT_EQ(onPartition, blocksLater);
            EXPECT_EQ(heapCalls, 0);
            EXPECT_LT(relativeError(out, naiveConvolution(x, live, summed)), tolerance);

            // Prepared later from what the desk kept, joined when handed to the playing thread.
            FirFilter later;
            later.setLengthDesk(&desk);
            later.setMultipleIRs(live);
            later.prepareBlockSize(512, summed, FirFilter::BlockLengths::played);
            later.joinLengthDesk();
            for (int n : c.lengths)
            {
                Signal32 const y = playBlock(later, x, 0, n, summed, heapCalls);
                EXPECT_EQ(later.getBlockPartitionSize(), n) << "ready from its first block";
            }
            EXPECT_EQ(desk.getNumOfRequests(), lengths);
            EXPECT_EQ(heapCalls, 0);
        }
}

// A build that fails, by running out of memory or otherwise, lets go of the request: the desk is empty
// again, the filter asks once more at its next block, and the next build reaches it.
TEST(FirFilterDesk, AFailedBuildLeavesTheDeskUsable)
{
    struct Case
    {
        char const* name;
        bool outOfMemory; // std::bad_alloc, reported as nothing built; else another exception, passed on
    };
    Case const cases[] = {{"out of memory", true}, {"another failure", false}};
    int const held = 300;
    auto const irs = randomIRs(1, 2, 6000, seed + 11);
    Signal32 const x = randomSignal(2, 12 * held, seed + 12);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        FirFilter::LengthDesk desk;
        bool failing = true;
        desk.setBuildFault(
            [&]
            {
                if (!failing)
                    return;
                if (c.outOfMemory)
                    throw std::bad_alloc();
                throw std::runtime_error("build failed");
            });
        FirFilter filter;
        makeLive(filter, desk, irs, false);
        long heapCalls = 0;
        int k = 0;
        for (; k < 3; ++k)
            playBlock(filter, x, k * held, held, false, heapCalls);
        ASSERT_TRUE(desk.hasRequest());
        if (c.outOfMemory)
        {
            EXPECT_FALSE(desk.serve());
        }
        else
        {
            EXPECT_THROW(desk.serve(), std::runtime_error);
        }
        EXPECT_FALSE(desk.hasRequest());
        EXPECT_EQ(desk.getNumOfBuilds(), 0);

        playBlock(filter, x, k++ * held, held, false, heapCalls);
        EXPECT_TRUE(desk.hasRequest()) << "asked again";
        EXPECT_EQ(desk.getNumOfRequests(), 2);
        failing = false;
        EXPECT_TRUE(desk.serve());
        playBlock(filter, x, k++ * held, held, false, heapCalls);
        EXPECT_EQ(filter.getBlockPartitionSize(), held);
        EXPECT_EQ(heapCalls, 0);
    }
}

// A filter that asked and then leaves play (an object replaced while its request is being served) lets go of
// its claim: the offer built for it is let go of, and the filter in force gets what it asks for next.
TEST(FirFilterDesk, AnOfferForAFilterThatLeftIsLetGoOf)
{
    struct Case
    {
        char const* name;
        bool builtBeforeLeaving; // the build finished before the filter left, else after
    };
    Case const cases[] = {{"offered, then left", true}, {"left while requested", false}};
    auto const irs = randomIRs(2, 2, 6000, seed + 13);
    Signal32 const x = randomSignal(2, 4000, seed + 14);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        FirFilter::LengthDesk desk;
        long heapCalls = 0;
        auto leaving = std::make_unique<FirFilter>();
        makeLive(*leaving, desk, irs, true);
        for (int k = 0; k < 3; ++k)
            playBlock(*leaving, x, 0, 300, true, heapCalls);
        ASSERT_TRUE(desk.hasRequest());
        if (c.builtBeforeLeaving)
        {
            ASSERT_TRUE(desk.serve());
        }
        {
            AllocationCounter::Scope const counting;
            leaving->leaveLengthDesk();
            heapCalls += counting.count() + counting.frees();
        }
        if (!c.builtBeforeLeaving)
        {
            EXPECT_FALSE(desk.serve()) << "built for nobody";
        }
        leaving.reset();

        FirFilter inForce;
        makeLive(inForce, desk, irs, true);
        for (int k = 0; k < 3; ++k)
            playBlock(inForce, x, 0, 500, true, heapCalls);
        EXPECT_TRUE(desk.hasRequest()) << "the desk was free again";
        EXPECT_TRUE(desk.serve());
        playBlock(inForce, x, 0, 500, true, heapCalls);
        EXPECT_EQ(inForce.getBlockPartitionSize(), 500);
        EXPECT_EQ(heapCalls, 0);
    }
}

// A rebuild or design the processing thread catches up before putting it in force is fed the input it missed
// in pieces of whatever length the gap leaves: a piece without a partition ready is served by the head, and
// the pieces neither ask the desk nor count as lengths the host plays. Offline the piece is built in place.
TEST(FirFilterDesk, CatchUpPiecesNeitherAskNorCountAsPlayed)
{
    auto const irs = randomIRs(2, 2, 6000, seed + 15);
    Signal32 const x = randomSignal(2, 3000, seed + 16);
    for (bool const offline : {false, true})
    {
        SCOPED_TRACE(offline ? "offline" : "live");
        FirFilter::LengthDesk desk;
        desk.setOffline(offline);
        // A design prepared for what the desk has seen played (nothing but the longest, 512).
        FirFilter design;
        design.setLengthDesk(&desk);
        design.setMultipleIRs(irs);
        design.prepareBlockSize(512, true, FirFilter::BlockLengths::played);
        design.joinLengthDesk();
        long heapCalls = 0;
        design.setCatchingUp(true);
        Rows out;
        int t = 0;
        for (int n : {512, 512, 256, 300, 300, 300, 300})
        {
            Signal32 const y = offline ? design.processSummed(x.extractSection(t, n))
                                       : playBlock(design, x, t, n, true, heapCalls);
            placeBlock(out, y, t, x.getNumOfSamples());
            t += n;
        }
        design.setCatchingUp(false);
        EXPECT_EQ(desk.getNumOfRequests(), 0);
        EXPECT_FALSE(desk.hasPlayed(256));
        EXPECT_EQ(desk.getSteadyLengths()[0], 0);
        EXPECT_EQ(design.getBlockPartitionSize(), offline ? 300 : -1);
        EXPECT_EQ(heapCalls, 0);
        for (auto& row : out)
            row.resize(static_cast<std::size_t>(t));
        EXPECT_LT(relativeError(out, naiveConvolution(x.extractSection(0, t), irs, true)), tolerance);
    }
}

} // namespace
} // namespace fir_length_desk_test
