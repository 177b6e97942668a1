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
    engine.setParameterValue(Id::algorithm, c.algorithm, nullptr, false);
    engine.setParameterValue(Id::outputEqualizer(Eq::peakEnableSlot), 1.0f, nullptr, false);
    if (c.automated != Id::dispersion)
        engine.setParameterValue(Id::dispersion, 40.0f, nullptr, false);
    engine.setEstimatedBlockSize(c.announced);
    ASSERT_TRUE(engine.setFormat(format, format));
    engine.setLatency(c.latency);
    Signal32 const noise = noiseSignal(format.getNumChannels(), c.announced, 20261216u, 0.25f);

    auto play = [&](int n) -> long
    {
        Signal32 const block = noise.extractSection(0, n);
        AllocationCounter::Scope const counting;
        {
            Signal32 const out = engine.process(block, false);
        }
        return counting.count() + counting.frees();
    };
    auto sweep = [&](int k)
    {
        if (c.automated < 0)
            return;
        float const phase = static_cast<float>(k % 64) / 63.0f;
        float const position = phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase;
        engine.setParameterValue(c.automated, c.from + (c.to - c.from) * position, nullptr, false);
    };

    // Warm-up at the announced length, with the same sweep, as a session before the host changes its cycle.
    for (int k = 0; k < 200; ++k)
    {
        sweep(k);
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
        sweep(k);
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

} // namespace
} // namespace block_lengths_test
} // namespace duvo::audio::testing
