#include "core/WindowFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace window_functions_test
{

using duvo::audio::Signal32;
using duvo::audio::WindowFunctions;

namespace
{

TEST(WindowFunctionsTest, WorkedValues)
{
    Signal32 const one = WindowFunctions::generateHanningWindow(1, 1);
    ASSERT_EQ(one.getNumOfSamples(), 1);
    EXPECT_FLOAT_EQ(one.getReadChannelPtr(0)[0], 1.0f);

    Signal32 const four = WindowFunctions::generateHanningWindow(2, 4);
    ASSERT_EQ(four.getNumOfChannels(), 2);
    for (int c = 0; c < 2; ++c)
    {
        float const* w = four.getReadChannelPtr(c);
        EXPECT_FLOAT_EQ(w[0], 0.14644661f);
        EXPECT_FLOAT_EQ(w[1], 0.85355339f);
        EXPECT_FLOAT_EQ(w[2], 0.85355339f);
        EXPECT_FLOAT_EQ(w[3], 0.14644661f);
    }
    EXPECT_EQ(WindowFunctions::generateSqrtHanningWindow(3, 0).getNumOfSamples(), 0);
}

// Analysis (square root) times synthesis (square root) is the Hann window, and Hann windows spaced half a
// window apart add up to exactly 1: weighted overlap-add reconstructs its input. Both windows are symmetric
// with no zero end points.
TEST(WindowFunctionsTest, SqrtPairOverlapAddsToUnityAtHalfWindowHop)
{
    for (int length : {2, 4, 16, 1024, 4410})
    {
        Signal32 const hann = WindowFunctions::generateHanningWindow(2, length);
        Signal32 const root = WindowFunctions::generateSqrtHanningWindow(2, length);
        int const hop = length / 2;
        for (int c = 0; c < 2; ++c)
        {
            float const* h = hann.getReadChannelPtr(c);
            float const* r = root.getReadChannelPtr(c);
            for (int i = 0; i < length; ++i)
            {
                EXPECT_NEAR(r[i] * r[i], h[i], 1e-6f) << length << " " << i;
                EXPECT_EQ(h[i], h[length - 1 - i]) << length << " " << i;
                EXPECT_EQ(r[i], r[length - 1 - i]) << length << " " << i;
                EXPECT_GT(h[i], 0.0f) << length << " " << i;
            }
            // Overlap-add of analysis * synthesis over a stream of frames: every sample past the first frame
            // is covered by two frames.
            std::vector<float> sum(static_cast<std::size_t>(4 * length), 0.0f);
            for (int start = 0; start + length <= int(sum.size()); start += hop)
                for (int i = 0; i < length; ++i)
                    sum[static_cast<std::size_t>(start + i)] += r[i] * r[i];
            for (int i = hop; i < int(sum.size()) - length; ++i)
                EXPECT_NEAR(sum[static_cast<std::size_t>(i)], 1.0f, 2e-6f) << length << " " << i;
        }
    }
}

} // namespace
} // namespace window_functions_test
