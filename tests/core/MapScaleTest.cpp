/*
 * Tests MapScale, which turns a mapping function into one entry per output point (a start, an end
 * and weights over consecutive inputs) and applies those entries to every channel of a signal. The
 * tests inspect the entries for a 2:1 shrink. They then check stretching, mappings that fall
 * outside the input, a logarithmic warp and its inverse, a falling mapping, empty input, and the
 * form that writes into a caller's signal. makeSignal builds channels from rows and row reads one
 * channel back into a vector.
 */
#include "core/MapScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace map_scale_test
{

using duvo::MapScale;
using duvo::audio::Signal32;

namespace
{
Signal32 makeSignal(std::vector<std::vector<float>> const& rows)
{
    // Channel length comes from the first row, so rows must be non-empty and every row must have
    // the first row's length.
    Signal32 s(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
    for (std::size_t c = 0; c < rows.size(); ++c)
        for (std::size_t i = 0; i < rows[c].size(); ++i)
            s.getWriteChannelPtr(static_cast<int>(c))[i] = rows[c][i];
    return s;
}

std::vector<float> row(Signal32 const& s, int c)
{
    return {s.getReadChannelPtr(c), s.getReadChannelPtr(c) + s.getNumOfSamples()};
}

// With identity the positions pass through unchanged, which gives plain resampling between the two
// point counts.
const std::function<double(double)> identity = [](double x) { return x; };

TEST(MapScaleTest, ShrinkingAveragesPairsAndStopsBeforeTheLastInput)
{
    MapScale map;
    map.createInterpolationMap(8, 4, identity);
    struct Expected
    {
        int start;
        int end;
        std::vector<float> weights;
    };
    // Each entry averages two neighbours except the last, which takes input 6 alone with weight 1,
    // so input 7 is never read; channel 0 then gives (0+1)/2 = 0.5, 2.5, 4.5 and 6.
    const Expected expected[] = {
        {0, 2, {0.5f, 0.5f}}, {2, 4, {0.5f, 0.5f}}, {4, 6, {0.5f, 0.5f}}, {6, 7, {1.0f}}};
    ASSERT_EQ(map.getNumOfEntries(), 4);
    for (int i = 0; i < 4; ++i)
    {
        auto const& entry = map.getEntries()[static_cast<std::size_t>(i)];
        EXPECT_EQ(entry.start, expected[i].start) << "entry " << i;
        EXPECT_EQ(entry.end, expected[i].end) << "entry " << i;
        EXPECT_EQ(entry.weights, expected[i].weights) << "entry " << i;
    }
    const Signal32 out = map.apply(makeSignal({{0, 1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1, 0}}));
    ASSERT_EQ(out.getNumOfChannels(), 2);
    EXPECT_EQ(row(out, 0), (std::vector<float>{0.5f, 2.5f, 4.5f, 6.0f}));
    EXPECT_EQ(row(out, 1), (std::vector<float>{6.5f, 4.5f, 2.5f, 1.0f}));
}

TEST(MapScaleTest, StretchingInterpolatesAndHoldsTheEnds)
{
    MapScale map;
    map.createInterpolationMap(4, 8, identity);
    const Signal32 out = map.apply(makeSignal({{10, 20, 30, 40}}));
    // Point 0 takes input 0; points 1 to 4 interpolate with frac (i mod 2) / 2; points 5 to 7 hold input 3.
    EXPECT_EQ(row(out, 0), (std::vector<float>{10, 15, 20, 25, 30, 40, 40, 40}));
}

TEST(MapScaleTest, MappingsOutsideTheInputGiveZero)
{
    struct Case
    {
        const char* name;
        std::function<double(double)> mapping;
    };
    // Both shifts move every mapped position out of the 0 to 1 range that the other tests'
    // mappings cover, so every output point must be 0.
    const Case cases[] = {{"beyond the end", [](double x) { return x + 1.5; }},
                          {"before the start", [](double x) { return x - 2.0; }}};
    const Signal32 in = makeSignal({{1, 2, 3, 4, 5, 6}});
    for (auto const& tc : cases)
    {
        MapScale map;
        map.createInterpolationMap(6, 5, tc.mapping);
        EXPECT_EQ(row(map.apply(in), 0), std::vector<float>(5, 0.0f)) << tc.name;
    }
}

TEST(MapScaleTest, LogarithmicWarpKeepsAConstantSpectrumConstant)
{
    // Linear bins to a logarithmic grid and back, the way spectra move between the two axes.
    const int bins = 513;
    const int cells = 64;
    // The two mappings are inverses on [0, 1], and both send 0 to 0 and 1 to 1; for example,
    // toLinear(0.5) = (sqrt(1000) - 1) / 999, about 0.0307.
    const auto toLinear = [](double x) { return (std::pow(1000.0, x) - 1.0) / 999.0; };
    const auto toLog = [](double x) { return std::log(x * 999.0 + 1.0) / std::log(1000.0); };
    MapScale linearToLog;
    MapScale logToLinear;
    linearToLog.createInterpolationMap(bins, cells, toLinear);
    logToLinear.createInterpolationMap(cells, bins, toLog);
    // A constant must stay constant both ways, whether many bins fold into one cell or a few cells
    // spread over many bins; this needs each entry's weights to sum to 1.
    const Signal32 flat(1, bins, 0.25f);
    const Signal32 warped = linearToLog.apply(flat);
    ASSERT_EQ(warped.getNumOfSamples(), cells);
    for (float v : row(warped, 0))
        EXPECT_FLOAT_EQ(v, 0.25f);
    const Signal32 back = logToLinear.apply(warped);
    ASSERT_EQ(back.getNumOfSamples(), bins);
    for (float v : row(back, 0))
        EXPECT_NEAR(v, 0.25f, 1e-6f);
}

TEST(MapScaleTest, FallingMappingStaysInsideTheInput)
{
    // A mapping that runs backwards must not make an entry read past the last input point.
    MapScale map;
    // 1 - x reverses the axis; each entry must still end within the 4 inputs, and each output must
    // stay within the loose bound 0 to 4 around the input values 1 to 4.
    map.createInterpolationMap(4, 8, [](double x) { return 1.0 - x; });
    for (auto const& entry : map.getEntries())
        EXPECT_LE(entry.start + static_cast<int>(entry.weights.size()), 4);
    for (float v : row(map.apply(makeSignal({{1, 2, 3, 4}})), 0))
    {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 4.0f);
    }
}

TEST(MapScaleTest, EmptyInputGivesEmptySignalAndOutFormWritesInPlace)
{
    MapScale map;
    map.createInterpolationMap(8, 4, identity);
    EXPECT_TRUE(map.apply(Signal32()).isEmpty());
    EXPECT_TRUE(map.apply(Signal32(2, 0)).isEmpty());

    // The output is pre-filled with -1 and is longer than the map's 4 points; its last two samples
    // must keep -1, so apply writes only as many points as the map has entries.
    Signal32 out(1, 6, -1.0f);
    map.apply(makeSignal({{0, 1, 2, 3, 4, 5, 6, 7}}), out);
    EXPECT_EQ(row(out, 0), (std::vector<float>{0.5f, 2.5f, 4.5f, 6.0f, -1.0f, -1.0f}));
}

} // namespace
} // namespace map_scale_test
