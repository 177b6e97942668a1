/*
 * Checks generateSinusRamp, which fills every channel with the same raised-cosine ramp: sample i
 * is start + (end - start) / 2 * (1 - cos(pi * i / length)), so it begins exactly at start and its
 * last sample stops one step short of end. Table cases pin known values. The edge-size test shows
 * that an empty result keeps its channel count. Random ramps check monotonicity, identical
 * channels and closeness to the closed form over long lengths.
 */
#include "core/SignalGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace signal_generator_test
{

using duvo::audio::Signal32;
using duvo::audio::SignalGenerator;

TEST(SignalGeneratorRamp, KnownRamps)
{
    struct Case
    {
        int channels, length;
        float start, end;
        std::vector<float> expected;
    };
    // For length 4 from 0 to 1, sample 1 is 0.5 * (1 - cos(pi/4)) = 0.14644661 and sample 2 is
    // 0.5. With length 1 only start appears, and equal start and end give a flat line.
    std::vector<Case> const cases{
        {1, 4, 0.0f, 1.0f, {0.0f, 0.14644661f, 0.5f, 0.85355339f}},
        {1, 4, 1.0f, 0.0f, {1.0f, 0.85355339f, 0.5f, 0.14644661f}},
        {3, 2, -2.0f, 2.0f, {-2.0f, 0.0f}},
        {1, 1, 1.0f, 0.0f, {1.0f}},
        {2, 1, 0.25f, 0.0f, {0.25f}},
        {1, 3, 0.5f, 0.5f, {0.5f, 0.5f, 0.5f}},
    };
    for (Case const& k : cases)
    {
        Signal32 const r = SignalGenerator<float>::generateSinusRamp(k.channels, k.length, k.start, k.end);
        ASSERT_EQ(r.getNumOfChannels(), k.channels);
        ASSERT_EQ(r.getNumOfSamples(), k.length);
        for (int c = 0; c < k.channels; ++c)
            for (int i = 0; i < k.length; ++i)
                EXPECT_NEAR(r.getReadChannelPtr(c)[i], k.expected[static_cast<std::size_t>(i)], 1e-6f)
                    << k.start << "->" << k.end << " over " << k.length << ", channel " << c << " sample "
                    << i;
    }
}

TEST(SignalGeneratorRamp, NoChannelsOrNoSamples)
{
    Signal32 const none = SignalGenerator<float>::generateSinusRamp(2, 0, 0.0f, 1.0f);
    EXPECT_EQ(none.getNumOfChannels(), 2);
    // Zero samples still keep the 2 requested channels.
    EXPECT_EQ(none.getNumOfSamples(), 0);
    EXPECT_EQ(SignalGenerator<float>::generateSinusRamp(0, 16, 0.0f, 1.0f).getNumOfChannels(), 0);
}

TEST(SignalGeneratorRamp, StartsExactlyAtStartAndStopsOneStepShortOfEnd)
{
    std::mt19937 rng(7u); // fixed seed
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    for (int length : {2, 3, 64, 511, 4096, 48000})
    {
        float const start = value(rng), end = value(rng);
        Signal32 const r = SignalGenerator<float>::generateSinusRamp(2, length, start, end);
        float const* p = r.getReadChannelPtr(0);
        SCOPED_TRACE(testing::Message() << start << " -> " << end << " over " << length);
        EXPECT_EQ(p[0], start);
        double const a = (double(end) - double(start)) / 2.0;
        double const last = start + a * (1.0 - std::cos(std::numbers::pi * (length - 1) / length));
        // The tolerance widens with amplitude and length: for a = 3 over 48000 samples it is 2e-6
        // * 145 = 2.9e-4.
        EXPECT_NEAR(p[length - 1], last, 2e-6 * (1.0 + std::fabs(a) * length / 1000.0));
        // Monotonic towards end, every channel identical.
        for (int i = 1; i < length; ++i)
            ASSERT_TRUE(end >= start ? p[i] >= p[i - 1] : p[i] <= p[i - 1]) << i;
        for (int i = 0; i < length; ++i)
            ASSERT_EQ(r.getReadChannelPtr(1)[i], p[i]);
        // Whole shape against the closed form (the phasor may drift only slightly over long ramps).
        double worst = 0.0;
        for (int i = 0; i < length; ++i)
            worst = std::max(worst,
                             std::fabs(p[i] - (start + a * (1.0 - std::cos(std::numbers::pi * i / length)))));
        EXPECT_LT(worst, 1e-5);
    }
}

} // namespace signal_generator_test
