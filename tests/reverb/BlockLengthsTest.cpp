// A host may play any block length up to the longest it announced, in any order: shorter blocks, lengths
// that are not powers of two, split cycles at loop ends, irregular lengths. Whatever it plays, and while
// rebuilt early reflections, equaliser and dispersion designs land, no block allocates or frees anything.

#include "support/AllocationCounter.h"
#include "support/ParameterIds.h"
#include "ReverberationTestSupport.h"

#include "core/AudioFormat.h"
#include "core/Signal.h"
#include "reverb/Reverberation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace duvo::audio::testing
{
namespace block_lengths_test
{
namespace
{

namespace Id = duvo::test::ParameterId;
using Eq = duvo::audio::EqualizerParameters;

// The engine as both tables set it up: the algorithm chosen, the output equaliser's peak on, dispersion at
// 40 % (also where it is the parameter that moves: its filter plays, and its desk sees the lengths played,
// before the sweep), prepared for `announced` samples.
void setUp(Reverberation& engine, AudioFormat const& format, float algorithm, int announced)
{
    engine.setParameterValue(Id::algorithm, algorithm, nullptr, false);
    engine.setParameterValue(Id::outputEqualizer(Eq::peakEnableSlot), 1.0f, nullptr, false);
    engine.setParameterValue(Id::dispersion, 40.0f, nullptr, false);
    engine.setEstimatedBlockSize(announced);
    ASSERT_TRUE(engine.setFormat(format, format));
}

// Plays the first n samples of `noise`; returns the heap calls the block made.
long playCounted(Reverberation& engine, Signal32 const& noise, int n)
{
    Signal32 const block = noise.extractSection(0, n);
    AllocationCounter::Scope const counting;
    {
        Signal32 const out = engine.process(block, false);
    }
    return counting.count() + counting.frees();
}

// Moves parameter `id` back and forth between `from` and `to` over 64 blocks (k counts them); none for -1.
void sweep(Reverberation& engine, int id, float from, float to, int k)
{
    if (id < 0)
        return;
    float const phase = static_cast<float>(k % 64) / 63.0f;
    float const position = phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase;
    engine.setParameterValue(id, from + (to - from) * position, nullptr, false);
}

struct Case
{
    char const* name;
    bool surround; // 7.1.4, else stereo
    float algorithm;
    int latency;
    int announced;
    std::vector<int> played; // cycled; empty: irregular lengths from 1 to the announced one
    int automated;           // id swept while the blocks are counted, -1 for none
    float from;
    float to;
};

void PrintTo(Case const& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<Case> cases()
{
    int const peakFrequency = Id::outputEqualizer(Eq::peakFrequencySlot);
    return {
        {"StereoNetwork256Played128RoomSize", false, 1.0f, 0, 256, {128}, Id::roomSize, 20.0f, 80.0f},
        {"StereoSpectral256Played128RoomSize", false, 0.0f, 0, 256, {128}, Id::roomSize, 20.0f, 80.0f},
        {"Surround714Network256Played128RoomSize", true, 1.0f, 0, 256, {128}, Id::roomSize, 20.0f, 80.0f},
        {"StereoNetwork512Steady500RoomSize", false, 1.0f, 0, 512, {500}, Id::roomSize, 20.0f, 80.0f},
        {"StereoSpectral512Steady500ReverbTime", false, 0.0f, 0, 512, {500}, Id::reverbTime, 1.0f, 3.0f},
        {"StereoNetwork512Split64And448EqPeak",
         false,
         1.0f,
         0,
         512,
         {64, 448},
         peakFrequency,
         200.0f,
         4000.0f},
        {"StereoNetwork512IrregularDispersion", false, 1.0f, 0, 512, {}, Id::dispersion, 20.0f, 90.0f},
        {"Surround714Spectral512Steady500Nothing", true, 0.0f, 0, 512, {500}, -1, 0.0f, 0.0f},
        {"StereoNetworkLatency1024Played500RoomSize",
         false,
         1.0f,
         1024,
         512,
         {500},
         Id::roomSize,
         20.0f,
         80.0f},
    };
}

class BlockLengths : public ::testing::TestWithParam<Case>
{
};

// The engine announced one length and plays the case's lengths, counted from the first of them, while
// the case's parameter is swept (a rebuild or a design every update); paced so that the update threads
// deliver what they are asked for, as they do in real time.
TEST_P(BlockLengths, NoHeapCallAtAnyLengthWhileRebuildsLand)
{
    Case const& c = GetParam();
    Reverberation engine(true);
    AudioFormat const format = makeFormat(c.surround ? surround714Layout() : stereoLayout());
    setUp(engine, format, c.algorithm, c.announced);
    if (HasFatalFailure())
        return;
    engine.setLatency(c.latency);
    Signal32 const noise = noiseSignal(format.getNumChannels(), c.announced, 20261216u, 0.25f);
    auto const play = [&](int n) { return playCounted(engine, noise, n); };
    auto const move = [&](int k) { sweep(engine, c.automated, c.from, c.to, k); };

    // Warm-up at the announced length, with the same sweep, as a session before the host changes its cycle.
    for (int k = 0; k < 200; ++k)
    {
        move(k);
        play(c.announced);
        if (k % 4 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::mt19937 rng(1216u);
    std::uniform_int_distribution<int> irregular(1, c.announced);
    int const rebuildsBefore = engine.getNumOfRebuildsFinished();
    long heapCalls = 0;
    long worst = 0;
    // Three seconds of audio, and, where the sweep asks for rebuilds, on until three of them have landed (a
    // slow machine takes longer to build them).
    long const least = 3 * 48000;
    bool const rebuilding = c.automated == Id::roomSize;
    auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto const enough = [&](long played)
    {
        return played >= least && (!rebuilding || engine.getNumOfRebuildsFinished() - rebuildsBefore >= 3 ||
                                   std::chrono::steady_clock::now() > limit);
    };
    long played = 0;
    for (int k = 0; !enough(played); ++k)
    {
        int const n =
            c.played.empty() ? irregular(rng) : c.played[static_cast<std::size_t>(k) % c.played.size()];
        move(k);
        long const calls = play(n);
        heapCalls += calls;
        worst = std::max(worst, calls);
        played += n;
        // About two blocks of 128 samples' time of rest per millisecond slept: the update threads keep up.
        if (k % 4 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(heapCalls, 0) << "worst block: " << worst << " heap calls";
    if (rebuilding)
    {
        EXPECT_GE(engine.getNumOfRebuildsFinished() - rebuildsBefore, 3) << "rebuilds landed meanwhile";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockLengths, ::testing::ValuesIn(cases()),
                         [](auto const& info) { return std::string(info.param.name); });

struct HeldCase
{
    char const* name;
    bool surround; // 7.1.4, else stereo
    float algorithm;
    std::vector<int> lengths; // held in turn, four blocks each
    int automated;            // id swept once every length has been held, -1 for none
    float from;
    float to;
};

void PrintTo(HeldCase const& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<HeldCase> heldCases()
{
    int const peakFrequency = Id::outputEqualizer(Eq::peakFrequencySlot);
    return {
        {"StereoNetworkTwoLengthsNothing", false, 1.0f, {300, 500}, -1, 0.0f, 0.0f},
        {"StereoSpectralThreeLengthsNothing", false, 0.0f, {300, 500, 441}, -1, 0.0f, 0.0f},
        {"StereoNetworkThreeLengthsEqPeak", false, 1.0f, {300, 500, 441}, peakFrequency, 200.0f, 4000.0f},
        {"Surround714NetworkTwoLengthsRoomSize", true, 1.0f, {300, 500}, Id::roomSize, 20.0f, 80.0f},
        {"Surround714SpectralThreeLengthsDispersion",
         true,
         0.0f,
         {300, 500, 441},
         Id::dispersion,
         20.0f,
         90.0f},
        {"Surround714NetworkThreeLengthsNothing", true, 1.0f, {300, 500, 441}, -1, 0.0f, 0.0f},
    };
}

class SteadyLengthsInTurn : public ::testing::TestWithParam<HeldCase>
{
};

// The host announced 512 samples and holds two or three lengths that are not powers of two in turn: each
// length desk (early reflections, the network's equaliser, dispersion) is asked for each length once, and no
// block makes a heap call, also once the case's parameter moves and rebuilds and designs land (prepared for
// the lengths the host holds, and taken in without asking again).
TEST_P(SteadyLengthsInTurn, EachLengthIsAskedForOncePerDesk)
{
    HeldCase const& c = GetParam();
    Reverberation engine(true);
    AudioFormat const format = makeFormat(c.surround ? surround714Layout() : stereoLayout());
    int const announced = 512;
    setUp(engine, format, c.algorithm, announced);
    if (HasFatalFailure())
        return;
    Signal32 const noise = noiseSignal(format.getNumChannels(), announced, 20261217u, 0.25f);
    long heapCalls = 0;
    auto const play = [&](int n) { heapCalls += playCounted(engine, noise, n); };
    // The announced length until the rebuilds and designs the set-up asked for have landed (on a slowed
    // machine they may take a while): every response in force from here on is prepared for what the desks
    // will have seen.
    auto const settled = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int k = 0; k < 100 || (engine.isUpdateUnderWay() && std::chrono::steady_clock::now() < settled); ++k)
    {
        play(announced);
        if (k % 4 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(engine.isUpdateUnderWay());
    heapCalls = 0;

    // A second of the lengths in turn, then on with the sweep for three seconds and, where it asks for
    // rebuilds, until three of them have landed; paced as in real time.
    int const rebuildsBefore = engine.getNumOfRebuildsFinished();
    bool const rebuilding = c.automated == Id::roomSize;
    long const still = 48000;
    long const least = still + 3 * 48000;
    auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    long played = 0;
    for (int k = 0; played < least || (rebuilding && engine.getNumOfRebuildsFinished() - rebuildsBefore < 3 &&
                                       std::chrono::steady_clock::now() < limit);
         ++k)
    {
        int const n = c.lengths[static_cast<std::size_t>(k / 4) % c.lengths.size()];
        if (played >= still)
            sweep(engine, c.automated, c.from, c.to, k);
        play(n);
        played += n;
        if (k % 4 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(heapCalls, 0);
    if (rebuilding)
    {
        EXPECT_GE(engine.getNumOfRebuildsFinished() - rebuildsBefore, 3) << "rebuilds landed meanwhile";
    }
    long const lengths = static_cast<long>(c.lengths.size());
    Reverberation::LengthRequests const requests = engine.getNumOfLengthRequests();
    EXPECT_EQ(requests.earlyReflections, lengths);
    EXPECT_EQ(requests.equalizer, c.algorithm == 1.0f ? lengths : 0) << "the network plays only when chosen";
    EXPECT_EQ(requests.dispersion, lengths);
}

INSTANTIATE_TEST_SUITE_P(Cases, SteadyLengthsInTurn, ::testing::ValuesIn(heldCases()),
                         [](auto const& info) { return std::string(info.param.name); });

} // namespace
} // namespace block_lengths_test
} // namespace duvo::audio::testing
