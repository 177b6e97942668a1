/*
 * Checks BaseLateReverb's shared behaviour through a subclass that adds nothing of its own. It
 * verifies that the reverb holds the engine table's shared parameters with the table's
 * descriptions and defaults. It also checks that the equaliser response combines the output and
 * input blocks while ignoring the decay block and any switched-off band, reading each response
 * from channel 0 of getEqFrequencyResponse. The FIR from createEqualizerImpulseResponse must be
 * centred, symmetric and copied to every channel, with a spectrum that matches that response, also
 * at odd and one-tap lengths.
 */
#include "core/AudioFormat.h"
#include "core/FourierTransform.h"
#include "core/MathEx.h"
#include "reverb/BaseLateReverb.h"
#include "reverb/ReverbParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace base_late_reverb_test
{
namespace
{

using namespace duvo::audio;
namespace Id = ReverbParameterId;
using Eq = EqualizerParameters;
// Bases of the three equaliser blocks; adding an EqualizerParameters slot to a base gives the
// parameter id of that band setting.
constexpr int decayEq = ReverbParameterTable::decayEqualizerBase;
constexpr int outputEq = ReverbParameterTable::outputEqualizerBase;
constexpr int inputEq = ReverbParameterTable::inputEqualizerBase;

// The smallest concrete late reverb: only the base behaviour is under test.
class SilentLateReverb : public BaseLateReverb
{
public:
    // Input and output share one two-channel format at the given rate, and the equaliser's
    // frequencies are taken relative to that rate.
    explicit SilentLateReverb(double sampleRate = 48000.0)
    {
        AudioFormat format;
        format.createDefaultChannelMapping(2);
        format.sampleRate = sampleRate;
        setFormat(format, format);
    }

    int getMinimumEarlyReflectionLength() const override { return 0; }
    std::vector<Signal32> getEarlyReflectionsIRs(std::vector<Signal32> const& irs) override { return irs; }

    void set(int id, float value) { setParameterValue(id, value, nullptr, false); }

    // Turns off all five band switches of the output and input equalisers; the decay equaliser is
    // left as it is, since the response ignores it.
    void switchEveryBandOff()
    {
        for (int base : {outputEq, inputEq})
            for (int slot : {Eq::lowCutEnableSlot, Eq::lowShelfEnableSlot, Eq::peakEnableSlot,
                             Eq::highShelfEnableSlot, Eq::highCutEnableSlot})
                set(base + slot, 0.0f);
    }
};

std::vector<float> logSpacedFrequencies(int count)
{
    std::vector<float> f;
    // The exponent i / (count - 1) runs from 0 to 1, so values go from 20 Hz to 20 x 1000 = 20
    // kHz; with 50 points the second is 20 x 1000^(1/49), about 23 Hz. The count must be at least
    // 2.
    for (int i = 0; i < count; ++i)
        f.push_back(20.0f * std::pow(1000.0f, static_cast<float>(i) / static_cast<float>(count - 1)));
    return f;
}

float decibelsAt(SilentLateReverb const& reverb, float frequency)
{
    Signal32 const r = reverb.getEqFrequencyResponse({frequency});
    // Magnitude to decibels: 1 / sqrt 2 gives -3.01 dB, the value the corner checks expect.
    return 20.0f * std::log10(r.getReadChannelPtr(0)[0]);
}

TEST(BaseLateReverb, HoldsTheSharedParametersOfTheEngineTable)
{
    SilentLateReverb reverb;
    ASSERT_EQ(reverb.getNumOfParameters(), ReverbParameterTable::panningBase);
    for (int id = 0; id < ReverbParameterTable::panningBase; ++id)
    {
        // Held ids are reverbTime through roomSize and everything from the decay equaliser's base
        // up to panningBase; the rest must report no parameter and are skipped.
        bool const shared = id >= Id::reverbTime && id <= Id::roomSize ? true : id >= decayEq;
        ASSERT_EQ(reverb.hasParameter(id), shared) << "id " << id;
        if (!shared)
            continue;
        ReverbParameterDeclaration const& row = ReverbParameterTable::getDeclaration(id);
        ParameterDescription const d = reverb.getParameterDescription(id);
        EXPECT_EQ(d.name, row.name) << "id " << id;
        EXPECT_EQ(d.unit, row.unit) << "id " << id;
        EXPECT_EQ(d.minValue, row.minValue) << "id " << id;
        EXPECT_EQ(d.maxValue, row.maxValue) << "id " << id;
        EXPECT_EQ(d.defaultValue, row.defaultValue) << "id " << id;
        EXPECT_EQ(reverb.getParameterValue(id), row.defaultValue) << "id " << id;
        EXPECT_EQ(d.decimals, row.decimals) << "id " << id;
        EXPECT_EQ(d.scale, static_cast<int>(row.scale)) << "id " << id;
        EXPECT_EQ(d.discrete, row.kind != ReverbParameterKind::Float) << "id " << id;
    }
    EXPECT_EQ(reverb.getParameterDescription(inputEq + Eq::lowCutEnableSlot).name, "In-EQ Low Cut Enable");
}

TEST(BaseLateReverb, EverythingOffIsFlatAndTheFirIsACentredImpulse)
{
    SilentLateReverb reverb;
    reverb.switchEveryBandOff();
    // The decay equaliser never shapes this response.
    reverb.set(decayEq + Eq::highCutEnableSlot, 1.0f);
    // A decay high cut at 100 Hz would pull most test frequencies far down, so an exact 1.0 at all
    // 50 points shows the decay block is ignored.
    reverb.set(decayEq + Eq::highCutFrequencySlot, 100.0f);

    Signal32 const response = reverb.getEqFrequencyResponse(logSpacedFrequencies(50));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(response.getReadChannelPtr(0)[i], 1.0f) << "frequency " << i;

    int const n = 512;
    // With every band off, the taps are expected to form a unit impulse at n / 2 = 256 in each of
    // the three channels.
    Signal32 const fir = reverb.createEqualizerImpulseResponse(3, n);
    ASSERT_EQ(fir.getNumOfChannels(), 3);
    ASSERT_EQ(fir.getNumOfSamples(), n);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(fir.getReadChannelPtr(c)[i], i == n / 2 ? 1.0f : 0.0f, 1e-6f)
                << "channel " << c << " tap " << i;
}

TEST(BaseLateReverb, CutsAreThreeDecibelsDownAtTheirCorner)
{
    struct Case
    {
        std::string name;
        int enableId;
        float corner;
        float slope;
        float passband; // a frequency well inside the pass band
        float stopband; // two octaves into the stop band
    };
    // For the first case, a 24 dB slope at 200 Hz should read -3.01 dB at 200 Hz, 0 dB at 5 kHz
    // and -2 x 24 = -48 dB, within 0.5, at 50 Hz.
    std::vector<Case> const cases{
        {"EQ low cut", outputEq + Eq::lowCutEnableSlot, 200.0f, 24.0f, 5000.0f, 50.0f},
        {"EQ high cut", outputEq + Eq::highCutEnableSlot, 3500.0f, 12.0f, 100.0f, 14000.0f},
        {"In-EQ low cut", inputEq + Eq::lowCutEnableSlot, 1000.0f, 12.0f, 15000.0f, 250.0f},
        {"In-EQ high cut", inputEq + Eq::highCutEnableSlot, 8000.0f, 36.0f, 200.0f, 32000.0f},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        SilentLateReverb reverb;
        reverb.switchEveryBandOff();
        reverb.set(c.enableId, 1.0f);
        // The corner frequency and the slope follow the switch in both cuts.
        reverb.set(c.enableId + Eq::lowCutFrequencySlot - Eq::lowCutEnableSlot, c.corner);
        reverb.set(c.enableId + Eq::lowCutSlopeSlot - Eq::lowCutEnableSlot, c.slope);
        EXPECT_NEAR(decibelsAt(reverb, c.corner), -3.01f, 0.02f);
        EXPECT_NEAR(decibelsAt(reverb, c.passband), 0.0f, 0.05f);
        // Two octaves out the slope has nearly taken over.
        EXPECT_NEAR(decibelsAt(reverb, c.stopband), -2.0f * c.slope, 0.5f);
    }
}

TEST(BaseLateReverb, InputEqualiserCountsOnlyWhenSwitchedOn)
{
    SilentLateReverb reverb;
    std::vector<float> const frequencies = logSpacedFrequencies(40);
    // By default only the output equaliser's high cut (3500 Hz, second order) is on.
    EXPECT_NEAR(decibelsAt(reverb, 3500.0f), -3.01f, 0.02f);
    Signal32 const before = reverb.getEqFrequencyResponse(frequencies);
    // Moving the frequency of a switched-off band must leave every value bit for bit unchanged,
    // hence exact equality below.
    reverb.set(inputEq + Eq::highCutFrequencySlot, 100.0f); // its switch still off
    Signal32 const after = reverb.getEqFrequencyResponse(frequencies);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(after.getReadChannelPtr(0)[i], before.getReadChannelPtr(0)[i]);

    // Shelves and peaks of opposite gain in the two blocks cancel.
    reverb.switchEveryBandOff();
    // EQ low shelf +6 dB, In-EQ low shelf -6 dB, EQ peak +9 dB at 2 kHz, In-EQ peak -9 dB at 2 kHz.
    reverb.set(outputEq + Eq::lowShelfEnableSlot, 1.0f);
    reverb.set(outputEq + Eq::lowShelfGainSlot, 6.0f);
    reverb.set(inputEq + Eq::lowShelfEnableSlot, 1.0f);
    reverb.set(inputEq + Eq::lowShelfGainSlot, -6.0f);
    reverb.set(outputEq + Eq::peakEnableSlot, 1.0f);
    reverb.set(outputEq + Eq::peakGainSlot, 9.0f);
    reverb.set(inputEq + Eq::peakEnableSlot, 1.0f);
    reverb.set(inputEq + Eq::peakGainSlot, -9.0f);
    // Magnitudes multiply, so +6 dB and then -6 dB at the same frequency give 10^(6/20) x
    // 10^(-6/20) = 1, expected within 1e-5 at all 40 points.
    Signal32 const cancelled = reverb.getEqFrequencyResponse(frequencies);
    for (int i = 0; i < 40; ++i)
        EXPECT_NEAR(cancelled.getReadChannelPtr(0)[i], 1.0f, 1e-5f);
    EXPECT_NEAR(decibelsAt(reverb, 20.0f), 0.0f, 1e-4f);
    // Either block alone shapes the response.
    reverb.set(inputEq + Eq::lowShelfGainSlot, 0.0f);
    reverb.set(inputEq + Eq::peakGainSlot, 0.0f);
    // With the input block at 0 dB, only the output shelf and peak remain: +6 dB at 20 Hz, deep in
    // the low shelf, and +9 dB at 2 kHz.
    EXPECT_NEAR(decibelsAt(reverb, 20.0f), 6.0f, 0.15f);
    EXPECT_NEAR(decibelsAt(reverb, 2000.0f), 9.0f, 0.15f);
}

TEST(BaseLateReverb, FirIsSymmetricAndMatchesTheMagnitudeResponse)
{
    // At 48 kHz and 1024 taps the spectrum's bins lie 48000 / 1024 = 46.875 Hz apart, the spacing
    // used below.
    SilentLateReverb reverb(48000.0);
    // EQ low cut and peak, In-EQ high shelf.
    reverb.set(outputEq + Eq::lowCutEnableSlot, 1.0f);
    reverb.set(outputEq + Eq::lowCutFrequencySlot, 150.0f);
    reverb.set(outputEq + Eq::lowCutSlopeSlot, 18.0f);
    reverb.set(outputEq + Eq::peakEnableSlot, 1.0f);
    reverb.set(outputEq + Eq::peakFrequencySlot, 1200.0f);
    reverb.set(outputEq + Eq::peakGainSlot, 7.5f);
    reverb.set(inputEq + Eq::highShelfEnableSlot, 1.0f);
    reverb.set(inputEq + Eq::highShelfFrequencySlot, 6000.0f);
    reverb.set(inputEq + Eq::highShelfGainSlot, -4.5f);

    int const n = 1024;
    Signal32 const fir = reverb.createEqualizerImpulseResponse(2, n);
    ASSERT_EQ(fir.getNumOfChannels(), 2);
    ASSERT_EQ(fir.getNumOfSamples(), n);
    float const* h = fir.getReadChannelPtr(0);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(fir.getReadChannelPtr(1)[i], h[i]) << "tap " << i;
    float const peak = fir.getAbs(0);
    EXPECT_EQ(std::fabs(h[n / 2]), peak); // centred: the filter delays by n / 2 samples
    for (int j = 1; j < n / 2; ++j)
        ASSERT_NEAR(h[n / 2 + j], h[n / 2 - j], 1e-6f * peak) << "offset " << j;

    // The taps' spectrum, bin k at k * 46.875 Hz, is the response the FIR was made from.
    FourierTransform transform(n);
    // Centring only delays by n / 2 samples, which multiplies bin k by (-1)^k, so the magnitudes
    // compare directly with the zero-delay response.
    ComplexSignal32 const spectrum = transform.forwardReal(fir.extractChannels(0, 1));
    std::vector<float> frequencies;
    for (int k = 0; k <= n / 2; ++k)
        frequencies.push_back(static_cast<float>(k) * 46.875f);
    Signal32 const expected = reverb.getEqFrequencyResponse(frequencies);
    for (int k = 0; k <= n / 2; ++k)
        ASSERT_NEAR(std::abs(spectrum.getReadChannelPtr(0)[k]), expected.getReadChannelPtr(0)[k], 2e-5f)
            << "bin " << k;
}

TEST(BaseLateReverb, OddAndTinyLengthsStayBounded)
{
    SilentLateReverb reverb;
    reverb.switchEveryBandOff();
    // With 33 taps the centre is 33 / 2 = 16 in integer division, and the last tap, 32, stays
    // zero.
    Signal32 const odd = reverb.createEqualizerImpulseResponse(1, 33);
    ASSERT_EQ(odd.getNumOfSamples(), 33);
    EXPECT_NEAR(odd.getReadChannelPtr(0)[16], 1.0f, 1e-6f);
    EXPECT_EQ(odd.getReadChannelPtr(0)[32], 0.0f);

    // With a single tap in two channels, the length is kept and the second channel's tap is
    // expected to be zero.
    Signal32 const one = reverb.createEqualizerImpulseResponse(2, 1);
    EXPECT_EQ(one.getNumOfSamples(), 1);
    EXPECT_EQ(one.getReadChannelPtr(1)[0], 0.0f);
}

} // namespace
} // namespace base_late_reverb_test
