#include "core/Delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace delay_test
{

using duvo::audio::Delay;
using duvo::audio::Signal;

namespace
{

constexpr unsigned seed = 1102;

Signal<float> block(std::vector<std::vector<float>> const& channels)
{
    Signal<float> s(int(channels.size()), int(channels[0].size()));
    for (int c = 0; c < s.getNumOfChannels(); ++c)
        for (int i = 0; i < s.getNumOfSamples(); ++i)
            s.getWriteChannelPtr(c)[i] = channels[std::size_t(c)][std::size_t(i)];
    return s;
}

std::vector<float> row(Signal<float> const& s, int c = 0)
{
    return {s.getReadChannelPtr(c), s.getReadChannelPtr(c) + s.getNumOfSamples()};
}

// Weight of the new audio at step i of an n-step raised-cosine crossfade.
double fadeIn(int i, int n)
{
    return 0.5 * (1.0 - std::cos(std::numbers::pi * i / n));
}

TEST(DelayTest, ZeroDelayPassesInputThrough)
{
    Delay<float> line;
    auto const x = block({{1, 2, 3}, {4, 5, 6}});
    auto const y = line.process(x);
    EXPECT_EQ(row(y, 0), row(x, 0));
    EXPECT_EQ(row(y, 1), row(x, 1));
}

TEST(DelayTest, DelaysByWholeSamplesAcrossBlocks)
{
    Delay<float> line;
    line.delay = 3;
    EXPECT_EQ(row(line.process(block({{1, 2, 3, 4, 5}}))), (std::vector<float>{0, 0, 0, 1, 2}));
    EXPECT_EQ(row(line.process(block({{6}}))), (std::vector<float>{3}));
    EXPECT_EQ(row(line.process(block({{0, 0, 0, 0}}))), (std::vector<float>{4, 5, 6, 0}));
}

TEST(DelayTest, GrowingFadesHeldAudioOutAndInAgainLater)
{
    Delay<float> line;
    line.delay = 4;
    line.process(block({{1, 2, 3, 4}})); // holds h = 1, 2, 3, 4
    line.delay = 10;
    auto const y = row(line.process(block({std::vector<float>(12, 0.0f)})));
    std::vector<float> const expected = {1, 0.85355339f * 2, 0.5f * 3, 0.14644661f * 4, 0, 0,
                                         0, 0.14644661f * 2, 0.5f * 3, 0.85355339f * 4, 0, 0};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(y[i], expected[i], 1e-6f) << i;
}

TEST(DelayTest, ShrinkingToOneKeepsTheOldestHeldSample)
{
    Delay<float> line;
    line.delay = 10;
    line.process(block({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}));
    line.delay = 1;
    EXPECT_EQ(row(line.process(block({{0, 0, 0}}))), (std::vector<float>{1, 0, 0}));
}

// After a change from `from` to `to` samples, the output crossfades from the input delayed by `from` to the
// input delayed by `to`: shrinking mixes the two over `to` samples; growing fades the old part out over the
// held `from` samples and the new part in over `from` samples that start `to - from` samples later.
TEST(DelayTest, DelayChangeCrossfadesBetweenOldAndNewDelay)
{
    struct Case
    {
        int from;
        int to;
        int blockSize;
    };
    for (auto [from, to, blockSize] :
         {Case{10, 1, 16}, Case{10, 4, 3}, Case{4, 10, 8}, Case{8, 12, 5}, Case{5, 0, 7}, Case{0, 6, 4},
          Case{7, 7, 4}, Case{3, 2, 1}, Case{6, 13, 2}})
    {
        constexpr int numChannels = 2;
        constexpr int length = 80;
        int const change = (40 + blockSize - 1) / blockSize * blockSize; // a block starts here
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        std::vector<std::vector<float>> x(numChannels, std::vector<float>(length));
        for (auto& channel : x)
            for (float& v : channel)
                v = dist(rng);
        auto at = [&](int c, int i) { return i < 0 ? 0.0 : double(x[std::size_t(c)][std::size_t(i)]); };

        Delay<float> line;
        line.delay = from;
        std::vector<std::vector<float>> y(numChannels);
        for (int start = 0; start < length; start += blockSize)
        {
            if (start == change)
                line.delay = to;
            int const n = std::min(blockSize, length - start);
            std::vector<std::vector<float>> in(numChannels);
            for (int c = 0; c < numChannels; ++c)
                in[std::size_t(c)].assign(x[std::size_t(c)].begin() + start,
                                          x[std::size_t(c)].begin() + start + n);
            auto const out = line.process(block(in));
            for (int c = 0; c < numChannels; ++c)
                for (float v : row(out, c))
                    y[std::size_t(c)].push_back(v);
        }

        for (int c = 0; c < numChannels; ++c)
            for (int t = 0; t < length; ++t)
            {
                double expected = 0.0;
                int const i = t - change;
                if (i < 0)
                    expected = at(c, t - from);
                else if (i >= to)
                    expected = at(c, t - to);
                else if (to < from)
                    expected = at(c, t - from) * (1.0 - fadeIn(i, to)) + at(c, t - to) * fadeIn(i, to);
                else
                {
                    if (i < from)
                        expected += at(c, t - from) * (1.0 - fadeIn(i, from));
                    if (i >= to - from)
                        expected += at(c, t - to) * fadeIn(i - (to - from), from);
                }
                ASSERT_NEAR(y[std::size_t(c)][std::size_t(t)], expected, 1e-5)
                    << "from " << from << " to " << to << " block " << blockSize << " channel " << c << " t "
                    << t;
            }
    }
}

TEST(DelayTest, NewChannelCountOrForcedRestartStartsWithSilence)
{
    Delay<float> line;
    line.delay = 2;
    line.process(block({{1, 2, 3}}));
    auto const y = line.process(block({{4, 5, 6}, {7, 8, 9}, {1, 1, 1}}));
    ASSERT_EQ(y.getNumOfChannels(), 3);
    EXPECT_EQ(row(y, 0), (std::vector<float>{0, 0, 4}));
    EXPECT_EQ(row(y, 2), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(line.numChannels, 3);

    line.numChannels = 0; // the owner's reset
    EXPECT_EQ(row(line.process(block({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})), 1), (std::vector<float>{0, 0, 4}));
}

TEST(DelayTest, FirstUseAfterPreparationMeetsNoFreshPages)
{
    // A line prepared for 14 channels and long blocks may first run much later, when a pre-delay is set
    // while audio plays: that block must not map memory (each fresh page costs a fault, and on a virtual
    // machine a fault can cost tens of microseconds).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers map their shadow memory on first use";
#endif
    constexpr int channels = 14;
    constexpr int maxBlock = 8192;
    std::vector<Signal<float>> const blocks{Signal<float>(channels, 64, 0.25f),
                                            Signal<float>(channels, maxBlock, 0.25f)};
    auto const prepared = []
    {
        Delay<float> line;
        line.prepare(channels, 24001, maxBlock);
        line.delay = 720;
        return line;
    };
    // The same blocks run first through a line of their own, kept alive so that the measured line's
    // memory is fresh: the first run of the code, and the stack it reaches, fault in pages of their own
    // (whether they do depends on where the program happens to be loaded).
    Delay<float> warm = prepared();
    for (auto const& x : blocks)
        warm.process(x);

    Delay<float> line = prepared();
    for (auto const& x : blocks)
    {
        rusage before{};
        getrusage(RUSAGE_THREAD, &before);
        int const produced = line.process(x).getNumOfSamples();
        rusage after{};
        getrusage(RUSAGE_THREAD, &after);
        // Checked only now: an assertion's own code, run for the first time, may fault in a page.
        EXPECT_EQ(produced, x.getNumOfSamples());
        EXPECT_EQ(after.ru_minflt - before.ru_minflt, 0) << "block of " << x.getNumOfSamples();
    }
}

} // namespace
} // namespace delay_test
