/*
 * Tests ModulationGenerator, which after setFormat and setModulation produces one control signal
 * per channel and carries its phase across calls to generate. The central check runs one generator
 * over the whole length and an identical one in mixed block sizes through both forms of generate,
 * and requires nearly equal output. Other tests pin the waveform shapes, the spread of phases
 * across channels, zero depth, seeding of the random waveform by the phase, and the sinusoidal
 * oscillator from VectorOps.
 */
#include "core/ModulationGenerator.h"
#include "core/VectorOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace modulation_generator_test
{

using duvo::audio::ModulationGenerator;
using duvo::audio::Signal32;
using Type = ModulationGenerator::ModulationType;

namespace
{
constexpr double sampleRate = 48000.0;

// Returns the generator by value, so every test owns an independent generator with its own phase.
ModulationGenerator makeGenerator(int channels, Type type, float offset, float rate, float depth, float phase,
                                  float spread)
{
    ModulationGenerator generator;
    generator.setFormat(channels, sampleRate);
    generator.setModulation(type, offset, rate, depth, phase, spread);
    return generator;
}

// The whole stream produced block by block, the block sizes taken in turn from `sizes`; every other
// block goes through the form that fills a caller's signal.
Signal32 generateInBlocks(ModulationGenerator& generator, int total, std::vector<int> const& sizes)
{
    // result starts with no channels: the first block is taken as it is, and later blocks are
    // appended with concatenate.
    Signal32 result;
    Signal32 work;
    int done = 0;
    for (std::size_t b = 0; done < total; ++b)
    {
        const int n = std::min(sizes[b % sizes.size()], total - done);
        Signal32 block;
        // Even blocks use the form that returns a new signal; odd blocks fill the reused work
        // signal, sized to result's channel count and n samples, and extractSection copies exactly
        // n samples out of it.
        if (b % 2 == 0)
            block = generator.generate(n);
        else
        {
            work.ensureDimensions(result.getNumOfChannels(), n);
            generator.generate(work);
            block = work.extractSection(0, n);
        }
        result = result.getNumOfChannels() == 0 ? block : Signal32(Signal32::concatenate(result, block));
        done += n;
    }
    return result;
}

// Largest absolute difference over a's channels and samples; b must be at least as large as a in
// both.
float maxDifference(Signal32 const& a, Signal32 const& b)
{
    float worst = 0.0f;
    for (int c = 0; c < a.getNumOfChannels(); ++c)
        for (int i = 0; i < a.getNumOfSamples(); ++i)
            worst = std::max(worst, std::abs(a.getReadChannelPtr(c)[i] - b.getReadChannelPtr(c)[i]));
    return worst;
}

TEST(ModulationGeneratorTest, BlockSplittingDoesNotChangeTheSignal)
{
    struct Case
    {
        Type type;
        int channels;
        float rate;
        float phase;
        float spread;
    };
    // Random draws every channel's noise per block, so only one channel is split-independent sample for
    // sample; its multichannel continuity is checked below.
    const Case cases[] = {
        {ModulationGenerator::Sine, 1, 5.0f, 0.3f, 0.0f},
        {ModulationGenerator::Sine, 4, 3.7f, 1.0f, 0.25f},
        {ModulationGenerator::Square, 1, 2.9f, 0.1f, 0.0f},
        {ModulationGenerator::Square, 4, 4.3f, 0.0f, 0.0f},
        {ModulationGenerator::Triangle, 1, 5.1f, 2.0f, 0.0f},
        {ModulationGenerator::Triangle, 3, 1.3f, 0.7f, 0.5f},
        {ModulationGenerator::Random, 1, 5.0f, 0.25f, 0.0f},
    };
    const int total = 48000;
    const float depth = 12.0f;
    for (auto const& tc : cases)
    {
        auto whole = makeGenerator(tc.channels, tc.type, 0.0f, tc.rate, depth, tc.phase, tc.spread);
        auto split = makeGenerator(tc.channels, tc.type, 0.0f, tc.rate, depth, tc.phase, tc.spread);
        const Signal32 reference = whole.generate(total);
        // The cycled sizes include 1 and 7, so blocks end at arbitrary points within a cycle.
        const Signal32 pieces = generateInBlocks(split, total, {1, 7, 64, 333, 512, 1000});
        ASSERT_EQ(pieces.getNumOfChannels(), tc.channels);
        ASSERT_EQ(pieces.getNumOfSamples(), total);
        // Only the single-precision phase carried between blocks differs; square edges can sit a sample
        // off where that rounding crosses a half cycle, which this case table avoids.
        EXPECT_LT(maxDifference(reference, pieces), 1e-3f * depth)
            << "type " << tc.type << ", " << tc.channels << " channels";
    }
}

TEST(ModulationGeneratorTest, MultichannelRandomIsContinuousAcrossBlocks)
{
    auto generator = makeGenerator(4, ModulationGenerator::Random, 0.0f, 5.0f, 10.0f, 0.5f, 0.0f);
    const int block = 64;
    const Signal32 s = generateInBlocks(generator, 64 * 200, {block});
    for (int c = 0; c < 4; ++c)
    {
        float const* x = s.getReadChannelPtr(c);
        float insideStep = 0.0f;
        float boundaryStep = 0.0f;
        for (int i = 1; i < s.getNumOfSamples(); ++i)
        {
            const float step = std::abs(x[i] - x[i - 1]);
            // Steps that cross a block boundary (i a multiple of 64) are kept apart from steps
            // inside a block, so a jump at the joins would show as a boundary step larger than any
            // inside step.
            float& largest = i % block == 0 ? boundaryStep : insideStep;
            largest = std::max(largest, step);
        }
        EXPECT_GT(insideStep, 0.0f);
        // Allowing twice the largest inside step leaves room for the noise itself while still
        // catching a jump at a join.
        EXPECT_LE(boundaryStep, 2.0f * insideStep) << "channel " << c;
        // With offset 0, the random waveform must stay within the depth of 10.
        EXPECT_LE(duvo::vo::maxMagnitude(x, s.getNumOfSamples()), 10.0f);
    }
}

TEST(ModulationGeneratorTest, SineRunsAtTheRateWithSpreadPhases)
{
    // Spread 0 spreads four channels evenly: start phases 0, pi/2, pi and 3 pi/2.
    auto generator = makeGenerator(4, ModulationGenerator::Sine, 0.0f, 5.0f, 2.0f, 0.0f, 0.0f);
    const Signal32 s = generator.generate(48000);
    // Depth 2 times the cosine of the start phases 0, pi/2, pi and 3 pi/2 gives 2, 0, -2 and 0.
    const float starts[] = {2.0f, 0.0f, -2.0f, 0.0f};
    for (int c = 0; c < 4; ++c)
    {
        float const* x = s.getReadChannelPtr(c);
        EXPECT_NEAR(x[0], starts[c], 1e-5f) << "channel " << c;
        int crossings = 0;
        for (int i = 1; i < 48000; ++i)
            crossings += (x[i - 1] < 0.0f) != (x[i] < 0.0f) ? 1 : 0;
        EXPECT_NEAR(crossings, 10, 1) << "channel " << c; // 5 Hz over one second
    }

    // Spread 1: every channel carries the same waveform.
    auto together = makeGenerator(3, ModulationGenerator::Sine, 0.0f, 5.0f, 2.0f, 0.4f, 1.0f);
    const Signal32 t = together.generate(1000);
    for (int c = 1; c < 3; ++c)
        EXPECT_EQ(maxDifference(t.extractChannels(c, 1), t.extractChannels(0, 1)), 0.0f);
}

TEST(ModulationGeneratorTest, SquareAndTriangleShapes)
{
    // 100 Hz at 48 kHz: 480 samples per cycle.
    auto square = makeGenerator(1, ModulationGenerator::Square, 1.0f, 100.0f, 0.5f, 0.0f, 0.0f);
    const Signal32 sq = square.generate(480);
    // At 480 samples per cycle, sample 100 lies in the first half and sample 300 in the second.
    EXPECT_FLOAT_EQ(sq.getReadChannelPtr(0)[0], 1.5f); // depth + offset in the first half
    EXPECT_FLOAT_EQ(sq.getReadChannelPtr(0)[100], 1.5f);
    EXPECT_FLOAT_EQ(sq.getReadChannelPtr(0)[300], 0.5f); // -depth + offset in the second half

    auto triangle = makeGenerator(1, ModulationGenerator::Triangle, 0.0f, 100.0f, 3.0f, 0.0f, 0.0f);
    const Signal32 tr = triangle.generate(480);
    float const* x = tr.getReadChannelPtr(0);
    // The triangle starts at -depth, crosses zero at a quarter cycle (sample 120), reaches +depth
    // at half a cycle (240) and is back at zero at 360.
    EXPECT_FLOAT_EQ(x[0], -3.0f);
    EXPECT_NEAR(x[120], 0.0f, 1e-3f);
    EXPECT_NEAR(x[240], 3.0f, 1e-3f);
    EXPECT_NEAR(x[360], 0.0f, 1e-3f);
    for (int i = 0; i < 480; ++i)
        EXPECT_LE(std::abs(x[i]), 3.0f);
}

TEST(ModulationGeneratorTest, ZeroDepthGivesTheOffsetOnly)
{
    // The list includes None and the out-of-range type 17; with zero depth every type must give
    // exactly the offset 0.75.
    for (Type type : {ModulationGenerator::Sine, ModulationGenerator::Random, ModulationGenerator::Square,
                      ModulationGenerator::None, static_cast<Type>(17)})
    {
        auto generator = makeGenerator(2, type, 0.75f, 5.0f, 0.0f, 0.5f, 0.0f);
        const Signal32 s = generator.generate(256);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(s.getReadChannelPtr(c)[i], 0.75f) << "type " << type;
    }
    // A silent sine keeps its phase for later blocks.
    auto sine = makeGenerator(1, ModulationGenerator::Sine, 0.0f, 5.0f, 0.0f, 1.25f, 0.0f);
    sine.generate(1000);
    EXPECT_EQ(sine.getPhase(), 1.25f);
}

TEST(ModulationGeneratorTest, RandomIsSeededByThePhase)
{
    // Each run builds a fresh generator, so the phase argument is the only thing that differs.
    const auto run = [](float phase)
    {
        auto generator = makeGenerator(2, ModulationGenerator::Random, 0.0f, 5.0f, 4.0f, phase, 0.0f);
        return generator.generate(2048);
    };
    // The seed is phase x 2^32, saturated, modulo 2^31 - 1: 0, 0.5 and anything from 1 up all land on
    // the sequence of seed 1.
    EXPECT_EQ(maxDifference(run(0.0f), run(1.0f)), 0.0f);
    EXPECT_EQ(maxDifference(run(0.0f), run(3.5f)), 0.0f);
    // 0.5 x 2^32 = 2^31, which is 1 more than 2^31 - 1, so it reduces to 1; 0.25 gives 2^30, a
    // different seed, so its output must differ.
    EXPECT_EQ(maxDifference(run(0.0f), run(0.5f)), 0.0f);
    EXPECT_GT(maxDifference(run(0.0f), run(0.25f)), 0.0f);
}

TEST(ModulationGeneratorTest, WithoutFormatThereAreNoChannels)
{
    ModulationGenerator generator;
    // Without setFormat the generator has no channels, so generate returns a signal with none.
    EXPECT_EQ(generator.generate(64).getNumOfChannels(), 0);
}

TEST(ModulationGeneratorTest, SinusoidalOscillatorFollowsTheCosine)
{
    struct Case
    {
        float amplitude;
        float frequency; // cycles per sample
        float phase;
    };
    // Frequencies are in cycles per sample: 0.25 gives a four-sample period and 1/480 gives 100 Hz
    // at 48 kHz; the reference is amplitude times cos(phase + 2 pi f k), computed in double.
    const Case cases[] = {{1.0f, 0.01f, 0.0f}, {3.0f, 1.0f / 480.0f, 2.5f}, {0.5f, 0.25f, -1.0f}};
    std::vector<float> out(20000);
    for (auto const& tc : cases)
    {
        duvo::vo::generateSinusoidal<float>(tc.amplitude, tc.frequency, tc.phase, out.data(), 20000);
        // Every 97th sample is checked over 20000 samples, so drift that builds up over the length
        // would show in the later samples.
        for (int k = 0; k < 20000; k += 97)
        {
            const double expected =
                tc.amplitude * std::cos(static_cast<double>(tc.phase) + 6.283185307179586 * tc.frequency * k);
            ASSERT_NEAR(out[static_cast<std::size_t>(k)], expected, 1e-5 * tc.amplitude) << "sample " << k;
        }
    }
    // A length of 0 must write nothing: the sentinel 42 in out[0] has to survive the call.
    out[0] = 42.0f;
    duvo::vo::generateSinusoidal<float>(1.0f, 0.1f, 0.0f, out.data(), 0);
    EXPECT_EQ(out[0], 42.0f);
}

} // namespace
} // namespace modulation_generator_test
