// The sound of the whole engine measured from its impulse responses: a hit right after start-up keeps
// its tail, the level of the network reverb does not depend on the layout, and the balance of early
// reflections and tail does not depend on the sample rate.

#include "DecayMeasurement.h"
#include "ReverberationTestSupport.h"

#include "reverb/Reverberation.h"
#include "reverb/ReverbParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace reverberation_sound_test
{

using namespace duvo::audio;
using namespace duvo::audio::testing;

namespace
{

namespace Id = ReverbParameterId;

// Renders `seconds` of the engine's answer to a unit impulse on every input `impulseAt` samples after
// the format was set, in blocks of 256; returns one vector per output channel.
std::vector<std::vector<float>> impulseResponse(Reverberation& engine, int numInputs, int numOutputs,
                                                double sampleRate, double seconds, int impulseAt)
{
    constexpr int block = 256;
    int const total = static_cast<int>(seconds * sampleRate);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(numOutputs));
    for (int start = 0; start < total; start += block)
    {
        Signal32 input(numInputs, block, 0.0f);
        if (impulseAt >= start && impulseAt < start + block)
            for (int c = 0; c < numInputs; ++c)
                input.getWriteChannelPtr(c)[impulseAt - start] = 1.0f;
        Signal32 const y = engine.process(input, false);
        for (int c = 0; c < numOutputs; ++c)
            out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(),
                                                    y.getReadChannelPtr(c),
                                                    y.getReadChannelPtr(c) + y.getNumOfSamples());
    }
    return out;
}

std::unique_ptr<Reverberation> wetEngine(int algorithm, float reverbTime)
{
    auto engine = std::make_unique<Reverberation>(true);
    // As a host restoring a session does: every value set before the format arrives.
    engine->setParameterValue(Id::algorithm, static_cast<float>(algorithm), nullptr, false);
    engine->setParameterValue(Id::reverbTime, reverbTime, nullptr, false);
    engine->setParameterValue(Id::dryMute, 1.0f, nullptr, false);
    return engine;
}

double energyDb(std::vector<float> const& x, std::size_t from, std::size_t to)
{
    double energy = 0.0;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i)
        energy += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(energy + 1e-30);
}

class StartUpHit : public ::testing::TestWithParam<int>
{
};

TEST_P(StartUpHit, AnImpulseRightAfterTheFormatKeepsItsFullTail)
{
    double const fs = 48000.0;
    auto engine = wetEngine(GetParam(), 2.0f);
    ASSERT_TRUE(engine->setFormat(makeFormat(stereoLayout(), fs), makeFormat(stereoLayout(), fs)));
    auto const ir = impulseResponse(*engine, 2, 2, fs, 3.0, static_cast<int>(0.01 * fs));
    for (auto const& channel : ir)
    {
        double const t20 = duvo::test::octaveBandReverbTime(channel, fs, 1000.0);
        EXPECT_NEAR(t20, 2.0, 0.4) << "algorithm " << GetParam();
        // Still sounding a second in: no update after start-up emptied the engine.
        EXPECT_GT(energyDb(channel, 48000, 60000), energyDb(channel, 0, 48000) - 45.0);
    }
}

INSTANTIATE_TEST_SUITE_P(BothAlgorithms, StartUpHit, ::testing::Values(0, 1));

// The same hit on every input: each full-range output of the network reverb carries about the level it
// has in stereo, whatever the layout.
TEST(NetworkReverbLevel, MatchedInputGivesTheSameLevelPerChannelInEveryLayout)
{
    double const fs = 48000.0;
    auto const tailLevel = [fs](std::vector<SpeakerId> const& layout)
    {
        auto engine = wetEngine(1, 1.0f);
        engine->setParameterValue(Id::earlyReflectionsMute, 1.0f, nullptr, false); // the tail alone
        auto const format = makeFormat(layout, fs);
        EXPECT_TRUE(engine->setFormat(format, format));
        int const channels = static_cast<int>(layout.size());
        auto const ir = impulseResponse(*engine, channels, channels, fs, 1.5, 0);
        std::vector<double> levels;
        for (int c = 0; c < channels; ++c)
            if (layout[static_cast<std::size_t>(c)] != SpeakerId::LowFrequencyEffects)
                levels.push_back(energyDb(ir[static_cast<std::size_t>(c)], 4800, 72000));
        return levels;
    };
    double const stereo = tailLevel(stereoLayout()).front();
    for (auto const& layout : {surround51Layout(), surround714Layout()})
        for (double level : tailLevel(layout))
            EXPECT_NEAR(level, stereo, 1.0) << layout.size() << " channels";
}

// Early-to-late energy at 1 kHz, summed over six reflection patterns so that the randomness of each
// pattern's noise bursts averages out: the same at every sample rate, for both late reverbs.
class EarlyLateBalance : public ::testing::TestWithParam<int>
{
};

TEST_P(EarlyLateBalance, IsTheSameAtEverySampleRate)
{
    auto const bandEnergy = [](int algorithm, double fs, int mutedPath, int type, double seconds)
    {
        auto engine = wetEngine(algorithm, 1.0f);
        engine->setParameterValue(Id::roomSize, 70.0f, nullptr, false);
        engine->setParameterValue(Id::earlyReflectionsType, static_cast<float>(type), nullptr, false);
        engine->setParameterValue(mutedPath, 1.0f, nullptr, false);
        auto const format = makeFormat(stereoLayout(), fs);
        EXPECT_TRUE(engine->setFormat(format, format));
        double energy = 0.0;
        for (auto const& channel : impulseResponse(*engine, 2, 2, fs, seconds, 0))
            for (double v : duvo::test::octaveBand(channel, fs, 1000.0))
                energy += v * v;
        return energy;
    };
    std::vector<double> ratios;
    for (double fs : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        double early = 0.0;
        for (int type = 0; type < 6; ++type)
            early += bandEnergy(GetParam(), fs, Id::reverbMute, type, 0.4);
        double const late = 6.0 * bandEnergy(GetParam(), fs, Id::earlyReflectionsMute, 0, 1.5);
        ratios.push_back(10.0 * std::log10(early / late));
    }
    auto const [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
    // Each rate draws its bursts from a different stretch of noise: about a decibel of spread remains.
    EXPECT_LT(*highest - *lowest, 2.0)
        << "early/late from " << ratios.front() << " dB at 44.1 kHz to " << ratios.back() << " dB at 192 kHz";
}

INSTANTIATE_TEST_SUITE_P(BothAlgorithms, EarlyLateBalance, ::testing::Values(0, 1));

} // namespace
} // namespace reverberation_sound_test
