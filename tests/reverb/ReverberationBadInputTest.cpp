// Bad input never silences the reverb: NaN, infinities, huge and denormal samples, as one sample or a whole
// block, leave every output block finite, and a second later the reverb sounds as it did before.

#include "ReverberationTestSupport.h"
#include "support/BadInputCases.h"

#include "reverb/FdnReverb.h"
#include "reverb/RandomReverb.h"
#include "reverb/Reverberation.h"
#include "reverb/ReverbParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace reverberation_bad_input_test
{

using namespace duvo::audio;
using namespace duvo::audio::testing;
using duvo::testing::BadInputCase;
using duvo::testing::WindowEnergy;

namespace
{

namespace Id = ReverbParameterId;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr unsigned seed = 20261214;

// The bad block comes after 1.5 s of noise; the level is compared 0.5 s before it and 1 s after it.
constexpr double badBlockSeconds = 1.5;
constexpr double totalSeconds = 3.0;

AudioFormat layoutOf(int channels)
{
    return makeFormat(channels == 12 ? surround714Layout() : stereoLayout(), sampleRate);
}

bool allFinite(Signal32 const& s)
{
    for (int c = 0; c < s.getNumOfChannels(); ++c)
        for (int i = 0; i < s.getNumOfSamples(); ++i)
            if (!std::isfinite(s.getReadChannelPtr(c)[i]))
                return false;
    return true;
}

std::vector<float const*> channelPointers(Signal32 const& s)
{
    std::vector<float const*> pointers;
    for (int c = 0; c < s.getNumOfChannels(); ++c)
        pointers.push_back(s.getReadChannelPtr(c));
    return pointers;
}

// Runs near-silence until the early reflections rebuilt for the chosen settings are in place, so the level
// before the bad block is not measured across the switch. (True silence would close the engine's silence
// gate after a few seconds, and a gated block collects no rebuild.)
void settle(Reverberation& engine, int channels)
{
    Signal32 const silence =
        constantSignal(std::vector<float>(static_cast<std::size_t>(channels), 1e-5f), blockSize);
    auto const initial = engine.getEarlyReflections();
    for (int k = 0; k < static_cast<int>(0.2 * sampleRate) / blockSize; ++k)
        engine.process(silence, false);
    if (engine.getNumOfRebuildsPosted() > 0)
    {
        ASSERT_TRUE(processUntil(
            engine, silence,
            [&] { return !engine.isRebuildPending() && engine.getEarlyReflections() != initial; }));
    }
}

class ReverberationBadInput : public ::testing::TestWithParam<BadInputCase>
{
};

TEST_P(ReverberationBadInput, OutputStaysFiniteAndTheTailComesBack)
{
    BadInputCase const param = GetParam();
    Reverberation engine(true);
    engine.setParameterValue(Id::algorithm, static_cast<float>(param.algorithm), nullptr, false);
    // A short reverb time, so that a second after a +60 dBFS block its own tail has died away.
    engine.setParameterValue(Id::reverbTime, 0.5f, nullptr, false);
    AudioFormat const format = layoutOf(param.channels);
    ASSERT_TRUE(engine.setFormat(format, format));
    engine.setEstimatedBlockSize(blockSize);
    engine.setLatency(param.latency);
    settle(engine, param.channels);

    std::mt19937 random(seed);
    SCOPED_TRACE("noise seed " + std::to_string(seed));
    auto const badBlock = static_cast<int>(badBlockSeconds * sampleRate) / blockSize;
    auto const numBlocks = static_cast<int>(totalSeconds * sampleRate) / blockSize;
    // Up to where the bad block begins (the block grid starts it a little before badBlockSeconds).
    double const badStart = static_cast<double>(badBlock * blockSize) / sampleRate;
    WindowEnergy before(sampleRate, badStart - 0.5, badStart);
    WindowEnergy after(sampleRate, badStart + 1.0, badStart + 1.5);
    long position = 0;
    for (int k = 0; k < numBlocks; ++k)
    {
        Signal32 input = noiseSignal(param.channels, blockSize, random(), 0.25f);
        if (k == badBlock)
        {
            std::vector<float*> channels;
            for (int c = 0; c < param.channels; ++c)
                channels.push_back(input.getWriteChannelPtr(c));
            duvo::testing::corruptBlock(param, channels.data(), param.channels, blockSize);
        }
        Signal32 const output = engine.process(input, false);
        if (output.getNumOfSamples() == 0)
            continue;
        ASSERT_TRUE(allFinite(output)) << "output block " << k;
        auto const pointers = channelPointers(output);
        before.add(pointers.data(), output.getNumOfChannels(), output.getNumOfSamples(), position);
        after.add(pointers.data(), output.getNumOfChannels(), output.getNumOfSamples(), position);
        position += output.getNumOfSamples();
    }

    EXPECT_GT(before.decibels(), -50.0) << "the reverb should sound before the bad block";
    EXPECT_NEAR(after.decibels(), before.decibels(), 3.0) << "tail level a second after the bad block";
    bool const nonFinite = duvo::testing::isNonFinite(param.value);
    EXPECT_EQ(engine.getNumOfNonFiniteInputBlocks(), nonFinite ? 1 : 0);
    EXPECT_EQ(engine.getNumOfLimitedInputBlocks(), param.value == duvo::testing::BadValue::Huge ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ReverberationBadInput, ::testing::ValuesIn(duvo::testing::badInputCases()),
                         [](::testing::TestParamInfo<BadInputCase> const& info)
                         { return duvo::testing::badInputCaseName(info.param); });

// Behind the engine's entry guard each late reverb still repairs its own state: a NaN block handed to it
// directly is cleared out of the lines or envelopes within a pass, and the reverb keeps sounding.
class LateReverbStateRepair : public ::testing::TestWithParam<int>
{
};

TEST_P(LateReverbStateRepair, ANonFiniteBlockFedDirectlyIsCleared)
{
    std::unique_ptr<BaseLateReverb> reverb;
    if (GetParam() == 0)
        reverb = std::make_unique<RandomReverb>();
    else
        reverb = std::make_unique<FdnReverb>();
    reverb->setParameterValue(Id::reverbTime, 0.5f, nullptr, false);
    AudioFormat const format = layoutOf(2);
    ASSERT_TRUE(reverb->setFormat(format, format));

    std::mt19937 random(seed);
    auto const badBlock = static_cast<int>(badBlockSeconds * sampleRate) / blockSize;
    auto const numBlocks = static_cast<int>(totalSeconds * sampleRate) / blockSize;
    // Up to where the bad block begins (the block grid starts it a little before badBlockSeconds).
    double const badStart = static_cast<double>(badBlock * blockSize) / sampleRate;
    WindowEnergy before(sampleRate, badStart - 0.5, badStart);
    WindowEnergy after(sampleRate, badStart + 1.0, badStart + 1.5);
    for (int k = 0; k < numBlocks; ++k)
    {
        Signal32 input = noiseSignal(2, blockSize, random(), 0.25f);
        if (k == badBlock)
        {
            input.getWriteChannelPtr(0)[3] = std::numeric_limits<float>::quiet_NaN();
            input.getWriteChannelPtr(1)[7] = std::numeric_limits<float>::infinity();
        }
        Signal32 const output = reverb->process(input, false);
        ASSERT_TRUE(allFinite(output)) << "output block " << k;
        auto const pointers = channelPointers(output);
        before.add(pointers.data(), 2, blockSize, static_cast<long>(k) * blockSize);
        after.add(pointers.data(), 2, blockSize, static_cast<long>(k) * blockSize);
    }
    EXPECT_GT(before.decibels(), -50.0);
    EXPECT_NEAR(after.decibels(), before.decibels(), 3.0);
    EXPECT_GE(reverb->getNumOfStateRepairs(), 1);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, LateReverbStateRepair, ::testing::Values(0, 1),
                         [](::testing::TestParamInfo<int> const& info)
                         { return std::string(info.param == 0 ? "Spectral" : "Network"); });

} // namespace
} // namespace reverberation_bad_input_test
