/*
 * Tests the phase randomisation that turns a requested magnitude response into one decorrelated
 * filter per speaker. initPhaseDistribution fixes the length, the bin count and per-speaker phases
 * from the format, duration, amount and seed. getCoefficients then combines a one-channel
 * magnitude of getNumOfBins values with those phases into filters of getLength samples. The tests
 * cover sizes and errors, reproducibility and decorrelation, the kept magnitude, the energy shape
 * over time set by amount, and agreement with the plain reference design.
 */
#include "core/PhaseRandomization.h"
#include "core/FourierTransform.h"
#include "PhaseRandomizationReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace phase_randomization_test
{

using duvo::audio::AudioFormat;
using duvo::audio::ComplexSignal32;
using duvo::audio::FourierTransform;
using duvo::audio::PhaseRandomization;
using duvo::audio::Signal32;

namespace
{
// The speaker count of the result follows from the default channel mapping, with one filter per
// speaker.
AudioFormat makeFormat(int speakers, double sampleRate)
{
    AudioFormat format;
    format.createDefaultChannelMapping(speakers);
    format.sampleRate = sampleRate;
    return format;
}

// A smooth equaliser-like magnitude: a gentle low-frequency lift, a dip around bin 400, a high roll-off.
Signal32 smoothMagnitude(int bins)
{
    Signal32 m(1, bins);
    for (int k = 0; k < bins; ++k)
    {
        // x runs from 0 at the first bin to 1 at the last, so bins must be at least 2.
        const double x = static_cast<double>(k) / (bins - 1);
        const double lift = 1.0 + 1.5 / (1.0 + std::pow(x / 0.02, 2.0));
        const double dip = 1.0 - 0.6 * std::exp(-std::pow((k - 400.0) / 120.0, 2.0));
        const double rollOff = 1.0 / std::sqrt(1.0 + std::pow(x / 0.5, 4.0));
        m.getWriteChannelPtr(0)[k] = static_cast<float>(lift * dip * rollOff);
    }
    return m;
}

// Normalised correlation without removing the means: 0 for orthogonal signals, plus or minus 1
// when one is a scaled copy of the other.
double correlation(float const* a, float const* b, int n)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int i = 0; i < n; ++i)
    {
        ab += static_cast<double>(a[i]) * b[i];
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

TEST(PhaseRandomizationTest, SizesFollowLengthAndSampleRate)
{
    PhaseRandomization pr;
    // Before initPhaseDistribution there are no bins, and getCoefficients returns an empty signal
    // instead of throwing.
    EXPECT_EQ(pr.getNumOfBins(), 0);
    EXPECT_TRUE(pr.getCoefficients(Signal32(1, 8193, 1.0f)).isEmpty());

    pr.initPhaseDistribution(makeFormat(2, 44100.0), 0.1f, 0.6f, 1);
    // 0.1 s at 44100 Hz gives 4410 samples; the reference design doubles that to 8820 and rounds
    // up to 16384, whose half plus one is 8193 bins.
    EXPECT_EQ(pr.getLength(), 4410);
    EXPECT_EQ(pr.getNumOfBins(), 8193);
    const Signal32 h = pr.getCoefficients(Signal32(1, 8193, 1.0f));
    EXPECT_EQ(h.getNumOfChannels(), 2);
    EXPECT_EQ(h.getNumOfSamples(), 4410);

    // The magnitude must have exactly getNumOfBins values, and a zero sample rate is refused.
    EXPECT_THROW(pr.getCoefficients(Signal32(1, 100, 1.0f)), std::invalid_argument);
    EXPECT_THROW(pr.initPhaseDistribution(makeFormat(2, 0.0), 0.1f, 0.6f, 1), std::invalid_argument);
}

TEST(PhaseRandomizationTest, SameSeedSamePhasesAndSpeakersDiffer)
{
    const AudioFormat format = makeFormat(3, 48000.0);
    PhaseRandomization a;
    PhaseRandomization b;
    PhaseRandomization other;
    a.initPhaseDistribution(format, 0.02f, 0.6f, 1);
    b.initPhaseDistribution(format, 0.02f, 0.6f, 1);
    other.initPhaseDistribution(format, 0.02f, 0.6f, 2);

    const int bins = a.getNumOfBins();
    ASSERT_EQ(a.getPhases().getNumOfChannels(), 3);
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < bins; ++k)
            ASSERT_EQ(a.getPhases().getReadChannelPtr(c)[k], b.getPhases().getReadChannelPtr(c)[k]);

    // Decorrelated responses: between speakers, and between seeds.
    const Signal32 h = a.getCoefficients(Signal32(1, bins, 1.0f));
    const Signal32 g = other.getCoefficients(Signal32(1, bins, 1.0f));
    const int n = h.getNumOfSamples();
    // A limit of 0.1 keeps filters close to uncorrelated, both between speakers and between seeds
    // for one speaker.
    for (int c = 1; c < 3; ++c)
        EXPECT_LT(std::abs(correlation(h.getReadChannelPtr(0), h.getReadChannelPtr(c), n)), 0.1)
            << "speaker " << c;
    EXPECT_LT(std::abs(correlation(h.getReadChannelPtr(0), g.getReadChannelPtr(0), n)), 0.1);
}

TEST(PhaseRandomizationTest, FiltersKeepTheMagnitudeResponse)
{
    // The filters of 0.1 s at 48 kHz, analysed with the full transform size: averaged over bands of 32
    // bins, every speaker's magnitude is within 0.5 dB of the requested one.
    PhaseRandomization pr;
    pr.initPhaseDistribution(makeFormat(2, 48000.0), 0.1f, 0.6f, 1);
    const int bins = pr.getNumOfBins();
    // 0.1 s at 48 kHz is 4800 samples, doubled and rounded up to 16384 = 2 x (8193 - 1). The
    // filter is zero-padded to that size so its bins line up with the magnitude's.
    const int size = 2 * (bins - 1);
    const Signal32 magnitude = smoothMagnitude(bins);
    const Signal32 h = pr.getCoefficients(magnitude);

    Signal32 padded(h.getNumOfChannels(), size, 0.0f);
    for (int c = 0; c < h.getNumOfChannels(); ++c)
        for (int i = 0; i < h.getNumOfSamples(); ++i)
            padded.getWriteChannelPtr(c)[i] = h.getReadChannelPtr(c)[i];
    FourierTransform fft;
    const Signal32 measured = fft.forwardReal(padded).getMagnitudeSignal();

    // Summing power over bands smooths the bin-to-bin ripple of a short filter; 256 whole bands
    // cover bins 0 to 8191 and leave the last bin out.
    const int band = 32;
    double worstDb = 0.0;
    for (int c = 0; c < h.getNumOfChannels(); ++c)
        for (int start = 0; start + band <= bins; start += band)
        {
            double want = 0.0, got = 0.0;
            for (int k = start; k < start + band; ++k)
            {
                want += std::pow(magnitude.getReadChannelPtr(0)[k], 2.0);
                got += std::pow(measured.getReadChannelPtr(c)[k], 2.0);
            }
            // 10 log10 of a power ratio gives decibels, and the absolute value counts gains and
            // losses alike.
            worstDb = std::max(worstDb, std::abs(10.0 * std::log10(got / want)));
        }
    EXPECT_LT(worstDb, 0.5);
}

TEST(PhaseRandomizationTest, AmountShapesTheEnergyOverTime)
{
    struct Case
    {
        float amount;
        double minFirstHalfShare;
        double maxFirstHalfShare;
    };
    // Falling envelope: more energy early; rectangle: even; rising envelope: more energy late.
    const Case cases[] = {{0.6f, 0.75, 0.95}, {0.0f, 0.4, 0.6}, {-0.6f, 0.05, 0.25}};
    for (auto const& tc : cases)
    {
        PhaseRandomization pr;
        pr.initPhaseDistribution(makeFormat(2, 48000.0), 0.05f, tc.amount, 3);
        const Signal32 h = pr.getCoefficients(Signal32(1, pr.getNumOfBins(), 1.0f));
        const int n = h.getNumOfSamples();
        for (int c = 0; c < 2; ++c)
        {
            double first = 0.0, total = 0.0;
            for (int i = 0; i < n; ++i)
            {
                const double e = std::pow(h.getReadChannelPtr(c)[i], 2.0);
                total += e;
                // Integer division splits the filter into halves by sample index.
                first += i < n / 2 ? e : 0.0;
            }
            EXPECT_GT(first / total, tc.minFirstHalfShare) << "amount " << tc.amount << ", speaker " << c;
            EXPECT_LT(first / total, tc.maxFirstHalfShare) << "amount " << tc.amount << ", speaker " << c;
        }
    }
}

TEST(PhaseRandomizationTest, DesignAgreesWithThePlainAlgorithm)
{
    // The fast design normalises bins instead of going through angles; over 128 passes that may only
    // move the result by rounding. Compared through the filters, where a phase near +-pi cannot wrap.
    const AudioFormat format = makeFormat(2, 48000.0);
    PhaseRandomization pr;
    pr.initPhaseDistribution(format, 0.01f, 0.6f, 1);
    // Same format, duration, amount and seed, so both designs start from the same noise.
    const Signal32 plainPhases = duvo::audio::testing::designPhasesPlainly(format, 0.01f, 0.6f, 1);
    ASSERT_EQ(plainPhases.getNumOfSamples(), pr.getNumOfBins());

    const Signal32 magnitude = smoothMagnitude(pr.getNumOfBins());
    const Signal32 fast = pr.getCoefficients(magnitude);
    const Signal32 plain =
        FourierTransform().inverseReal(ComplexSignal32(magnitude.createMultichannelSignal(2), plainPhases));
    // The reference's inverse transform is scaled by 1 over the transform size to match
    // getCoefficients, and only the first getLength samples are compared.
    const float scale = 1.0f / static_cast<float>(plain.getNumOfSamples());
    for (int c = 0; c < 2; ++c)
    {
        double peak = 0.0, worst = 0.0;
        for (int i = 0; i < fast.getNumOfSamples(); ++i)
        {
            peak = std::max(peak, static_cast<double>(std::abs(fast.getReadChannelPtr(c)[i])));
            worst = std::max(worst, static_cast<double>(std::abs(fast.getReadChannelPtr(c)[i] -
                                                                 plain.getReadChannelPtr(c)[i] * scale)));
        }
        // The bound is relative to each channel's peak, so it does not depend on the level of the
        // magnitude.
        EXPECT_LT(worst, 2e-5 * peak) << "speaker " << c << ", peak " << peak;
    }
}

} // namespace
} // namespace phase_randomization_test
