#include "core/FractionalDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fractional_delay_test
{

using duvo::audio::FractionalDelay;
using duvo::audio::ModulationGenerator;
using duvo::audio::Signal32;

namespace
{

constexpr double fs = 48000.0;
constexpr double pi = 3.141592653589793;

// Runs x (on every channel) through the delay in blocks of `block` samples and returns the joined
// output of each channel.
std::vector<std::vector<float>> run(FractionalDelay& d, std::vector<float> const& x, int channels, int block)
{
    std::vector<std::vector<float>> y(static_cast<size_t>(channels));
    for (size_t start = 0; start < x.size(); start += static_cast<size_t>(block))
    {
        int const n = static_cast<int>(std::min(x.size() - start, static_cast<size_t>(block)));
        Signal32 in(channels, n);
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < n; ++k)
                in.getWriteChannelPtr(c)[k] = x[start + static_cast<size_t>(k)];
        Signal32 const out = d.process(in);
        EXPECT_EQ(out.getNumOfChannels(), channels);
        EXPECT_EQ(out.getNumOfSamples(), n);
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < n; ++k)
                y[static_cast<size_t>(c)].push_back(out.getReadChannelPtr(c)[k]);
    }
    return y;
}

FractionalDelay makeDelay(int channels, float delay, ModulationGenerator::ModulationType type, float depth,
                          float rate, float phase)
{
    FractionalDelay d;
    d.setFormat(channels, fs);
    d.setDelay(delay, type, depth, rate, phase, 0.0f);
    d.reset();
    return d;
}

TEST(FractionalDelayTest, LineSizesAt48kHz)
{
    struct Case
    {
        float depth;
        int integerDelay;
        float depthSamples;
    };
    for (Case const& c : {Case{0.003f, 592, 288.0f}, Case{0.0003f, 73, 28.8f}, Case{0.03f, 5775, 2880.0f},
                          Case{0.0f, 15, 0.0f}})
    {
        FractionalDelay d;
        d.setFormat(2, fs);
        d.setDelay(0.0f, ModulationGenerator::Random, c.depth, 1.0f, 0.0f, 0.0f);
        EXPECT_EQ(d.getIntegerDelay(), c.integerDelay) << c.depth;
        EXPECT_FLOAT_EQ(d.getDepthSamples(), c.depthSamples) << c.depth;
    }
}

// The oversampled stream of an impulse is the interpolator itself: a windowed sinc, 1 at the centre
// (7 oversampled samples in) and practically 0 at every other input-sample position.
TEST(FractionalDelayTest, InterpolatorTaps)
{
    FractionalDelay d;
    d.setFormat(1, fs);
    Signal32 impulse(1, 8, 0.0f);
    impulse.getWriteChannelPtr(0)[0] = 1.0f;
    Signal32 const up = d.upsample(impulse);
    ASSERT_EQ(up.getNumOfSamples(), 16);
    float const* h = up.getReadChannelPtr(0);
    float const expected[15] = {-0.0034614f, 0, 0.0392996f,  0, -0.1467073f, 0, 0.6123899f, 1.0f,
                                0.6123899f,  0, -0.1467073f, 0, 0.0392996f,  0, -0.0034614f};
    for (int i = 0; i < 15; ++i)
        EXPECT_NEAR(h[i], expected[i], expected[i] == 0.0f ? 3e-8f : 1e-6f) << i;
    EXPECT_EQ(h[15], 0.0f);
}

// At depth 0 the read position sits at the oversampled grid points of the input, where the
// interpolator passes the input samples unchanged: an impulse comes out as an impulse 11 samples
// later, on every channel, whatever the block size.
TEST(FractionalDelayTest, ImpulseAtDepthZeroComesOutElevenSamplesLater)
{
    for (int block : {1, 7, 64, 512})
    {
        FractionalDelay d = makeDelay(3, 0.0f, ModulationGenerator::Random, 0.0f, 1.0f, 0.0f);
        std::vector<float> x(600, 0.0f);
        x[100] = 1.0f;
        for (auto const& y : run(d, x, 3, block))
            for (size_t k = 0; k < y.size(); ++k)
                ASSERT_NEAR(y[k], k == 111 ? 1.0f : 0.0f, 1e-6f) << "block " << block << " sample " << k;
    }
}

// A sine comes out delayed by the expected (fractional) number of samples, measured from its phase
// over whole periods. The sine modulation at a negligible rate holds the read offset at its start
// value: phase pi / 2 is the centre, 0 the shortest and pi the longest delay of the range (for
// channel 0; with spread 0 the other channel runs half a cycle apart).
TEST(FractionalDelayTest, DelayOfTheModulationRangeAndOfAFixedDelay)
{
    struct Case
    {
        char const* name;
        float delay;
        ModulationGenerator::ModulationType type;
        float depth;
        float phase;
        double expectedSamples;
    };
    float const halfPi = static_cast<float>(pi / 2);
    std::vector<Case> const cases = {
        {"at rest", 0.0f, ModulationGenerator::Sine, 0.003f, halfPi, 155.5},
        {"shortest", 0.0f, ModulationGenerator::Sine, 0.003f, 0.0f, 11.5},
        {"longest", 0.0f, ModulationGenerator::Sine, 0.003f, static_cast<float>(pi), 299.5},
        {"random, depth 0", 0.0f, ModulationGenerator::Random, 0.0f, 0.0f, 11.0},
        {"fixed 3.25 samples", static_cast<float>(3.25 / fs), ModulationGenerator::None, 0.0f, 0.0f, 14.25},
        {"fixed 100.6 samples", static_cast<float>(100.6 / fs), ModulationGenerator::None, 0.0f, 0.0f, 111.6},
    };
    int const period = 160; // 300 Hz
    double const w = 2.0 * pi / period;
    std::vector<float> x(2000);
    for (size_t t = 0; t < x.size(); ++t)
        x[t] = static_cast<float>(std::sin(w * static_cast<double>(t)));
    for (auto const& c : cases)
    {
        FractionalDelay d = makeDelay(2, c.delay, c.type, c.depth, 1e-6f, c.phase);
        std::vector<float> const y = run(d, x, 2, 256)[0];
        double s = 0.0;
        double k = 0.0;
        int const start = 400;
        int const length = 10 * period;
        for (int t = start; t < start + length; ++t)
        {
            s += y[static_cast<size_t>(t)] * std::sin(w * t);
            k += y[static_cast<size_t>(t)] * std::cos(w * t);
        }
        double const gain = 2.0 * std::hypot(s, k) / length;
        double const measured = std::atan2(-k, s) / w;
        EXPECT_NEAR(std::remainder(measured - c.expectedSamples, period), 0.0, 0.01) << c.name;
        EXPECT_NEAR(gain, 1.0, 0.005) << c.name;
    }
}

// Random modulation keeps every read inside the line: an impulse comes out spread over the delay
// range of 11.5 to 299.5 samples (plus the interpolator's reach), nowhere else.
TEST(FractionalDelayTest, RandomModulationStaysInsideTheRange)
{
    FractionalDelay d = makeDelay(2, 0.0f, ModulationGenerator::Random, 0.003f, 5.0f, 0.0f);
    std::vector<float> x(2000, 0.0f);
    for (size_t t = 0; t < x.size(); t += 400)
        x[t] = 1.0f;
    std::vector<float> const y = run(d, x, 2, 100)[1];
    double energy = 0.0;
    for (size_t t = 0; t < y.size(); ++t)
    {
        ASSERT_TRUE(std::isfinite(y[t]));
        size_t const sinceImpulse = t % 400;
        if (sinceImpulse < 4 || sinceImpulse > 304)
        {
            ASSERT_NEAR(y[t], 0.0f, 1e-6f) << t;
        }
        energy += y[t] * y[t];
    }
    EXPECT_GT(energy, 0.5);
}

TEST(FractionalDelayTest, EmptyBlockAndRestart)
{
    FractionalDelay d = makeDelay(1, 0.0f, ModulationGenerator::Random, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(d.process(Signal32(1, 0)).getNumOfSamples(), 0);

    // Audio held in the line is gone after reset: the next impulse is the only thing that comes out.
    std::vector<float> x(40, 0.0f);
    x[5] = 1.0f;
    run(d, x, 1, 16);
    d.reset();
    std::vector<float> const y = run(d, std::vector<float>(40, 0.0f), 1, 16)[0];
    for (float v : y)
        ASSERT_EQ(v, 0.0f);
}

// The line and the interpolator carry their state across blocks: the output does not depend on how
// the input is split, also with blocks longer than the line was first sized for and across a delay
// change that grows the line while it holds audio. (The sine moves the read position alike for every
// split but for the rounding of its phase, carried block to block in single precision; the random
// waveform draws its noise block by block.)
TEST(FractionalDelayTest, OutputDoesNotDependOnTheBlockSplit)
{
    int const half = 3000;
    std::vector<float> x(2 * half);
    for (size_t t = 0; t < x.size(); ++t)
        x[t] = static_cast<float>(std::sin(0.04 * static_cast<double>(t)) +
                                  0.5 * std::sin(0.13 * static_cast<double>(t)));
    auto runSplit = [&](int block)
    {
        FractionalDelay d = makeDelay(2, 0.0f, ModulationGenerator::Sine, 0.0003f, 2.0f, 0.0f);
        std::vector<float> const first(x.begin(), x.begin() + half);
        std::vector<float> const second(x.begin() + half, x.end());
        std::vector<float> y = run(d, first, 2, block)[1];
        d.setDelay(0.001f, ModulationGenerator::Sine, 0.003f, 2.0f, 0.0f, 0.0f);
        std::vector<float> const rest = run(d, second, 2, block)[1];
        y.insert(y.end(), rest.begin(), rest.end());
        return y;
    };
    std::vector<float> const reference = runSplit(1);
    for (int block : {8, 120, 1500, 3000})
    {
        std::vector<float> const y = runSplit(block);
        ASSERT_EQ(y.size(), reference.size());
        for (size_t t = 0; t < y.size(); ++t)
            ASSERT_NEAR(y[t], reference[t], 1e-3f) << "block " << block << " sample " << t;
    }
}

} // namespace
} // namespace fractional_delay_test
