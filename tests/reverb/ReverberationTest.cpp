/*
 * Tests for the reverberation engine. Most tests build a fresh Reverberation, set parameters, call
 * setFormat, then either run blocks through process or call one engine helper directly. They then
 * read back gains, formats, pending responses, rebuild counts or output samples. Parameter changes
 * are not heard at once: many tests run enough blocks (runBlocks or processUntil) for a periodic
 * update to apply them, and check getLastUpdateTime to confirm that an update ran. The local
 * helpers build impulses and block-wise impulse responses; layouts, formats and signal builders
 * come from the shared test support header.
 */
#include "RecordingAudioWriter.h"
#include "ReverberationTestSupport.h"

#include "core/FourierTransform.h"
#include "core/MathEx.h"
#include "core/SignalGenerator.h"
#include "core/Variant.h"
#include "reverb/Reverberation.h"
#include "reverb/ReverbParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace reverberation_test
{

using namespace duvo::audio;
using namespace duvo::audio::testing;

namespace
{

namespace Id = ReverbParameterId;
using Table = ReverbParameterTable;

// Only the early reflections sound: they are deterministic (fixed noise seed), unlike the spectral tail.
void earlyReflectionsOnly(Reverberation& engine)
{
    // With the late reverb and the dry path muted, the early reflections are the only path that
    // sounds, so two renders made with the same settings can be compared sample by sample.
    engine.setParameterValue(Id::reverbMute, 1.0f, nullptr, false);
    engine.setParameterValue(Id::dryMute, 1.0f, nullptr, false);
}

// Returns a block that is silent except for `value` at sample 0 of every channel; numSamples must
// be positive because sample 0 is always written.
Signal32 impulse(int numChannels, int numSamples, float value = 1.0f)
{
    Signal32 s = silentSignal(numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        s.getWriteChannelPtr(c)[0] = value;
    return s;
}

// Processes `total` samples in blocks of `blockSize`: an impulse, then silence.
Signal32 impulseResponse(Reverberation& engine, int numChannels, int total, int blockSize)
{
    // `out` starts empty and append grows it by one processed block at a time.
    Signal32 out;
    // The loop renders whole blocks, so the result has `total` rounded up to a multiple of
    // blockSize. For example, 4096 samples in blocks of 256 gives 16 blocks and exactly 4096
    // samples; only the first block carries the impulse.
    for (int start = 0; start < total; start += blockSize)
        append(out, engine.process(start == 0 ? impulse(numChannels, blockSize)
                                              : silentSignal(numChannels, blockSize),
                                   false));
    return out;
}

// Checks that the latency given to setLatency comes back through getProcessingInfo with no extra
// latency and a rate ratio of 1. It also checks that both parameter sets report their sizes.
TEST(Reverberation, NameChannelCountChangeAndProcessingInfo)
{
    Reverberation engine(true);
    EXPECT_EQ(engine.getName(), "Dovidevar 2");
    EXPECT_TRUE(engine.allowChannelCountChange());
    engine.setLatency(1024);
    ProcessingInfo const info = engine.getProcessingInfo();
    EXPECT_EQ(info.latency, 1024);
    EXPECT_EQ(info.extraLatency, 0);
    EXPECT_EQ(info.rateRatio, 1.0);
    EXPECT_EQ(engine.getNumOfParameters(), Table::numParameters);
    // The reduced set (constructor argument false) has exactly as many parameters as the id where
    // the input equaliser group begins, so every id from that group onward is absent.
    EXPECT_EQ(Reverberation(false).getNumOfParameters(), Table::inputEqualizerBase);
}

// One setFormat scenario: input and output layouts, their rates, and whether the engine is
// expected to accept the pair.
struct FormatCase
{
    char const* name;
    std::vector<SpeakerId> in;
    std::vector<SpeakerId> out;
    double inRate;
    double outRate;
    bool accepted;
};

// Each case first accepts stereo and then tries the case's formats, so a refusal can be seen as
// the sub-engines still holding stereo.
TEST(Reverberation, SetFormatFormatsEveryEngineOrKeepsSilent)
{
    std::vector<FormatCase> const cases = {
        {"stereo", stereoLayout(), stereoLayout(), 48000.0, 48000.0, true},
        {"mono to 5.1", monoLayout(), surround51Layout(), 48000.0, 48000.0, true},
        {"quad to 5.1", quadLayout(), surround51Layout(), 44100.0, 44100.0, true},
        {"5.1 to 7.1.4", surround51Layout(), surround714Layout(), 48000.0, 48000.0, true},
        {"rates differ", stereoLayout(), stereoLayout(), 44100.0, 48000.0, false},
        {"no input channels", {}, stereoLayout(), 48000.0, 48000.0, false},
        {"no output channels", stereoLayout(), {}, 48000.0, 48000.0, false},
        {"no rate", stereoLayout(), stereoLayout(), 0.0, 0.0, false},
    };
    for (FormatCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reverberation engine(true);
        AudioFormat const stereo = makeFormat(stereoLayout());
        // This stereo format is the baseline: a refused format must leave the sub-engines on it,
        // while the engine's own stored formats change either way.
        ASSERT_TRUE(engine.setFormat(stereo, stereo));
        AudioFormat const in = makeFormat(c.in, c.inRate);
        AudioFormat const out = makeFormat(c.out, c.outRate);
        // Refused here: rates that differ, an empty input or output layout, or a rate of zero.
        EXPECT_EQ(engine.setFormat(in, out), c.accepted);
        // The base stores the formats either way.
        EXPECT_TRUE(engine.inputFormat == in);
        EXPECT_TRUE(engine.outputFormat == out);
        // Both late reverbs and the early reflections follow only an accepted format.
        AudioFormat const& expectedIn = c.accepted ? in : stereo;
        EXPECT_TRUE(engine.getEarlyReflections()->inputFormat == expectedIn);
        EXPECT_TRUE(engine.getLateReverb()->inputFormat == expectedIn);
        EXPECT_EQ(engine.isFormatValid(), c.accepted);

        // Refused: silence in the output layout rather than a mix of layouts.
        int const inChannels = std::max(1, in.getNumChannels());
        // At least one input channel is fed even in the no-input case, so process always gets a
        // real block. The output must still have the output layout's channel count and all 64
        // samples.
        Signal32 const output = engine.process(
            constantSignal(std::vector<float>(static_cast<std::size_t>(inChannels), 0.5f), 64), false);
        EXPECT_EQ(output.getNumOfChannels(), out.getNumChannels());
        EXPECT_EQ(output.getNumOfSamples(), 64);
        // A refused format must give pure silence, checked per channel through the largest
        // absolute value.
        if (!c.accepted)
        {
            for (int ch = 0; ch < output.getNumOfChannels(); ++ch)
                EXPECT_EQ(RealSignal<float>(output).getAbs(ch), 0.0f);
        }
        else
        {
            // The same formats again are accepted again.
            EXPECT_TRUE(engine.setFormat(in, out));
        }
    }
}

// A value set on the engine must reach every sub-engine that has that id. Ids the sub-engines
// lack, such as the dry level, stay with the engine alone.
TEST(Reverberation, ForwardsOnlyToEnginesThatOwnTheId)
{
    Reverberation engine(true);
    engine.setParameterValue(Id::reverbTime, 7.5f, nullptr, false);
    EXPECT_FLOAT_EQ(engine.getParameterValue(Id::reverbTime), 7.5f);
    EXPECT_FLOAT_EQ(engine.getEarlyReflections()->getParameterValue(Id::reverbTime), 7.5f);
    EXPECT_FLOAT_EQ(engine.getLateReverb()->getParameterValue(Id::reverbTime), 7.5f);

    engine.setParameterValue(Id::dryLevel, -12.0f, nullptr, false);
    EXPECT_FALSE(engine.getEarlyReflections()->hasParameter(Id::dryLevel));
    EXPECT_FALSE(engine.getLateReverb()->hasParameter(Id::dryLevel));

    // The first id past the table must throw std::out_of_range, and the throw must leave the
    // values already forwarded untouched.
    EXPECT_THROW(engine.setParameterValue(Table::numParameters, 1.0f, nullptr, false), std::out_of_range);
    EXPECT_FLOAT_EQ(engine.getLateReverb()->getParameterValue(Id::reverbTime), 7.5f);
}

// At dispersion 0 the pending response is a unit impulse whose length grows with the rate: 1024 at
// 22.05 kHz, 2048 at 44.1 and 48 kHz, 4096 at 96 kHz. At 100 it must keep unit energy within 2 %,
// as a flat-magnitude response does, while its first tap falls below 0.5.
TEST(Reverberation, DispersionZeroIsAUnitImpulseAndOtherwiseAnAllpass)
{
    struct Case
    {
        double rate;
        int length;
    };
    for (Case const c : {Case{22050.0, 1024}, Case{44100.0, 2048}, Case{48000.0, 2048}, Case{96000.0, 4096}})
    {
        SCOPED_TRACE(c.rate);
        Reverberation engine(true);
        AudioFormat const mono = makeFormat(monoLayout(), c.rate);
        ASSERT_TRUE(engine.setFormat(mono, mono));
        // Calling updateDispersionFilter directly makes the pending response readable without
        // running blocks until an update.
        engine.updateDispersionFilter();
        Signal32 const flat = engine.getPendingDispersionResponse();
        ASSERT_EQ(flat.getNumOfSamples(), c.length);
        EXPECT_NEAR(flat.getReadChannelPtr(0)[0], 1.0f, 1e-6f);
        for (int i = 1; i < c.length; ++i)
            ASSERT_NEAR(flat.getReadChannelPtr(0)[i], 0.0f, 1e-6f) << i;

        engine.setParameterValue(Id::dispersion, 100.0f, nullptr, false);
        engine.updateDispersionFilter();
        Signal32 const dispersed = engine.getPendingDispersionResponse();
        float const* d = dispersed.getReadChannelPtr(0);
        double energy = 0.0;
        for (int i = 0; i < c.length; ++i)
            energy += static_cast<double>(d[i]) * d[i];
        EXPECT_NEAR(energy, 1.0, 0.02);   // unit magnitude at every bin
        EXPECT_LT(std::fabs(d[0]), 0.5f); // and no longer an impulse
    }
}

// Only the dry path can sound. Its mute is cleared after setFormat, so the change must wait for
// the first update, and the output stays silent until then.
TEST(Reverberation, FirstUpdateComesWithTheBlockAfterOneTenthSecond)
{
    Reverberation engine(true);
    // Both wet paths are muted before setFormat, so they never contribute to the measured output.
    engine.setParameterValue(Id::reverbMute, 1.0f, nullptr, false);
    engine.setParameterValue(Id::earlyReflectionsMute, 1.0f, nullptr, false);
    AudioFormat const stereo = makeFormat(stereoLayout());
    ASSERT_TRUE(engine.setFormat(stereo, stereo));
    engine.setParameterValue(Id::dryMute, 0.0f, nullptr, false);

    Signal32 const ones = constantSignal({1.0f, 1.0f}, 64);
    // The 76 blocks of 64 samples cover samples 0 to 4863. The block starting at exactly 4800 must
    // still be silent, so the first update comes with the block that starts at 4864.
    for (int k = 0; k < 76; ++k) // blocks starting at 0 ... 4800 samples
    {
        Signal32 const out = engine.process(ones, false);
        ASSERT_EQ(RealSignal<float>(out).getAbs(0), 0.0f) << "block " << k;
    }
    // Block 76 starts 4864 samples in: the dry gain ramps from 0 to 1 over it.
    Signal32 const ramp = engine.process(ones, false);
    Signal32 const expected = SignalGenerator<float>::generateSinusRamp(1, 64, 0.0f, 1.0f);
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(ramp.getReadChannelPtr(0)[i], expected.getReadChannelPtr(0)[i], 1e-6f) << i;
    // The update time is the start of the ramped block in seconds: 4864 / 48000 ≈ 0.1013 s.
    EXPECT_NEAR(engine.getLastUpdateTime(), 4864.0 / 48000.0, 1e-12);
    Signal32 const steady = engine.process(ones, false);
    // After the ramp the dry gain holds at 1, so even the smallest sample of channel 1 is exactly
    // 1.
    EXPECT_EQ(RealSignal<float>(steady).getMin(1), 1.0f);
}

// Posts one change, runs until one update, then counts the rebuilds of the early reflections
// posted by that update.
TEST(Reverberation, WhichParametersPostAnEarlyReflectionRebuild)
{
    struct Case
    {
        int id;
        float value;
        bool rebuild;
    };
    // Ids at each group's first and last positions pin down where the rebuilding ranges start and
    // end. For example, outputEqualizerBase - 1 must not rebuild while outputEqualizerBase must.
    std::vector<Case> const cases = {
        // What shapes the early reflections (the first and last ids of each such group)...
        {Id::reverbTime, 5.0f, true},
        {Id::roomSize, 80.0f, true},
        {Id::bloom, 150.0f, true},
        {Id::earlyReflectionsBoost, -6.0f, true},
        {Id::earlyReflectionsType, 3.0f, true},
        {Id::algorithm, 1.0f, true},
        {Table::outputEqualizerBase, 1.0f, true},
        {Table::inputEqualizerBase - 1, 1.0f, true},
        {Table::inputEqualizerBase, 1.0f, true},
        {Table::panningBase - 1, 1.0f, true},
        {Table::reverbPanningBase, 50.0f, true},
        {Table::numParameters - 1, 50.0f, true},
        // ...and what does not.
        {Table::decayEqualizerBase, 1.0f, false},
        {Table::outputEqualizerBase - 1, 1.0f, false},
        {Id::dryLevel, -6.0f, false},
        {Id::preDelay, 20.0f, false},
        {Id::dispersion, 50.0f, false},
        {Table::dryPanningBase, 50.0f, false},
        {Table::reverbPanningBase - 1, 50.0f, false},
        {Id::spread, 50.0f, false},
        {Id::modulationRate, 3.0f, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.id);
        Reverberation engine(true);
        AudioFormat const mono = makeFormat(monoLayout());
        ASSERT_TRUE(engine.setFormat(mono, mono));
        float minValue = 0.0f;
        float maxValue = 0.0f;
        engine.getParameterRange(c.id, minValue, maxValue);
        engine.setParameterValue(c.id, c.value, nullptr, false);
        // The value must differ from the default, so a rebuild count of zero means the id does not
        // shape the reflections, not that nothing changed.
        ASSERT_NE(engine.getParameterValue(c.id), engine.getParameterDescription(c.id).defaultValue);
        runBlocks(engine, silentSignal(1, 512), 11); // the 11th block starts 5120 samples in: one update
        // Confirms that an update really ran; without it a count of zero would pass trivially.
        ASSERT_GT(engine.getLastUpdateTime(), 0.0);
        EXPECT_EQ(engine.getNumOfRebuildsPosted(), c.rebuild ? 1 : 0);
    }
}

// The reduced set still lets a reverb-time change post exactly one rebuild after an update.
TEST(Reverberation, ReducedSetHasNoInputEqualiserOrPanning)
{
    Reverberation engine(false);
    EXPECT_FALSE(engine.hasParameter(Table::inputEqualizerBase));
    EXPECT_FALSE(engine.hasParameter(Table::reverbPanningBase));
    // The spread parameter remains in the reduced set, under the stereo name.
    EXPECT_EQ(engine.getParameterDescription(Id::spread).name, "Stereo Spread");
    AudioFormat const stereo = makeFormat(stereoLayout());
    ASSERT_TRUE(engine.setFormat(stereo, stereo));
    engine.setParameterValue(Id::reverbTime, 4.0f, nullptr, false);
    runBlocks(engine, silentSignal(2, 512), 11);
    EXPECT_EQ(engine.getNumOfRebuildsPosted(), 1);
}

// Each of ten rounds races a setter thread against process calls on this thread, then lets updates
// settle and compares the dry gain with the setter's final value.
TEST(Reverberation, NoChangeIsLostWhileAnUpdateRuns)
{
    // Another thread keeps changing "Dry Level" while blocks run; whatever it set last must be what the
    // dry path ends up with.
    Reverberation engine(true);
    engine.setParameterValue(Id::reverbMute, 1.0f, nullptr, false);
    engine.setParameterValue(Id::earlyReflectionsMute, 1.0f, nullptr, false);
    engine.setParameterValue(Id::dryMute, 0.0f, nullptr, false);
    AudioFormat const mono = makeFormat(monoLayout());
    ASSERT_TRUE(engine.setFormat(mono, mono));
    Signal32 const block = silentSignal(1, 4800); // every block applies an update

    std::mt19937 random(20261214);
    for (int round = 0; round < 10; ++round)
    {
        // Reset every round; this thread keeps processing until the setter reports that its final
        // set is done.
        std::atomic<bool> done{false};
        // Each round ends on a different value, from -30 to -21 dB, so a value left over from an
        // earlier round cannot pass.
        float const last = -30.0f + static_cast<float>(round);
        std::thread setter(
            [&]
            {
                // 2000 sets cycling through -40 to -15.5 dB in 0.5 dB steps (k % 50 gives 0 to 49,
                // times 0.5). They interleave with process calls in no fixed order.
                for (int k = 0; k < 2000; ++k)
                    engine.setParameterValue(Id::dryLevel, -40.0f + static_cast<float>(k % 50) * 0.5f,
                                             nullptr, false);
                engine.setParameterValue(Id::dryLevel, last, nullptr, false);
                done.store(true);
            });
        // Blocks of 4800 samples keep updates coming while the setter writes, so an update can
        // overlap any of its sets.
        while (!done.load())
            engine.process(block, false);
        setter.join();
        runBlocks(engine, block, 3); // updates come every other 0.1 s block: at least one after the last set
        // An exact float match: the applied gain must be computed from the last value set, not
        // from any earlier value.
        ASSERT_FLOAT_EQ(engine.getDryGains()[0], duvo::MathEx::fromDecibel(last)) << "round " << round;
    }
}

// One conversion case: layouts, the legacy dry-panning flag, and constant inputs with the constant
// outputs expected per channel.
struct ConversionCase
{
    char const* name;
    std::vector<SpeakerId> in;
    std::vector<SpeakerId> out;
    bool legacy;
    std::vector<float> input;    // one constant per input channel
    std::vector<float> expected; // one constant per output channel
};

TEST(Reverberation, ChannelConversion)
{
    // clang-format off
    std::vector<ConversionCase> const cases = {
        {"stereo to 5.1", stereoLayout(), surround51Layout(), false, {1.0f, 2.0f}, {1.0f, 2.0f, 1.5f, 0.0f, 1.0f, 2.0f}},
        {"stereo to 5.1 legacy", stereoLayout(), surround51Layout(), true, {1.0f, 2.0f}, {1.0f, 2.0f, 0.0f, 0.0f, 1.0f, 2.0f}},
        {"mono to 5.1", monoLayout(), surround51Layout(), false, {3.0f}, {3.0f, 3.0f, 3.0f, 0.0f, 3.0f, 3.0f}},
        {"quad to 5.1 by speaker", quadLayout(), surround51Layout(), false, {1.0f, 2.0f, 3.0f, 4.0f},
         {1.0f, 2.0f, 0.0f, 0.0f, 3.0f, 4.0f}},
        {"5.1 to stereo by speaker", surround51Layout(), stereoLayout(), false, {1, 2, 3, 4, 5, 6}, {1.0f, 2.0f}},
        {"L R C to L R", {S::Left, S::Right, S::Center}, stereoLayout(), false, {1.0f, 2.0f, 4.0f}, {1.0f, 2.0f}},
        {"L R C to 5.1", {S::Center, S::Left, S::Right}, surround51Layout(), false, {4.0f, 1.0f, 2.0f},
         {1.0f, 2.0f, 4.0f, 0.0f, 1.0f, 2.0f}},
    };
    // clang-format on
    for (ConversionCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reverberation engine(true);
        engine.setLegacyDryPanning(c.legacy);
        ASSERT_TRUE(engine.setFormat(makeFormat(c.in), makeFormat(c.out)));
        // Called directly on constant blocks, so every sample of an output channel must equal that
        // channel's expected constant.
        Signal32 const converted = engine.convertChannelFormat(constantSignal(c.input, 16));
        ASSERT_EQ(converted.getNumOfChannels(), static_cast<int>(c.expected.size()));
        ASSERT_EQ(converted.getNumOfSamples(), 16);
        for (int o = 0; o < converted.getNumOfChannels(); ++o)
            for (int i = 0; i < 16; ++i)
                ASSERT_FLOAT_EQ(converted.getReadChannelPtr(o)[i], c.expected[static_cast<std::size_t>(o)])
                    << "channel " << o;
    }

    // Equal layouts: the input itself, no samples copied.
    Reverberation engine(true);
    AudioFormat const stereo = makeFormat(stereoLayout());
    ASSERT_TRUE(engine.setFormat(stereo, stereo));
    Signal32 const input = constantSignal({1.0f, 2.0f}, 16);
    EXPECT_EQ(engine.convertChannelFormat(input).getStorage(), input.getStorage());
}

// Property value 1 turns legacy dry panning on and 2 turns it off. A text Variant makes Variant's
// type check throw, and any other property id leaves the mode as it was.
TEST(Reverberation, DryPanningModeFollowsItsProperty)
{
    Reverberation engine(true);
    engine.applyProcessorProperty(Reverberation::dryPanningPropertyId, Variant(1));
    EXPECT_TRUE(engine.isLegacyDryPanning());
    engine.applyProcessorProperty(Reverberation::dryPanningPropertyId, Variant(2));
    EXPECT_FALSE(engine.isLegacyDryPanning());
    try
    {
        engine.applyProcessorProperty(Reverberation::dryPanningPropertyId, Variant(std::string("1")));
        // FAIL ends the test at once, so reaching it means the text value went through without an
        // exception.
        FAIL() << "a text value was accepted";
    }
    catch (std::runtime_error const& e)
    {
        EXPECT_STREQ(e.what(), "Variant::get: Invalid type exception.");
    }
    // The mode was last set off by the value 2, so it must still be off after this call with
    // another id.
    engine.applyProcessorProperty(4711, Variant(1)); // other ids: nothing
    EXPECT_FALSE(engine.isLegacyDryPanning());
}

// At spread 0 every full-range channel becomes the same scaled sum. The LFE (index 3) keeps its
// 10, spread 1 leaves every sample unchanged, and 0.5 mixes the two evenly.
TEST(Reverberation, StereoSpreadNarrowsFullRangeChannels)
{
    Reverberation engine(true);
    AudioFormat const surround = makeFormat(surround51Layout());
    ASSERT_TRUE(engine.setFormat(surround, surround));
    Signal32 const signal = constantSignal({1.0f, 2.0f, 3.0f, 10.0f, 4.0f, 5.0f}, 8);

    Signal32 const narrow = engine.applyStereoSpread(signal, 0.0f);
    // The five full-range values sum to 15, and 15 · sqrt(1/6) ≈ 6.124.
    float const mono = (1.0f + 2.0f + 3.0f + 4.0f + 5.0f) * std::sqrt(1.0f / 6.0f);
    for (int c : {0, 1, 2, 4, 5})
        EXPECT_NEAR(narrow.getReadChannelPtr(c)[3], mono, 1e-5f) << c;
    EXPECT_EQ(narrow.getReadChannelPtr(3)[3], 10.0f); // the LFE is left alone

    Signal32 const wide = engine.applyStereoSpread(signal, 1.0f);
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(wide.getReadChannelPtr(c)[5], signal.getReadChannelPtr(c)[5]);

    Signal32 const half = engine.applyStereoSpread(signal, 0.5f);
    // Channel 0 at half spread: 0.5 · 6.124 + 0.5 · 1 ≈ 3.562.
    EXPECT_NEAR(half.getReadChannelPtr(0)[0], 0.5f * mono + 0.5f, 1e-5f);
}

// Renders 4096 samples of early reflections from a left-only impulse at three spread settings and
// compares the channels.
TEST(Reverberation, SpreadInTheEngine)
{
    // The early reflections of a stereo engine: 150 % equals 100 %; 0 % makes L and R equal.
    auto render = [](float spread)
    {
        Reverberation engine(true);
        earlyReflectionsOnly(engine);
        engine.setParameterValue(Id::spread, spread, nullptr, false);
        AudioFormat const stereo = makeFormat(stereoLayout());
        EXPECT_TRUE(engine.setFormat(stereo, stereo));
        Signal32 in = silentSignal(2, 4096);
        // Only the left input gets the impulse, so at full spread the two outputs differ, and at 0
        // % they must match.
        in.getWriteChannelPtr(0)[0] = 1.0f;
        return engine.process(in, false);
    };
    Signal32 const full = render(100.0f);
    Signal32 const wider = render(150.0f);
    Signal32 const none = render(0.0f);
    float differenceLR = 0.0f;
    for (int i = 0; i < 4096; ++i)
    {
        // Bit-identical output at 150 % and 100 % means values above 100 act as 100.
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(full.getReadChannelPtr(c)[i], wider.getReadChannelPtr(c)[i]);
        ASSERT_FLOAT_EQ(none.getReadChannelPtr(0)[i], none.getReadChannelPtr(1)[i]);
        differenceLR =
            std::max(differenceLR, std::fabs(full.getReadChannelPtr(0)[i] - full.getReadChannelPtr(1)[i]));
    }
    // Confirms that the render is not silent and not already mono; otherwise the equalities above
    // would pass trivially.
    EXPECT_GT(differenceLR, 1e-4f);
    EXPECT_GT(RealSignal<float>(full).getAbs(0), 1e-4f);
}

// Ten milliseconds is 480 samples at 48 kHz and 441 at 44.1 kHz; a second setFormat must recompute
// the count from the new rate.
TEST(Reverberation, PreDelayInSamplesFollowsTheSampleRate)
{
    Reverberation engine(true);
    engine.setParameterValue(Id::preDelay, 10.0f, nullptr, false);
    AudioFormat const at48 = makeFormat(stereoLayout(), 48000.0);
    AudioFormat const at44 = makeFormat(stereoLayout(), 44100.0);
    ASSERT_TRUE(engine.setFormat(at48, at48));
    // 10 ms × 48000 / 1000 = 480.
    EXPECT_EQ(engine.getPreDelaySamples(), 480);
    ASSERT_TRUE(engine.setFormat(at44, at44));
    EXPECT_EQ(engine.getPreDelaySamples(), 441);

    // Heard: the early reflections arrive exactly 441 samples later.
    Reverberation direct(true);
    earlyReflectionsOnly(direct);
    ASSERT_TRUE(direct.setFormat(at44, at44));
    Reverberation delayed(true);
    earlyReflectionsOnly(delayed);
    delayed.setParameterValue(Id::preDelay, 10.0f, nullptr, false);
    ASSERT_TRUE(delayed.setFormat(at44, at44));
    Signal32 const a = impulseResponse(direct, 2, 4096, 256);
    Signal32 const b = impulseResponse(delayed, 2, 4096, 256);
    // The first 441 samples must be exact zeros, and the rest must match the direct render shifted
    // by 441, within 1e-6.
    for (int i = 0; i < 441; ++i)
        ASSERT_EQ(b.getReadChannelPtr(0)[i], 0.0f);
    for (int i = 441; i < 4096; ++i)
        ASSERT_NEAR(b.getReadChannelPtr(0)[i], a.getReadChannelPtr(0)[i - 441], 1e-6f) << i;
    EXPECT_GT(RealSignal<float>(a).getAbs(0), 1e-4f);
}

// First tests applySmoothScaling directly, then a dry-level drop inside the running engine.
TEST(Reverberation, GainsRampWithoutClicks)
{
    Reverberation engine(true);
    AudioFormat const stereo = makeFormat(stereoLayout());
    ASSERT_TRUE(engine.setFormat(stereo, stereo));

    // Equal vectors never ramp; 0 -> 1 ramps with the raised cosine.
    Signal32 const ones = constantSignal({1.0f, 1.0f}, 4);
    // The first vector is the new gains and the second the previous ones, as the 0 -> 1 ramp below
    // shows. Equal vectors scale plainly: channel 0 by 0.5, channel 1 by 2.
    Signal32 const plain = engine.applySmoothScaling({0.5f, 2.0f}, {0.5f, 2.0f}, ones);
    EXPECT_EQ(plain.getReadChannelPtr(0)[0], 0.5f);
    EXPECT_EQ(plain.getReadChannelPtr(1)[3], 2.0f);
    // Previous gains of 0 and new gains of 1 on a block of ones must reproduce the sinus ramp
    // generator's 0 -> 1 curve over the 4 samples.
    Signal32 const ramp = engine.applySmoothScaling({1.0f, 1.0f}, {0.0f, 0.0f}, ones);
    Signal32 const expected = SignalGenerator<float>::generateSinusRamp(2, 4, 0.0f, 1.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(ramp.getReadChannelPtr(c)[i], expected.getReadChannelPtr(c)[i], 1e-6f);
    // Vectors of another length: plain scaling with the current gains.
    Signal32 const odd = engine.applySmoothScaling({3.0f, 3.0f}, {1.0f}, ones);
    EXPECT_EQ(odd.getReadChannelPtr(0)[0], 3.0f);

    // In the engine: a dry level jump of 24 dB on a steady input moves smoothly and lands exactly.
    engine.setParameterValue(Id::reverbMute, 1.0f, nullptr, false);
    engine.setParameterValue(Id::earlyReflectionsMute, 1.0f, nullptr, false);
    engine.setParameterValue(Id::dryMute, 0.0f, nullptr, false);
    Signal32 const steady = constantSignal({1.0f, 1.0f}, 256);
    runBlocks(engine, steady, 20);
    // Set after 20 settled blocks at unity dry gain; the next 20 blocks cover the update and the
    // ramp that follows it.
    engine.setParameterValue(Id::dryLevel, -24.0f, nullptr, false);
    Signal32 const out = runBlocks(engine, steady, 20);
    float const* y = out.getReadChannelPtr(0);
    float largestStep = 0.0f;
    for (int i = 1; i < out.getNumOfSamples(); ++i)
    {
        // Monotone within 1e-7: a ramp that overshoots or restarts would show as a rise.
        ASSERT_LE(y[i], y[i - 1] + 1e-7f) << i; // never rises back
        largestStep = std::max(largestStep, y[i - 1] - y[i]);
    }
    EXPECT_LT(largestStep, 0.01f); // a 256-sample raised cosine: at most pi / 2 / 256 of the jump
    EXPECT_NEAR(y[out.getNumOfSamples() - 1], duvo::MathEx::fromDecibel(-24.0f), 1e-6f);
}

// Registering the same writer twice makes it receive two writes per block. After removal it
// receives none, while the other writer keeps getting one per block.
TEST(Reverberation, AnalyzerOutputsGetEveryBlockNewestFirst)
{
    Reverberation engine(true);
    AudioFormat const stereo = makeFormat(stereoLayout());
    ASSERT_TRUE(engine.setFormat(stereo, stereo));
    RecordingAudioWriter first;
    RecordingAudioWriter second;
    engine.addLevelAnalyzerOutput(&first);
    engine.addLevelAnalyzerOutput(&second);
    // A duplicate registration of `first`; the write counts below show both registrations stay
    // active.
    engine.addLevelAnalyzerOutput(&first);
    Signal32 const out = engine.process(constantSignal({0.1f, 0.2f}, 128), false);
    EXPECT_EQ(first.getNumOfWrites(), 2);
    EXPECT_EQ(second.getNumOfWrites(), 1);
    EXPECT_EQ(first.getBlocks().front().getStorage(), out.getStorage());
    // A single removal must drop both registrations, since `first` gets no further writes.
    engine.removeLevelAnalyzerOutput(&first);
    engine.process(constantSignal({0.1f, 0.2f}, 128), false);
    EXPECT_EQ(first.getNumOfWrites(), 2);
    EXPECT_EQ(second.getNumOfWrites(), 2);
}

// Values set while the spectral reverb is current must be handed to the network reverb when the
// algorithm switch takes effect at the next update; that switch posts one rebuild.
TEST(Reverberation, SwitchingTheAlgorithmHandsOverEverySharedValue)
{
    Reverberation engine(true);
    AudioFormat const stereo = makeFormat(stereoLayout());
    ASSERT_TRUE(engine.setFormat(stereo, stereo));
    BaseLateReverb* const spectral = engine.getLateReverb();
    // Set while the spectral reverb is current: only it hears these at once.
    engine.setParameterValue(Id::reverbTime, 7.0f, nullptr, false);
    engine.setParameterValue(Id::roomSize, 90.0f, nullptr, false);
    engine.setParameterValue(Id::algorithm, 1.0f, nullptr, false);
    runBlocks(engine, silentSignal(2, 512), 11);
    // After the update, getLateReverb must return a different object, which holds the handed-over
    // reverb time and room size.
    BaseLateReverb* const network = engine.getLateReverb();
    ASSERT_NE(network, spectral);
    EXPECT_FLOAT_EQ(network->getParameterValue(Id::reverbTime), 7.0f);
    EXPECT_FLOAT_EQ(network->getParameterValue(Id::roomSize), 90.0f);
    EXPECT_EQ(engine.getNumOfRebuildsPosted(), 1);

    // Back again after the next update, which waits until the sequencer's thread has taken the switch's
    // rebuild (on a busy machine that can take longer than a few blocks).
    engine.setParameterValue(Id::algorithm, 0.0f, nullptr, false);
    EXPECT_TRUE(
        processUntil(engine, silentSignal(2, 512), [&] { return engine.getLateReverb() == spectral; }));
    EXPECT_EQ(engine.getNumOfRebuildsPosted(), 2);
}

// For each change, after one update, compares the dry, reverb and early-reflection gain vectors of
// a mono engine with their values before the change.
TEST(Reverberation, EachGainPathFollowsItsOwnLevelAndMutes)
{
    // One update after a change: which of the dry, reverb and early-reflection gains it moves. The early
    // reflections follow the reverb's level, but not "Reverb Mute"; "Freeze" silences only them.
    struct Case
    {
        char const* name;
        int id;
        float value;
        float dry; // expected gain of channel 0, or -1: unchanged
        float reverb;
        float early;
    };
    // The gain expected for a -6 dB reverb level; the early-reflection path must follow it too.
    float const minus6 = duvo::MathEx::fromDecibel(-6.0f);
    std::vector<Case> const cases = {
        {"Dry Mute off", Id::dryMute, 0.0f, 1.0f, -1.0f, -1.0f},
        {"Reverb Mute", Id::reverbMute, 1.0f, -1.0f, 0.0f, -1.0f},
        {"ER Mute", Id::earlyReflectionsMute, 1.0f, -1.0f, -1.0f, 0.0f},
        {"Freeze", 9, 1.0f, -1.0f, -1.0f, 0.0f},
        {"Reverb Level", 2, -6.0f, -1.0f, minus6, minus6},
        {"ER Boost acts inside the early reflections", 4, -6.0f, -1.0f, -1.0f, -1.0f},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reverberation engine(true);
        AudioFormat const mono = makeFormat(monoLayout());
        ASSERT_TRUE(engine.setFormat(mono, mono));
        std::vector<float> const dry = engine.getDryGains();
        std::vector<float> const reverb = engine.getReverbGains();
        std::vector<float> const early = engine.getEarlyReflectionGains();
        // Reverb and early-reflection gains start out equal, so the early path tracks the reverb
        // level from the first update on.
        ASSERT_EQ(early, reverb);
        engine.setParameterValue(c.id, c.value, nullptr, false);
        runBlocks(engine, silentSignal(1, 512), 11); // one update
        ASSERT_GT(engine.getLastUpdateTime(), 0.0);
        // A negative `want` marks a path that must not move, so its vector must equal the earlier
        // one exactly. Otherwise channel 0 must match `want` within 1e-6. Every vector must have
        // exactly one entry for the mono layout.
        auto const expect = [](std::vector<float> const& now, std::vector<float> const& before, float want)
        {
            ASSERT_EQ(now.size(), 1u);
            if (want < 0.0f)
                EXPECT_EQ(now, before);
            else
                EXPECT_NEAR(now[0], want, 1e-6f);
        };
        expect(engine.getDryGains(), dry, c.dry);
        expect(engine.getReverbGains(), reverb, c.reverb);
        expect(engine.getEarlyReflectionGains(), early, c.early);
    }
}

// Every FFT plan the engine makes, at any layout, rate or block length, comes from the measured plans
// shipped with the program: none is left to the planner's estimate.
TEST(Reverberation, EveryTransformPlanComesFromTheShippedWisdom)
{
    // __builtin_cpu_supports checks the running CPU; without AVX the test is skipped rather than
    // failed.
    if (!__builtin_cpu_supports("avx"))
        GTEST_SKIP() << "the shipped plans use AVX";
    struct Case
    {
        std::vector<SpeakerId> layout;
        double sampleRate;
        int blockSize;
        float algorithm;
    };
    std::vector<Case> const cases = {
        {stereoLayout(), 44100.0, 441, 0.0f},     {stereoLayout(), 48000.0, 64, 1.0f},
        {surround51Layout(), 96000.0, 512, 0.0f}, {surround714Layout(), 48000.0, 128, 1.0f},
        {monoLayout(), 192000.0, 1024, 0.0f},
    };
    // The counter is read before and after, so only plans made by these engines are counted,
    // whatever earlier tests left in it.
    int const before = FourierTransform::getNumOfPlansWithoutWisdom();
    for (Case const& c : cases)
    {
        Reverberation engine(true);
        engine.setParameterValue(Id::algorithm, c.algorithm, nullptr, false);
        // A nonzero dispersion keeps the dispersion filter, and whatever transforms it needs, part
        // of each setup.
        engine.setParameterValue(Id::dispersion, 50.0f, nullptr, false);
        // The block size is given before setFormat, so the plans made for the format can follow
        // it.
        engine.setEstimatedBlockSize(c.blockSize);
        AudioFormat const format = makeFormat(c.layout, c.sampleRate);
        ASSERT_TRUE(engine.setFormat(format, format));
        Signal32 const block = noiseSignal(format.getNumChannels(), c.blockSize, 7u);
        // Waits until no rebuild is pending, then runs 32 more blocks so updates at this block
        // length also make their plans.
        processUntil(engine, block, [&] { return !engine.isRebuildPending(); });
        runBlocks(engine, block, 32);
    }
    // No new plan without wisdom may have been made across all five setups.
    EXPECT_EQ(FourierTransform::getNumOfPlansWithoutWisdom(), before);
}

} // namespace
} // namespace reverberation_test
