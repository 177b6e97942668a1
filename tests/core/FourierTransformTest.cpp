/*
 * Tests FourierTransform, a real-to-complex FFT over multichannel signals. forwardReal gives N/2+1
 * bins per channel, and inverseReal returns 2(bins-1) samples without dividing by N. Forward
 * results are checked against a double-precision naive DFT and closed-form spectra, and inverse
 * results through round trips. Other tests cover refused sizes, out-parameter forms that write
 * into larger padded signals, copies and moves, and planning from several threads and next to
 * direct FFTW calls in the same process. One object replans whenever it is given a new length, and
 * getSize reports the current plan length, which stays 0 until a plan is made.
 */
#include "core/FourierTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fourier_transform_test
{

using duvo::audio::ComplexSignal32;
using duvo::audio::FourierTransform;
using duvo::audio::Signal32;

namespace
{

// The fixed seed makes every random signal the same on each run; the concurrent test adds the
// thread index to give each thread its own input.
constexpr unsigned seed = 20261214;

// All channels draw in turn from one generator, so they hold different values, each uniform in
// [-1, 1).
Signal32 randomSignal(int numChannels, int numSamples, unsigned s = seed)
{
    std::mt19937 rng(s);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Signal32 x(numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        std::generate_n(x.getWriteChannelPtr(c), numSamples, [&] { return dist(rng); });
    return x;
}

// Reference: bins 0 ... N / 2 of the DFT of one row, in double precision.
std::vector<std::complex<double>> naiveDft(float const* x, int n)
{
    // A real input's spectrum is conjugate-symmetric, so only bins 0 to n/2 are built; n = 15
    // gives 8 bins.
    std::vector<std::complex<double>> bins(static_cast<std::size_t>(n / 2 + 1));
    // The cost is O(n squared): for n = 1024 that is 513 * 1024, about 525,000 complex terms per
    // channel, which is still quick for a test.
    for (int k = 0; k <= n / 2; ++k)
        for (int i = 0; i < n; ++i)
            bins[static_cast<std::size_t>(k)] +=
                double(x[i]) * std::polar(1.0, -2.0 * std::numbers::pi * k * i / n);
    return bins;
}

struct Shape
{
    int numSamples;
    int numChannels;
};

// Small sizes leave most of each padded row spare; 12 and 15 are not powers of two.
constexpr Shape shapes[] = {{2, 1}, {4, 3}, {8, 2}, {16, 1}, {12, 2}, {15, 3}, {64, 5}, {256, 2}, {1024, 14}};

TEST(FourierTransformTest, ForwardMatchesNaiveDftPerChannel)
{
    FourierTransform fft; // one object across lengths: each new length replans
    for (auto [n, numChannels] : shapes)
    {
        Signal32 const x = randomSignal(numChannels, n);
        ComplexSignal32 const spectrum = fft.forwardReal(x);
        ASSERT_EQ(spectrum.getNumOfChannels(), numChannels);
        ASSERT_EQ(spectrum.getNumOfSamples(), n / 2 + 1);
        // Float rounding builds up over the n terms of each bin, so the bound grows with n: about
        // 0.01 for n = 1024.
        double const tolerance = 1e-5 * n;
        for (int c = 0; c < numChannels; ++c)
        {
            auto const expected = naiveDft(x.getReadChannelPtr(c), n);
            std::complex<float> const* bins = spectrum.getReadChannelPtr(c);
            for (int k = 0; k <= n / 2; ++k)
            {
                EXPECT_NEAR(bins[k].real(), expected[k].real(), tolerance)
                    << "N " << n << " c " << c << " k " << k;
                EXPECT_NEAR(bins[k].imag(), expected[k].imag(), tolerance)
                    << "N " << n << " c " << c << " k " << k;
            }
            // The DC bin of a real input is a plain sum, so its imaginary part must be exactly
            // zero. The same holds at n/2 for even n, where every twiddle factor is +1 or -1.
            EXPECT_EQ(bins[0].imag(), 0.0f);
            if (n % 2 == 0)
            {
                EXPECT_EQ(bins[n / 2].imag(), 0.0f);
            }
        }
    }
}

TEST(FourierTransformTest, ImpulseAndAlternatingSequence)
{
    constexpr int n = 32;
    // A unit impulse at sample 0 has every bin equal to 1.
    Signal32 impulse(1, n, 0.0f);
    impulse.getWriteChannelPtr(0)[0] = 1.0f;
    // The +1/-1 sequence puts all its energy at the Nyquist bin: bin 16 is 32, and every other bin
    // is 0.
    Signal32 alternating(1, n);
    for (int i = 0; i < n; ++i)
        alternating.getWriteChannelPtr(0)[i] = i % 2 == 0 ? 1.0f : -1.0f;

    FourierTransform fft(n);
    ComplexSignal32 const flat = fft.forwardReal(impulse);
    ComplexSignal32 const nyquist = fft.forwardReal(alternating);
    for (int k = 0; k <= n / 2; ++k)
    {
        EXPECT_NEAR(std::abs(flat.getReadChannelPtr(0)[k] - std::complex<float>(1, 0)), 0.0f, 1e-6f) << k;
        std::complex<float> const expected(k == n / 2 ? float(n) : 0.0f, 0.0f);
        EXPECT_NEAR(std::abs(nyquist.getReadChannelPtr(0)[k] - expected), 0.0f, 1e-5f) << k;
    }
}

TEST(FourierTransformTest, InverseOfForwardIsNTimesTheSignal)
{
    FourierTransform fft;
    for (auto [n, numChannels] : shapes)
    {
        // For n = 15, forward gives 8 bins and the inverse then gives 14 samples, which cannot
        // match the 15 inputs.
        if (n % 2 != 0)
            continue; // the inverse makes 2 (bins - 1) samples
        Signal32 const x = randomSignal(numChannels, n);
        // The inverse is unnormalised, so the round trip gives n times the input; that is why the
        // tolerance scales with n.
        Signal32 const y = fft.inverseReal(fft.forwardReal(x));
        ASSERT_EQ(y.getNumOfChannels(), numChannels);
        ASSERT_EQ(y.getNumOfSamples(), n);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(y.getReadChannelPtr(c)[i], n * x.getReadChannelPtr(c)[i], 1e-5 * n)
                    << n << " " << c;
    }
}

TEST(FourierTransformTest, InverseLeavesItsInputAloneAndIgnoresImaginaryDcAndNyquist)
{
    constexpr int n = 64;
    FourierTransform fft(n);
    ComplexSignal32 const clean = fft.forwardReal(randomSignal(2, n));
    ComplexSignal32 dirty = clean.extractSection(0, clean.getNumOfSamples());
    for (int c = 0; c < 2; ++c)
    {
        // A real signal cannot produce imaginary parts at DC or Nyquist. The inverse must drop
        // them, so both results below must match exactly, not just closely.
        dirty.getWriteChannelPtr(c)[0].imag(3.0f);
        dirty.getWriteChannelPtr(c)[n / 2].imag(-7.0f);
    }
    // before is a copy taken to prove afterwards that the inverse did not write into dirty.
    ComplexSignal32 const before = dirty.extractSection(0, dirty.getNumOfSamples());
    ComplexSignal32 const shared = dirty; // the inverse must neither write nor clone a shared input

    Signal32 const fromDirty = fft.inverseReal(dirty);
    Signal32 const fromClean = fft.inverseReal(clean);

    // Equal storage shows that dirty was not detached from shared, and the memcmp shows its bins
    // are unchanged.
    EXPECT_EQ(shared.getStorage(), dirty.getStorage());
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ(std::memcmp(dirty.getReadChannelPtr(c), before.getReadChannelPtr(c),
                              sizeof(std::complex<float>) * (n / 2 + 1)),
                  0);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(fromDirty.getReadChannelPtr(c)[i], fromClean.getReadChannelPtr(c)[i]) << c << " " << i;
    }
}

TEST(FourierTransformTest, RefusesSizesWithoutATransform)
{
    FourierTransform fft;
    // A single bin would mean a 0-sample transform. It is refused, as are 0 bins, an empty
    // spectrum, a one-sample out signal for a 4-bin spectrum and an empty forward input.
    EXPECT_THROW(fft.inverseReal(ComplexSignal32(1, 1, {1.0f, 0.0f})), std::invalid_argument);
    EXPECT_THROW(fft.inverseReal(ComplexSignal32(2, 0)), std::invalid_argument);
    EXPECT_THROW(fft.inverseReal(ComplexSignal32()), std::invalid_argument);
    Signal32 oneSample(1, 1);
    EXPECT_THROW(fft.inverseReal(ComplexSignal32(1, 4, {}), oneSample), std::invalid_argument);
    EXPECT_THROW(fft.forwardReal(Signal32(1, 0)), std::invalid_argument);
    // None of the refused calls leaves a plan behind.
    EXPECT_EQ(fft.getSize(), 0);

    // Two bins are the smallest spectrum: a 2-point transform.
    Signal32 const y = fft.inverseReal(ComplexSignal32(1, 2, {1.0f, 0.0f}));
    // With both bins equal to 1+0i, sample 0 is X0 + X1 = 2 and sample 1 is X0 - X1 = 0.
    ASSERT_EQ(y.getNumOfSamples(), 2);
    EXPECT_FLOAT_EQ(y.getReadChannelPtr(0)[0], 2.0f);
    EXPECT_FLOAT_EQ(y.getReadChannelPtr(0)[1], 0.0f);
}

TEST(FourierTransformTest, OutParameterFormsWriteIntoLargerPaddedSignals)
{
    constexpr int n = 16;
    FourierTransform fft(n);
    Signal32 const x = randomSignal(3, n);

    // The 9+9i fill shows what is written: for n = 16 only bins 0 to 8 of channels 0 to 2 may
    // change.
    ComplexSignal32 spectrum(4, 40, {9.0f, 9.0f}); // more channels and bins than needed
    fft.forwardReal(x, spectrum);
    ComplexSignal32 const reference = fft.forwardReal(x);
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k <= n / 2; ++k)
            EXPECT_EQ(spectrum.getReadChannelPtr(c)[k], reference.getReadChannelPtr(c)[k]);
    EXPECT_EQ(spectrum.getReadChannelPtr(0)[n / 2 + 1], std::complex<float>(9.0f, 9.0f)); // untouched
    EXPECT_EQ(spectrum.getReadChannelPtr(3)[0], std::complex<float>(9.0f, 9.0f));

    Signal32 y(6, 100);
    // The inverse must write each row at its own stride rather than assume rows are n samples
    // apart.
    y.ensureDimensions(2, n); // a view into a larger store: rows further apart than n
    fft.inverseReal(spectrum, y);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(y.getReadChannelPtr(c)[i], n * x.getReadChannelPtr(c)[i], 1e-4f);
}

TEST(FourierTransformTest, CopiesPlanTheirOwnTransforms)
{
    FourierTransform original(32);
    // The copy and the moved object each own a 32-point plan, and both must give bit-identical
    // bins for the same input.
    FourierTransform copy(original);
    FourierTransform moved(std::move(original));
    EXPECT_EQ(copy.getSize(), 32);
    EXPECT_EQ(moved.getSize(), 32);
    Signal32 const x = randomSignal(1, 32);
    ComplexSignal32 const a = copy.forwardReal(x);
    ComplexSignal32 const b = moved.forwardReal(x);
    for (int k = 0; k <= 16; ++k)
        EXPECT_EQ(a.getReadChannelPtr(0)[k], b.getReadChannelPtr(0)[k]);
}

// Plans made on several threads at once go through the one planner lock (meaningful under the sanitizers).
TEST(FourierTransformTest, TransformsPlannedConcurrently)
{
    std::vector<std::thread> threads;
    // Each thread counts into its own slot, so the counts need no locking; they are read only
    // after every join.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t, &failures]
            {
                // Every thread plans the same five lengths in the same order, so their planning
                // calls overlap.
                for (int n : {64, 128, 256, 512, 1024})
                {
                    FourierTransform fft(n);
                    Signal32 const x = randomSignal(1, n, seed + static_cast<unsigned>(t));
                    Signal32 const y = fft.inverseReal(fft.forwardReal(x));
                    for (int i = 0; i < n; ++i)
                        if (std::abs(y.getReadChannelPtr(0)[i] - n * x.getReadChannelPtr(0)[i]) > 1e-5f * n)
                            ++failures[static_cast<std::size_t>(t)];
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// Other code in the host process (another plug-in) plans with the same FFTW library without our lock. It
// must not corrupt our plans, nor ours its: every transform planned meanwhile still computes the DFT.
TEST(FourierTransformTest, PlanningByOtherCodeInTheProcessAtTheSameTimeIsSafe)
{
    FourierTransform const first(16); // the planner is set up before the first plan of the product
    std::atomic<bool> done{false};
    std::atomic<int> foreignFailures{0};
    std::thread foreignPlugIn(
        [&]
        {
            // This thread calls FFTW's single-precision API directly with FFTW_ESTIMATE, as code
            // outside FourierTransform would. A null plan counts as a failure.
            float* const in = fftwf_alloc_real(4096);
            fftwf_complex* const out = fftwf_alloc_complex(4096 / 2 + 1);
            // The foreign lengths (3001 to 4000) never meet the lengths planned here (2001 to
            // 2300), so neither side can reuse a plan the other just made.
            for (int n = 3001; !done.load(); n = n < 4000 ? n + 1 : 3001)
            {
                fftwf_plan const plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
                if (plan == nullptr)
                    foreignFailures.fetch_add(1);
                else
                    fftwf_destroy_plan(plan);
            }
            fftwf_free(in);
            fftwf_free(out);
        });

    int failures = 0;
    for (int n = 2001; n <= 2300; ++n) // lengths planned here first
    {
        FourierTransform fft(n);
        Signal32 x(1, n, 0.0f);
        x.getWriteChannelPtr(0)[1] = 1.0f; // bin k = e^(-2 pi i k / n)
        ComplexSignal32 const bins = fft.forwardReal(x);
        // Each expected bin has magnitude 1, so the 1e-4 bound is both absolute and relative.
        for (int k = 0; k <= n / 2; ++k)
            if (std::abs(bins.getReadChannelPtr(0)[k] -
                         std::polar(1.0f, -2.0f * std::numbers::pi_v<float> * k / n)) > 1e-4f)
                ++failures;
    }
    // The foreign loop checks done once per plan, so the join waits for at most one more plan.
    done.store(true);
    foreignPlugIn.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(foreignFailures.load(), 0);
}

} // namespace
} // namespace fourier_transform_test
