// One setting, one sound: the engine takes a whole setting (a preset, a restored state) at once and never
// part of one, early reflections are built for the setting in force whoever finishes first and are in force
// when sound resumes, a modulated tail does not depend on how long the modulation has run, and every reset
// starts the same sound again.

#include "DecayMeasurement.h"
#include "ReverberationTestSupport.h"

#include "reverb/Reverberation.h"
#include "reverb/ReverbParameterTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace reverberation_consistency_test
{

using namespace duvo::audio;
using namespace duvo::audio::testing;

namespace
{

namespace Id = ReverbParameterId;

// Blocks of silence covering `seconds` of audio.
void playSilence(Reverberation& engine, int numChannels, double seconds)
{
    int const blocks = static_cast<int>(std::ceil(seconds * renderSampleRate / renderBlockSize));
    for (int k = 0; k < blocks; ++k)
        engine.process(silentSignal(numChannels, renderBlockSize), false);
}

// Energy of all channels in the octave around centreHz, in dB.
double octaveEnergyDb(std::vector<std::vector<float>> const& response, double centreHz)
{
    double energy = 0.0;
    for (auto const& channel : response)
        for (double v : duvo::test::octaveBand(channel, renderSampleRate, centreHz))
            energy += v * v;
    return 10.0 * std::log10(energy + 1e-30);
}

// A network reverb on a stereo layout, formatted, its first update done.
void formatNetwork(Reverberation& engine)
{
    engine.setParameterValue(Id::algorithm, 1.0f, nullptr, false);
    AudioFormat const stereo = makeFormat(stereoLayout(), renderSampleRate);
    ASSERT_TRUE(engine.setFormat(stereo, stereo));
    engine.setEstimatedBlockSize(renderBlockSize);
    playSilence(engine, 2, 0.15);
    ASSERT_TRUE(waitForRebuilds(engine));
}

// The fault: a preset applied while the engine played was taken in parts. Its load first puts every
// value back to its default ("Algorithm" 0, the spectral reverb) and then sets the preset's, so an update
// in between switched a network preset to the spectral engine and back, emptying the tail, and asked for
// early reflections of a setting that never existed.
TEST(WholeSetting, IsHeldUntilItIsComplete)
{
    Reverberation engine(true);
    formatNetwork(engine);
    BaseLateReverb* const network = engine.getLateReverb();
    int const rebuildsBefore = engine.getNumOfRebuildsPosted();

    engine.beginSettingsChange();
    engine.setParameterValue(Id::algorithm, 0.0f, nullptr, true);
    engine.setParameterValue(Id::reverbTime, 7.0f, nullptr, true);
    playSilence(engine, 2, 0.3); // three updates' worth
    EXPECT_EQ(engine.getLateReverb(), network);
    EXPECT_NE(network->getParameterValue(Id::reverbTime), 7.0f) << "the engines hear nothing before the end";
    EXPECT_EQ(engine.getNumOfRebuildsPosted(), rebuildsBefore);
    engine.setParameterValue(Id::algorithm, 1.0f, nullptr, true);
    engine.endSettingsChange();

    // The whole setting at once: the network stays, with the new time, and one rebuild is asked for.
    EXPECT_FLOAT_EQ(network->getParameterValue(Id::reverbTime), 7.0f);
    playSilence(engine, 2, 0.15);
    EXPECT_EQ(engine.getLateReverb(), network);
    EXPECT_EQ(engine.getNumOfRebuildsPosted(), rebuildsBefore + 1);
}

// Offline the block that finds a setting half applied waits for the rest (the host applies it between
// two of its blocks, here from another thread), so the setting is in force from that block, whole.
TEST(WholeSetting, OfflineTheUpdateWaitsForIt)
{
    Reverberation engine(true);
    formatNetwork(engine);
    engine.setNonRealtime(true);
    int const rebuildsBefore = engine.getNumOfRebuildsPosted();

    engine.beginSettingsChange();
    std::thread loader(
        [&]
        {
            engine.setParameterValue(Id::roomSize, 80.0f, nullptr, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            engine.setParameterValue(Id::reverbTime, 5.0f, nullptr, true);
            engine.endSettingsChange();
        });
    // The next update falls within these blocks (offline they take a few milliseconds without the wait).
    playSilence(engine, 2, 0.11);
    EXPECT_FALSE(engine.isChangingSettings());
    loader.join();
    playSilence(engine, 2, 0.3);
    EXPECT_EQ(engine.getNumOfRebuildsPosted(), rebuildsBefore + 1) << "one rebuild for the whole setting";
    EXPECT_FLOAT_EQ(engine.getLateReverb()->getParameterValue(Id::reverbTime), 5.0f);
}

// An engine that lets the test act when a whole setting is complete and before its values reach the
// early reflections and the late reverb.
class ForwardingWatchedReverberation : public Reverberation
{
public:
    ForwardingWatchedReverberation() : Reverberation(true) {}
    ~ForwardingWatchedReverberation() override { stopBackgroundThreads(); }

    std::function<void()> beforeForwarding;

protected:
    void settingsChangeEnded() override
    {
        if (beforeForwarding)
            beforeForwarding();
        Reverberation::settingsChangeEnded();
    }
};

// Room Size, Bloom and Reverb Time of a spectral room, which shape both the reflections and the spectral
// reverb's onset in them.
void setSpectralRoom(Reverberation& engine, float room, float bloom, float reverbTime)
{
    engine.setParameterValue(Id::roomSize, room, nullptr, false);
    engine.setParameterValue(Id::bloom, bloom, nullptr, false);
    engine.setParameterValue(Id::reverbTime, reverbTime, nullptr, false);
}

// A spectral engine on a stereo layout, formatted, with the rebuild its first update asks for in force.
void formatSpectral(Reverberation& engine)
{
    AudioFormat const stereo = makeFormat(stereoLayout(), renderSampleRate);
    ASSERT_TRUE(engine.setFormat(stereo, stereo));
    engine.setEstimatedBlockSize(renderBlockSize);
    playSilence(engine, 2, 0.15);
    ASSERT_TRUE(waitForRebuilds(engine));
    playSilence(engine, 2, 0.05);
}

// The fault: the late reverb hears a whole setting only after the engine counts it complete, and an
// update in between asked for early reflections whose spectral onset the rebuild took from the late
// reverb's values of the setting before (a program chosen while playing began before its first
// reflection, for as long as it played). Here the rebuild is built in exactly that gap.
TEST(WholeSetting, ReflectionsAskedForBeforeItReachesTheLateReverbAreBuiltForIt)
{
    ForwardingWatchedReverberation engine;
    setSpectralRoom(engine, 20.0f, 50.0f, 0.6f);
    formatSpectral(engine);

    int rebuildsInTheGap = 0;
    engine.beforeForwarding = [&]
    {
        int const posted = engine.getNumOfRebuildsPosted();
        playSilence(engine, 2, 0.15);
        EXPECT_TRUE(waitForRebuilds(engine));
        rebuildsInTheGap = engine.getNumOfRebuildsPosted() - posted;
    };
    {
        BaseAudioProcessor::SettingsChange const change(engine);
        setSpectralRoom(engine, 80.0f, 150.0f, 3.0f);
    }
    engine.beforeForwarding = nullptr;
    ASSERT_EQ(rebuildsInTheGap, 1) << "the order under test did not happen";
    // Whatever the engine asks for afterwards is built and in force.
    playSilence(engine, 2, 0.3);
    ASSERT_TRUE(waitForRebuilds(engine));
    playSilence(engine, 2, 0.05);

    Reverberation reference(true);
    setSpectralRoom(reference, 80.0f, 150.0f, 3.0f);
    formatSpectral(reference);
    EXPECT_LE(largestResponseDifference(engine.getEarlyReflections()->getImpulseResponses(),
                                        reference.getEarlyReflections()->getImpulseResponses()),
              1.0e-5);
}

// The fault: early reflections rebuilt while the engine rested (its input silent beyond the tail, or
// bypassed) waited until sound came back, and the first block of that sound crossfaded from the previous
// setting's reflections: a hit after a program change began with the previous program's network onset
// (2 ms instead of its first reflection at 7.5 ms), however long the change lay back.
class EngineAtRest : public ::testing::TestWithParam<bool>
{
};

TEST_P(EngineAtRest, SoundAfterwardsHearsTheReflectionsBuiltMeanwhile)
{
    bool const bypassed = GetParam();
    // The reflections alone, with the same pre-delay and level in both settings.
    auto const prepare = [](Reverberation& engine)
    {
        engine.setParameterValue(Id::reverbMute, 1.0f, nullptr, false);
        engine.setParameterValue(Id::preDelay, 2.0f, nullptr, false);
    };
    auto const newSetting = [](Reverberation& engine)
    {
        engine.setParameterValue(Id::algorithm, 0.0f, nullptr, false);
        engine.setParameterValue(Id::earlyReflectionsType, 11.0f, nullptr, false);
        engine.setParameterValue(Id::reverbTime, 0.6f, nullptr, false);
        engine.setParameterValue(Id::roomSize, 20.0f, nullptr, false);
    };

    Reverberation engine(true);
    prepare(engine);
    engine.setParameterValue(Id::algorithm, 1.0f, nullptr, false);
    engine.setParameterValue(Id::earlyReflectionsType, 3.0f, nullptr, false);
    engine.setParameterValue(Id::reverbTime, 0.5f, nullptr, false);
    engine.setParameterValue(Id::roomSize, 70.0f, nullptr, false);
    formatSpectral(engine);
    Signal32 const silence = silentSignal(2, renderBlockSize);
    if (bypassed)
        engine.process(silence, true);
    else // past the tail of either setting: the gate closes
        playSilence(engine, 2, SilenceGate::tailLength(0.6, 2.0) + 0.2);

    int const posted = engine.getNumOfRebuildsPosted();
    {
        BaseAudioProcessor::SettingsChange const change(engine);
        newSetting(engine);
    }
    // Resting blocks until the rebuild the setting asks for is built, and a few after it.
    auto const built = [&]
    { return engine.getNumOfRebuildsPosted() > posted && engine.getNumOfRebuildsFinished() >= posted + 1; };
    for (int k = 0; k < 100 && !built(); ++k)
    {
        runBlocks(engine, silence, 1, bypassed);
        waitUntil(built, std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(waitUntil(built));
    runBlocks(engine, silence, 4, bypassed);
    auto const heard = recordImpulseResponse(engine, 2, 0.2);

    Reverberation reference(true);
    prepare(reference);
    newSetting(reference);
    formatSpectral(reference);
    auto const expected = recordImpulseResponse(reference, 2, 0.2);

    ASSERT_EQ(heard.size(), expected.size());
    double peak = 0.0;
    double worst = 0.0;
    for (std::size_t c = 0; c < expected.size(); ++c)
        for (std::size_t i = 0; i < expected[c].size(); ++i)
        {
            peak = std::max(peak, static_cast<double>(std::abs(expected[c][i])));
            worst = std::max(worst, static_cast<double>(std::abs(heard[c][i] - expected[c][i])));
        }
    ASSERT_GT(peak, 1.0e-3);
    EXPECT_LE(worst, 1.0e-5 * peak);
}

INSTANTIATE_TEST_SUITE_P(GatedOrBypassed, EngineAtRest, ::testing::Values(false, true),
                         [](::testing::TestParamInfo<bool> const& info)
                         { return info.param ? "Bypassed" : "Gated"; });

// The fault: every input channel had a modulation of its own, and the delay network's down-mix added the
// same sound with different delays, so at 5.1 and 7.1.4 a hit on every speaker lost its top octaves in
// the tail, more the longer the modulation had run since the last reset ("Cathedral" chosen while
// playing: the 4 kHz octave 4.4 dB lower than the same preset loaded before playback).
TEST(ModulatedNetwork, TailDoesNotDependOnHowLongTheModulationHasRun)
{
    auto const render = [](double startAfter)
    {
        Reverberation engine(true);
        engine.setParameterValue(Id::algorithm, 1.0f, nullptr, false);
        engine.setParameterValue(Id::dryMute, 1.0f, nullptr, false);
        engine.setParameterValue(Id::reverbTime, 4.0f, nullptr, false);
        engine.setParameterValue(Id::roomSize, 100.0f, nullptr, false);
        engine.setParameterValue(Id::modulationRate, 0.4f, nullptr, false);
        engine.setParameterValue(Id::modulationDepth, 5.0f, nullptr, false);
        AudioFormat const immersive = makeFormat(surround714Layout(), renderSampleRate);
        EXPECT_TRUE(engine.setFormat(immersive, immersive));
        engine.setEstimatedBlockSize(renderBlockSize);
        engine.setNonRealtime(true);
        playSilence(engine, 12, startAfter);
        return recordImpulseResponse(engine, 12, 0.5);
    };
    auto const early = render(0.15);
    auto const late = render(3.0);
    for (double centre : {1000.0, 2000.0, 4000.0, 8000.0})
        EXPECT_NEAR(octaveEnergyDb(late, centre), octaveEnergyDb(early, centre), 0.5) << centre << " Hz";
}

// Two renders of the same session with one instance are the same: after a reset the modulation and the
// spectral reverb's noise start from where they started before, whatever was played in between.
class EveryReset : public ::testing::TestWithParam<int>
{
};

TEST_P(EveryReset, StartsTheSameSoundAgain)
{
    Reverberation engine(true);
    engine.setParameterValue(Id::algorithm, static_cast<float>(GetParam()), nullptr, false);
    engine.setParameterValue(Id::dryMute, 1.0f, nullptr, false);
    engine.setParameterValue(Id::modulationDepth, 20.0f, nullptr, false);
    AudioFormat const stereo = makeFormat(stereoLayout(), renderSampleRate);
    ASSERT_TRUE(engine.setFormat(stereo, stereo));
    engine.setEstimatedBlockSize(renderBlockSize);
    engine.setNonRealtime(true);

    auto const session = [&]
    {
        engine.reset();
        playSilence(engine, 2, 0.15);
        return recordImpulseResponse(engine, 2, 1.0);
    };
    // The setting's first update (its rebuild) is behind both renders compared.
    session();
    auto const first = session();
    // Something else plays between the renders.
    for (int k = 0; k < 100; ++k)
        engine.process(noiseSignal(2, renderBlockSize, 7u + static_cast<unsigned>(k)), false);
    auto const second = session();
    ASSERT_EQ(first.size(), second.size());
    // The same samples, up to the rounding of convolutions whose partitions keep their rhythm through a
    // reset (a ten-millionth of the peak).
    double peak = 0.0;
    double worst = 0.0;
    for (std::size_t c = 0; c < first.size(); ++c)
        for (std::size_t i = 0; i < first[c].size(); ++i)
        {
            peak = std::max(peak, static_cast<double>(std::abs(first[c][i])));
            worst = std::max(worst, static_cast<double>(std::abs(first[c][i] - second[c][i])));
        }
    ASSERT_GT(peak, 1.0e-3);
    EXPECT_LE(worst, 1.0e-6 * peak);
}

INSTANTIATE_TEST_SUITE_P(BothAlgorithms, EveryReset, ::testing::Values(0, 1),
                         [](::testing::TestParamInfo<int> const& info)
                         { return info.param == 0 ? "Spectral" : "ModulatedNetwork"; });

} // namespace
} // namespace reverberation_consistency_test
