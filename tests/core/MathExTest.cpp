/*
 * Table-driven tests of MathEx's power-of-two helpers, rounding, decibel conversion and reverb
 * decay, pinning the edge cases: zero, negative input, ties, floors and the largest power of two
 * that fits in an int.
 */
#include "core/MathEx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace math_ex_test
{

using duvo::MathEx;

namespace
{

struct IntCase
{
    int n;
    int expected;
};

TEST(MathExTest, FindNearestPowerOfTwoSendsTiesDown)
{
    // Ties go down: 3 lies midway between 2 and 4 and gives 2, 6 gives 4 and 12 gives 8, while 7
    // and 13 round up to 8 and 16; zero and negatives give 0.
    for (auto [n, expected] : {IntCase{3, 2},
                               {5, 4},
                               {6, 4},
                               {7, 8},
                               {1, 1},
                               {0, 0},
                               {-5, 0},
                               {2, 2},
                               {12, 8},
                               {13, 16},
                               {1 << 30, 1 << 30}})
        EXPECT_EQ(MathEx::findNearestPowerOfTwo(n), expected) << "n = " << n;
}

TEST(MathExTest, FindLargerPowerOfTwo)
{
    // Smallest power of two not below n; zero and negative input give 1.
    for (auto [n, expected] : {IntCase{0, 1}, {1, 1}, {-3, 1}, {5, 8}, {8, 8}, {9, 16}, {1 << 30, 1 << 30}})
        EXPECT_EQ(MathEx::findLargerPowerOfTwo(n), expected) << "n = " << n;
}

TEST(MathExTest, Log2IsFloorOfBinaryLogarithm)
{
    // Floor of the binary logarithm, so 1023 gives 9; log2(0) must be 0 rather than an error.
    for (auto [n, expected] : {IntCase{1, 0}, {2, 1}, {3, 1}, {4, 2}, {1023, 9}, {1024, 10}, {0, 0}})
        EXPECT_EQ(MathEx::log2(n), expected) << "n = " << n;
}

TEST(MathExTest, RoundToInt64SendsHalvesAwayFromZero)
{
    struct Case
    {
        double x;
        std::int64_t expected;
    };
    // 5e12 + 0.5 is exactly representable in double, so it is a true tie and rounds away from zero
    // to 5000000000001, a value beyond the 32-bit range.
    for (auto [x, expected] : {Case{2.5, 3},
                               {-2.5, -3},
                               {0.0, 0},
                               {-0.4, 0},
                               {0.4, 0},
                               {1.49, 1},
                               {-1.5, -2},
                               {5e12 + 0.5, 5000000000001}})
        EXPECT_EQ(MathEx::roundToInt64(x), expected) << "x = " << x;
}

TEST(MathExTest, DecibelConversions)
{
    // Without a floor, 0 gives minus infinity and a negative amplitude gives NaN; with a floor,
    // both of these come out as the floor.
    EXPECT_EQ(MathEx::toDecibel(0.0f), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(MathEx::toDecibel(-1.0f)));
    EXPECT_NEAR(MathEx::toDecibel(0.5f), -6.0206f, 1e-4f);
    EXPECT_FLOAT_EQ(MathEx::toDecibel(10.0f), 20.0f);

    EXPECT_EQ(MathEx::toDecibel(0.0f, -100.0f), -100.0f);
    EXPECT_EQ(MathEx::toDecibel(-1.0f, -100.0f), -100.0f); // NaN falls to the floor
    EXPECT_EQ(MathEx::toDecibel(1e-6f, -100.0f), -100.0f); // -120 dB is below the floor
    EXPECT_NEAR(MathEx::toDecibel(0.5f, -100.0f), -6.0206f, 1e-4f);

    // 10^(-6/20) is about 0.50118723, so -6 dB is slightly above one half.
    EXPECT_FLOAT_EQ(MathEx::fromDecibel(-6.0f), 0.50118723f);
    EXPECT_FLOAT_EQ(MathEx::fromDecibel(0.0f), 1.0f);
    for (float dB : {-60.0f, -6.0f, 0.0f, 12.0f})
        EXPECT_NEAR(MathEx::toDecibel(MathEx::fromDecibel(dB)), dB, 1e-4f);
}

TEST(MathExTest, ReverbTimeToGainFallsSixtyDecibelsPerReverbTime)
{
    // The expected values fit a gain of 10^(-3 t / T): a step of 1 for a reverb time of 2 gives
    // 10^-1.5, about 0.031622777 (-30 dB); a step equal to T gives -60 dB; a step of 0 gives 1.
    EXPECT_FLOAT_EQ(MathEx::reverbTimeToGain(2.0f, 1.0f), 0.031622777f);
    EXPECT_NEAR(MathEx::toDecibel(MathEx::reverbTimeToGain(1.5f, 1.5f)), -60.0f, 1e-3f);
    EXPECT_FLOAT_EQ(MathEx::reverbTimeToGain(3.0f, 0.0f), 1.0f);
    // Decay is exponential: two steps of t equal one step of 2t.
    float const g = MathEx::reverbTimeToGain(2.3f, 0.05f);
    EXPECT_NEAR(g * g, MathEx::reverbTimeToGain(2.3f, 0.1f), 1e-6f);
}

} // namespace
} // namespace math_ex_test
