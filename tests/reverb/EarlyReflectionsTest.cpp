#include "core/AudioFormat.h"
#include "core/FirFilter.h"
#include "core/NoiseGenerator.h"
#include "reverb/BaseLateReverb.h"
#include "reverb/EarlyReflections.h"
#include "reverb/FdnReverb.h"
#include "reverb/RandomReverb.h"
#include "reverb/ReverbParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace early_reflections_test
{
namespace
{

using namespace duvo::audio;
using S = SpeakerId;

std::vector<SpeakerId> const mono{S::Mono};
std::vector<SpeakerId> const stereo{S::Left, S::Right};
std::vector<SpeakerId> const surround51{S::Left,         S::Right,        S::Center, S::LowFrequencyEffects,
                                        S::LeftSurround, S::RightSurround};
std::vector<SpeakerId> const immersive714{
    S::Left,     S::Right,     S::Center,       S::LowFrequencyEffects, S::LeftSurround, S::RightSurround,
    S::SideLeft, S::SideRight, S::TopFrontLeft, S::TopFrontRight,       S::TopRearLeft,  S::TopRearRight};

namespace Id = ReverbParameterId;
constexpr int panXId = ReverbParameterTable::earlyReflectionsPanningBase + PanningParameters::panXOffset;

AudioFormat formatOf(std::vector<SpeakerId> const& speakers, double sampleRate)
{
    AudioFormat f;
    f.speakerIds = speakers;
    f.sampleRate = sampleRate;
    f.updateSpeakerDescriptions();
    return f;
}

// A late reverb with a known onset: over its minimum length every full-range pair gets its noise scaled by
// 0.05, and every row, low-frequency ones included, starts with `marker`. It keeps the noise it was given.
class TestLateReverb : public BaseLateReverb
{
public:
    TestLateReverb(AudioFormat const& in, AudioFormat const& out, int minimumLength = 0, float marker = 0.0f)
        : minimumLength(minimumLength), marker(marker)
    {
        setFormat(in, out);
    }

    int getMinimumEarlyReflectionLength() const override { return minimumLength; }

    std::vector<Signal32> getEarlyReflectionsIRs(std::vector<Signal32> const& noise) override
    {
        receivedNoise = noise;
        std::vector<Signal32> onset;
        for (Signal32 const& n : noise)
        {
            Signal32 r(n.getNumOfChannels(), n.getNumOfSamples(), 0.0f);
            for (int c = 0; c < n.getNumOfChannels(); ++c)
            {
                float* row = r.getWriteChannelPtr(c);
                for (int t = 0; t < std::min(minimumLength, n.getNumOfSamples()); ++t)
                    row[t] = 0.05f * n.getReadChannelPtr(c)[t];
                if (n.getNumOfSamples() > 0)
                    row[0] += marker;
            }
            onset.push_back(r);
        }
        return onset;
    }

    int minimumLength;
    float marker;
    std::vector<Signal32> receivedNoise;
};

struct ReflectionSetup
{
    ReflectionSetup(std::vector<SpeakerId> input, std::vector<SpeakerId> output, double sampleRate, int type,
                    float roomSize, int minimumLength = 0, float marker = 0.0f,
                    std::vector<std::pair<int, float>> values = {})
        : input(std::move(input)), output(std::move(output)), sampleRate(sampleRate), type(type),
          roomSize(roomSize), minimumLength(minimumLength), marker(marker), values(std::move(values))
    {
    }

    std::vector<SpeakerId> input;
    std::vector<SpeakerId> output;
    double sampleRate;
    int type;
    float roomSize;
    int minimumLength;
    float marker;
    std::vector<std::pair<int, float>> values;
};

struct Built
{
    std::unique_ptr<TestLateReverb> lateReverb;
    std::shared_ptr<EarlyReflections> reflections;
};

Built build(ReflectionSetup const& s)
{
    AudioFormat const in = formatOf(s.input, s.sampleRate);
    AudioFormat const out = formatOf(s.output, s.sampleRate);
    Built b;
    b.lateReverb = std::make_unique<TestLateReverb>(in, out, s.minimumLength, s.marker);
    b.reflections = std::make_shared<EarlyReflections>();
    b.reflections->setLateReverb(b.lateReverb.get());
    b.reflections->setParameterValue(Id::earlyReflectionsType, static_cast<float>(s.type), nullptr, false);
    b.reflections->setParameterValue(Id::roomSize, s.roomSize, nullptr, false);
    for (auto [id, value] : s.values)
        b.reflections->setParameterValue(id, value, nullptr, false);
    EXPECT_TRUE(b.reflections->setFormat(in, out));
    return b;
}

Signal32 noiseSignal(int channels, int samples, unsigned seed)
{
    NoiseGenerator g;
    g.initializeGaussian(channels, 1.0f, 0.0f, seed);
    return g.generate(samples);
}

bool isSilent(Signal32 const& s, int channel)
{
    float const* p = s.getReadChannelPtr(channel);
    return std::all_of(p, p + s.getNumOfSamples(), [](float v) { return v == 0.0f; });
}

// Output o at time t of the summed convolution of x with the responses, in double precision.
std::vector<std::vector<double>> bruteForce(std::vector<Signal32> const& responses, Signal32 const& x)
{
    int const n = x.getNumOfSamples();
    std::vector<std::vector<double>> y(responses.size(),
                                       std::vector<double>(static_cast<std::size_t>(n), 0.0));
    for (std::size_t o = 0; o < responses.size(); ++o)
        for (int i = 0; i < x.getNumOfChannels(); ++i)
        {
            float const* h = responses[o].getReadChannelPtr(i);
            float const* in = x.getReadChannelPtr(i);
            int const taps = responses[o].getNumOfSamples();
            for (int t = 0; t < n; ++t)
            {
                double acc = 0.0;
                for (int j = 0; j <= std::min(t, taps - 1); ++j)
                    acc += static_cast<double>(h[j]) * in[t - j];
                y[o][static_cast<std::size_t>(t)] += acc;
            }
        }
    return y;
}

TEST(EarlyReflections, OwnsTheEarlyReflectionParametersUnderTheEngineIds)
{
    EarlyReflections er;
    ASSERT_EQ(er.getNumOfParameters(), 93);
    for (int id = 0; id < 93; ++id)
        EXPECT_EQ(er.hasParameter(id), id == 4 || id == 7 || id == 8 || id == 10 || id >= 87) << "id " << id;
    EXPECT_EQ(er.getParameterDescription(4).name, "EarlyReflectionsLevel");
    EXPECT_EQ(er.getParameterDescription(8).name, "ReverbTime");
    EXPECT_EQ(er.getParameterDescription(87).name, "ER Left/Right Pan");
    EXPECT_EQ(
        er.formatParameterValue(Id::earlyReflectionsType, er.getParameterValue(Id::earlyReflectionsType)),
        "Wide (medium)");
    EXPECT_EQ(er.getNumOfSamplesInIR(), 0);
}

struct LengthCase
{
    int type;
    float roomSize;
    double sampleRate;
    int minimumLength;
    int expected;
};

TEST(EarlyReflections, ResponseLengthCoversEveryBurstAndTheLateOnset)
{
    LengthCase const cases[] = {
        // "Wide (medium)" and "Room" at 48 kHz for the smallest, default and largest room; several
        // of these sit exactly on a whole sample.
        {12, 0, 48000, 0, 2045},
        {12, 40, 48000, 0, 6635},
        {12, 100, 48000, 0, 16560},
        {0, 0, 48000, 0, 2124},
        {0, 40, 48000, 0, 7170},
        {0, 100, 48000, 0, 18540},
        // Other rates scale the same arrival times.
        {12, 0, 44100, 0, 1879},
        {12, 100, 44100, 0, 15215},
        {12, 100, 96000, 0, 33120},
        {0, 0, 96000, 0, 4248},
        {0, 100, 96000, 0, 37080},
        // A late onset longer than every burst sets the length exactly.
        {12, 40, 48000, 9000, 9000},
        {12, 40, 48000, 6635, 6635},
        {12, 40, 48000, 6634, 6635},
    };
    for (LengthCase const& c : cases)
    {
        Built b = build({mono, mono, c.sampleRate, c.type, c.roomSize, c.minimumLength});
        EXPECT_EQ(b.reflections->getNumOfSamplesInIR(), c.expected)
            << "type " << c.type << " room " << c.roomSize << " rate " << c.sampleRate;
        for (Signal32 const& r : b.reflections->getImpulseResponses())
            EXPECT_EQ(r.getNumOfSamples(), c.expected);
    }
}

TEST(EarlyReflections, IdenticalBuildsGiveIdenticalResponses)
{
    ReflectionSetup const s{surround51, surround51, 48000.0, 4, 60.0f, 3000, 0.0f, {{panXId, 30.0f}}};
    Built a = build(s);
    Built b = build(s);
    auto const& ra = a.reflections->getImpulseResponses();
    auto const& rb = b.reflections->getImpulseResponses();
    ASSERT_EQ(ra.size(), 6u);
    ASSERT_EQ(rb.size(), 6u);
    for (std::size_t o = 0; o < ra.size(); ++o)
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(std::equal(ra[o].getReadChannelPtr(i),
                                   ra[o].getReadChannelPtr(i) + ra[o].getNumOfSamples(),
                                   rb[o].getReadChannelPtr(i)))
                << "output " << o << " input " << i;

    // Rebuilding the same object in place gives the same responses again.
    Signal32 const first = ra[0];
    a.reflections->setFormat(formatOf(surround51, 48000.0), formatOf(surround51, 48000.0));
    EXPECT_TRUE(std::equal(first.getReadChannelPtr(0), first.getReadChannelPtr(0) + first.getNumOfSamples(),
                           a.reflections->getImpulseResponses()[0].getReadChannelPtr(0)));
}

// Two builds on one of the engine's late reverbs (stereo to 5.1, defaults, 48 kHz); returns the length.
template <typename Late> int expectRepeatableBuildsWithoutLowFrequencyReflections()
{
    AudioFormat const in = formatOf(stereo, 48000.0);
    AudioFormat const out = formatOf(surround51, 48000.0);
    Late late;
    late.setFormat(in, out);
    EarlyReflections a;
    EarlyReflections b;
    for (EarlyReflections* er : {&a, &b})
    {
        er->setLateReverb(&late);
        EXPECT_TRUE(er->setFormat(in, out));
    }
    auto const& ra = a.getImpulseResponses();
    auto const& rb = b.getImpulseResponses();
    EXPECT_EQ(ra.size(), 6u);
    for (std::size_t o = 0; o < ra.size(); ++o)
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_TRUE(std::equal(ra[o].getReadChannelPtr(i),
                                   ra[o].getReadChannelPtr(i) + ra[o].getNumOfSamples(),
                                   rb[o].getReadChannelPtr(i)))
                << "output " << o << " input " << i;
            EXPECT_EQ(isSilent(ra[o], i), o == 3) << "output " << o << " input " << i;
        }
    return a.getNumOfSamplesInIR();
}

TEST(EarlyReflections, BuildsOnTheEngineLateReverbs)
{
    // The network reverb adds no onset: the reflections set the length.
    EXPECT_EQ(expectRepeatableBuildsWithoutLowFrequencyReflections<FdnReverb>(), 6635);
    // The spectral reverb's onset needs one hop and one frame (2400 + 9600 samples at 48 kHz).
    EXPECT_EQ(expectRepeatableBuildsWithoutLowFrequencyReflections<RandomReverb>(), 12000);
}

TEST(EarlyReflections, NoiseIsTheSeededNoiseThroughTheCentredEqualiser)
{
    // Seed 0, one block of every input channel per output in order, each through the late reverb's
    // equaliser (2048 taps at 48 kHz) without delay: the same as the offline convolution, centred.
    Built b = build({stereo, stereo, 48000.0, 12, 40.0f});
    int const length = b.reflections->getNumOfSamplesInIR();
    NoiseGenerator generator;
    generator.initializeGaussian(2, 1.0f, 0.0f, 0);
    FirFilter equalizer(b.lateReverb->createEqualizerImpulseResponse(2, 2048));
    ASSERT_EQ(b.lateReverb->receivedNoise.size(), 2u);
    for (int o = 0; o < 2; ++o)
    {
        Signal32 const expected = equalizer.applyDirectly(generator.generate(length), false, -1);
        Signal32 const& got = b.lateReverb->receivedNoise[static_cast<std::size_t>(o)];
        ASSERT_EQ(got.getNumOfSamples(), length);
        for (int i = 0; i < 2; ++i)
            for (int t = 0; t < length; ++t)
                ASSERT_NEAR(got.getReadChannelPtr(i)[t], expected.getReadChannelPtr(i)[t], 1e-5)
                    << "output " << o << " input " << i << " sample " << t;
    }
}

TEST(EarlyReflections, OutputIsTheSummedConvolutionOfTheResponses)
{
    struct Case
    {
        std::string name;
        ReflectionSetup setup;
    };
    Case const cases[] = {
        // The low-frequency output carries only the onset's marker: active, but without reflections.
        {"stereo to 5.1", {stereo, surround51, 48000.0, 0, 0.0f, 700, 0.25f}},
        // Low-frequency output and input carry nothing and are left out of the convolution.
        {"5.1 to 5.1", {surround51, surround51, 48000.0, 11, 0.0f, 0, 0.0f}},
    };
    for (Case const& c : cases)
    {
        Built b = build(c.setup);
        EarlyReflections& er = *b.reflections;
        int const numIn = static_cast<int>(c.setup.input.size());
        int const numOut = static_cast<int>(c.setup.output.size());

        // Primed with a history, then a stream in blocks of changing length (512 uses a block partition).
        int const historyLength = 400;
        int const blocks[] = {300, 512, 77, 611};
        int total = historyLength;
        for (int n : blocks)
            total += n;
        Signal32 const x = noiseSignal(numIn, total, 7);
        er.setDelayLine(x.extractSection(0, historyLength));
        std::vector<std::vector<double>> const expected = bruteForce(er.getImpulseResponses(), x);

        int position = historyLength;
        double worst = 0.0;
        double peak = 0.0;
        for (int n : blocks)
        {
            Signal32 const y = er.process(x.extractSection(position, n), false);
            ASSERT_EQ(y.getNumOfChannels(), numOut);
            ASSERT_EQ(y.getNumOfSamples(), n);
            for (int o = 0; o < numOut; ++o)
                for (int t = 0; t < n; ++t)
                {
                    double const want =
                        expected[static_cast<std::size_t>(o)][static_cast<std::size_t>(position + t)];
                    worst = std::max(worst, std::abs(y.getReadChannelPtr(o)[t] - want));
                    peak = std::max(peak, std::abs(want));
                }
            position += n;
        }
        EXPECT_GT(peak, 1e-3) << c.name;
        EXPECT_LT(worst, 1e-5 * std::max(peak, 1.0)) << c.name;
    }
}

// Every model in the smallest and the largest room, in one output layout at one rate: each builds, keeps
// its length across layouts (checked against mono), leaves only the low-frequency output without
// reflections and plays a short block. The surround layouts are fed from stereo, which already reaches
// every distance between speakers (left to right, front to rear); a full 7.1.4 input is built below.
struct MatrixCase
{
    std::vector<SpeakerId> const* input;
    std::vector<SpeakerId> const* output;
    double sampleRate;
};

void PrintTo(MatrixCase const& c, std::ostream* os)
{
    *os << c.input->size() << " to " << c.output->size() << " channels at " << c.sampleRate << " Hz";
}

class EarlyReflectionsMatrix : public ::testing::TestWithParam<MatrixCase>
{
};

TEST_P(EarlyReflectionsMatrix, EveryModelBuildsAndRuns)
{
    MatrixCase const& c = GetParam();
    std::vector<SpeakerId> const& speakers = *c.output;
    int const channels = static_cast<int>(speakers.size());
    Signal32 const block = noiseSignal(static_cast<int>(c.input->size()), 32, 3);
    for (float room : {0.0f, 100.0f})
        for (int type = 0; type < 15; ++type)
        {
            SCOPED_TRACE("type " + std::to_string(type) + " room " + std::to_string(room));
            Built b = build({*c.input, speakers, c.sampleRate, type, room});
            EarlyReflections& er = *b.reflections;
            if (channels > 1)
            {
                Built reference = build({mono, mono, c.sampleRate, type, room});
                ASSERT_EQ(er.getNumOfSamplesInIR(), reference.reflections->getNumOfSamplesInIR());
            }
            Signal32 const y = er.process(block, false);
            ASSERT_EQ(y.getNumOfChannels(), channels);
            ASSERT_EQ(y.getNumOfSamples(), 32);
            for (int o = 0; o < channels; ++o)
            {
                bool const lfe = speakers[static_cast<std::size_t>(o)] == S::LowFrequencyEffects;
                float const* p = y.getReadChannelPtr(o);
                ASSERT_TRUE(
                    std::all_of(p, p + y.getNumOfSamples(), [](float v) { return std::isfinite(v); }));
                ASSERT_EQ(isSilent(er.getImpulseResponses()[static_cast<std::size_t>(o)], 0), lfe)
                    << "output " << o;
            }
        }
}

std::vector<MatrixCase> matrixCases()
{
    std::vector<MatrixCase> cases;
    for (double fs : {44100.0, 48000.0, 96000.0})
    {
        cases.push_back({&mono, &mono, fs});
        cases.push_back({&stereo, &stereo, fs});
        cases.push_back({&stereo, &surround51, fs});
        cases.push_back({&stereo, &immersive714, fs});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(LayoutRate, EarlyReflectionsMatrix, ::testing::ValuesIn(matrixCases()),
                         [](::testing::TestParamInfo<MatrixCase> const& info)
                         {
                             return std::to_string(info.param.input->size()) + "to" +
                                    std::to_string(info.param.output->size()) + "ch_" +
                                    std::to_string(static_cast<int>(info.param.sampleRate)) + "Hz";
                         });

TEST(EarlyReflections, FullImmersiveLayoutAtTheLongestResponse)
{
    // "Outdoor" in the largest room at 96 kHz has the longest response of all; every one of the 144
    // speaker pairs is built.
    Built b = build({immersive714, immersive714, 96000.0, 7, 100.0f});
    EarlyReflections& er = *b.reflections;
    EXPECT_EQ(er.getNumOfSamplesInIR(),
              build({mono, mono, 96000.0, 7, 100.0f}).reflections->getNumOfSamplesInIR());
    auto const& responses = er.getImpulseResponses();
    ASSERT_EQ(responses.size(), 12u);
    for (int o = 0; o < 12; ++o)
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(isSilent(responses[static_cast<std::size_t>(o)], i), o == 3 || i == 3)
                << "output " << o << " input " << i;
    Signal32 const y = er.process(noiseSignal(12, 32, 4), false);
    ASSERT_EQ(y.getNumOfChannels(), 12);
    EXPECT_TRUE(isSilent(y, 3));
}

TEST(EarlyReflections, LowFrequencySpeakersGetOnlyTheLateOnset)
{
    float const marker = 0.25f;
    Built b = build({surround51, surround51, 48000.0, 1, 50.0f, 500, marker});
    auto const& responses = b.reflections->getImpulseResponses();
    ASSERT_EQ(responses.size(), 6u);
    int const length = b.reflections->getNumOfSamplesInIR();
    // The low-frequency output: exactly the onset, which is the marker alone (its noise is silence).
    for (int i = 0; i < 6; ++i)
    {
        float const* row = responses[3].getReadChannelPtr(i);
        EXPECT_EQ(row[0], marker);
        EXPECT_TRUE(std::all_of(row + 1, row + length, [](float v) { return v == 0.0f; })) << "input " << i;
    }
    // The low-frequency input's row of every response is exactly the onset too.
    for (int o = 0; o < 6; ++o)
    {
        float const* row = responses[static_cast<std::size_t>(o)].getReadChannelPtr(3);
        EXPECT_EQ(row[0], marker);
        EXPECT_TRUE(std::all_of(row + 1, row + length, [](float v) { return v == 0.0f; })) << "output " << o;
    }
    // The full-range pairs do get reflections beyond the onset.
    float const* row = responses[0].getReadChannelPtr(1);
    EXPECT_TRUE(std::any_of(row + 500, row + length, [](float v) { return v != 0.0f; }));

    // Without an onset the low-frequency output stays silent while playing.
    Built silentOnset = build({surround51, surround51, 48000.0, 1, 50.0f});
    Signal32 const y = silentOnset.reflections->process(noiseSignal(6, 256, 5), false);
    EXPECT_TRUE(isSilent(y, 3));
    EXPECT_FALSE(isSilent(y, 0));
}

TEST(EarlyReflections, AnOutputWithoutGainGetsNoReflections)
{
    // Panned fully right: the left speaker's gain is 0; the level at -48 dB still leaves the right one.
    Built b = build({stereo,
                     stereo,
                     48000.0,
                     6,
                     40.0f,
                     0,
                     0.0f,
                     {{panXId, 100.0f}, {Id::earlyReflectionsBoost, -48.0f}}});
    auto const& responses = b.reflections->getImpulseResponses();
    EXPECT_TRUE(isSilent(responses[0], 0));
    EXPECT_TRUE(isSilent(responses[0], 1));
    EXPECT_FALSE(isSilent(responses[1], 0));
    Signal32 const y = b.reflections->process(noiseSignal(2, 300, 9), false);
    EXPECT_TRUE(isSilent(y, 0));
    EXPECT_FALSE(isSilent(y, 1));
}

TEST(EarlyReflections, MonoKeepsOnlyReflectionsThatFavourTheSameSpeaker)
{
    // "Wide (medium)" in the smallest room: Hann bursts of 288 samples at 3, 6 and 9 ms (144, 288, 432).
    // The 6 ms reflection has lateral -1 and vanishes between one speaker and itself, so where the other
    // two do not reach (432, the start of the 9 ms burst) the response is exactly zero.
    Built b = build({mono, mono, 48000.0, 12, 0.0f});
    Signal32 const& response = b.reflections->getImpulseResponses()[0];
    Signal32 const& noise = b.lateReverb->receivedNoise[0];
    float const* r = response.getReadChannelPtr(0);
    float const* n = noise.getReadChannelPtr(0);
    EXPECT_EQ(r[432], 0.0f);
    EXPECT_EQ(r[143], 0.0f);
    EXPECT_NE(r[288], 0.0f);
    // At the peak of the first burst the amplitude is 0.01 * sqrt(2) * 0.5 times the decay over 3 ms
    // (reverb time 2 s, raised to cancel the unit gain: no raise) at level 0 dB.
    // The burst's mean and slope are taken out along its window, which leaves the burst's projection on its
    // noise within several percent of the amplitude.
    double const decay = std::pow(1000.0, -3.0 / 2000.0);
    double along = 0.0;
    double norm = 0.0;
    for (int j = 144; j < 432; ++j)
    {
        double const window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (j - 144) / 288.0);
        along += static_cast<double>(r[j]) * n[j] * window;
        norm += static_cast<double>(n[j]) * n[j] * window * window;
    }
    EXPECT_NEAR(along / norm, decay * 0.01 * std::sqrt(2.0) * 0.5,
                0.06 * decay * 0.01 * std::sqrt(2.0) * 0.5);
}

// Sum of a response row against its magnitude sum.
double relativeDc(Signal32 const& response, int channel)
{
    float const* p = response.getReadChannelPtr(channel);
    double sum = 0.0;
    double magnitude = 0.0;
    for (int t = 0; t < response.getNumOfSamples(); ++t)
    {
        sum += p[t];
        magnitude += std::abs(p[t]);
    }
    return magnitude > 0.0 ? std::abs(sum) / magnitude : 0.0;
}

TEST(EarlyReflections, ResponsesCarryNoDc)
{
    // Windowed noise has a random mean: left in every burst, it adds DC and rumble to the reflections
    // whatever the output's low cut. Every full-range row sums to nothing, with a late onset (the test's
    // plain noise) or without one, for exponential and Hann bursts.
    for (int const type : {0, 5, 12})
        for (int const minimumLength : {0, 3000})
        {
            Built b = build({stereo, surround51, 48000.0, type, 40.0f, minimumLength});
            auto const& responses = b.reflections->getImpulseResponses();
            for (std::size_t o = 0; o < responses.size(); ++o)
                for (int i = 0; i < 2; ++i)
                    EXPECT_LT(relativeDc(responses[o], i), 1e-4)
                        << "type " << type << ", onset " << minimumLength << ", output " << o << ", input "
                        << i;
        }
    // The spectral reverb's own onset too.
    AudioFormat const format = formatOf(stereo, 48000.0);
    RandomReverb late;
    late.setFormat(format, format);
    EarlyReflections reflections;
    reflections.setLateReverb(&late);
    ASSERT_TRUE(reflections.setFormat(format, format));
    for (std::size_t o = 0; o < 2; ++o)
        for (int i = 0; i < 2; ++i)
            EXPECT_LT(relativeDc(reflections.getImpulseResponses()[o], i), 1e-4)
                << "output " << o << ", input " << i;
}

TEST(EarlyReflections, RefusesUnequalRatesAndSilencesWhenBypassed)
{
    EarlyReflections er;
    TestLateReverb late(formatOf(stereo, 48000.0), formatOf(stereo, 48000.0));
    er.setLateReverb(&late);
    EXPECT_FALSE(er.setFormat(formatOf(stereo, 44100.0), formatOf(stereo, 48000.0)));
    EXPECT_FALSE(er.setFormat(formatOf({}, 48000.0), formatOf(stereo, 48000.0)));
    EXPECT_EQ(er.getNumOfSamplesInIR(), 0);
    ASSERT_TRUE(er.setFormat(formatOf(stereo, 48000.0), formatOf(surround51, 48000.0)));
    Signal32 const y = er.process(noiseSignal(2, 100, 1), true);
    ASSERT_EQ(y.getNumOfChannels(), 6);
    ASSERT_EQ(y.getNumOfSamples(), 100);
    for (int o = 0; o < 6; ++o)
        EXPECT_TRUE(isSilent(y, o));

    // A format without a rate builds a response of one sample and stays silent.
    TestLateReverb unrated(formatOf(stereo, 0.0), formatOf(stereo, 0.0));
    er.setLateReverb(&unrated);
    ASSERT_TRUE(er.setFormat(formatOf(stereo, 0.0), formatOf(stereo, 0.0)));
    EXPECT_EQ(er.getNumOfSamplesInIR(), 1);
    Signal32 const z = er.process(noiseSignal(2, 100, 1), false);
    EXPECT_TRUE(isSilent(z, 0));
}

TEST(EarlyReflections, BuildsWithoutALateReverb)
{
    // No onset and no equaliser: the reflections alone, at their own length.
    EarlyReflections er;
    ASSERT_TRUE(er.setFormat(formatOf(stereo, 48000.0), formatOf(stereo, 48000.0)));
    EXPECT_EQ(er.getNumOfSamplesInIR(), 6635);
    EXPECT_FALSE(isSilent(er.getImpulseResponses()[0], 0));
    EXPECT_FALSE(isSilent(er.process(noiseSignal(2, 1000, 2), false), 1)); // the first burst starts at 374
}

} // namespace
} // namespace early_reflections_test
