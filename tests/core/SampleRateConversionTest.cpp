#include "core/AudioFormat.h"
#include "core/SampleRateConversion.h"
#include "core/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace sample_rate_conversion_test
{
namespace
{

using duvo::audio::AudioFormat;
using duvo::audio::SampleRateConversion;
using duvo::audio::Signal32;

constexpr std::uint32_t seed = 20261214;

AudioFormat makeFormat(int numChannels, double sampleRate)
{
    AudioFormat format;
    format.createDefaultChannelMapping(numChannels);
    format.sampleRate = sampleRate;
    return format;
}

struct Config
{
    double inputRate = 48000.0;
    double outputRate = 48000.0;
    int upSampling = 64;
    bool linear = false;
    float pitch = 100.0f;
};

// Parameters first, then the formats: setFormat builds the table and primes the queue.
void configure(SampleRateConversion& converter, Config const& s, int numChannels = 1)
{
    converter.setParameterValue(SampleRateConversion::UpSamplingFactor, static_cast<float>(s.upSampling),
                                nullptr, false);
    converter.setParameterValue(SampleRateConversion::LinearInterpolation, s.linear ? 1.0f : 0.0f, nullptr,
                                false);
    converter.setParameterValue(SampleRateConversion::PitchScale, s.pitch, nullptr, false);
    ASSERT_TRUE(
        converter.setFormat(makeFormat(numChannels, s.inputRate), makeFormat(numChannels, s.outputRate)));
}

Signal32 makeSignal(std::vector<float> const& samples)
{
    Signal32 s(1, static_cast<int>(samples.size()));
    std::copy(samples.begin(), samples.end(), s.getWriteChannelPtr(0));
    return s;
}

std::vector<float> randomSamples(int n)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = dist(rng);
    return v;
}

std::vector<float> sine(int n, double frequency, double sampleRate)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * i / sampleRate));
    return v;
}

// Feeds the samples in blocks of the given sizes (cycled) and concatenates the outputs.
std::vector<float> run(SampleRateConversion& converter, std::vector<float> const& input,
                       std::vector<int> const& blockSizes)
{
    std::vector<float> output;
    std::size_t position = 0;
    for (std::size_t b = 0; position < input.size(); ++b)
    {
        auto const size = std::min<std::size_t>(blockSizes[b % blockSizes.size()], input.size() - position);
        Signal32 const out = converter.process(
            makeSignal(std::vector<float>(input.begin() + position, input.begin() + position + size)), false);
        position += size;
        if (!out.isEmpty())
            output.insert(output.end(), out.getReadChannelPtr(0),
                          out.getReadChannelPtr(0) + out.getNumOfSamples());
    }
    return output;
}

TEST(SampleRateConversionTest, ParametersAndName)
{
    struct Row
    {
        int id;
        std::string name, unit;
        float minimum, maximum, defaultValue;
        int decimals;
        bool discrete;
    };
    Row const rows[] = {
        {0, "PitchScale", "%", 0.0f, 1000.0f, 100.0f, 2, false},
        {1, "FilterLength", "ms", 0.1f, 100.0f, 1.5f, 2, false},
        {2, "CutOffScaling", "%", 50.0f, 100.0f, 100.0f, 2, false},
        {3, "UpSamplingFactor", "", 1.0f, 4096.0f, 64.0f, 0, true},
        {4, "LinearInterpolation", "", 0.0f, 1.0f, 0.0f, 0, true},
    };
    SampleRateConversion converter;
    EXPECT_EQ(converter.getName(), "ReSample");
    EXPECT_EQ(converter.getNumOfParameters(), 5);
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto const d = converter.getParameterDescription(row.id);
        EXPECT_EQ(d.name, row.name);
        EXPECT_EQ(d.unit, row.unit);
        EXPECT_FLOAT_EQ(d.minValue, row.minimum);
        EXPECT_FLOAT_EQ(d.maxValue, row.maximum);
        EXPECT_FLOAT_EQ(d.defaultValue, row.defaultValue);
        EXPECT_EQ(d.decimals, row.decimals);
        EXPECT_EQ(d.discrete, row.discrete);
    }
    EXPECT_EQ(converter.formatParameterValue(SampleRateConversion::LinearInterpolation, 1.0f), "On");
}

TEST(SampleRateConversionTest, KernelLengthLatencyAndRateRatio)
{
    struct Row
    {
        Config setup;
        int taps, latency;
        double rateRatio;
        int integerDelayPhase;
    };
    Row const rows[] = {
        {{48000.0, 48000.0}, 72, 37, 1.0, 0},
        {{44100.0, 44100.0}, 66, 34, 1.0, 0},
        {{48000.0, 192000.0, 4}, 72, 37, 4.0, 0},
        {{96000.0, 48000.0}, 144, 73, 0.5, -1}, // the cut-off drops to half the band
        {{48000.0, 48000.0, 64, false, 200.0f}, 72, 37, 0.5, -1},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.setup.inputRate) + " -> " + std::to_string(row.setup.outputRate));
        SampleRateConversion converter;
        configure(converter, row.setup);
        EXPECT_EQ(converter.getNumOfTaps(), row.taps);
        auto const info = converter.getProcessingInfo();
        EXPECT_EQ(info.latency, row.latency);
        EXPECT_EQ(info.extraLatency, 0);
        EXPECT_DOUBLE_EQ(info.rateRatio, row.rateRatio);
        EXPECT_EQ(converter.getIntegerDelayPhase(), row.integerDelayPhase);
    }
}

TEST(SampleRateConversionTest, FramesReturnedPerCall)
{
    struct Row
    {
        char const* name;
        Config setup;
        std::vector<int> blocks;
        std::vector<int> frames;
    };
    Row const rows[] = {
        // An empty block queues nothing; then T / 2 primed frames plus the block, less T + 1.
        {"equal rates", {48000.0, 48000.0}, {0, 512, 512}, {0, 475, 512}},
        {"short block stays queued", {48000.0, 48000.0}, {30, 512}, {0, 505}},
        {"equal rates 44.1 kHz", {44100.0, 44100.0}, {512}, {478}},
        {"oversampling by 4", {48000.0, 192000.0, 4}, {512, 512}, {1900, 2048}},
        {"down by 2", {96000.0, 48000.0}, {512}, {219}},
        {"44.1 to 48 kHz", {44100.0, 48000.0}, {512}, {520}},
        {"pitch up an octave", {48000.0, 48000.0, 64, false, 200.0f}, {512}, {237}},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        SampleRateConversion converter;
        configure(converter, row.setup, 2);
        for (std::size_t b = 0; b < row.blocks.size(); ++b)
        {
            Signal32 const out = converter.process(Signal32(2, row.blocks[b], 0.25f), false);
            EXPECT_EQ(out.getNumOfSamples(), row.frames[b]) << "block " << b;
            if (row.frames[b] > 0)
            {
                EXPECT_EQ(out.getNumOfChannels(), 2);
            }
        }
    }
}

TEST(SampleRateConversionTest, EqualRatesPassTheInputThroughDelayedByHalfTheKernel)
{
    SampleRateConversion converter;
    configure(converter, {48000.0, 48000.0});
    auto const input = randomSamples(2000);
    auto const output = run(converter, input, {128});

    std::vector<float> expected(36, 0.0f);
    expected.insert(expected.end(), input.begin(), input.end());
    expected.resize(output.size());
    ASSERT_GE(output.size(), 1900u);
    EXPECT_EQ(output, expected);
}

TEST(SampleRateConversionTest, OversamplingByFourKeepsEveryFourthFrameAndInterpolatesBetween)
{
    SampleRateConversion converter;
    configure(converter, {48000.0, 192000.0, 4});
    for (auto const& input : {randomSamples(1000), sine(1000, 1000.0, 48000.0)})
    {
        converter.reset();
        auto const output = run(converter, input, {100});
        ASSERT_GE(output.size(), 3600u);
        for (std::size_t k = 0; 4 * k < output.size(); ++k)
            ASSERT_EQ(output[4 * k], input[k]) << "input frame " << k;
    }

    // Between the kept frames, a 10 kHz tone lies on its own curve (past the kernel's start-up).
    converter.reset();
    auto const output = run(converter, sine(1000, 10000.0, 48000.0), {100});
    double worst = 0.0;
    for (std::size_t j = 4 * 72; j < output.size(); ++j)
    {
        double const ideal =
            std::sin(2.0 * std::numbers::pi * 10000.0 * (static_cast<double>(j) / 4.0) / 48000.0);
        worst = std::max(worst, std::abs(output[j] - ideal));
    }
    EXPECT_LT(worst, 1e-5);
}

TEST(SampleRateConversionTest, DownsamplingKeepsThePassBandAndRejectsWhatNoLongerFits)
{
    struct Row
    {
        double frequency;
        double minimumAmplitude, maximumAmplitude;
    };
    Row const rows[] = {
        {1000.0, 0.99, 1.01}, // well inside the pass band
        {30000.0, 0.0, 1e-6}, // above the 24 kHz Nyquist frequency of the output
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.frequency);
        SampleRateConversion converter;
        configure(converter, {96000.0, 48000.0});
        auto const output = run(converter, sine(9600, row.frequency, 96000.0), {480});
        ASSERT_GE(output.size(), 4000u);
        float peak = 0.0f;
        for (std::size_t j = 200; j < output.size(); ++j)
            peak = std::max(peak, std::abs(output[j]));
        EXPECT_GE(peak, row.minimumAmplitude);
        EXPECT_LE(peak, row.maximumAmplitude);
    }
}

TEST(SampleRateConversionTest, OutputDoesNotDependOnBlockSplitting)
{
    struct Row
    {
        char const* name;
        Config setup;
        float tolerance;
    };
    Row const rows[] = {
        {"equal rates", {48000.0, 48000.0}, 0.0f},
        {"oversampling by 4", {48000.0, 192000.0, 4}, 0.0f},
        {"down by 2", {96000.0, 48000.0}, 0.0f},
        {"44.1 to 48 kHz, interpolated", {44100.0, 48000.0, 64, true}, 1e-5f},
    };
    auto const input = randomSamples(3000);
    std::vector<std::vector<int>> const splits = {{3000}, {1}, {17, 250, 3, 64, 129}};
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<std::vector<float>> outputs;
        for (auto const& split : splits)
        {
            SampleRateConversion converter;
            configure(converter, row.setup);
            outputs.push_back(run(converter, input, split));
        }
        // A later call may already reach a frame or so further; compare the common part.
        for (std::size_t s = 1; s < outputs.size(); ++s)
        {
            std::size_t const common = std::min(outputs[0].size(), outputs[s].size());
            ASSERT_GT(common + 8, outputs[0].size()) << "split " << s;
            for (std::size_t j = 0; j < common; ++j)
                ASSERT_NEAR(outputs[s][j], outputs[0][j], row.tolerance) << "split " << s << ", frame " << j;
        }
    }
}

TEST(SampleRateConversionTest, ForcedCopyWhileOversamplingStaysWithinTheQueuedInput)
{
    SampleRateConversion converter;
    configure(converter, {48000.0, 192000.0, 4});
    auto const input = randomSamples(512);
    Signal32 const out = converter.process(makeSignal(input), true);

    // The step would allow (512 + 36 - 73) * 4 frames; the pass-through gives what the input holds.
    ASSERT_EQ(out.getNumOfSamples(), 475);
    for (int j = 0; j < 475; ++j)
        ASSERT_EQ(out.getReadChannelPtr(0)[j], j < 36 ? 0.0f : input[j - 36]) << j;

    // It stays in step: the next block continues where the pass-through stopped.
    Signal32 const next = converter.process(makeSignal(randomSamples(512)), true);
    ASSERT_EQ(next.getNumOfSamples(), 512);
    EXPECT_EQ(next.getReadChannelPtr(0)[0], input[475 - 36]);
}

TEST(SampleRateConversionTest, RefusesZeroRatesZeroPitchAndMismatchedChannels)
{
    struct Row
    {
        char const* name;
        double inputRate, outputRate;
        float pitch;
    };
    Row const rows[] = {
        {"input rate 0", 0.0, 48000.0, 100.0f},
        {"output rate 0", 48000.0, 0.0, 100.0f},
        {"pitch scale 0", 48000.0, 48000.0, 0.0f},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        SampleRateConversion converter;
        converter.setParameterValue(SampleRateConversion::PitchScale, row.pitch, nullptr, false);
        EXPECT_THROW(converter.setFormat(makeFormat(1, row.inputRate), makeFormat(1, row.outputRate)),
                     std::invalid_argument);
        EXPECT_THROW(converter.process(Signal32(1, 64, 0.5f), false), std::invalid_argument);
        EXPECT_THROW(converter.getProcessingInfo(), std::invalid_argument);
    }

    // A pitch scale of 0 set while running is refused by the next block; a valid one recovers.
    SampleRateConversion converter;
    configure(converter, {48000.0, 48000.0});
    converter.setParameterValue(SampleRateConversion::PitchScale, 0.0f, nullptr, false);
    EXPECT_THROW(converter.process(Signal32(1, 512, 0.5f), false), std::invalid_argument);
    EXPECT_THROW(converter.getProcessingInfo(), std::invalid_argument);
    converter.setParameterValue(SampleRateConversion::PitchScale, 100.0f, nullptr, false);
    EXPECT_EQ(converter.process(Signal32(1, 512, 0.5f), false).getNumOfSamples(), 475);

    // Different channel counts: setFormat declines and keeps the previous set-up.
    EXPECT_FALSE(converter.setFormat(makeFormat(1, 44100.0), makeFormat(2, 44100.0)));
    EXPECT_EQ(converter.getNumOfTaps(), 72);
    EXPECT_EQ(converter.inputFormat.sampleRate, 48000.0);
    // A block with another channel count than the input format's is refused and queues nothing.
    EXPECT_THROW(converter.process(Signal32(2, 512, 0.5f), false), std::invalid_argument);
    EXPECT_EQ(converter.process(Signal32(1, 512, 0.5f), false).getNumOfSamples(), 512);
}

TEST(SampleRateConversionTest, AParameterChangeRebuildsTheTableAtTheNextBlock)
{
    SampleRateConversion converter;
    configure(converter, {48000.0, 48000.0});
    converter.setParameterValue(SampleRateConversion::FilterLength, 3.0f, nullptr, false);
    EXPECT_EQ(converter.getNumOfTaps(), 72);
    converter.process(Signal32(1, 512, 0.0f), false);
    EXPECT_EQ(converter.getNumOfTaps(), 144);
    EXPECT_EQ(converter.getProcessingInfo().latency, 73);
}

} // namespace
} // namespace sample_rate_conversion_test
