/*
 * Checks that the noise generator turns a seed into a reproducible Gaussian stream, scaled by the
 * standard deviation and spread over channels and blocks. The helper sequence draws the
 * one-channel reference stream for a seed. Most tests compare the output of generate against
 * stretches of that stream. The last test checks mean, power and cross-correlation statistically.
 */
#include "core/NoiseGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace noise_generator_test
{

using duvo::audio::NoiseGenerator;
using duvo::audio::Signal32;

namespace
{
// One channel with correlation 0, so the result is the plain stream for the seed times stddev;
// count sizes the vector and must not be negative.
std::vector<float> sequence(unsigned int seed, int count, float stddev = 1.0f)
{
    NoiseGenerator noise;
    noise.initializeGaussian(1, stddev, 0.0f, seed);
    std::vector<float> values(static_cast<std::size_t>(count));
    noise.fillVector(values.data(), count);
    return values;
}

// Copies getNumOfSamples values of channel c so whole rows can be compared with EXPECT_EQ.
std::vector<float> row(Signal32 const& s, int c)
{
    return {s.getReadChannelPtr(c), s.getReadChannelPtr(c) + s.getNumOfSamples()};
}

TEST(NoiseGeneratorTest, SeedOneStartsWithTheKnownPolarPair)
{
    // The first pair drawn for seed 1 falls outside the unit circle and is rejected.
    const auto values = sequence(1, 6);
    const float expected[] = {0.2306845f, 0.8913302f, 0.3651094f, -2.486544f, -0.8668731f, 0.8903411f};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(values[static_cast<std::size_t>(i)], expected[i], 2e-6f) << "value " << i;
}

TEST(NoiseGeneratorTest, SeedsEquivalentToOneGiveTheSameSequence)
{
    const auto reference = sequence(1, 64);
    // Each of these seeds must reproduce the seed-1 stream value for value, while seed 2 must
    // differ from it.
    for (unsigned int seed : {0u, 2147483647u, 2147483648u, 4294967295u})
        EXPECT_EQ(sequence(seed, 64), reference) << "seed " << seed;
    EXPECT_NE(sequence(2, 64), reference);
}

TEST(NoiseGeneratorTest, StandardDeviationScalesTheSequence)
{
    const auto unit = sequence(7, 32);
    const auto scaled = sequence(7, 32, 2.5f);
    // Same seed, so only the scale differs; EXPECT_FLOAT_EQ allows four units in the last place
    // for the product.
    for (std::size_t i = 0; i < unit.size(); ++i)
        EXPECT_FLOAT_EQ(scaled[i], unit[i] * 2.5f);
}

TEST(NoiseGeneratorTest, WithoutInitialisationThereAreNoChannels)
{
    NoiseGenerator noise;
    const Signal32 s = noise.generate(16);
    EXPECT_EQ(s.getNumOfChannels(), 0);
}

TEST(NoiseGeneratorTest, ChannelsDrawConsecutiveStretchesOfTheSequence)
{
    // Uncorrelated channels take the next n values in turn; an odd n carries a cached value over into
    // the next channel.
    NoiseGenerator noise;
    noise.initializeGaussian(3, 1.0f, 0.0f, 5);
    const Signal32 s = noise.generate(5);
    const auto flat = sequence(5, 15);
    // Channel 1, for example, must equal values 5 to 9 of the flat stream, so channels are filled
    // one after another and not interleaved.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(row(s, c), std::vector<float>(flat.begin() + 5 * c, flat.begin() + 5 * c + 5))
            << "channel " << c;
}

TEST(NoiseGeneratorTest, BlocksOfThreeAndFourEqualOneBlockOfSeven)
{
    struct Case
    {
        int channels;
        float correlation;
    };
    // One channel, and fully correlated channels (only channel 0 draws), continue exactly across blocks.
    for (Case tc : {Case{1, 0.0f}, Case{3, 1.0f}})
    {
        // With correlation 1 every channel repeats channel 0, so in the three-channel case each
        // row must also equal the one-channel stream.
        NoiseGenerator whole;
        NoiseGenerator split;
        whole.initializeGaussian(tc.channels, 1.0f, tc.correlation, 42);
        split.initializeGaussian(tc.channels, 1.0f, tc.correlation, 42);
        const Signal32 seven = whole.generate(7);
        const Signal32 three = split.generate(3);
        const Signal32 four = split.generate(4);
        // The second generate must resume exactly where the first stopped, cached value included,
        // for the joined rows to match.
        const Signal32 joined = Signal32::concatenate(three, four);
        for (int c = 0; c < tc.channels; ++c)
        {
            EXPECT_EQ(row(joined, c), row(seven, c)) << tc.channels << " channels, channel " << c;
            EXPECT_EQ(row(seven, c), sequence(42, 7)); // and only 7 values were drawn
        }
    }
}

TEST(NoiseGeneratorTest, CorrelationBlendsEachChannelWithChannelZero)
{
    // With the same seed, correlation 0.36 gives channel 1 = 0.8 x (its uncorrelated values) + 0.6 x channel
    // 0.
    NoiseGenerator independent;
    NoiseGenerator blended;
    independent.initializeGaussian(2, 1.0f, 0.0f, 9);
    // 0.6 squared is 0.36 and 0.8 squared is 0.64, so the two weights keep the variance at 1.
    blended.initializeGaussian(2, 1.0f, 0.36f, 9);
    const Signal32 a = independent.generate(256);
    const Signal32 b = blended.generate(256);
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ(b.getReadChannelPtr(0)[i], a.getReadChannelPtr(0)[i]);
        EXPECT_NEAR(b.getReadChannelPtr(1)[i],
                    0.8f * a.getReadChannelPtr(1)[i] + 0.6f * a.getReadChannelPtr(0)[i], 1e-5f);
    }
}

TEST(NoiseGeneratorTest, UncorrelatedNoiseIsStandardGaussian)
{
    NoiseGenerator noise;
    noise.initializeGaussian(2, 1.0f, 0.0f, 12345);
    // With 50000 samples the standard error of the mean and of the cross term is about
    // 1/sqrt(50000) ≈ 0.0045, and of the power about sqrt(2/50000) ≈ 0.0063; each tolerance is
    // roughly four to five of these.
    const int n = 50000;
    const Signal32 s = noise.generate(n);
    double mean = 0.0, power = 0.0, cross = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double x = s.getReadChannelPtr(0)[i];
        mean += x;
        power += x * x;
        cross += x * s.getReadChannelPtr(1)[i];
    }
    EXPECT_NEAR(mean / n, 0.0, 0.02);
    EXPECT_NEAR(power / n, 1.0, 0.03);
    EXPECT_NEAR(cross / n, 0.0, 0.02);
}

} // namespace
} // namespace noise_generator_test
