/*
 * Checks the vo vector routines against scalar arithmetic. It covers argument order, in-place use,
 * and sizes on both sides of 16 to exercise blocked loops and their tails. It also covers split
 * complex access over interleaved std::complex data with strides, reductions, and the sample
 * guards that find and repair one non-finite or out-of-limit sample. Inputs are uniform noise from
 * fixed seeds, so every run sees the same data.
 */
#include "core/VectorOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace vector_ops_test
{

namespace vo = duvo::vo;

namespace
{
// Returns n floats drawn uniformly from [-1, 1); the same seed always gives the same vector.
std::vector<float> noise(int n, unsigned seed)
{
    std::mt19937 rng(seed); // fixed seed per call site
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(static_cast<std::size_t>(n));
    for (float& x : v)
        x = dist(rng);
    return v;
}

std::vector<std::complex<float>> complexNoise(int n, unsigned seed)
{
    // Draws 2n floats and pairs them up as real and imaginary parts.
    std::vector<float> const f = noise(2 * n, seed);
    std::vector<std::complex<float>> z(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        z[static_cast<std::size_t>(i)] = {f[static_cast<std::size_t>(2 * i)],
                                          f[static_cast<std::size_t>(2 * i + 1)]};
    return z;
}

TEST(VectorOps, SubtrahendAndDivisorComeFirst)
{
    std::vector<float> const a{8, 6, -9, 1}, b{2, 3, 3, 4};
    std::vector<float> out(4);
    // The subtrahend and divisor are the first arguments: sub(b, a) gives a - b, so 8 - 2 = 6, and
    // div(b, a) gives a / b, so 1 / 4 = 0.25.
    vo::sub(b.data(), a.data(), out.data(), 4);
    EXPECT_EQ(out, (std::vector<float>{6, 3, -12, -3}));
    vo::div(b.data(), a.data(), out.data(), 4);
    EXPECT_EQ(out, (std::vector<float>{4, 2, -3, 0.25f}));

    std::vector<double> const ad{8, 6}, bd{2, 3};
    std::vector<double> outd(2);
    vo::sub(bd.data(), ad.data(), outd.data(), 2);
    EXPECT_EQ(outd, (std::vector<double>{6, 3}));
    vo::div(bd.data(), ad.data(), outd.data(), 2);
    EXPECT_EQ(outd, (std::vector<double>{4, 2}));
}

TEST(VectorOps, InPlaceAndTailsAcrossSizes)
{
    // Sizes around 16 put elements both in full blocks and in the leftover tail; 0 checks that
    // empty input is handled.
    for (int n : {0, 1, 3, 15, 16, 17, 63, 100})
    {
        std::vector<float> const a = noise(n, 1u), b = noise(n, 2u);
        std::vector<float> x = a;
        vo::add(x.data(), b.data(), x.data(), n); // in place
        vo::smul(x.data(), 2.0f, x.data(), n);
        // After add and smul, x holds (a + b) * 2; ma adds a * b to it in place. For a = 0.5 and b
        // = 0.25, x goes 0.75, then 1.5, then 1.625.
        vo::ma(a.data(), b.data(), x.data(), x.data(), n);
        std::vector<float> r = a;
        vo::reverse(r.data(), n);
        double dot = 0.0, sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            auto const k = static_cast<std::size_t>(i);
            ASSERT_EQ(x[k], a[k] * b[k] + (a[k] + b[k]) * 2.0f) << n << " " << i;
            ASSERT_EQ(r[k], a[static_cast<std::size_t>(n - 1 - i)]);
            // The reference sums are accumulated in double and compared with a tolerance, since
            // the vector routines may add in another order.
            dot += double(a[k]) * b[k];
            sum += a[k];
        }
        EXPECT_NEAR(vo::dot(a.data(), b.data(), n), dot, 1e-5) << n;
        EXPECT_NEAR(vo::sum(a.data(), n), sum, 1e-5) << n;
    }
}

TEST(VectorOps, FillClipConvert)
{
    std::vector<std::complex<float>> z(5);
    vo::fill(std::complex<float>(1.0f, -2.0f), z.data(), 5);
    EXPECT_EQ(z[4], std::complex<float>(1.0f, -2.0f));
    // With a stride of 2 floats each step is one interleaved complex element, so a count of 3
    // fills z[0] to z[2] and leaves z[3].
    vo::zvfill(std::complex<float>(3.0f, 4.0f), vo::split(z.data()), 2, 3);
    EXPECT_EQ(z[2], std::complex<float>(3.0f, 4.0f));
    EXPECT_EQ(z[3], std::complex<float>(1.0f, -2.0f));

    std::vector<float> const a{-3.0f, -0.5f, 0.5f, 3.0f};
    std::vector<float> c(4);
    vo::clip(a.data(), -1.0f, 1.0f, c.data(), 4);
    EXPECT_EQ(c, (std::vector<float>{-1.0f, -0.5f, 0.5f, 1.0f}));

    std::vector<double> const d{0.1, 1e300, -2.5};
    std::vector<float> f(3);
    // 1e300 exceeds the float range and becomes infinity; -2.5 survives the round trip exactly.
    vo::convert(d.data(), f.data(), 3);
    EXPECT_EQ(f[0], 0.1f);
    EXPECT_TRUE(std::isinf(f[1]));
    std::vector<double> back(3);
    vo::convert(f.data(), back.data(), 3);
    EXPECT_EQ(back[2], -2.5);
}

// Interleaved spectra read as split arrays with a stride of 2, against std::complex arithmetic.
TEST(VectorOps, SplitComplexOnInterleavedData)
{
    for (int n : {1, 7, 33})
    {
        auto const a = complexNoise(n, 3u), b = complexNoise(n, 4u), c = complexNoise(n, 5u);
        std::vector<std::complex<float>> prod(static_cast<std::size_t>(n)), conjProd(prod), acc(prod);
        std::vector<float> phase(static_cast<std::size_t>(n)), mag(phase);
        vo::complexMultiply(a.data(), b.data(), prod.data(), n);
        // The trailing -1 conjugates the first operand, as the check against conj(a) * b below
        // shows.
        vo::zvmul(vo::split(a.data()), 2, vo::split(b.data()), 2, vo::split(conjProd.data()), 2, n, -1);
        vo::complexMultiplyAdd(a.data(), b.data(), c.data(), acc.data(), n);
        vo::complexPhase(a.data(), phase.data(), n);
        vo::complexMagnitude(a.data(), mag.data(), n);
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
        {
            EXPECT_NEAR(std::abs(prod[i] - a[i] * b[i]), 0.0f, 1e-6f);
            EXPECT_NEAR(std::abs(conjProd[i] - std::conj(a[i]) * b[i]), 0.0f, 1e-6f);
            EXPECT_NEAR(std::abs(acc[i] - (a[i] * b[i] + c[i])), 0.0f, 1e-6f);
            EXPECT_FLOAT_EQ(phase[i], std::arg(a[i]));
            EXPECT_NEAR(mag[i], std::abs(a[i]), 1e-6f);
        }
        // In place over the first operand, and a general stride (every other element).
        std::vector<std::complex<float>> x = a;
        vo::complexMultiply(x.data(), b.data(), x.data(), n);
        EXPECT_EQ(x, prod);
        std::vector<std::complex<float>> every2(static_cast<std::size_t>(2 * n));
        // An output stride of 4 floats writes every other complex slot, leaving the slots between
        // untouched.
        vo::zvmul(vo::split(a.data()), 2, vo::split(b.data()), 2, vo::split(every2.data()), 4, n);
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
            EXPECT_EQ(every2[2 * i], prod[i]);
        // Power: packed from interleaved bins, and from every other bin into every other slot.
        std::vector<float> power(static_cast<std::size_t>(n)), sparsePower(static_cast<std::size_t>(2 * n));
        // zvmags writes squared magnitudes; its output stride is in floats, so 2 fills every other
        // entry of sparsePower.
        vo::zvmags(vo::split(a.data()), 2, power.data(), 1, n);
        vo::zvmags(vo::split(std::as_const(every2).data()), 4, sparsePower.data(), 2, n);
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
        {
            EXPECT_FLOAT_EQ(power[i], a[i].real() * a[i].real() + a[i].imag() * a[i].imag());
            EXPECT_FLOAT_EQ(sparsePower[2 * i], std::norm(prod[i]));
        }
    }
}

TEST(VectorOps, ReductionsOfLevels)
{
    std::vector<float> const a{0.5f, -3.0f, 2.0f, 1.0f};
    EXPECT_EQ(vo::max(a.data(), 4), 2.0f);
    EXPECT_EQ(vo::min(a.data(), 4), -3.0f);
    EXPECT_EQ(vo::maxMagnitude(a.data(), 4), 3.0f);
    // The mean square is (0.25 + 9 + 4 + 1) / 4 = 3.5625, giving an rms of 1.8875; an empty input
    // gives 0.
    EXPECT_FLOAT_EQ(vo::rms(a.data(), 4), std::sqrt((0.25f + 9.0f + 4.0f + 1.0f) / 4.0f));
    EXPECT_EQ(vo::rms(a.data(), 0), 0.0f);
}

// The sample guards find one bad sample wherever it sits (every lane and the tail), and repair only it.
TEST(VectorOps, SampleGuardsFindAndRepairOneBadSample)
{
    float const inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float value;
        bool within; // |value| <= 1000
        bool finite;
        float guarded; // what sanitize makes of it
    };
    // Non-finite values become 0 while finite ones are clamped to the limit; 1e-40f is subnormal
    // and passes unchanged, as does -0.0f.
    Case const cases[] = {{std::nanf(""), false, false, 0.0f}, {inf, false, false, 0.0f},
                          {-inf, false, false, 0.0f},          {1e30f, false, true, 1000.0f},
                          {-1000.5f, false, true, -1000.0f},   {1000.0f, true, true, 1000.0f},
                          {1e-40f, true, true, 1e-40f},        {-0.0f, true, true, -0.0f}};
    // Sizes, values and positions at start, middle and end are crossed so the bad sample lands in
    // each lane and in the tail.
    for (int n : {1, 15, 16, 17, 37})
        for (Case const& c : cases)
            for (int at : {0, n / 2, n - 1})
            {
                SCOPED_TRACE(testing::Message() << "n " << n << ", value " << c.value << " at " << at);
                std::vector<float> a(static_cast<std::size_t>(n), 0.25f);
                a[static_cast<std::size_t>(at)] = c.value;
                EXPECT_EQ(vo::allWithin(a.data(), 1000.0f, n), c.within);
                EXPECT_EQ(vo::allFinite(a.data(), n), c.finite);
                std::vector<float> out(a.size());
                vo::sanitize(a.data(), 1000.0f, out.data(), n);
                EXPECT_EQ(out[static_cast<std::size_t>(at)], c.guarded);
                // clearNonFinite returns how many samples it cleared: 1 for a non-finite value, 0
                // otherwise.
                EXPECT_EQ(vo::clearNonFinite(a.data(), n), c.finite ? 0 : 1);
                // Every sample other than the bad one must come through sanitize unchanged.
                for (int i = 0; i < n; ++i)
                    EXPECT_TRUE(i == at || out[static_cast<std::size_t>(i)] == 0.25f) << "sample " << i;
            }
}

} // namespace
} // namespace vector_ops_test
