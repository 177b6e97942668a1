#include "core/Butterworth.h"
#include "core/MathEx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace butterworth_test
{

using duvo::MathEx;
using duvo::audio::Butterworth;
using duvo::audio::Signal32;

namespace
{

using Curve = std::function<Signal32(std::vector<float> const&)>;

float at(Curve const& curve, float f)
{
    Signal32 const s = curve({f});
    return s.getReadChannelPtr(0)[0];
}

float db(float x)
{
    return MathEx::toDecibel(x);
}

constexpr float fc = 1000.0f;

struct PointCase
{
    std::string name;
    Curve curve;
    float frequency;
    float expected;
    float relativeTolerance = 2e-6f;
};

// Corner values and well-known points of every shape.
TEST(ButterworthTest, ClosedFormsAtKnownPoints)
{
    float const sqrtHalf = 1.0f / std::sqrt(2.0f);
    float const g6 = MathEx::fromDecibel(6.0f);
    float const g12 = MathEx::fromDecibel(12.0f);
    auto lp = [](float n, float q)
    { return [=](std::vector<float> const& f) { return Butterworth::evaluateLowPassFilter(f, fc, n, q); }; };
    auto hp = [](float n, float q)
    { return [=](std::vector<float> const& f) { return Butterworth::evaluateHighPassFilter(f, fc, n, q); }; };
    auto bp = [](float bw, float n) {
        return [=](std::vector<float> const& f) { return Butterworth::evaluateBandPassFilter(f, fc, bw, n); };
    };
    auto bs = [](float bw, float n) {
        return [=](std::vector<float> const& f) { return Butterworth::evaluateBandStopFilter(f, fc, bw, n); };
    };
    auto peak = [](float g, float bw, float n)
    { return [=](std::vector<float> const& f) { return Butterworth::evaluatePeakFilter(f, g, fc, bw, n); }; };
    auto lowShelf = [](float g, float n, float q) {
        return [=](std::vector<float> const& f)
        { return Butterworth::evaluateLowShelfFilter(f, g, fc, n, q); };
    };
    auto highShelf = [](float g, float n, float q) {
        return [=](std::vector<float> const& f)
        { return Butterworth::evaluateHighShelfFilter(f, g, fc, n, q); };
    };
    auto tilt = [](float g, float n)
    { return [=](std::vector<float> const& f) { return Butterworth::evaluateTiltFilter(f, g, fc, n); }; };

    std::vector<PointCase> const cases = {
        {"low pass 1st order, corner", lp(1, 0), fc, sqrtHalf},
        {"low pass 1st order, 2 fc", lp(1, 0), 2 * fc, 1.0f / std::sqrt(5.0f)},
        {"low pass 2nd order, corner", lp(2, 0), fc, sqrtHalf},
        {"low pass 2nd order, 2 fc", lp(2, 0), 2 * fc, 1.0f / std::sqrt(17.0f)},
        {"low pass, DC", lp(2, 0), 0.0f, 1.0f},
        {"low pass 3 dB/oct, 4 fc", lp(0.5f, 0), 4 * fc, 1.0f / std::sqrt(5.0f)},
        {"low pass, 6 dB resonance at the corner", lp(2, 6), fc, g6 * sqrtHalf},
        {"high pass 1st order, corner", hp(1, 0), fc, sqrtHalf},
        {"high pass 2nd order, corner", hp(2, 0), fc, sqrtHalf},
        {"high pass 2nd order, fc / 2", hp(2, 0), fc / 2, 1.0f / std::sqrt(17.0f)},
        {"high pass, DC", hp(2, 0), 0.0f, 0.0f},
        {"high pass, negative frequency", hp(2, 0), -10.0f, 0.0f},
        {"band pass, centre", bp(1, 2), fc, 1.0f},
        {"band pass 1 octave, 2 fc", bp(1, 2), 2 * fc, 1.0f / std::sqrt(5.5f)},
        {"band pass, DC", bp(1, 2), 0.0f, 0.0f},
        {"band stop, centre", bs(1, 2), fc, 0.0f},
        {"band stop, DC", bs(1, 2), 0.0f, 1.0f},
        {"peak boost, centre", peak(6, 1, 2), fc, g6},
        {"peak cut, centre", peak(-6, 1, 2), fc, 1.0f / g6},
        {"peak, DC", peak(6, 1, 2), 0.0f, 1.0f},
        {"low shelf boost, DC", lowShelf(12, 2, 0), 0.0f, g12},
        {"low shelf boost, corner", lowShelf(12, 2, 0), fc, 1.0f + (g12 - 1.0f) * sqrtHalf},
        {"low shelf cut, DC", lowShelf(-12, 2, 0), 0.0f, 1.0f / g12},
        {"high shelf boost, DC", highShelf(12, 2, 0), 0.0f, 1.0f},
        {"high shelf cut, far above", highShelf(-12, 2, 0), 1000 * fc, 1.0f / g12},
        {"high shelf cut, corner", highShelf(-12, 2, 0), fc, 1.0f / (1.0f + (g12 - 1.0f) * sqrtHalf)},
        // The inner resonance needed for 6 dB on a 0.01 dB shelf (about 58.8 dB) is held at 48 dB.
        // (The single-precision resonance term loses digits this close to -2.)
        {"shelf resonance cap", lowShelf(0.01f, 2, 6), fc,
         1.0f + (MathEx::fromDecibel(0.01f) - 1.0f) * MathEx::fromDecibel(48.0f) * sqrtHalf, 1e-4f},
        {"tilt, DC", tilt(6, 1), 0.0f, g6},
        {"tilt, far above", tilt(6, 1), 1e6f * fc, 1.0f / g6},
    };
    for (auto const& c : cases)
        EXPECT_NEAR(at(c.curve, c.frequency), c.expected, c.relativeTolerance * std::max(1.0f, c.expected))
            << c.name;
}

TEST(ButterworthTest, PassFiltersAreThreeDecibelsDownAtTheCorner)
{
    for (float n : {1.0f, 2.0f, 0.5f, 4.0f})
    {
        EXPECT_NEAR(db(Butterworth::evaluateLowPassFilter({fc}, fc, n, 0).getReadChannelPtr(0)[0]), -3.0103f,
                    1e-4f);
        EXPECT_NEAR(db(Butterworth::evaluateHighPassFilter({fc}, fc, n, 0).getReadChannelPtr(0)[0]), -3.0103f,
                    1e-4f);
    }
    // Resonance lifts the corner by exactly q dB.
    EXPECT_NEAR(db(Butterworth::evaluateLowPassFilter({fc}, fc, 2, 4.5f).getReadChannelPtr(0)[0]),
                4.5f - 3.0103f, 1e-4f);
}

// Far from the corner a pass filter of order n falls by 6 n dB per octave, fractional orders included.
TEST(ButterworthTest, SlopeFarFromTheCornerIsSixDecibelsPerOctavePerOrder)
{
    for (float n : {0.5f, 1.0f, 2.0f, 3.5f, 8.0f})
    {
        Signal32 const lp = Butterworth::evaluateLowPassFilter({1024 * fc, 2048 * fc}, fc, n, 0);
        Signal32 const hp = Butterworth::evaluateHighPassFilter({fc / 2048, fc / 1024}, fc, n, 0);
        float const lpSlope = db(lp.getReadChannelPtr(0)[1]) - db(lp.getReadChannelPtr(0)[0]);
        float const hpSlope = db(hp.getReadChannelPtr(0)[1]) - db(hp.getReadChannelPtr(0)[0]);
        EXPECT_NEAR(lpSlope, -6.0206f * n, 0.01f) << "order " << n;
        EXPECT_NEAR(hpSlope, 6.0206f * n, 0.01f) << "order " << n;
    }
}

TEST(ButterworthTest, ZeroGainIsExactlyFlat)
{
    std::vector<float> f;
    for (float x = 0.0f; x < 24000.0f; x += 97.3f)
        f.push_back(x);
    std::vector<Signal32> const curves = {
        Butterworth::evaluateLowShelfFilter(f, 0, fc, 2, 0),
        Butterworth::evaluateHighShelfFilter(f, 0, fc, 2, 0),
        Butterworth::evaluateLowShelfFilter(f, 0, fc, 3, 12),
        Butterworth::evaluateTiltFilter(f, 0, fc, 1.5f),
        Butterworth::evaluatePeakFilter(f, 0, fc, 1, 2),
    };
    for (size_t k = 0; k < curves.size(); ++k)
    {
        ASSERT_EQ(curves[k].getNumOfSamples(), static_cast<int>(f.size()));
        for (size_t i = 0; i < f.size(); ++i)
            ASSERT_EQ(curves[k].getReadChannelPtr(0)[i], 1.0f) << "curve " << k << " at " << f[i] << " Hz";
    }
}

// A boost and the cut of the same size cancel; the peak and the band stop mirror the band pass.
TEST(ButterworthTest, BoostsAndCutsAreReciprocal)
{
    std::vector<float> f;
    for (float x = 10.0f; x < 40000.0f; x *= 1.3f)
        f.push_back(x);
    std::vector<std::pair<Signal32, Signal32>> const pairs = {
        {Butterworth::evaluateLowShelfFilter(f, 9, fc, 2, 0),
         Butterworth::evaluateLowShelfFilter(f, -9, fc, 2, 0)},
        {Butterworth::evaluateHighShelfFilter(f, 9, fc, 1.5f, 3),
         Butterworth::evaluateHighShelfFilter(f, -9, fc, 1.5f, 3)},
        {Butterworth::evaluatePeakFilter(f, 9, fc, 0.7f, 3),
         Butterworth::evaluatePeakFilter(f, -9, fc, 0.7f, 3)},
        {Butterworth::evaluateTiltFilter(f, 9, fc, 1), Butterworth::evaluateTiltFilter(f, -9, fc, 1)},
    };
    for (auto const& [boost, cut] : pairs)
        for (size_t i = 0; i < f.size(); ++i)
            EXPECT_NEAR(boost.getReadChannelPtr(0)[i] * cut.getReadChannelPtr(0)[i], 1.0f, 1e-5f)
                << f[i] << " Hz";

    Signal32 const bp = Butterworth::evaluateBandPassFilter(f, fc, 2, 3);
    Signal32 const bs = Butterworth::evaluateBandStopFilter(f, fc, 2, 3);
    for (size_t i = 0; i < f.size(); ++i)
        EXPECT_FLOAT_EQ(bp.getReadChannelPtr(0)[i] + bs.getReadChannelPtr(0)[i], 1.0f);
}

TEST(ButterworthTest, EmptyFrequencyListGivesOneEmptyChannel)
{
    std::vector<float> const none;
    std::vector<Signal32> const curves = {
        Butterworth::evaluateLowPassFilter(none, fc, 2, 0),
        Butterworth::evaluateHighPassFilter(none, fc, 2, 0),
        Butterworth::evaluateLowShelfFilter(none, 6, fc, 2, 0),
        Butterworth::evaluateHighShelfFilter(none, 6, fc, 2, 0),
        Butterworth::evaluateTiltFilter(none, 6, fc, 2),
        Butterworth::evaluateBandStopFilter(none, fc, 1, 2),
        Butterworth::evaluateBandPassFilter(none, fc, 1, 2),
        Butterworth::evaluatePeakFilter(none, 6, fc, 1, 2),
    };
    for (auto const& s : curves)
    {
        EXPECT_EQ(s.getNumOfChannels(), 1);
        EXPECT_EQ(s.getNumOfSamples(), 0);
    }
}

// Inputs outside the product's ranges still give finite magnitudes, never NaN.
TEST(ButterworthTest, DegenerateInputsStayFinite)
{
    std::vector<float> const f = {0.0f, 500.0f, fc, 2000.0f};
    // |g| + q < 0 has no real corner resonance.
    Signal32 const shelf = Butterworth::evaluateLowShelfFilter(f, 3, fc, 2, -6);
    // A band of no width passes nothing.
    Signal32 const bp = Butterworth::evaluateBandPassFilter(f, fc, 0, 2);
    Signal32 const pk = Butterworth::evaluatePeakFilter(f, 6, fc, 0, 2);
    for (size_t i = 0; i < f.size(); ++i)
    {
        float const s = shelf.getReadChannelPtr(0)[i];
        EXPECT_TRUE(std::isfinite(s) && s >= 1.0f && s <= MathEx::fromDecibel(3.0f) + 1e-6f) << s;
        EXPECT_EQ(bp.getReadChannelPtr(0)[i], 0.0f);
        EXPECT_EQ(pk.getReadChannelPtr(0)[i], 1.0f);
    }
}

} // namespace
} // namespace butterworth_test
