#include "reverb/FdnReverb.h"
#include "ReverberationTestSupport.h"
#include "support/ParameterIds.h"

#include "core/MathEx.h"
#include "core/ScopedFlushToZero.h"
#include "reverb/DecayMeasurement.h"
#include "reverb/ReverbParameterTable.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace duvo::audio
{
namespace fdn_reverb_test
{
namespace
{

using Layout = std::vector<SpeakerId>;

Layout const mono{SpeakerId::Mono};
Layout const stereo{SpeakerId::Left, SpeakerId::Right};
Layout const quad{SpeakerId::Left, SpeakerId::Right, SpeakerId::LeftSurround, SpeakerId::RightSurround};
Layout const surround51{SpeakerId::Left,         SpeakerId::Right,
                        SpeakerId::Center,       SpeakerId::LowFrequencyEffects,
                        SpeakerId::LeftSurround, SpeakerId::RightSurround};

// Parameter ids of the late reverb.
namespace Id = duvo::test::ParameterId;
using Eq = EqualizerParameters;

using testing::makeFormat;

std::unique_ptr<FdnReverb> makeReverb(Layout const& in, Layout const& out, double sampleRate)
{
    auto reverb = std::make_unique<FdnReverb>();
    EXPECT_TRUE(reverb->setFormat(makeFormat(in, sampleRate), makeFormat(out, sampleRate)));
    return reverb;
}

void set(FdnReverb& reverb, int id, float value)
{
    reverb.setParameterValue(id, value, nullptr, false);
}

using testing::noiseSignal;

Signal32 impulse(int channels, int n, int channel)
{
    Signal32 s(channels, n, 0.0f);
    s.getWriteChannelPtr(channel)[0] = 1.0f;
    return s;
}

// Runs x through the reverb in consecutive blocks of the given sizes (the last one repeated until x is
// used up); returns one vector per output channel.
std::vector<std::vector<float>> run(FdnReverb& reverb, Signal32 const& x, std::vector<int> const& blockSizes)
{
    std::vector<std::vector<float>> out;
    int position = 0;
    std::size_t block = 0;
    while (position < x.getNumOfSamples())
    {
        int const n =
            std::min(blockSizes[std::min(block, blockSizes.size() - 1)], x.getNumOfSamples() - position);
        ++block;
        Signal32 const y = reverb.process(x.extractSection(position, n), false);
        out.resize(static_cast<std::size_t>(y.getNumOfChannels()));
        for (int c = 0; c < y.getNumOfChannels(); ++c)
            out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(),
                                                    y.getReadChannelPtr(c), y.getReadChannelPtr(c) + n);
        position += n;
    }
    return out;
}

double peak(std::vector<float> const& x)
{
    double p = 0.0;
    for (float v : x)
        p = std::max(p, static_cast<double>(std::abs(v)));
    return p;
}

class FdnReverbTest : public ::testing::Test
{
protected:
    ScopedFlushToZero flushToZero;
};

TEST_F(FdnReverbTest, DelayLengthsAtKnownRateAndRoomSize)
{
    // 48 kHz, Room Size 40 %: a mono network and a four-channel one (stereo into 5.1).
    auto const monoReverb = makeReverb(mono, mono, 48000.0);
    EXPECT_EQ(monoReverb->getDelayLength(0, 0), 4159);
    EXPECT_EQ(monoReverb->getDelayLength(0, 15), 8729);
    EXPECT_FLOAT_EQ(monoReverb->getBaseDelayTime(0), 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(monoReverb->getBaseDelayTime(15), 1.0f / 14.296875f);

    auto const wide = makeReverb(stereo, surround51, 48000.0);
    ASSERT_EQ(wide->getNumOfNetworkChannels(), 4);
    EXPECT_EQ(wide->getDelayLength(0, 0), 4159);
    EXPECT_EQ(wide->getDelayLength(1, 0), 4234);
    EXPECT_EQ(wide->getDelayLength(2, 0), 4197);
    EXPECT_EQ(wide->getDelayLength(3, 0), 4272);

    // Heard: an impulse comes back through the shortest line, not a sample earlier. (Before it the
    // output equaliser's FFT partitions may leave round-off of the order of 1e-9, never more.)
    auto const y = run(*monoReverb, impulse(1, 6000, 0), {512});
    double const loudest = peak(y[0]);
    for (int i = 0; i < 4159; ++i)
        ASSERT_LE(std::abs(y[0][static_cast<std::size_t>(i)]), 1e-6 * loudest) << "sample " << i;
    EXPECT_GT(peak(std::vector<float>(y[0].begin() + 4159, y[0].begin() + 4159 + 8)), 1e-2 * loudest);

    // Room Size scales every line: 100 % gives the room factor 5 instead of 2.6.
    set(*monoReverb, Id::roomSize, 100.0f);
    run(*monoReverb, Signal32(1, 1, 0.0f), {1});
    EXPECT_EQ(monoReverb->getDelayLength(0, 0),
              static_cast<int>(48000.0 * static_cast<double>(1.0f / 30.0f * 5.0f)));
}

TEST_F(FdnReverbTest, OutputDoesNotDependOnBlockSizes)
{
    // Stereo into 5.1 (four-channel network, both mixing stages). Blocks of random sizes, among them
    // exactly the shortest line, three times it plus one and an empty block. The output equaliser's
    // partitioned convolution rounds differently per block size, hence the tiny tolerance.
    unsigned const seed = 8;
    double const fs = 16000.0;
    Signal32 x(2, 24000, 0.0f);
    Signal32 const burst = noiseSignal(2, 4000, seed);
    for (int c = 0; c < 2; ++c)
        std::copy_n(burst.getReadChannelPtr(c), 4000, x.getWriteChannelPtr(c));

    auto whole = makeReverb(stereo, surround51, fs);
    auto pieces = makeReverb(stereo, surround51, fs);
    int const shortest = pieces->getDelayLength(0, 0);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> size(1, 2000);
    std::vector<int> sizes{shortest, 3 * shortest + 1, 0, 1, 7};
    for (int i = 0; i < 60; ++i)
        sizes.push_back(size(random));

    auto const expected = run(*whole, x, {x.getNumOfSamples()});
    auto const actual = run(*pieces, x, sizes);
    ASSERT_EQ(actual.size(), 6u);
    for (std::size_t c = 0; c < actual.size(); ++c)
    {
        double const tolerance = 1e-5 * std::max(peak(expected[c]), 1e-3);
        for (std::size_t i = 0; i < expected[c].size(); ++i)
            ASSERT_NEAR(actual[c][i], expected[c][i], tolerance)
                << "seed " << seed << " channel " << c << " sample " << i;
    }
}

TEST_F(FdnReverbTest, OneKilohertzBandDecaysAtTheReverbTime)
{
    double const fs = 16000.0;
    for (float const reverbTime : {0.5f, 2.0f, 8.0f})
    {
        auto reverb = makeReverb(mono, mono, fs);
        set(*reverb, Id::reverbTime, reverbTime);
        int const length = static_cast<int>(fs * (1.5 * reverbTime + 0.5));
        auto const y = run(*reverb, impulse(1, length, 0), {1024});
        double const measured = test::octaveBandReverbTime(y[0], fs, 1000.0, -5.0, -35.0);
        EXPECT_NEAR(measured, reverbTime, 0.1 * reverbTime) << "Reverb Time " << reverbTime;
    }
}

TEST_F(FdnReverbTest, WithTheOutputLowCutOnTheTailCarriesNoDc)
{
    // The output equaliser is a filter of limited length: cut short, it would pass some DC that the low cut
    // does not, and the network's large gain at DC turns that into an offset after every hit.
    double const fs = 16000.0;
    for (float const cutHz : {40.0f, 150.0f})
    {
        auto reverb = std::make_unique<FdnReverb>();
        set(*reverb, Id::reverbTime, 1.5f);
        set(*reverb, Id::outputEqualizer(Eq::lowCutEnableSlot), 1.0f);
        set(*reverb, Id::outputEqualizer(Eq::lowCutFrequencySlot), cutHz);
        ASSERT_TRUE(reverb->setFormat(makeFormat(stereo, fs), makeFormat(stereo, fs)));
        int const length = static_cast<int>(fs * 4.0);
        auto const y = run(*reverb, impulse(2, length, 0), {512});
        for (std::size_t c = 0; c < y.size(); ++c)
        {
            double sum = 0.0;
            double magnitude = 0.0;
            for (float v : y[c])
            {
                sum += v;
                magnitude += std::abs(v);
            }
            ASSERT_GT(magnitude, 0.0);
            EXPECT_LT(std::abs(sum), 1e-4 * magnitude) << "low cut " << cutHz << " Hz, channel " << c;
        }
    }
}

TEST_F(FdnReverbTest, DecayShelvesSetTheBandDecayTimes)
{
    // Reverb Time 2 s, Decay Low Shelf 150 % below 200 Hz, Decay High Shelf 50 % above 2 kHz: the low
    // band rings for 3 s, the high band for 1 s.
    double const fs = 16000.0;
    auto reverb = makeReverb(mono, mono, fs);
    set(*reverb, Id::reverbTime, 2.0f);
    set(*reverb, Id::decayEqualizer(Eq::lowShelfEnableSlot), 1.0f);
    set(*reverb, Id::decayEqualizer(Eq::lowShelfFrequencySlot), 200.0f);
    set(*reverb, Id::decayEqualizer(Eq::lowShelfGainSlot), 150.0f);
    set(*reverb, Id::decayEqualizer(Eq::highShelfEnableSlot), 1.0f);
    set(*reverb, Id::decayEqualizer(Eq::highShelfFrequencySlot), 2000.0f);
    set(*reverb, Id::decayEqualizer(Eq::highShelfGainSlot), 50.0f);
    auto const y = run(*reverb, impulse(1, static_cast<int>(fs * 5.0), 0), {1024});
    EXPECT_NEAR(test::octaveBandReverbTime(y[0], fs, 63.0, -5.0, -35.0), 3.0, 0.3);
    EXPECT_NEAR(test::octaveBandReverbTime(y[0], fs, 4000.0, -5.0, -35.0), 1.0, 0.1);
}

// The decay each shelf gives the network, as the editor draws it, against the decay measured from the
// impulse response in octave bands on both sides of and around the corner.
TEST_F(FdnReverbTest, DecayShelfTimeRatioMatchesTheMeasuredBandDecay)
{
    double const fs = 16000.0;
    struct Case
    {
        bool high;
        float frequency;
        float timePercent;
    };
    for (Case const c : {Case{false, 250.0f, 200.0f}, Case{true, 1000.0f, 50.0f}})
    {
        auto reverb = makeReverb(mono, mono, fs);
        set(*reverb, Id::reverbTime, 1.5f);
        set(*reverb,
            c.high ? Id::decayEqualizer(Eq::highShelfEnableSlot) : Id::decayEqualizer(Eq::lowShelfEnableSlot),
            1.0f);
        set(*reverb,
            c.high ? Id::decayEqualizer(Eq::highShelfFrequencySlot)
                   : Id::decayEqualizer(Eq::lowShelfFrequencySlot),
            c.frequency);
        set(*reverb,
            c.high ? Id::decayEqualizer(Eq::highShelfGainSlot) : Id::decayEqualizer(Eq::lowShelfGainSlot),
            c.timePercent);
        auto const y = run(*reverb, impulse(1, static_cast<int>(fs * 5.0), 0), {1024});
        std::vector<float> const centres = {63.0f, 250.0f, 500.0f, 1000.0f, 4000.0f};
        auto const ratio =
            FdnReverb::evaluateDecayShelfTimeRatio(centres, c.high, c.frequency, c.timePercent, fs);
        for (std::size_t i = 0; i < centres.size(); ++i)
        {
            double const expected = 1.5 * ratio.getReadChannelPtr(0)[i];
            double const measured = test::octaveBandReverbTime(y[0], fs, centres[i], -5.0, -35.0);
            EXPECT_NEAR(measured, expected, 0.1 * expected) << centres[i] << " Hz, corner " << c.frequency;
        }
    }
    // The far end takes the set time, the other end none of it.
    auto const ends = FdnReverb::evaluateDecayShelfTimeRatio({0.0f, 8000.0f}, false, 300.0f, 150.0f, fs);
    EXPECT_NEAR(ends.getReadChannelPtr(0)[0], 1.5f, 1e-3f);
    EXPECT_NEAR(ends.getReadChannelPtr(0)[1], 1.0f, 1e-3f);
}

struct DecaySetting
{
    char const* name;
    float reverbTime;
    float roomSize;
    bool lowShelf;
    float lowFrequency;
    float lowTime;
    bool highShelf;
    float highFrequency;
    float highTime;
    bool freeze;
};

TEST_F(FdnReverbTest, DecayEqualizerNeverLetsTheTailGrow)
{
    // One second of noise, then 30 s of tail in 1 s windows. Every setting must decay at least half as
    // fast as its longest decay time says, and no window may rise by more than the window-to-window
    // fluctuation. Freeze holds the energy instead, while new input keeps arriving (and is ignored).
    DecaySetting const settings[] = {
        {"overlapping boosts, large room", 32.0f, 100.0f, true, 20000.0f, 200.0f, true, 20.0f, 200.0f, false},
        {"overlapping boosts, small room", 32.0f, 0.0f, true, 20000.0f, 200.0f, true, 20.0f, 200.0f, false},
        {"same corner, both boosted", 32.0f, 40.0f, true, 1000.0f, 200.0f, true, 1000.0f, 200.0f, false},
        {"separate corners, both boosted", 32.0f, 100.0f, true, 20.0f, 200.0f, true, 20000.0f, 200.0f, false},
        {"boost over cut", 32.0f, 0.0f, true, 20000.0f, 50.0f, true, 20.0f, 200.0f, false},
        {"shortest time, overlapping", 0.1f, 0.0f, true, 20000.0f, 200.0f, true, 20.0f, 200.0f, false},
        {"freeze", 32.0f, 40.0f, true, 20000.0f, 200.0f, true, 20.0f, 200.0f, true},
    };
    double const fs = 8000.0;
    int const second = static_cast<int>(fs);
    unsigned const seed = 30;
    for (auto const& s : settings)
    {
        SCOPED_TRACE(std::string(s.name) + ", seed " + std::to_string(seed));
        auto reverb = makeReverb(mono, mono, fs);
        set(*reverb, Id::reverbTime, s.reverbTime);
        set(*reverb, Id::roomSize, s.roomSize);
        set(*reverb, Id::decayEqualizer(Eq::lowShelfEnableSlot), s.lowShelf ? 1.0f : 0.0f);
        set(*reverb, Id::decayEqualizer(Eq::lowShelfFrequencySlot), s.lowFrequency);
        set(*reverb, Id::decayEqualizer(Eq::lowShelfGainSlot), s.lowTime);
        set(*reverb, Id::decayEqualizer(Eq::highShelfEnableSlot), s.highShelf ? 1.0f : 0.0f);
        set(*reverb, Id::decayEqualizer(Eq::highShelfFrequencySlot), s.highFrequency);
        set(*reverb, Id::decayEqualizer(Eq::highShelfGainSlot), s.highTime);
        run(*reverb, noiseSignal(1, second, seed), {1024});
        if (s.freeze)
            set(*reverb, Id::freeze, 1.0f);
        Signal32 const tailInput =
            s.freeze ? noiseSignal(1, 30 * second, seed + 1) : Signal32(1, 30 * second, 0.0f);
        auto const energies = test::windowEnergiesDb(run(*reverb, tailInput, {1024})[0], second);
        ASSERT_EQ(energies.size(), 30u);

        if (s.freeze)
        {
            for (double e : energies)
                EXPECT_NEAR(e, energies.front(), 1.5);
            continue;
        }
        for (std::size_t i = 1; i < energies.size(); ++i)
            EXPECT_LE(energies[i], energies[i - 1] + 0.5) << "window " << i;
        double const longest = s.reverbTime * std::max({1.0f, s.lowTime / 100.0f, s.highTime / 100.0f});
        double const leastDecay = 0.5 * 60.0 * 29.0 / longest;
        EXPECT_LE(energies.back(), energies.front() - leastDecay);
    }
}

TEST_F(FdnReverbTest, SilentAfterReset)
{
    auto reverb = makeReverb(stereo, stereo, 16000.0);
    reverb->setEstimatedBlockSize(256);
    run(*reverb, noiseSignal(2, 8000, 5), {256});
    reverb->reset();
    auto const y = run(*reverb, Signal32(2, 16000, 0.0f), {256});
    for (auto const& channel : y)
        EXPECT_EQ(peak(channel), 0.0);
}

TEST_F(FdnReverbTest, FirstBlockAfterPreparationMeetsNoFreshPages)
{
    // The network is prepared with the engine but may first run much later, when the user switches to
    // it while audio plays: that block must not map memory (each fresh page costs a fault, and on a
    // virtual machine hundreds of them cost more than the block may take).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers map their shadow memory on first use";
#endif
    Layout const layout714{SpeakerId::Left,         SpeakerId::Right,
                           SpeakerId::Center,       SpeakerId::LowFrequencyEffects,
                           SpeakerId::LeftSurround, SpeakerId::RightSurround,
                           SpeakerId::SideLeft,     SpeakerId::SideRight,
                           SpeakerId::TopFrontLeft, SpeakerId::TopFrontRight,
                           SpeakerId::TopRearLeft,  SpeakerId::TopRearRight};
    Signal32 const input = noiseSignal(12, 64, 7);
    auto prepared = [&]
    {
        auto reverb = std::make_unique<FdnReverb>();
        reverb->setEstimatedBlockSize(64);
        EXPECT_TRUE(reverb->setFormat(makeFormat(layout714, 48000.0), makeFormat(layout714, 48000.0)));
        return reverb;
    };
    // Another network runs first, so that the code itself is mapped and only the data is measured.
    auto const warm = prepared();
    run(*warm, noiseSignal(12, 4096, 8), {64});

    auto const reverb = prepared();
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    int const produced = reverb->process(input, false).getNumOfSamples();
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    // Checked only now: an assertion's own code, run for the first time, may fault in a page.
    EXPECT_EQ(produced, 64);
    EXPECT_EQ(after.ru_minflt - before.ru_minflt, 0);
}

TEST_F(FdnReverbTest, BypassedBlockIsSilentAndHoldsTheNetwork)
{
    Signal32 const a = noiseSignal(2, 3000, 11);
    Signal32 const b = noiseSignal(2, 700, 12);
    Signal32 const c = noiseSignal(2, 3000, 13);
    auto plain = makeReverb(stereo, stereo, 16000.0);
    auto bypassing = makeReverb(stereo, stereo, 16000.0);
    run(*plain, a, {3000});
    run(*bypassing, a, {3000});

    // A parameter change waiting at the bypassed block is still applied.
    set(*bypassing, Id::reverbTime, 0.5f);
    Signal32 const skipped = bypassing->process(b, true);
    ASSERT_EQ(skipped.getNumOfChannels(), 2);
    ASSERT_EQ(skipped.getNumOfSamples(), 700);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ(skipped.getRms(ch), 0.0f);
    EXPECT_FLOAT_EQ(bypassing->getLineGain(0), MathEx::reverbTimeToGain(0.5f, 2.6f / 30.0f) * 0.25f);

    set(*plain, Id::reverbTime, 0.5f);
    auto const expected = run(*plain, c, {3000});
    auto const actual = run(*bypassing, c, {3000});
    EXPECT_EQ(actual, expected);
}

struct WidthCase
{
    Layout in;
    Layout out;
    int networkChannels;
    bool mixing;
    int impulseChannel; // input speaker fed
    bool outputSilent;  // whether that speaker reaches no output at all
};

TEST_F(FdnReverbTest, NetworkWidthFollowsTheLayouts)
{
    WidthCase const cases[] = {
        {mono, mono, 1, false, 0, false},
        {stereo, stereo, 2, false, 1, false},
        {stereo, surround51, 4, true, 0, false},
        {surround51, stereo, 2, true, 4, true}, // rear speakers do not feed a two-channel network
        {surround51, stereo, 2, true, 0, false},
        {stereo, mono, 1, true, 1, false},     // a mono output hears the right speaker too
        {surround51, mono, 1, true, 5, false}, // ... and the rear ones
        {mono, stereo, 2, true, 0, false},
        {surround51, surround51, 4, true, 2, false},
        {stereo, quad, 4, true, 1, false},
    };
    double const fs = 8000.0;
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        auto const& w = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        auto reverb = makeReverb(w.in, w.out, fs);
        EXPECT_EQ(reverb->getNumOfNetworkChannels(), w.networkChannels);
        EXPECT_EQ(reverb->isMixingChannels(), w.mixing);
        auto const y = run(*reverb, impulse(static_cast<int>(w.in.size()), 8000, w.impulseChannel), {512});
        ASSERT_EQ(y.size(), w.out.size());
        double loudest = 0.0;
        for (std::size_t o = 0; o < y.size(); ++o)
        {
            if (w.out[o] == SpeakerId::LowFrequencyEffects)
            {
                EXPECT_EQ(peak(y[o]), 0.0) << "the low-frequency output stays silent";
            }
            else if (!w.outputSilent)
            {
                EXPECT_GT(peak(y[o]), 1e-4) << "output " << o;
            }
            loudest = std::max(loudest, peak(y[o]));
        }
        if (w.outputSilent)
        {
            EXPECT_EQ(loudest, 0.0);
        }
    }
}

TEST_F(FdnReverbTest, InputEqualizerChangeRebuildsTheOutputEqualizer)
{
    double const fs = 16000.0;
    auto flat = makeReverb(mono, mono, fs);
    auto cut = makeReverb(mono, mono, fs);
    set(*cut, Id::inputEqualizer(Eq::highCutEnableSlot), 1.0f);
    set(*cut, Id::inputEqualizer(Eq::highCutFrequencySlot), 100.0f);
    set(*cut, Id::inputEqualizer(Eq::highCutSlopeSlot), 48.0f);
    Signal32 const x = noiseSignal(1, 16000, 21);
    // The changed equaliser is designed off the processing thread; offline, the block whose update asks
    // for it waits for the design and takes it over.
    cut->setNonRealtime(true);
    for (int k = 0; k < 50; ++k)
        cut->process(Signal32(1, 64, 0.0f), false);
    cut->setNonRealtime(false);
    cut->reset();
    auto const energy = [](std::vector<float> const& v)
    {
        double e = 0.0;
        for (float s : v)
            e += static_cast<double>(s) * s;
        return e;
    };
    double const flatEnergy = energy(run(*flat, x, {512})[0]);
    double const cutEnergy = energy(run(*cut, x, {512})[0]);
    // A steep cut at 100 Hz leaves far less than a tenth of the (default 3.5 kHz low-passed) energy.
    EXPECT_LT(cutEnergy, 0.1 * flatEnergy);
}

TEST_F(FdnReverbTest, RefusedFormatsAndEarlyReflectionQueries)
{
    auto reverb = makeReverb(stereo, stereo, 48000.0);
    EXPECT_FALSE(reverb->setFormat(makeFormat(stereo, 44100.0), makeFormat(stereo, 48000.0)));
    EXPECT_FALSE(reverb->setFormat(makeFormat(stereo, 0.0), makeFormat(stereo, 0.0)));
    EXPECT_FALSE(reverb->setFormat(makeFormat(stereo, 5.0), makeFormat(stereo, 5.0)));
    EXPECT_FALSE(reverb->setFormat(makeFormat({}, 48000.0), makeFormat(stereo, 48000.0)));
    EXPECT_EQ(reverb->getNumOfNetworkChannels(), 2);
    EXPECT_EQ(reverb->getDelayLength(0, 0), 4159);

    // The onset reaches half the shortest line past it.
    ASSERT_TRUE(reverb->setFormat(makeFormat(stereo, 48000.0), makeFormat(surround51, 48000.0)));
    int const length = reverb->getMinimumEarlyReflectionLength();
    EXPECT_EQ(length, 4159 + 4159 / 2);
    auto const irs =
        reverb->getEarlyReflectionsIRs(std::vector<Signal32>(6, noiseSignal(2, length + 100, 3)));
    ASSERT_EQ(irs.size(), 6u);
    for (std::size_t o = 0; o < irs.size(); ++o)
    {
        Signal32 const& ir = irs[o];
        ASSERT_EQ(ir.getNumOfChannels(), 2);
        ASSERT_EQ(ir.getNumOfSamples(), length + 100);
        for (int c = 0; c < 2; ++c)
        {
            // The low-frequency output stays silent; every other one hears both inputs until the end.
            if (o == 3)
                EXPECT_EQ(ir.getAbs(c), 0.0f);
            else
                EXPECT_GT(Signal32(ir.extractSection(0, length)).getAbs(c), 0.0f) << "output " << o;
            EXPECT_EQ(Signal32(ir.extractSection(length, 100)).getAbs(c), 0.0f) << "output " << o;
        }
    }
}

// The onset is as loud as the tail it leads into: the energy per sample of an input's onset just before
// the shortest line meets the network's own answer to a hit on that input, as its decay from two to six
// shortest lines carries it back there, in every layout (the down-mix and up-mix weights shape both alike).
class OnsetLevel : public ::testing::TestWithParam<Layout>
{
};

TEST_P(OnsetLevel, MeetsTheTail)
{
    Layout const& layout = GetParam();
    double const fs = 48000.0;
    auto reverb = makeReverb(layout, layout, fs);
    set(*reverb, Id::reverbTime, 2.0f);
    set(*reverb, Id::outputEqualizer(Eq::highCutEnableSlot), 0.0f);
    int const inputs = static_cast<int>(layout.size());
    // Offline the first block waits for the output equaliser without its high cut: the onset's noise here
    // is white.
    reverb->setNonRealtime(true);
    reverb->process(Signal32(inputs, 64, 0.0f), false);
    int const shortest = reverb->getDelayLength(0, 0);

    // The onset of input 0 on white noise of unit variance, its energy summed over the outputs, from three
    // quarters of the shortest line to the line.
    int const length = reverb->getMinimumEarlyReflectionLength();
    std::vector<Signal32> noise;
    for (std::size_t o = 0; o < layout.size(); ++o)
        noise.push_back(noiseSignal(inputs, length, 11u + static_cast<unsigned>(o), std::sqrt(3.0f)));
    auto const onset = reverb->getEarlyReflectionsIRs(noise);
    int const from = shortest * 3 / 4;
    double onsetEnergy = 0.0;
    for (auto const& ir : onset)
        for (int n = from; n < shortest; ++n)
            onsetEnergy += static_cast<double>(ir.getReadChannelPtr(0)[n]) * ir.getReadChannelPtr(0)[n];
    double const onsetDb = 10.0 * std::log10(onsetEnergy / (shortest - from));

    // The network's answer to a hit on input 0, in windows of a quarter line: a straight line fitted to
    // its level from two to six shortest lines, read at the middle of the onset's span.
    auto const response = run(*reverb, impulse(inputs, 6 * shortest, 0), {512});
    int const window = shortest / 4;
    double sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0;
    int count = 0;
    for (int start = 2 * shortest; start + window <= 6 * shortest; start += window)
    {
        double energy = 0.0;
        for (auto const& channel : response)
            for (int n = start; n < start + window; ++n)
                energy += static_cast<double>(channel[static_cast<std::size_t>(n)]) *
                          channel[static_cast<std::size_t>(n)];
        double const t = start + window / 2.0;
        double const level = 10.0 * std::log10(energy / window);
        sumT += t;
        sumL += level;
        sumTT += t * t;
        sumTL += t * level;
        ++count;
    }
    double const slope = (count * sumTL - sumT * sumL) / (count * sumTT - sumT * sumT);
    double const tailDb = (sumL - slope * sumT) / count + slope * (from + shortest) / 2.0;
    EXPECT_NEAR(onsetDb, tailDb, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, OnsetLevel, ::testing::Values(stereo, surround51, mono),
                         [](::testing::TestParamInfo<Layout> const& info)
                         { return std::to_string(info.param.size()) + "Channels"; });

} // namespace
} // namespace fdn_reverb_test
} // namespace duvo::audio
