#include "support/AllocationCounter.h"
#include "ReverberationTestSupport.h"
#include "support/ParameterIds.h"
#include "reverb/RandomReverb.h"

#include "core/FourierTransform.h"
#include "core/RealtimeThread.h"
#include "core/ScopedFlushToZero.h"
#include "core/VectorOps.h"
#include "reverb/DecayMeasurement.h"
#include "reverb/ReverbParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace duvo::audio
{
namespace random_reverb_test
{
namespace
{

using Layout = std::vector<SpeakerId>;

Layout const mono{SpeakerId::Mono};
Layout const stereo{SpeakerId::Left, SpeakerId::Right};
Layout const surround51{SpeakerId::Left,         SpeakerId::Right,
                        SpeakerId::Center,       SpeakerId::LowFrequencyEffects,
                        SpeakerId::LeftSurround, SpeakerId::RightSurround};

constexpr double fs = 48000.0;
constexpr int hop = 2400; // 50 ms at 48 kHz

// Parameter ids.
namespace Id = duvo::test::ParameterId;
using Eq = EqualizerParameters;

using testing::makeFormat;

// The noise seed comes from rand(); seeding it first makes two reverbs sound the same.
std::unique_ptr<RandomReverb> makeReverb(Layout const& in, Layout const& out, double sampleRate = fs,
                                         unsigned seed = 7)
{
    std::srand(seed);
    auto reverb = std::make_unique<RandomReverb>();
    EXPECT_TRUE(reverb->setFormat(makeFormat(in, sampleRate), makeFormat(out, sampleRate)));
    return reverb;
}

void set(RandomReverb& reverb, int id, float value)
{
    reverb.setParameterValue(id, value, nullptr, false);
}

// Flat decay and flat output: the measurements then see the reverb time alone.
void flatten(RandomReverb& reverb)
{
    set(reverb, Id::decayEqualizer(Eq::highCutEnableSlot), 0.0f);
    set(reverb, Id::outputEqualizer(Eq::highCutEnableSlot), 0.0f);
}

using testing::noiseSignal;

// Output channels as vectors, appended block after block.
struct Recording
{
    std::vector<std::vector<float>> channels;

    void append(Signal32 const& block)
    {
        channels.resize(static_cast<std::size_t>(block.getNumOfChannels()));
        for (int c = 0; c < block.getNumOfChannels(); ++c)
            channels[static_cast<std::size_t>(c)].insert(
                channels[static_cast<std::size_t>(c)].end(), block.getReadChannelPtr(c),
                block.getReadChannelPtr(c) + block.getNumOfSamples());
    }
};

// Feeds `input` in blocks of `blockSize`, then `silence` zero samples.
void render(RandomReverb& reverb, Signal32 const& input, Recording& out, int blockSize = 512, int silence = 0)
{
    int const channels = input.getNumOfChannels();
    for (int start = 0; start < input.getNumOfSamples(); start += blockSize)
        out.append(reverb.process(
            input.extractSection(start, std::min(blockSize, input.getNumOfSamples() - start)), false));
    Signal32 const zeros(channels, blockSize, 0.0f);
    for (int done = 0; done < silence; done += blockSize)
        out.append(
            reverb.process(Signal32(zeros.extractSection(0, std::min(blockSize, silence - done))), false));
}

std::vector<float> impulseResponse(RandomReverb& reverb, int inChannels, int length, int channel = 0)
{
    Signal32 impulse(inChannels, 1, 0.0f);
    impulse.getWriteChannelPtr(0)[0] = 1.0f;
    Recording out;
    render(reverb, impulse, out, 512, length - 1);
    return out.channels[static_cast<std::size_t>(channel)];
}

double energyDb(std::vector<float> const& x, std::size_t from, std::size_t to)
{
    double e = 0.0;
    for (std::size_t i = from; i < to; ++i)
        e += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(e);
}

double correlation(std::vector<float> const& a, std::vector<float> const& b, std::size_t from, std::size_t to)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = from; i < to; ++i)
    {
        ab += static_cast<double>(a[i]) * b[i];
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

TEST(RandomReverbTest, SizesFollowTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        int hopSize, frameSize, fftSize, cells;
    };
    for (Case const c : {Case{22050.0, 1102, 4408, 8192, 2224}, Case{44100.0, 2205, 8820, 16384, 2378},
                         Case{48000.0, 2400, 9600, 16384, 2397}, Case{96000.0, 4800, 19200, 32768, 2551}})
    {
        auto reverb = makeReverb(stereo, stereo, c.sampleRate);
        EXPECT_EQ(reverb->getHopSize(), c.hopSize) << c.sampleRate;
        EXPECT_EQ(reverb->getFrameSize(), c.frameSize) << c.sampleRate;
        EXPECT_EQ(reverb->getFftSize(), c.fftSize) << c.sampleRate;
        EXPECT_EQ(reverb->getNumOfLogCells(), c.cells) << c.sampleRate;
        EXPECT_EQ(reverb->getMinimumEarlyReflectionLength(), c.hopSize + c.frameSize) << c.sampleRate;
        EXPECT_EQ(reverb->getNumOfQueuedInputSamples(), c.hopSize + c.frameSize);
        EXPECT_EQ(reverb->getNumOfNoiseSpectra(), 3u);
    }
}

TEST(RandomReverbTest, RefusesFormatsItCannotServe)
{
    RandomReverb reverb;
    EXPECT_FALSE(reverb.setFormat(makeFormat(stereo, 48000.0), makeFormat(stereo, 44100.0)));
    EXPECT_FALSE(reverb.setFormat(makeFormat({}), makeFormat(stereo)));
    EXPECT_FALSE(reverb.setFormat(makeFormat(stereo, 0.0), makeFormat(stereo, 0.0)));
    EXPECT_EQ(reverb.getHopSize(), 0);
    ASSERT_TRUE(reverb.setFormat(makeFormat(stereo), makeFormat(stereo)));
    EXPECT_FALSE(reverb.setFormat(makeFormat(surround51, 44100.0), makeFormat(mono, 48000.0)));
    EXPECT_EQ(reverb.getHopSize(), hop); // the refused call left the set-up alone
    // ... and processing goes on in the accepted format, also for a block of the wrong width.
    for (int channels : {2, 1, 6})
    {
        Signal32 const out = reverb.process(noiseSignal(channels, 20000, 2), false);
        EXPECT_EQ(out.getNumOfChannels(), 2);
        EXPECT_EQ(out.getNumOfSamples(), 20000);
    }
}

TEST(RandomReverbTest, EveryBlockLengthReturnsAsManySamplesAndTheSameSound)
{
    // Seed printed so a failure can be replayed.
    unsigned const seed = 20261214;
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(1, 3 * 9600);
    Signal32 const input = noiseSignal(2, 4 * 48000, 3);

    auto reference = makeReverb(stereo, stereo);
    Recording expected;
    render(*reference, input, expected, 512);

    auto reverb = makeReverb(stereo, stereo);
    Recording got;
    for (int start = 0; start < input.getNumOfSamples();)
    {
        int const n = std::min(length(random), input.getNumOfSamples() - start);
        Signal32 const out = reverb->process(input.extractSection(start, n), false);
        ASSERT_EQ(out.getNumOfSamples(), n);
        ASSERT_EQ(out.getNumOfChannels(), 2);
        got.append(out);
        start += n;
    }
    EXPECT_EQ(got.channels, expected.channels);
}

TEST(RandomReverbTest, SilenceGivesSilence)
{
    auto reverb = makeReverb(stereo, stereo);
    Recording out;
    render(*reverb, Signal32(2, 2 * 48000, 0.0f), out, 480);
    for (auto const& channel : out.channels)
        EXPECT_EQ(*std::max_element(channel.begin(), channel.end(),
                                    [](float a, float b) { return std::abs(a) < std::abs(b); }),
                  0.0f);
}

TEST(RandomReverbTest, AnImpulseFirstSoundsTwoHopsAfterTheStartOfItsHop)
{
    struct Case
    {
        double sampleRate;
        int position;
    };
    for (Case const c : {Case{48000.0, 0}, Case{48000.0, 1}, Case{48000.0, 2399}, Case{48000.0, 2400},
                         Case{48000.0, 7000}, Case{44100.0, 3000}})
    {
        auto reverb = makeReverb(stereo, stereo, c.sampleRate);
        int const h = reverb->getHopSize();
        Signal32 input(2, c.position + 6 * h, 0.0f);
        input.getWriteChannelPtr(0)[c.position] = 1.0f;
        Recording out;
        render(*reverb, input, out, 128);
        std::size_t const onset = static_cast<std::size_t>((c.position / h + 2) * h);
        for (auto const& channel : out.channels)
        {
            auto const first =
                std::find_if(channel.begin(), channel.end(), [](float v) { return v != 0.0f; });
            EXPECT_EQ(static_cast<std::size_t>(first - channel.begin()), onset)
                << c.sampleRate << " Hz, impulse at " << c.position;
        }
    }
}

TEST(RandomReverbTest, DecayFallsSixtyDecibelsPerReverbTime)
{
    ScopedFlushToZero ftz;
    for (float const reverbTime : {0.5f, 2.0f, 8.0f})
    {
        auto reverb = makeReverb(mono, stereo);
        flatten(*reverb);
        set(*reverb, Id::roomSize, 0.0f); // no bloom: the tail starts at once
        set(*reverb, Id::reverbTime, reverbTime);
        int const length = static_cast<int>(fs * (0.5 + 0.8 * reverbTime));
        std::vector<float> const ir = impulseResponse(*reverb, 1, length);
        double const measured = test::octaveBandReverbTime(ir, fs, 1000.0);
        EXPECT_NEAR(measured, reverbTime, 0.1 * reverbTime) << "set " << reverbTime << " s";
    }
}

TEST(RandomReverbTest, DecayBandAtHalfTimeDecaysTwiceAsFast)
{
    auto reverb = makeReverb(mono, stereo);
    flatten(*reverb);
    set(*reverb, Id::roomSize, 0.0f);
    set(*reverb, Id::reverbTime, 2.0f);
    set(*reverb, Id::decayEqualizer(Eq::highShelfEnableSlot), 1.0f);
    set(*reverb, Id::decayEqualizer(Eq::highShelfFrequencySlot), 2000.0f);
    set(*reverb, Id::decayEqualizer(Eq::highShelfGainSlot), 50.0f);
    set(*reverb, Id::decayEqualizer(Eq::highShelfSlopeSlot), 99.0f);
    std::vector<float> const ir = impulseResponse(*reverb, 1, static_cast<int>(fs * 2.5));
    double const low = test::octaveBandReverbTime(ir, fs, 500.0);
    double const high = test::octaveBandReverbTime(ir, fs, 8000.0);
    EXPECT_NEAR(low, 2.0, 0.2);  // below the shelf: the reverb time
    EXPECT_NEAR(high, 1.0, 0.1); // above it: half
}

TEST(RandomReverbTest, FreezeHoldsTheLevelAndIgnoresNewInput)
{
    Signal32 const before = noiseSignal(2, 48000, 11);
    std::vector<Recording> outs(2);
    for (int run = 0; run < 2; ++run)
    {
        auto reverb = makeReverb(stereo, stereo);
        set(*reverb, Id::reverbTime, 1.0f);
        render(*reverb, before, outs[static_cast<std::size_t>(run)]);
        set(*reverb, Id::freeze, 1.0f);
        // Afterwards one run gets silence, the other loud new noise.
        Signal32 const after = run == 0 ? Signal32(2, 4 * 48000, 0.0f) : noiseSignal(2, 4 * 48000, 12, 1.0f);
        render(*reverb, after, outs[static_cast<std::size_t>(run)]);
    }
    EXPECT_EQ(outs[0].channels, outs[1].channels);

    // From a second after the switch (the frames already under way have left) the level stays put.
    for (auto const& channel : outs[0].channels)
    {
        std::vector<double> const levels = test::windowEnergiesDb(
            std::vector<float>(channel.begin() + 2 * 48000, channel.begin() + 5 * 48000), 24000);
        auto const [lo, hi] = std::minmax_element(levels.begin(), levels.end());
        EXPECT_LT(*hi - *lo, 0.5);
        EXPECT_GT(*lo, -40.0); // and there is something to hold
    }
}

TEST(RandomReverbTest, LowFrequencyEffectsOutputIsSilent)
{
    auto reverb = makeReverb(stereo, surround51);
    Recording out;
    render(*reverb, noiseSignal(2, 48000, 5), out, 1000, 48000);
    for (std::size_t c = 0; c < out.channels.size(); ++c)
    {
        double const e = energyDb(out.channels[c], 0, out.channels[c].size());
        if (c == 3)
            EXPECT_EQ(e, -HUGE_VAL);
        else
            EXPECT_GT(e, -20.0) << "channel " << c;
    }
}

TEST(RandomReverbTest, OutputChannelsAreDecorrelated)
{
    auto reverb = makeReverb(mono, surround51);
    Signal32 impulse(1, 1, 0.0f);
    impulse.getWriteChannelPtr(0)[0] = 1.0f;
    Recording out;
    render(*reverb, impulse, out, 512, 3 * 48000);
    for (std::size_t a = 0; a < out.channels.size(); ++a)
        for (std::size_t b = a + 1; b < out.channels.size(); ++b)
        {
            if (a == 3 || b == 3)
                continue; // the silent LFE channel
            EXPECT_LT(std::abs(correlation(out.channels[a], out.channels[b], 24000, 3 * 48000)), 0.2)
                << a << " / " << b;
        }
}

TEST(RandomReverbTest, LowFrequencyEffectsInputAddsNothing)
{
    auto reverb = makeReverb(surround51, stereo);
    Signal32 input(6, 48000, 0.0f);
    Signal32 const lfe = noiseSignal(1, 48000, 9);
    vo::copy(lfe.getReadChannelPtr(0), input.getWriteChannelPtr(3), 48000);
    Recording out;
    render(*reverb, input, out, 1000, 24000);
    for (auto const& channel : out.channels)
        EXPECT_EQ(energyDb(channel, 0, channel.size()), -HUGE_VAL);
}

TEST(RandomReverbTest, SpreadAddsAGrowingSideComponent)
{
    // Above 100 % a slower second envelope feeds L and R in opposite phase, so the late tail of a stereo
    // output turns anti-correlated; at 100 % the channels stay unrelated.
    for (float const spread : {100.0f, 150.0f})
    {
        auto reverb = makeReverb(mono, stereo);
        set(*reverb, Id::spread, spread);
        set(*reverb, Id::reverbTime, 1.0f);
        Recording out;
        render(*reverb, noiseSignal(1, 9600, 4), out, 512, 2 * 48000);
        double const late = correlation(out.channels[0], out.channels[1], 48000, 2 * 48000);
        if (spread > 100.0f)
            EXPECT_LT(late, -0.5);
        else
            EXPECT_LT(std::abs(late), 0.2);
    }
}

TEST(RandomReverbTest, RoomSizeAndBloomSetTheSwell)
{
    // Steady noise from the start. Returns how far (dB) the output stays below its level 3 s on, over
    // 0.15 s from the first sound and over 0.15 s once the analysis frames are full of input.
    auto belowFinal = [](float roomSize, float bloomPercent)
    {
        auto reverb = makeReverb(stereo, stereo);
        set(*reverb, Id::reverbTime, 4.0f);
        set(*reverb, Id::roomSize, roomSize);
        set(*reverb, Id::bloom, bloomPercent);
        Recording out;
        render(*reverb, noiseSignal(2, 4 * 48000, 8), out, 512);
        std::vector<float> const& x = out.channels[0];
        std::size_t const first = 2 * hop;
        std::size_t const full = first + 12000;
        double const final = energyDb(x, first + 3 * 48000, first + 3 * 48000 + 7200);
        return std::pair{final - energyDb(x, first, first + 7200), final - energyDb(x, full, full + 7200)};
    };
    auto const [noneFirst, noneFull] = belowFinal(0.0f, 100.0f);
    auto const [largeFirst, largeFull] = belowFinal(100.0f, 200.0f); // bloom time 1.6 s
    EXPECT_LT(noneFull, 1.5);               // no bloom: the envelope follows the input at once
    EXPECT_GT(largeFirst, noneFirst + 5.0); // a long bloom swells in
    EXPECT_GT(largeFull, noneFull + 1.5);
}

TEST(RandomReverbTest, PositiveSwirlBlursTheTailAcrossFrequency)
{
    // A 1 kHz tone, then silence: share of the tail energy more than 100 Hz away from the tone, 1 to 2 s
    // after the tone ends.
    auto spreadShare = [](float swirlPercent)
    {
        auto reverb = makeReverb(mono, stereo);
        set(*reverb, Id::swirl, swirlPercent);
        set(*reverb, Id::reverbTime, 8.0f);
        Signal32 tone(1, 24000);
        for (int i = 0; i < 24000; ++i)
            tone.getWriteChannelPtr(0)[i] =
                0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / fs));
        Recording out;
        render(*reverb, tone, out, 512, 2 * 48000 + 24000);
        int const n = 32768;
        Signal32 segment(1, n);
        vo::copy(out.channels[0].data() + 72000, segment.getWriteChannelPtr(0), n);
        FourierTransform transform(n);
        ComplexSignal32 const spectrum = transform.forwardReal(segment);
        double near = 0.0, far = 0.0;
        for (int k = 0; k <= n / 2; ++k)
        {
            double const e = std::norm(spectrum.getReadChannelPtr(0)[k]);
            (std::abs(k * fs / n - 1000.0) < 100.0 ? near : far) += e;
        }
        return far / (near + far);
    };
    double const plain = spreadShare(0.0f);
    double const swirled = spreadShare(100.0f);
    EXPECT_LT(plain, 0.05);
    EXPECT_GT(swirled, 4.0 * plain);
}

TEST(RandomReverbTest, NegativeSwirlSharpensWithoutNegativeMagnitudes)
{
    // One loud bin: sharpening lifts it and would push its neighbours below zero; they stop at zero.
    auto magnitudesFor = [](float swirlPercent)
    {
        auto reverb = makeReverb(stereo, stereo);
        set(*reverb, Id::swirl, swirlPercent);
        reverb->process(Signal32(2, 480, 0.0f), false); // applies the parameters
        Signal32 m(1, reverb->getFftSize() / 2 + 1, 0.0f);
        m.getWriteChannelPtr(0)[100] = 1.0f;
        Signal32 a, b;
        reverb->processMagnitudes(m, a, b, false);
        return std::vector<float>(a.getReadChannelPtr(0), a.getReadChannelPtr(0) + a.getNumOfSamples());
    };
    std::vector<float> const plain = magnitudesFor(0.0f);
    std::vector<float> const sharp = magnitudesFor(-100.0f);
    EXPECT_GT(sharp[100], 2.0f * plain[100]);
    EXPECT_EQ(sharp[99], 0.0f);
    EXPECT_EQ(sharp[101], 0.0f);
    EXPECT_GE(*std::min_element(sharp.begin(), sharp.end()), 0.0f);
}

TEST(RandomReverbTest, SwirlCrossingZeroKeepsTheTailGoing)
{
    // Swirl from -10 to +10 in the middle of a tail moves the envelope to the log grid: the tail goes on
    // at its level and decay instead of restarting or dropping out.
    auto reverb = makeReverb(mono, stereo);
    flatten(*reverb);
    set(*reverb, Id::swirl, -10.0f);
    set(*reverb, Id::reverbTime, 2.0f);
    set(*reverb, Id::roomSize, 0.0f);
    Recording out;
    render(*reverb, noiseSignal(1, 9600, 6), out, 480, 48000);
    set(*reverb, Id::swirl, 10.0f);
    render(*reverb, Signal32(1, 0), out, 480, 48000);
    ASSERT_TRUE(reverb->isLogDomain());
    // 0.1 s windows: 30 dB per second, i.e. 3 dB per window; no window may step by more than 1.5 dB
    // beyond that around the switch, and the tail goes on falling at about the same rate.
    std::vector<double> const levels = test::windowEnergiesDb(out.channels[0], 4800);
    for (std::size_t w = 6; w + 1 < levels.size(); ++w)
        EXPECT_NEAR(levels[w + 1] - levels[w], -3.0, 1.5) << "window " << w;
}

TEST(RandomReverbTest, OnsetResponsesFillTheLatePathGap)
{
    auto reverb = makeReverb(surround51, surround51);
    int const minimum = reverb->getMinimumEarlyReflectionLength();
    int const length = minimum + 1000;
    std::vector<Signal32> const noiseIn(6, noiseSignal(6, length, 13));
    std::vector<Signal32> const irs = reverb->getEarlyReflectionsIRs(noiseIn);
    ASSERT_EQ(irs.size(), 6u);
    auto firstSound = [](float const* row, int n)
    { return static_cast<int>(std::find_if(row, row + n, [](float v) { return v != 0.0f; }) - row); };
    for (int o = 0; o < 6; ++o)
    {
        ASSERT_EQ(irs[o].getNumOfChannels(), 6);
        ASSERT_EQ(irs[o].getNumOfSamples(), length);
        for (int i = 0; i < 6; ++i)
        {
            float const* row = irs[o].getReadChannelPtr(i);
            bool const silent = o == 3 || i == 3; // the LFE speaker neither sends nor receives
            if (silent)
            {
                EXPECT_EQ(firstSound(row, length), length) << o << " <- " << i;
                continue;
            }
            // Nothing from hop + frame on; the fade-out ends there.
            for (int k = minimum; k < length; ++k)
                ASSERT_EQ(row[k], 0.0f) << o << " <- " << i << " at " << k;
            EXPECT_LT(std::abs(row[minimum - 1]), 1e-4f);
            int const onset = firstSound(row, length);
            if (o == i)
                EXPECT_EQ(onset, 999) << o; // 998 samples at 40 % room size, then the fade-in starts at 0
            else
                EXPECT_GT(onset, 999) << o << " <- " << i; // farther speakers answer later
        }
    }
}

TEST(RandomReverbTest, ReverbTimeJumpDoesNotBurst)
{
    // Steady noise in, a 200 % low shelf on the decay. One reverb runs at 32 s all along; the others jump
    // there from 0.1 s after a second, at several points between two parameter updates.
    Signal32 const input = noiseSignal(2, 4 * 48000, 21, 0.3f);
    auto prepare = [](float reverbTime)
    {
        auto reverb = makeReverb(stereo, stereo);
        set(*reverb, Id::decayEqualizer(Eq::lowShelfEnableSlot), 1.0f);
        set(*reverb, Id::decayEqualizer(Eq::lowShelfGainSlot), 200.0f);
        set(*reverb, Id::reverbTime, reverbTime);
        return reverb;
    };
    auto steady = prepare(32.0f);
    Recording steadyOut;
    render(*steady, input, steadyOut, 128);
    std::vector<double> steadyLevels;
    for (auto const& channel : steadyOut.channels)
    {
        std::vector<double> const s = test::windowEnergiesDb(channel, hop);
        steadyLevels.push_back(*std::max_element(s.begin() + 40, s.end()));
    }

    for (int const jumpAt : {48000, 48000 + 1024, 48000 + 2560, 48000 + 3584})
    {
        auto jumping = prepare(0.1f);
        Recording out;
        render(*jumping, input.extractSection(0, jumpAt), out, 128);
        set(*jumping, Id::reverbTime, 32.0f);
        render(*jumping, input.extractSection(jumpAt, input.getNumOfSamples() - jumpAt), out, 128);
        for (std::size_t c = 0; c < 2; ++c)
        {
            std::vector<double> const j = test::windowEnergiesDb(out.channels[c], hop);
            EXPECT_LT(*std::max_element(j.begin() + 20, j.end()), steadyLevels[c] + 0.5)
                << "jump at sample " << jumpAt << ", channel " << c;
        }
    }
}

TEST(RandomReverbTest, SwirlSetsTheKernelWidths)
{
    // The kernels as heard through their filters: an impulse in the middle of 41 points.
    struct Case
    {
        float swirl;
        int reach; // farthest tap of the smoothing kernel that is not zero
        std::vector<float> sharpening;
    };
    // At 100 % the kernel has 17 taps whose outermost pair is zero; just above 0 three taps, the outer
    // two tiny.
    for (Case const& c :
         {Case{100.0f, 7, {1.0f}}, Case{50.0f, 2, {1.0f}}, Case{1.0f, 1, {1.0f}}, Case{0.0f, 0, {1.0f}},
          Case{-50.0f, 0, {-0.5f, 2.0f, -0.5f}}, Case{-100.0f, 0, {-1.0f, 3.0f, -1.0f}}})
    {
        SCOPED_TRACE(c.swirl);
        auto reverb = makeReverb(mono, stereo);
        set(*reverb, Id::swirl, c.swirl);
        reverb->process(Signal32(1, 480, 0.0f), false); // applies the parameters
        EXPECT_EQ(reverb->isLogDomain(), c.swirl > 0.0f);
        Signal32 impulse(1, 41, 0.0f);
        impulse.getWriteChannelPtr(0)[20] = 1.0f;

        Signal32 const smoothed = reverb->smoothingFilter.applyDirectly(impulse, true, -1);
        float const* k = smoothed.getReadChannelPtr(0);
        int const half = c.reach;
        float sum = 0.0f;
        for (int i = 0; i < 41; ++i)
        {
            sum += k[i];
            if (std::abs(i - 20) > half)
                EXPECT_NEAR(k[i], 0.0f, 1e-7f) << "tap " << i;
            else
                EXPECT_GT(k[i], 1e-7f) << "tap " << i;
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
        for (int j = 1; j <= half; ++j)
        {
            EXPECT_NEAR(k[20 - j], k[20 + j], 1e-6f);
            EXPECT_LT(k[20 + j], k[20 + j - 1]);
        }

        Signal32 const sharpened = reverb->sharpeningFilter.applyDirectly(impulse, true, -1);
        int const sharpHalf = static_cast<int>(c.sharpening.size()) / 2;
        for (int i = 0; i < 41; ++i)
        {
            int const j = i - 20 + sharpHalf;
            float const expected = j >= 0 && j < static_cast<int>(c.sharpening.size())
                                       ? c.sharpening[static_cast<std::size_t>(j)]
                                       : 0.0f;
            EXPECT_NEAR(sharpened.getReadChannelPtr(0)[i], expected, 1e-6f) << "tap " << i;
        }
    }
}

TEST(RandomReverbTest, OnsetStartsFadesInAndOutWithTheRoom)
{
    // Constant noise and a very long reverb time leave only the onset's shape: silence up to the onset
    // d, a rise over m samples (half-way at m / 2: sqrt(0.5)), flat, then the fall over the last half
    // frame to zero at hop + frame. Same speaker in and out, so d and m depend on the room alone.
    struct Case
    {
        float roomSize;
        int onset;
        int fadeIn;
    };
    for (Case const c : {Case{40.0f, 998, 1248}, Case{0.0f, 384, 480}, Case{100.0f, 1920, 2400}})
    {
        SCOPED_TRACE(c.roomSize);
        auto reverb = makeReverb(mono, mono);
        set(*reverb, Id::roomSize, c.roomSize);
        set(*reverb, Id::reverbTime, 32.0f);
        int const minimum = reverb->getMinimumEarlyReflectionLength();
        std::vector<Signal32> const ones(1, Signal32(1, minimum, 1.0f));
        std::vector<Signal32> const irs = reverb->getEarlyReflectionsIRs(ones);
        float const* row = irs[0].getReadChannelPtr(0);
        int const d = c.onset;
        int const m = c.fadeIn;
        for (int i = 0; i <= d; ++i)
            ASSERT_EQ(row[i], 0.0f) << "sample " << i;
        EXPECT_GT(row[d + 1], 0.0f);
        float const full = row[d + m];
        EXPECT_NEAR(row[d + m / 4] / full, 0.3827f, 0.01f); // sqrt(0.5 - 0.5 cos(pi / 4))
        EXPECT_NEAR(row[d + m / 2] / full, std::sqrt(0.5f), 0.01f);
        float const fallStart = row[hop + 9600 / 2]; // the 32 s decay takes a few percent by then
        EXPECT_NEAR(fallStart / full, 1.0f, 0.04f);
        EXPECT_NEAR(row[hop + 3 * 9600 / 4] / fallStart, 0.5f, 0.01f);
        EXPECT_LT(row[minimum - 1] / full, 1e-6f);
    }
}

TEST(RandomReverbTest, SettingTheSameFormatAgainStartsAfresh)
{
    // A repeated set-up resets (the next impulse starts from silence, two hops on) and draws a new noise
    // seed (the same impulse sounds different).
    auto reverb = makeReverb(stereo, stereo);
    std::vector<float> const first = impulseResponse(*reverb, 2, 4 * hop);
    ASSERT_TRUE(reverb->setFormat(makeFormat(stereo), makeFormat(stereo)));
    EXPECT_EQ(reverb->getNumOfQueuedInputSamples(), hop + 9600);
    EXPECT_EQ(reverb->getNumOfNoiseSpectra(), 3u);
    std::vector<float> const second = impulseResponse(*reverb, 2, 4 * hop);
    for (auto const* ir : {&first, &second})
    {
        auto const sound = std::find_if(ir->begin(), ir->end(), [](float v) { return v != 0.0f; });
        EXPECT_EQ(sound - ir->begin(), 2 * hop);
    }
    EXPECT_NE(first, second);
}

TEST(RandomReverbTest, KeptBlocksStayIntactWhileHopsReuseTheirBuffers)
{
    // Blocks the caller keeps are never overwritten by later calls, whatever the block length.
    unsigned const seed = 99;
    SCOPED_TRACE(seed);
    Signal32 const input = noiseSignal(2, 48000, seed);
    auto reference = makeReverb(stereo, stereo);
    Recording expected;
    render(*reference, input, expected, 700);

    auto reverb = makeReverb(stereo, stereo);
    std::vector<Signal32> kept;
    for (int start = 0; start < input.getNumOfSamples(); start += 700)
        kept.push_back(reverb->process(
            input.extractSection(start, std::min(700, input.getNumOfSamples() - start)), false));
    Recording got;
    for (Signal32 const& block : kept)
        got.append(block);
    EXPECT_EQ(got.channels, expected.channels);

    // After warm-up a hop allocates nothing, with or without Swirl: the queues reuse their chunk slots and
    // the Swirl paths filter into the envelopes and magnitudes they already hold.
    if (!testing::AllocationCounter::isHooked())
        GTEST_SKIP() << "the sanitizer runtime owns operator new in this build";
    Signal32 const block = noiseSignal(2, hop, seed + 1);
    struct Setting
    {
        float swirl;
        float spread;
    };
    std::vector<Setting> const settings{{0.0f, 100.0f}, {60.0f, 200.0f}, {-60.0f, 100.0f}};
    for (auto const [swirlPercent, spreadPercent] : settings)
    {
        SCOPED_TRACE(swirlPercent);
        set(*reverb, Id::swirl, swirlPercent);
        set(*reverb, Id::spread, spreadPercent);
        for (int k = 0; k < 20; ++k)
            reverb->process(block, false);
        testing::AllocationCounter::Scope scope;
        for (int k = 0; k < 40; ++k)
            reverb->process(block, false);
        EXPECT_EQ(scope.count(), 0);
    }
}

TEST(RandomReverbTest, AutomatedShapesMakeNoHeapCallsOnTheProcessingThread)
{
    // Each shape swept block by block, rendered faster than real time (so the processing thread also
    // runs hops itself and waits for the worker): the redesigns stay on the worker.
    if (!testing::AllocationCounter::isHooked())
        GTEST_SKIP() << "the sanitizer runtime owns operator new in this build";
    struct Sweep
    {
        int id;
        float from, to;
    };
    std::vector<Sweep> const sweeps{{Id::reverbTime, 1.0f, 6.0f},
                                    {Id::swirl, -50.0f, 50.0f},
                                    {Id::bloom, 50.0f, 150.0f},
                                    {Id::roomSize, 20.0f, 80.0f},
                                    {Id::spread, 60.0f, 140.0f},
                                    {Id::decayEqualizer(Eq::lowCutFrequencySlot), 40.0f, 400.0f},
                                    {Id::decayEqualizer(Eq::peakFrequencySlot), 500.0f, 4000.0f},
                                    {Id::decayEqualizer(Eq::highShelfGainSlot), 60.0f, 150.0f},
                                    {Id::outputEqualizer(Eq::highCutFrequencySlot), 2000.0f, 8000.0f},
                                    {Id::inputEqualizer(Eq::lowShelfEnableSlot), 0.0f, 1.0f},
                                    {Id::freeze, 0.0f, 1.0f}};
    // The processing thread asks for the worker's real-time priority, as a host's audio thread runs at
    // least there: else, on a loaded machine, the worker always keeps ahead and the fallbacks never run.
    std::thread processingThread(
        [&]
        {
            duvo::RealtimeThread::promoteCurrentThread("the test's processing thread");
            for (Layout const* layout : {&stereo, &surround51})
            {
                auto reverb = makeReverb(*layout, *layout);
                int const channels = static_cast<int>(layout->size());
                Signal32 const block = noiseSignal(channels, 128, 31);
                for (int k = 0; k < 400; ++k)
                    reverb->process(block, false);
                for (Sweep const& sweep : sweeps)
                {
                    SCOPED_TRACE(sweep.id);
                    long calls = 0;
                    for (int k = 0; k < 200; ++k)
                    {
                        float const phase = static_cast<float>(k % 64) / 63.0f;
                        float const position = phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase;
                        set(*reverb, sweep.id, sweep.from + (sweep.to - sweep.from) * position);
                        testing::AllocationCounter::Scope scope;
                        {
                            Signal32 const out = reverb->process(block, false);
                        }
                        calls += scope.count() + scope.frees();
                    }
                    EXPECT_EQ(calls, 0);
                    set(*reverb, sweep.id, sweep.from);
                }
                // The fallbacks ran.
                EXPECT_GT(reverb->getNumOfWorkerWaits() + reverb->getNumOfInlineHops(), 0);
            }
        });
    processingThread.join();
}

TEST(RandomReverbTest, ResetOnTheProcessingThreadStartsAfreshWithoutWaiting)
{
    // A reset between blocks (as a bypass or algorithm switch makes it) gives what a fresh reverb on the
    // same noise gives from there on: silence for two hops, then the new input's answer.
    auto reverb = makeReverb(stereo, stereo);
    Recording before;
    render(*reverb, noiseSignal(2, 30000, 41), before, 256);
    reverb->reset();
    Recording after;
    render(*reverb, noiseSignal(2, 6 * hop, 42), after, 256);
    for (auto const& channel : after.channels)
    {
        auto const first = std::find_if(channel.begin(), channel.end(), [](float v) { return v != 0.0f; });
        EXPECT_EQ(first - channel.begin(), 2 * hop);
    }
}

} // namespace
} // namespace random_reverb_test
} // namespace duvo::audio
