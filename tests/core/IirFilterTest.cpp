/*
 * Tests the IIR filter and its coefficient designs from several sides: against a plain
 * double-precision recursion, against measured frequency responses, and against itself under
 * different block splits, retuning, in-place use and reset. Helpers build seeded random signals,
 * cut out and rejoin sections, and feed a filter in cycled block lengths, so each test can compare
 * whole-signal output with piecewise output. Typed tests run each filter check once with float
 * samples and once with double samples, while the coefficient tests call the design functions
 * directly. Several comparisons are bit for bit, so a helper that changed the order of
 * floating-point work would break them.
 */
#include "core/Butterworth.h"
#include "core/IirCoefficients.h"
#include "core/IirFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <type_traits>
#include <vector>

namespace iir_filter_test
{

using duvo::audio::Butterworth;
using duvo::audio::IirCoefficients;
using duvo::audio::IirFilter;
using duvo::audio::Signal;

namespace
{

// Sample rate shared by every design call and by the frequency-to-phase step in measuredMagnitude.
constexpr double fs = 48000.0;
constexpr double pi = 3.141592653589793;
// Fixed seed, so each run draws the same signals and block lengths; failure messages print it so a
// failing split can be reproduced.
constexpr unsigned seed = 20261214;

// Draws samples uniform in [-1, 1) channel by channel from one generator seeded with s, so the
// same arguments always give the same signal.
template <typename T> Signal<T> randomSignal(int channels, int length, unsigned s)
{
    std::mt19937 rng(s);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    Signal<T> x(channels, length);
    for (int c = 0; c < channels; ++c)
        for (int t = 0; t < length; ++t)
            x.getWriteChannelPtr(c)[t] = static_cast<T>(dist(rng));
    return x;
}

// Copies samples start to start+length-1 of every channel into a new signal; no bounds check is
// made, so the caller must keep the range inside x.
template <typename T> Signal<T> section(Signal<T> const& x, int start, int length)
{
    Signal<T> s(x.getNumOfChannels(), length);
    for (int c = 0; c < x.getNumOfChannels(); ++c)
        for (int t = 0; t < length; ++t)
            s.getWriteChannelPtr(c)[t] = x.getReadChannelPtr(c)[start + t];
    return s;
}

// The first `channels` x `length` samples of a and b are equal to the bit.
template <typename T>
::testing::AssertionResult sameSamples(Signal<T> const& a, Signal<T> const& b, int channels, int length)
{
    // Stops at the first unequal sample and reports its channel, index and both values; since the
    // test is !=, a NaN on either side always fails.
    for (int c = 0; c < channels; ++c)
        for (int t = 0; t < length; ++t)
            if (a.getReadChannelPtr(c)[t] != b.getReadChannelPtr(c)[t])
                return ::testing::AssertionFailure()
                       << "channel " << c << " sample " << t << ": " << a.getReadChannelPtr(c)[t]
                       << " != " << b.getReadChannelPtr(c)[t];
    return ::testing::AssertionSuccess();
}

// Runs x through the filter in blocks of the given lengths (cycled) and returns the joined output.
template <typename T>
Signal<T> processInBlocks(IirFilter<T>& filter, Signal<T> const& x, std::vector<int> const& blocks)
{
    // Output takes the filter's channel count and x's length and is zero-filled before the blocks
    // are copied in.
    Signal<T> y(filter.getNumOfChannels(), x.getNumOfSamples(), T(0));
    int position = 0;
    // The loop ends on position, not on k, so a zero-length entry in blocks just passes to the
    // next entry; at least one entry must be positive or the loop never ends.
    for (size_t k = 0; position < x.getNumOfSamples(); ++k)
    {
        // The last block is clamped to what remains: with blocks {512} and 6000 samples there are
        // eleven blocks of 512 and a final block of 368.
        int const n = std::min(blocks[k % blocks.size()], x.getNumOfSamples() - position);
        Signal<T> out(filter.getNumOfChannels(), n);
        // Each block gets a fresh input copy and a fresh output, so anything carried from one
        // block to the next has to live in the filter itself.
        filter.process(section(x, position, n), out);
        for (int c = 0; c < filter.getNumOfChannels(); ++c)
            for (int t = 0; t < n; ++t)
                y.getWriteChannelPtr(c)[position + t] = out.getReadChannelPtr(c)[t];
        position += n;
    }
    return y;
}

// The plain recursion over a whole channel in double precision, as a reference.
std::vector<double> referenceFilter(IirCoefficients const& set, double const* x, int n)
{
    // Difference equation y[t] = (sum of b[i] x[t-i] minus sum over i >= 1 of a[i] y[t-i]) / a[0],
    // with samples before t = 0 taken as zero; each sum runs over its own vector, so b and a may
    // differ in length.
    std::vector<double> y(static_cast<size_t>(n));
    for (int t = 0; t < n; ++t)
    {
        double acc = 0.0;
        for (size_t i = 0; i < set.b.size(); ++i)
            if (t >= static_cast<int>(i))
                acc += set.b[i] * x[t - static_cast<int>(i)];
        for (size_t i = 1; i < set.a.size(); ++i)
            if (t >= static_cast<int>(i))
                acc -= set.a[i] * y[static_cast<size_t>(t) - i];
        y[static_cast<size_t>(t)] = acc / set.a[0];
    }
    return y;
}

// Multiplies two polynomials given in ascending powers; the result has p.size() + q.size() - 1
// terms, so each input needs at least one term.
std::vector<double> polyMul(std::vector<double> const& p, std::vector<double> const& q)
{
    std::vector<double> r(p.size() + q.size() - 1, 0.0);
    for (size_t i = 0; i < p.size(); ++i)
        for (size_t j = 0; j < q.size(); ++j)
            r[i + j] += p[i] * q[j];
    return r;
}

// A stable sixth-order set (real poles inside the unit circle) with a0 != 1.
IirCoefficients sixthOrder()
{
    // a starts at 2.0 and b at 0.5, so the finished set has a0 = 2 and checks that the filter
    // divides by a0.
    std::vector<double> a = {2.0};
    std::vector<double> b = {0.5};
    // Each factor (1 - pole z^-1) adds one real pole of magnitude below 1, and each paired zero
    // sits at -0.25 times that pole; six factors give seven coefficients in both b and a.
    for (double pole : {0.9, -0.5, 0.4, 0.2, -0.7, 0.3})
    {
        a = polyMul(a, {1.0, -pole});
        b = polyMul(b, {1.0, 0.25 * pole});
    }
    return {b, a};
}

// The magnitude of the filter's measured impulse response at frequency f.
template <typename T> double measuredMagnitude(IirCoefficients const& set, double f)
{
    // The impulse response is cut at 2^15 samples, so the sum approximates the true response only
    // for sets whose ringing has died away by then.
    int const length = 1 << 15;
    IirFilter<T> filter;
    filter.setFilter(1, set);
    Signal<T> impulse(1, length, T(0));
    impulse.getWriteChannelPtr(0)[0] = T(1);
    Signal<T> h(1, length);
    filter.process(impulse, h);
    // Direct transform of the truncated response at f: the sum of h[t] e^{-j 2 pi f t / fs}. At f
    // = 0 this is the plain sum of h, and at fs/2 the terms alternate in sign.
    std::complex<double> sum = 0.0;
    for (int t = 0; t < length; ++t)
        sum += static_cast<double>(h.getReadChannelPtr(0)[t]) * std::polar(1.0, -2.0 * pi * f / fs * t);
    return std::abs(sum);
}

// Empty fixture that lets TYPED_TEST_SUITE run each typed test once for float and once for double.
template <typename T> class IirFilterTypedTest : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(IirFilterTypedTest, SampleTypes);

// A unity-gain shelf must come out with numerator exactly equal to denominator, giving a response
// of exactly 1; EXPECT_EQ compares the vectors element by element.
TEST(IirCoefficientsTest, UnityGainShelvesAreFlat)
{
    for (double fc : {20.0, 1000.0, 15000.0})
    {
        IirCoefficients const low = IirCoefficients::createLowShelf(fc, 1.0, fs);
        IirCoefficients const high = IirCoefficients::createHighShelf(fc, 1.0, fs);
        EXPECT_EQ(low.b, low.a);
        EXPECT_EQ(high.b, high.a);
    }
}

TEST(IirCoefficientsTest, CornerIsHeldAtPointFourFiveOfTheSampleRate)
{
    for (double fc : {0.45 * fs, 0.49 * fs, fs})
    {
        EXPECT_EQ(IirCoefficients::createLowShelf(fc, 2.0, fs).b,
                  IirCoefficients::createLowShelf(0.45 * fs, 2.0, fs).b);
        EXPECT_EQ(IirCoefficients::createHighShelf(fc, 2.0, fs).a,
                  IirCoefficients::createHighShelf(0.45 * fs, 2.0, fs).a);
        EXPECT_EQ(IirCoefficients::createLowPass(fc, fs, 0.7).b,
                  IirCoefficients::createLowPass(0.45 * fs, fs, 0.7).b);
    }
}

// At z = 1 every power of z^-1 is 1, so the biquad's DC gain is sum(b) / sum(a); it must be 1 to
// within 1e-9 for corners from 50 Hz to 20 kHz.
TEST(IirCoefficientsTest, LowPassHasUnityDcGain)
{
    for (double fc : {50.0, 1000.0, 20000.0})
    {
        IirCoefficients const lp = IirCoefficients::createLowPass(fc, fs, 0.7071067811865);
        double const sumB = lp.b[0] + lp.b[1] + lp.b[2];
        double const sumA = lp.a[0] + lp.a[1] + lp.a[2];
        EXPECT_NEAR(sumB / sumA, 1.0, 1e-9) << fc;
    }
}

// The measured response of the running filter: DC, corner and Nyquist of each design, and the
// low pass against the analog Butterworth curve well below half the sample rate.
TYPED_TEST(IirFilterTypedTest, MeasuredMagnitudeMatchesTheDesign)
{
    // Reference for the last case, read from the first sample of the returned signal; the digital
    // low pass may differ from it by 1 percent.
    double const butterworthAt2k =
        Butterworth::evaluateLowPassFilter({2000.0f}, 1000.0f, 2.0f, 0.0f).getReadChannelPtr(0)[0];
    struct Case
    {
        char const* name;
        IirCoefficients set;
        double frequency;
        double expected;
        double tolerance;
    };
    // Expected gains: a x4 low shelf gives 4 at DC, 2 (the square root of 4) at the corner and 1
    // at Nyquist; a x0.25 high shelf gives 1, 0.5 and 0.25; the low pass with Q = 1/sqrt(2) gives
    // 1, sqrt(0.5) and 0.
    std::vector<Case> const cases = {
        {"low shelf x4, DC", IirCoefficients::createLowShelf(500, 4.0, fs), 0.0, 4.0, 1e-4},
        {"low shelf x4, corner", IirCoefficients::createLowShelf(500, 4.0, fs), 500.0, 2.0, 1e-4},
        {"low shelf x4, Nyquist", IirCoefficients::createLowShelf(500, 4.0, fs), fs / 2, 1.0, 1e-4},
        {"high shelf x0.25, DC", IirCoefficients::createHighShelf(2000, 0.25, fs), 0.0, 1.0, 1e-4},
        {"high shelf x0.25, corner", IirCoefficients::createHighShelf(2000, 0.25, fs), 2000.0, 0.5, 1e-4},
        {"high shelf x0.25, Nyquist", IirCoefficients::createHighShelf(2000, 0.25, fs), fs / 2, 0.25, 1e-4},
        {"low pass, DC", IirCoefficients::createLowPass(1000, fs, 0.7071067811865), 0.0, 1.0, 1e-4},
        {"low pass, corner", IirCoefficients::createLowPass(1000, fs, 0.7071067811865), 1000.0,
         std::sqrt(0.5), 1e-4},
        {"low pass, Nyquist", IirCoefficients::createLowPass(1000, fs, 0.7071067811865), fs / 2, 0.0, 1e-4},
        {"low pass vs analog, 2 fc", IirCoefficients::createLowPass(1000, fs, 0.7071067811865), 2000.0,
         butterworthAt2k, 0.01 * butterworthAt2k},
    };
    for (auto const& c : cases)
        EXPECT_NEAR(measuredMagnitude<TypeParam>(c.set, c.frequency), c.expected, c.tolerance) << c.name;
}

// Several channels with their own sets (mixed lengths; the first-order set counts its missing
// coefficients as 0): the output matches the plain recursion and does not depend on the block split.
TYPED_TEST(IirFilterTypedTest, OutputIsIndependentOfTheBlockSplit)
{
    using T = TypeParam;
    // 15 biquads: run in groups of 8, 4, 2 and 1 channels.
    std::vector<IirCoefficients> shelves;
    // Alternates low and high shelves with corners and gains that change per channel, so all 15
    // channels differ; for example c = 0 is a 200 Hz low shelf with gain 0.2 and c = 1 is an 8600
    // Hz high shelf with gain 1.4.
    for (int c = 0; c < 15; ++c)
        shelves.push_back(c % 2 == 0
                              ? IirCoefficients::createLowShelf(200.0 + 100.0 * c, 0.2 + 0.3 * c, fs)
                              : IirCoefficients::createHighShelf(9000.0 - 400.0 * c, 1.5 - 0.1 * c, fs));
    // Three channel layouts: four mixed sets including a first-order one, the sixth-order set
    // beside a biquad, and the fifteen shelves.
    std::vector<std::vector<IirCoefficients>> const filterSets = {
        {IirCoefficients::createLowShelf(300, 3.0, fs), IirCoefficients::createHighShelf(5000, 0.3, fs),
         IirCoefficients::createLowPass(2000, fs, 0.7071067811865),
         IirCoefficients{{0.1, 0.05}, {1.0, -0.85}}},
        {sixthOrder(), IirCoefficients::createLowPass(100, fs, 2.0)},
        shelves,
    };
    int const length = 6000;
    std::mt19937 rng(seed);
    // Random block lengths run from 0 to 700 inclusive, so zero-length blocks can also occur
    // mid-stream.
    std::uniform_int_distribution<int> blockLength(0, 700);
    std::vector<int> randomBlocks(50);
    for (int& b : randomBlocks)
        b = blockLength(rng);
    // The splits are: the whole signal at once, single samples, small odd sizes, a power of two, a
    // cycle that contains a zero-length block, and the random lengths.
    std::vector<std::vector<int>> const splits = {{length}, {1}, {2}, {3}, {512}, {5, 0, 1}, randomBlocks};

    for (auto const& sets : filterSets)
    {
        int const channels = static_cast<int>(sets.size());
        Signal<T> const x = randomSignal<T>(channels, length, seed);
        // Widened copy of the exact input samples, so the double reference sees the same values
        // the float filter saw.
        Signal<double> wide(channels, length);
        for (int c = 0; c < channels; ++c)
            for (int t = 0; t < length; ++t)
                wide.getWriteChannelPtr(c)[t] = static_cast<double>(x.getReadChannelPtr(c)[t]);

        IirFilter<T> whole;
        whole.setFilter(sets);
        // One block of the whole length is the baseline that every split must reproduce bit for
        // bit.
        Signal<T> const expected = processInBlocks(whole, x, {length});
        for (int c = 0; c < channels; ++c)
        {
            std::vector<double> const ref =
                referenceFilter(sets[static_cast<size_t>(c)], wide.getReadChannelPtr(c), length);
            // Float output can drift from the double recursion through rounding that accumulates,
            // most in the sixth-order set; double output is held to 1e-9.
            double const tolerance = std::is_same_v<T, float> ? 2e-4 : 1e-9;
            for (int t = 0; t < length; ++t)
                ASSERT_NEAR(expected.getReadChannelPtr(c)[t], ref[static_cast<size_t>(t)], tolerance)
                    << "order " << whole.getOrder() << " channel " << c << " sample " << t;
        }

        for (auto const& split : splits)
        {
            // A fresh filter for each split, so no state from the baseline or from an earlier
            // split carries over.
            IirFilter<T> filter;
            filter.setFilter(sets);
            Signal<T> const y = processInBlocks(filter, x, split);
            // Exact equality is required: splitting the signal must not change the order or
            // precision of any arithmetic.
            ASSERT_TRUE(sameSamples(y, expected, channels, length))
                << "seed " << seed << " first block " << split[0];
        }
    }
}

// Retuning with sets of the same shape continues from the filter's past; a new channel count
// restarts from silence.
TYPED_TEST(IirFilterTypedTest, SameShapeKeepsStateNewShapeRestarts)
{
    using T = TypeParam;
    int const half = 1000;
    IirCoefficients const first = IirCoefficients::createLowShelf(400, 0.2, fs);
    IirCoefficients const second = IirCoefficients::createLowShelf(900, 3.0, fs);
    Signal<T> const x = randomSignal<T>(2, 2 * half, seed);

    IirFilter<T> filter;
    filter.setFilter(2, first);
    Signal<T> const y1 = filter.process(section(x, 0, half));
    // Same channel count and same order as before, so the filter is expected to keep its past
    // inputs and outputs across the retune.
    filter.setFilter(2, second);
    Signal<T> const y2 = filter.process(section(x, half, half));

    // Reference: the recursion with the coefficients switched at sample `half`, past carried over.
    for (int c = 0; c < 2; ++c)
    {
        std::vector<double> xs(2 * half), ys(2 * half);
        for (int t = 0; t < 2 * half; ++t)
            xs[static_cast<size_t>(t)] = static_cast<double>(x.getReadChannelPtr(c)[t]);
        for (int t = 0; t < 2 * half; ++t)
        {
            // The reference switches coefficients at t = half but keeps xs and ys, which is what
            // continuing from the past means; a restart would instead treat every sample before
            // half as zero.
            IirCoefficients const& s = t < half ? first : second;
            double acc = s.b[0] * xs[static_cast<size_t>(t)];
            for (int i = 1; i <= 2; ++i)
                if (t >= i)
                    acc += s.b[static_cast<size_t>(i)] * xs[static_cast<size_t>(t - i)] -
                           s.a[static_cast<size_t>(i)] * ys[static_cast<size_t>(t - i)];
            ys[static_cast<size_t>(t)] = acc / s.a[0];
        }
        // Single precision accumulates more rounding over the 2000 samples, so float gets the
        // wider tolerance.
        double const tolerance = std::is_same_v<T, float> ? 1e-4 : 1e-10;
        for (int t = 0; t < half; ++t)
        {
            ASSERT_NEAR(y1.getReadChannelPtr(c)[t], ys[static_cast<size_t>(t)], tolerance) << t;
            ASSERT_NEAR(y2.getReadChannelPtr(c)[t], ys[static_cast<size_t>(half + t)], tolerance) << half + t;
        }
    }

    // Three channels now: a new shape, so the filter starts from silence like a fresh one.
    filter.setFilter(3, second);
    // A fresh filter with the same settings starts from silence; bit equality with it shows that
    // the retuned filter dropped its two-channel past.
    IirFilter<T> fresh;
    fresh.setFilter(3, second);
    Signal<T> const z = randomSignal<T>(3, 300, seed + 1);
    Signal<T> const a = filter.process(z);
    Signal<T> const b = fresh.process(z);
    ASSERT_TRUE(sameSamples(a, b, 3, 300));
}

TYPED_TEST(IirFilterTypedTest, LowPassSettlesToUnityOnDcAndUnityShelvesPassTheInput)
{
    using T = TypeParam;
    IirFilter<T> lowPass;
    lowPass.setFilter(2, IirCoefficients::createLowPass(1000, fs, 0.7071067811865));
    // 4000 samples is about 83 ms at 48 kHz, long for a 1 kHz corner, so a constant input of 1
    // should have settled at the DC gain of 1.
    Signal<T> const dc = lowPass.process(Signal<T>(2, 4000, T(1)));
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR(dc.getReadChannelPtr(c)[3999], 1.0, (std::is_same_v<T, float> ? 1e-5 : 1e-9));

    // Unity-gain shelves have b equal to a (see the first test), so the output must equal the
    // input up to rounding.
    IirFilter<T> shelves;
    shelves.setFilter(
        {IirCoefficients::createLowShelf(250, 1.0, fs), IirCoefficients::createHighShelf(8000, 1.0, fs)});
    Signal<T> const x = randomSignal<T>(2, 4000, seed);
    Signal<T> const y = shelves.process(x);
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < 4000; ++t)
            ASSERT_NEAR(y.getReadChannelPtr(c)[t], x.getReadChannelPtr(c)[t],
                        (std::is_same_v<T, float> ? 1e-7 : 1e-12))
                << t;
}

TYPED_TEST(IirFilterTypedTest, InPlaceEqualsOutOfPlace)
{
    using T = TypeParam;
    IirFilter<T> a;
    IirFilter<T> b;
    a.setFilter(2, IirCoefficients::createHighShelf(3000, 2.5, fs));
    b.setFilter(2, IirCoefficients::createHighShelf(3000, 2.5, fs));
    Signal<T> const x = randomSignal<T>(2, 777, seed);
    // section makes an element-by-element copy, so filtering it in place leaves x untouched for
    // the out-of-place run on b.
    Signal<T> inPlace = section(x, 0, 777);
    a.process(inPlace, inPlace);
    Signal<T> const expected = b.process(x);
    ASSERT_TRUE(sameSamples(inPlace, expected, 2, 777));
    // Filtering a copy in place never shows through the signal it shares its store with.
    Signal<T> const before = section(x, 0, 777);
    Signal<T> shared = x;
    a.process(shared, shared);
    // before was built by section, element by element, so it holds x's original samples regardless
    // of what happened to shared.
    ASSERT_TRUE(sameSamples(x, before, 2, 777));
}

TYPED_TEST(IirFilterTypedTest, ResetAndEmptyBlocks)
{
    using T = TypeParam;
    IirFilter<T> filter;
    // The 500-sample burst leaves this filter ringing, so its state stays nonzero for the checks
    // below.
    filter.setFilter(2, IirCoefficients::createLowPass(50, fs, 4.0)); // long ringing
    filter.process(randomSignal<T>(2, 500, seed));

    // An empty block returns an empty signal and leaves the ringing where it was.
    IirFilter<T> copy = filter;
    // Both a default signal and a two-channel signal of zero length must give zero samples back.
    EXPECT_EQ(filter.process(Signal<T>()).getNumOfSamples(), 0);
    EXPECT_EQ(filter.process(Signal<T>(2, 0)).getNumOfSamples(), 0);
    // Ringing is compared with the copy taken before the empty calls: equal output on channel 1
    // shows the empty blocks left the state alone, and the nonzero last sample on channel 0 shows
    // there was state to lose.
    Signal<T> const ringing = filter.process(Signal<T>(2, 64, T(0)));
    Signal<T> const copyRinging = copy.process(Signal<T>(2, 64, T(0)));
    for (int t = 0; t < 64; ++t)
        ASSERT_EQ(ringing.getReadChannelPtr(1)[t], copyRinging.getReadChannelPtr(1)[t]);
    EXPECT_NE(ringing.getReadChannelPtr(0)[63], T(0));

    // After reset, two channels of zeros must give exact zeros, so reset clears the past while the
    // filter still takes two-channel blocks.
    filter.reset();
    Signal<T> const silence = filter.process(Signal<T>(2, 64, T(0)));
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < 64; ++t)
            ASSERT_EQ(silence.getReadChannelPtr(c)[t], T(0));
}

TEST(IirFilterTest, NewFilterHasNoChannelsAndOrderZeroIsAGain)
{
    IirFilter<float> filter;
    EXPECT_EQ(filter.getNumOfChannels(), 0);
    // A default filter returns zero channels, whatever the width of its input.
    EXPECT_EQ(filter.process(Signal<float>(2, 16, 1.0f)).getNumOfChannels(), 0);

    // Order zero with b = {0.5} and a = {2.0} gives y = 0.5 x / 2 = 0.25 x, so an input of 1 must
    // give exactly 0.25 in float.
    filter.setFilter(2, IirCoefficients{{0.5}, {2.0}});
    EXPECT_EQ(filter.getOrder(), 0);
    Signal<float> const y = filter.process(Signal<float>(2, 16, 1.0f));
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < 16; ++t)
            ASSERT_EQ(y.getReadChannelPtr(c)[t], 0.25f);
}

} // namespace
} // namespace iir_filter_test
