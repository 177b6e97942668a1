// The bad-input table through the built bundle: whatever a host hands the plug-in (NaN, infinities, huge or
// denormal samples, as one sample or a whole block), every block it gives back is finite and a second later
// the late reverb sounds as it did before.

#include "tests/support/BadInputCases.h"
#include "tools/BuiltBundle.h"
#include "tools/PluginHost.h"
#include "tools/ProcessorSettingsOverride.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace host_bad_input_test
{
namespace
{

using duvo::host::PluginHost;
using duvo::host::ProcessorSettingsOverride;
using duvo::testing::BadInputCase;
using duvo::testing::WindowEnergy;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr unsigned seed = 20261214;
constexpr double badBlockSeconds = 1.5;
constexpr double totalSeconds = 3.0;

class HostBadInput : public ::testing::TestWithParam<BadInputCase>
{
};

TEST_P(HostBadInput, EveryBlockIsFiniteAndTheTailComesBack)
{
    BadInputCase const param = GetParam();
    ProcessorSettingsOverride const settings(param.latency, 0);
    PluginHost host;
    juce::String error;
    ASSERT_TRUE(host.load(juce::File(DUVO_BUILT_BUNDLE), sampleRate, blockSize, error)) << error;
    auto const layout =
        param.channels == 12 ? juce::AudioChannelSet::create7point1point4() : juce::AudioChannelSet::stereo();
    ASSERT_TRUE(host.setLayout(layout, error)) << error;
    host.prepare();
    // The late reverb alone (the early reflections' rebuild for the chosen algorithm may land at any
    // time), with a reverb time short enough for a +60 dBFS block to have died away a second later.
    for (auto const& [name, value] :
         {std::pair{"Algorithm", param.algorithm == 0 ? "Vized Iviz" : "Zozaro Zozi"},
          std::pair{"Reverb Time", "0.5"}, std::pair{"ER Mute", "On"}})
        ASSERT_TRUE(host.setParameter(name, value, error)) << error;

    int const channels = host.getInstance()->getTotalNumInputChannels();
    ASSERT_EQ(channels, param.channels);
    auto const numSamples = static_cast<int>(totalSeconds * sampleRate);
    juce::AudioBuffer<float> input(channels, numSamples);
    std::mt19937 random(seed);
    SCOPED_TRACE("noise seed " + std::to_string(seed));
    std::uniform_real_distribution<float> distribution(-0.25f, 0.25f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            input.setSample(c, i, distribution(random));
    int const badStart = static_cast<int>(badBlockSeconds * sampleRate) / blockSize * blockSize;
    std::vector<float*> block;
    for (int c = 0; c < channels; ++c)
        block.push_back(input.getWritePointer(c, badStart));
    duvo::testing::corruptBlock(param, block.data(), channels, blockSize);

    juce::AudioBuffer<float> const output = host.render(input, 0, true);
    EXPECT_EQ(host.getNumOfNonFiniteOutputBlocks(), 0);
    EXPECT_EQ(host.getNumOfNonFiniteInputBlocks(), duvo::testing::isNonFinite(param.value) ? 1 : 0);

    WindowEnergy before(sampleRate, badBlockSeconds - 0.5, badBlockSeconds);
    WindowEnergy after(sampleRate, badBlockSeconds + 1.0, badBlockSeconds + 1.5);
    before.add(output.getArrayOfReadPointers(), output.getNumChannels(), output.getNumSamples(), 0);
    after.add(output.getArrayOfReadPointers(), output.getNumChannels(), output.getNumSamples(), 0);
    EXPECT_GT(before.decibels(), -50.0) << "the reverb should sound before the bad block";
    EXPECT_NEAR(after.decibels(), before.decibels(), 3.0) << "tail level a second after the bad block";
}

INSTANTIATE_TEST_SUITE_P(Table, HostBadInput, ::testing::ValuesIn(duvo::testing::badInputCases()),
                         [](::testing::TestParamInfo<BadInputCase> const& info)
                         { return duvo::testing::badInputCaseName(info.param); });

} // namespace
} // namespace host_bad_input_test
