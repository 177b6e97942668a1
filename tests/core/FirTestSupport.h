#pragma once

// Signals, responses and the reference convolution shared by the FIR filter's tests.

#include "core/FirFilter.h"
#include "core/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace fir_test_support
{

using duvo::audio::FirFilter;
using duvo::audio::Signal32;

// Uniform noise in [-1, 1]; with density < 1 most samples are zero (long responses stay cheap to
// check by direct convolution while every partition still holds taps).
inline Signal32 randomSignal(int numChannels, int numSamples, unsigned s, double density = 1.0)
{
    std::mt19937 rng(s);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::uniform_real_distribution<double> pick(0.0, 1.0);
    Signal32 x(numChannels, numSamples, 0.0f);
    for (int c = 0; c < numChannels; ++c)
    {
        float* row = x.getWriteChannelPtr(c);
        for (int i = 0; i < numSamples; ++i)
            if (density >= 1.0 || pick(rng) < density || i == numSamples - 1)
                row[i] = value(rng);
    }
    return x;
}

inline std::vector<Signal32> randomIRs(int numIRs, int numChannels, int length, unsigned s)
{
    double const density = length > 2048 ? 0.125 : 1.0; // 1/8 of the taps of long IRs
    std::vector<Signal32> irs;
    for (int k = 0; k < numIRs; ++k)
        irs.push_back(randomSignal(numChannels, length, s + 17u * static_cast<unsigned>(k), density));
    return irs;
}

using Rows = std::vector<std::vector<double>>;

// Direct convolution in double precision, over the non-zero taps only. Summed: one row per IR, the
// sum over channels; per IR: row k * channels + c.
inline Rows naiveConvolution(Signal32 const& x, std::vector<Signal32> const& irs, bool summed)
{
    int const channels = x.getNumOfChannels();
    int const n = x.getNumOfSamples();
    int const numIRs = static_cast<int>(irs.size());
    Rows out(static_cast<std::size_t>(summed ? numIRs : numIRs * channels),
             std::vector<double>(static_cast<std::size_t>(n)));
    for (int k = 0; k < numIRs; ++k)
        for (int c = 0; c < channels; ++c)
        {
            auto& row = out[static_cast<std::size_t>(summed ? k : k * channels + c)];
            float const* h = irs[static_cast<std::size_t>(k)].getReadChannelPtr(c);
            float const* in = x.getReadChannelPtr(c);
            for (int j = 0; j < irs[static_cast<std::size_t>(k)].getNumOfSamples(); ++j)
            {
                if (h[j] == 0.0f)
                    continue;
                double const tap = h[j];
                for (int t = j; t < n; ++t)
                    row[static_cast<std::size_t>(t)] += tap * in[t - j];
            }
        }
    return out;
}

// Feeds x through the filter in blocks whose lengths cycle through `blocks`; returns the output rows
// laid out as naiveConvolution's.
inline Rows stream(FirFilter& filter, Signal32 const& x, std::vector<int> const& blocks, bool summed,
                   int start = 0, Rows out = {})
{
    int const n = x.getNumOfSamples();
    std::size_t b = 0;
    for (int t = start; t < n; ++b)
    {
        int const len = std::min(blocks[b % blocks.size()], n - t);
        Signal32 const block = x.extractSection(t, len);
        std::vector<Signal32> outputs;
        if (summed)
            outputs.push_back(filter.processSummed(block));
        else
            outputs = filter.processMultiple(block);
        std::size_t row = 0;
        for (auto const& o : outputs)
        {
            EXPECT_EQ(o.getNumOfSamples(), len);
            for (int c = 0; c < o.getNumOfChannels(); ++c, ++row)
            {
                if (out.size() <= row)
                    out.emplace_back(static_cast<std::size_t>(n));
                std::copy_n(o.getReadChannelPtr(c), len, out[row].begin() + t);
            }
        }
        t += len;
    }
    return out;
}

// Copies a block's output rows to `out` (rows of `total` samples, added as needed) from sample t on.
inline void placeBlock(Rows& out, Signal32 const& y, int t, int total)
{
    for (int row = 0; row < y.getNumOfChannels(); ++row)
    {
        if (out.size() <= static_cast<std::size_t>(row))
            out.emplace_back(static_cast<std::size_t>(total));
        std::copy_n(y.getReadChannelPtr(row), y.getNumOfSamples(),
                    out[static_cast<std::size_t>(row)].begin() + t);
    }
}

// Largest deviation relative to the reference's peak (at least 1).
inline double relativeError(Rows const& actual, Rows const& expected, int from = 0)
{
    double peak = 1.0;
    double worst = 0.0;
    EXPECT_EQ(actual.size(), expected.size());
    for (std::size_t r = 0; r < std::min(actual.size(), expected.size()); ++r)
        for (std::size_t t = static_cast<std::size_t>(from); t < expected[r].size(); ++t)
        {
            peak = std::max(peak, std::abs(expected[r][t]));
            worst = std::max(worst, std::abs(actual[r][t] - expected[r][t]));
        }
    return worst / peak;
}

inline constexpr double tolerance = 2e-5;

} // namespace fir_test_support
