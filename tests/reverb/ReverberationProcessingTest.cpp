#include "support/AllocationCounter.h"
#include "RecordingAudioWriter.h"
#include "ReverberationTestSupport.h"

#include "core/Variant.h"
#include "reverb/EarlyReflections.h"
#include "reverb/FdnReverb.h"
#include "reverb/Reverberation.h"
#include "reverb/ReverbParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace reverberation_processing_test
{

using namespace duvo::audio;
using namespace duvo::audio::testing;

namespace
{

namespace Id = ReverbParameterId;
constexpr unsigned seed = 20261214;

Signal32 noise(int numChannels, int numSamples, std::mt19937& random, float level = 0.5f)
{
    std::uniform_real_distribution<float> distribution(-level, level);
    Signal32 s(numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            s.getWriteChannelPtr(c)[i] = distribution(random);
    return s;
}

// Early reflections and dry path only: both are deterministic, unlike the spectral tail's noise.
std::unique_ptr<Reverberation> deterministicEngine(AudioFormat const& in, AudioFormat const& out)
{
    auto engine = std::make_unique<Reverberation>(true);
    engine->setParameterValue(Id::reverbMute, 1.0f, nullptr, false);
    engine->setParameterValue(Id::dryMute, 0.0f, nullptr, false);
    EXPECT_TRUE(engine->setFormat(in, out));
    return engine;
}

float largestDifference(Signal32 const& a, Signal32 const& b, int offsetB = 0)
{
    float largest = 0.0f;
    for (int c = 0; c < a.getNumOfChannels(); ++c)
        for (int i = 0; i + offsetB < a.getNumOfSamples() && i < b.getNumOfSamples(); ++i)
            largest =
                std::max(largest, std::fabs(a.getReadChannelPtr(c)[i + offsetB] - b.getReadChannelPtr(c)[i]));
    return largest;
}

TEST(ReverberationLatency, ReturnedLengths)
{
    struct Case
    {
        int latency;
        int blockSize;
        std::vector<int> lengths;
    };
    std::vector<Case> const cases = {
        {1024, 256, {0, 0, 0, 512, 0, 512, 0, 512}},
        {512, 1024, {768, 1024, 1024, 1024}},
        {2048, 512, {0, 0, 0, 1024, 0, 1024}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.latency);
        Reverberation engine(true);
        AudioFormat const stereo = makeFormat(stereoLayout());
        ASSERT_TRUE(engine.setFormat(stereo, stereo));
        engine.applyProcessorProperty(Reverberation::latencyPropertyId, Variant(c.latency));
        EXPECT_EQ(engine.getProcessingInfo().latency, c.latency);
        std::mt19937 random(seed);
        for (std::size_t k = 0; k < c.lengths.size(); ++k)
        {
            Signal32 const out = engine.process(noise(2, c.blockSize, random), false);
            EXPECT_EQ(out.getNumOfSamples(), c.lengths[k]) << "call " << k;
            if (out.getNumOfSamples() > 0)
            {
                EXPECT_EQ(out.getNumOfChannels(), 2);
            }
        }
    }
}

TEST(ReverberationLatency, OutputIsTheSynchronousOutputDelayedByTheLatency)
{
    constexpr int latency = 1024;
    constexpr int hostBlock = 256;
    constexpr int total = 48 * hostBlock;
    AudioFormat const in = makeFormat(stereoLayout());
    AudioFormat const out = makeFormat(surround51Layout());

    std::mt19937 random(seed);
    Signal32 const input = noise(2, total, random);

    // Synchronous, cut into the same chunks the pool gets.
    auto synchronous = deterministicEngine(in, out);
    Signal32 expected;
    for (int start = 0; start < total; start += latency / 2)
        append(expected, synchronous->process(input.extractSection(start, latency / 2), false));

    // The frame pre-fills `latency` silent frames and then hands out what the engine returns.
    auto delayed = deterministicEngine(in, out);
    delayed->setLatency(latency);
    Signal32 stream = silentSignal(6, latency);
    for (int start = 0; start < total; start += hostBlock)
        append(stream, delayed->process(input.extractSection(start, hostBlock), false));

    ASSERT_GE(stream.getNumOfSamples(), total);
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < latency; ++i)
            ASSERT_EQ(stream.getReadChannelPtr(c)[i], 0.0f);
    EXPECT_EQ(largestDifference(stream, expected, latency), 0.0f);
    EXPECT_GT(RealSignal<float>(expected).getAbs(2), 0.01f);
}

TEST(ReverberationLatency, OnlyTheFourLatenciesAreAccepted)
{
    Reverberation engine(true);
    AudioFormat const stereo = makeFormat(stereoLayout());
    ASSERT_TRUE(engine.setFormat(stereo, stereo));
    engine.setLatency(512);
    for (int value : {1, -512, 256, 1000, 4096})
    {
        SCOPED_TRACE(value);
        EXPECT_THROW(engine.setLatency(value), std::invalid_argument);
        EXPECT_THROW(engine.applyProcessorProperty(Reverberation::latencyPropertyId, Variant(value)),
                     std::invalid_argument);
        EXPECT_EQ(engine.getLatency(), 512);
    }
    EXPECT_THROW(engine.applyProcessorProperty(Reverberation::latencyPropertyId, Variant(512.0f)),
                 std::runtime_error);
    for (int value : {0, 2048, 1024, 0})
    {
        engine.setLatency(value);
        EXPECT_EQ(engine.getProcessingInfo().latency, value);
        engine.process(silentSignal(2, 512), false);
    }
}

TEST(ReverberationLatency, ARefusedLatencyPropertyKeepsTheStoredValue)
{
    // Through the property, as the product processor forwards it: a refused value leaves the stored
    // property at the latency in force, so a saved setting never holds it.
    struct PropertyEngine : Reverberation
    {
        PropertyEngine() : Reverberation(true) {}
        void onPropertyChanged(int id, Variant const& value) override { applyProcessorProperty(id, value); }
    };
    PropertyEngine engine;
    AudioFormat const stereo = makeFormat(stereoLayout());
    ASSERT_TRUE(engine.setFormat(stereo, stereo));
    engine.setProperty(Reverberation::latencyPropertyId, Variant(1024), false);
    ASSERT_EQ(engine.getLatency(), 1024);
    for (Variant const& refused : {Variant(1), Variant(-512), Variant(512.0f)})
    {
        EXPECT_ANY_THROW(engine.setProperty(Reverberation::latencyPropertyId, refused, false));
        EXPECT_EQ(engine.getLatency(), 1024);
        EXPECT_EQ(engine.getProperty(Reverberation::latencyPropertyId, 0), 1024);
    }
}

TEST(ReverberationLatency, AFailedChunkIsReportedAndReplacedBySilence)
{
    Reverberation engine(true);
    AudioFormat const stereo = makeFormat(stereoLayout());
    ASSERT_TRUE(engine.setFormat(stereo, stereo));
    RecordingAudioWriter failing(false, true);
    engine.addLevelAnalyzerOutput(&failing);
    engine.setLatency(512);
    std::mt19937 random(seed);
    std::vector<int> lengths;
    for (int k = 0; k < 3; ++k)
    {
        Signal32 out;
        EXPECT_NO_THROW(out = engine.process(noise(2, 1024, random), false));
        lengths.push_back(out.getNumOfSamples());
    }
    EXPECT_EQ(lengths, (std::vector<int>{768, 1024, 1024}));
    // Draining the queue with a failed chunk in it does not throw either.
    engine.process(noise(2, 1024, random), false);
    EXPECT_NO_THROW(engine.setLatency(0));
    engine.removeLevelAnalyzerOutput(&failing);
    EXPECT_EQ(engine.process(noise(2, 100, random), false).getNumOfSamples(), 100);
}

TEST(ReverberationLatency, ALatencyChangeReplacesADroppedRebuild)
{
    HoldableReverberation engine(true);
    AudioFormat const stereo = makeFormat(stereoLayout());
    ASSERT_TRUE(engine.setFormat(stereo, stereo));
    Signal32 const block = silentSignal(2, 512);

    // The first rebuild is held on the sequencer thread, so the second one waits behind it.
    engine.hold();
    engine.setParameterValue(Id::roomSize, 70.0f, nullptr, false);
    runBlocks(engine, block, 11);
    ASSERT_TRUE(engine.waitUntilHeld());
    engine.setParameterValue(Id::roomSize, 100.0f, nullptr, false);
    runBlocks(engine, block, 11);
    ASSERT_EQ(engine.getNumOfRebuildsPosted(), 2);
    ASSERT_TRUE(engine.isRebuildPending());

    engine.setLatency(512); // drops the waiting rebuild
    EXPECT_EQ(engine.getNumOfRebuildsPosted(), 3);
    engine.release();

    // The early reflections end up built for a room size of 100.
    EarlyReflections reference;
    reference.setLateReverb(engine.getLateReverb());
    reference.setParameterValue(Id::roomSize, 100.0f, nullptr, false);
    ASSERT_TRUE(reference.setFormat(stereo, stereo));
    EXPECT_TRUE(processUntil(engine, block,
                             [&] {
                                 return engine.getEarlyReflections()->getNumOfSamplesInIR() ==
                                        reference.getNumOfSamplesInIR();
                             }));
}

TEST(ReverberationRebuild, NewEarlyReflectionsContinueSeamlessly)
{
    // A rebuild that changes nothing (a value set and set back) must not be heard: the new convolver is
    // primed with the input just before the block and crossfaded in.
    AudioFormat const stereo = makeFormat(stereoLayout());
    auto reference = deterministicEngine(stereo, stereo);
    auto rebuilt = deterministicEngine(stereo, stereo);
    auto const original = rebuilt->getEarlyReflections().get();

    std::mt19937 random(seed);
    Signal32 expected;
    Signal32 actual;
    bool swapped = false;
    int extra = 0;
    // Blocks go on until the rebuilt object has played for eight blocks; once posted, the rebuild is
    // waited for (up to 20 s, however loaded the machine is) before the next block.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int k = 0; extra < 8 && (swapped || k <= 60 || std::chrono::steady_clock::now() < deadline); ++k)
    {
        if (k == 60) // after 0.32 s: more history than the response is long
        {
            rebuilt->setParameterValue(Id::roomSize, 80.0f, nullptr, false);
            rebuilt->setParameterValue(Id::roomSize, 40.0f, nullptr, false);
        }
        Signal32 const block = noise(2, 256, random);
        append(expected, reference->process(block, false));
        append(actual, rebuilt->process(block, false));
        swapped = swapped || rebuilt->getEarlyReflections().get() != original;
        extra += swapped ? 1 : 0;
        if (k > 60 && !swapped)
            waitForRebuilds(*rebuilt);
    }
    ASSERT_TRUE(swapped);
    EXPECT_EQ(rebuilt->getNumOfRebuildsPosted(), 1);
    EXPECT_LT(largestDifference(actual, expected), 1e-4f);
}

// Two deterministic stereo engines with "Dispersion" at 50 %: a reference and one whose settings change.
auto enginesWithDispersion()
{
    AudioFormat const stereo = makeFormat(stereoLayout());
    auto reference = deterministicEngine(stereo, stereo);
    auto changed = deterministicEngine(stereo, stereo);
    for (auto* engine : {reference.get(), changed.get()})
    {
        engine->setParameterValue(Id::dispersion, 50.0f, nullptr, false);
        engine->reset();
    }
    return std::make_pair(std::move(reference), std::move(changed));
}

TEST(ReverberationRebuild, NewDispersionResponseContinuesSeamlessly)
{
    // The same for a redesigned dispersion response, and for dispersion switched off and on again: the
    // filter continues from the wet signal that preceded the block.
    struct Case
    {
        char const* name;
        float first;  // set at block 60
        float second; // set right after it
        float third;  // set at block 120
    };
    for (Case const c : {Case{"redesign", 60.0f, 50.0f, 50.0f}, Case{"pause", 0.0f, 0.0f, 50.0f}})
    {
        SCOPED_TRACE(c.name);
        auto [reference, changed] = enginesWithDispersion();
        std::mt19937 random(seed);
        Signal32 expected;
        Signal32 actual;
        for (int k = 0; k < 200; ++k)
        {
            if (k == 60)
            {
                changed->setParameterValue(Id::dispersion, c.first, nullptr, false);
                changed->setParameterValue(Id::dispersion, c.second, nullptr, false);
            }
            if (k == 120)
                changed->setParameterValue(Id::dispersion, c.third, nullptr, false);
            Signal32 const block = noise(2, 256, random);
            append(expected, reference->process(block, false));
            Signal32 const out = changed->process(block, false);
            if (k < 60 || k >= 140 || c.first != 0.0f) // a pause is audible while it lasts
                append(actual, out);
            else
                append(actual, expected.extractSection(expected.getNumOfSamples() - 256, 256));
        }
        EXPECT_LT(largestDifference(actual, expected), 1e-4f);
    }
}

TEST(ReverberationRebuild, RebuildsPrimedOffTheAudioThreadContinueSeamlessly)
{
    // At the pace of a host, a rebuilt early-reflection convolver and a redesigned dispersion filter are
    // primed on their update threads and only caught up here: no fallback, and as seamless as priming
    // them on the processing thread.
    auto [reference, changed] = enginesWithDispersion();
    std::mt19937 random(seed);
    Signal32 expected;
    Signal32 actual;
    auto const original = changed->getEarlyReflections().get();
    for (int k = 0; k < 160; ++k)
    {
        if (k == 60)
        {
            changed->setParameterValue(Id::roomSize, 80.0f, nullptr, false);
            changed->setParameterValue(Id::roomSize, 40.0f, nullptr, false);
            changed->setParameterValue(Id::dispersion, 60.0f, nullptr, false);
            changed->setParameterValue(Id::dispersion, 50.0f, nullptr, false);
        }
        Signal32 const block = noise(2, 256, random);
        append(expected, reference->process(block, false));
        append(actual, changed->process(block, false));
        if (k >= 60)
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // paced like a host, on purpose
    }
    EXPECT_NE(changed->getEarlyReflections().get(), original);
    EXPECT_EQ(changed->getNumOfRebuildsPosted(), 1);
    EXPECT_EQ(changed->getNumOfPrimingFallbacks(), 0);
    EXPECT_LT(largestDifference(actual, expected), 1e-4f);
}

TEST(ReverberationRebuild, DispersionBackOnArrivesPrimed)
{
    // Dispersion switched off and on again at the pace of a host: the filter for it arrives primed from
    // the designer's thread (the wet signal passes unfiltered meanwhile), with no priming on the
    // processing thread, and the output then continues as if dispersion had never been off.
    auto [reference, changed] = enginesWithDispersion();
    std::mt19937 random(seed);
    Signal32 expected;
    Signal32 actual;
    for (int k = 0; k < 180; ++k)
    {
        if (k == 60)
            changed->setParameterValue(Id::dispersion, 0.0f, nullptr, false);
        if (k == 100)
            changed->setParameterValue(Id::dispersion, 50.0f, nullptr, false);
        Signal32 const block = noise(2, 256, random);
        Signal32 const wanted = reference->process(block, false);
        Signal32 const out = changed->process(block, false);
        if (k >= 140)
        {
            append(expected, wanted);
            append(actual, out);
        }
        if (k >= 60)
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // paced like a host, on purpose
    }
    EXPECT_EQ(changed->getNumOfPrimingFallbacks(), 0);
    EXPECT_LT(largestDifference(actual, expected), 1e-4f);
}

TEST(ReverberationBypass, FirstBypassedBlockResetsAndLaterOnesCarryTheInput)
{
    Reverberation engine(true);
    ASSERT_TRUE(engine.setFormat(makeFormat(stereoLayout()), makeFormat(surround51Layout())));
    RecordingAudioWriter writer;
    engine.addLevelAnalyzerOutput(&writer);
    std::mt19937 random(seed);
    for (int k = 0; k < 40; ++k)
        engine.process(noise(2, 512, random), false);

    // First bypassed block: full processing (the tail is there) and then a reset.
    Signal32 const first = engine.process(silentSignal(2, 512), true);
    EXPECT_GT(RealSignal<float>(first).getAbs(0), 1e-4f);
    EXPECT_EQ(engine.getProcessedTime(), 0.0);

    // Later bypassed blocks: the input in the output layout, without dry gain (the dry path is muted).
    Signal32 const input = constantSignal({0.25f, 0.75f}, 512);
    Signal32 const second = engine.process(input, true);
    std::vector<float> const expected = {0.25f, 0.75f, 0.5f, 0.0f, 0.25f, 0.75f};
    for (int c = 0; c < 6; ++c)
        EXPECT_FLOAT_EQ(second.getReadChannelPtr(c)[100], expected[static_cast<std::size_t>(c)]) << c;
    EXPECT_EQ(writer.getNumOfWrites(), 40 + 2);

    // The first unbypassed block starts from the reset state: no tail of the earlier noise.
    Signal32 const resumed = engine.process(silentSignal(2, 512), false);
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(RealSignal<float>(resumed).getAbs(c), 0.0f) << c;
}

TEST(ReverberationSilence, GateEngagesAfterTheTailAndOnlyForQuietInput)
{
    struct Case
    {
        float reverbTime;
        float preDelayMs;
        bool freeze;
        float gateSeconds; // 0: never within the run
    };
    std::vector<Case> const cases = {
        {0.5f, 0.0f, false, 3.0f},
        {0.5f, 100.0f, false, 3.1f},
        {0.5f, 0.0f, true, 0.0f},
    };
    constexpr int block = 480; // 10 ms
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.preDelayMs);
        Reverberation engine(true);
        engine.setParameterValue(Id::reverbTime, c.reverbTime, nullptr, false);
        engine.setParameterValue(Id::preDelay, c.preDelayMs, nullptr, false);
        engine.setParameterValue(Id::freeze, c.freeze ? 1.0f : 0.0f, nullptr, false);
        engine.setParameterValue(Id::dryMute, 0.0f, nullptr, false);
        AudioFormat const mono = makeFormat(monoLayout());
        ASSERT_TRUE(engine.setFormat(mono, mono));

        // A floor of 2e-6 counts as silence but still reaches the output through the dry path.
        Signal32 const quiet = constantSignal({2e-6f}, block);
        int firstZero = -1;
        for (int k = 0; k < 350 && firstZero < 0; ++k)
        {
            Signal32 const out = engine.process(quiet, false);
            if (RealSignal<float>(out).getAbs(0) == 0.0f)
                firstZero = k;
        }
        if (c.gateSeconds == 0.0f)
        {
            EXPECT_EQ(firstZero, -1);
            continue;
        }
        // The gate opens once the silence has lasted strictly longer than the limit.
        int const expectedBlock = static_cast<int>(std::lround(c.gateSeconds * 100.0f));
        EXPECT_GE(firstZero, expectedBlock - 1);
        EXPECT_LE(firstZero, expectedBlock + 1);

        // A loud block of only negative samples is not silence.
        Signal32 const negative = constantSignal({-0.5f}, block);
        Signal32 const out = engine.process(negative, false);
        EXPECT_GT(RealSignal<float>(out).getAbs(0), 0.1f);
        for (int k = 0; k < 2 * expectedBlock; ++k)
            ASSERT_GT(RealSignal<float>(engine.process(negative, false)).getAbs(0), 0.1f) << k;
    }
}

TEST(ReverberationLifecycle, DestructionWaitsForARunningRebuild)
{
    for (bool pendingChunks : {false, true})
    {
        SCOPED_TRACE(pendingChunks);
        auto engine = std::make_unique<HoldableReverberation>(true);
        AudioFormat const stereo = makeFormat(stereoLayout());
        ASSERT_TRUE(engine->setFormat(stereo, stereo));
        engine->hold();
        engine->setParameterValue(Id::reverbTime, 6.0f, nullptr, false);
        runBlocks(*engine, silentSignal(2, 512), 11);
        ASSERT_TRUE(engine->waitUntilHeld());
        if (pendingChunks)
        {
            engine->release();
            engine->setLatency(1024);
            runBlocks(*engine, silentSignal(2, 512), 3);
        }
        // The product-style destructor lets the job go and must then wait for it before anything of the
        // processor (its own members included) goes away; ASan and TSan see any late access.
        engine.reset();
    }
}

TEST(ReverberationLifecycle, SetFormatDuringARebuild)
{
    HoldableReverberation engine(true);
    AudioFormat const stereo = makeFormat(stereoLayout());
    AudioFormat const surround = makeFormat(surround51Layout());
    ASSERT_TRUE(engine.setFormat(stereo, stereo));
    engine.hold();
    engine.setParameterValue(Id::roomSize, 90.0f, nullptr, false);
    runBlocks(engine, silentSignal(2, 512), 11);
    ASSERT_TRUE(engine.waitUntilHeld());

    // Released once setFormat is under way (it holds the queue lock while it waits for the job).
    std::thread releaser(
        [&engine]
        {
            EXPECT_TRUE(waitUntil([&engine] { return engine.isQueueLockedElsewhere(); }));
            engine.release();
        });
    ASSERT_TRUE(engine.setFormat(stereo, surround)); // waits for the held job before reformatting
    releaser.join();

    // The object built for stereo output is dropped; the current one keeps the new layout.
    std::mt19937 random(seed);
    for (int k = 0; k < 40; ++k)
    {
        Signal32 const out = engine.process(noise(2, 512, random), false);
        ASSERT_EQ(out.getNumOfChannels(), 6);
        ASSERT_TRUE(engine.getEarlyReflections()->outputFormat == surround);
    }
}

TEST(ReverberationStress, ParametersLatencyFormatsAndWritersFromAnotherThread)
{
    auto engine = std::make_unique<Reverberation>(true);
    AudioFormat const stereo = makeFormat(stereoLayout());
    AudioFormat const surround = makeFormat(stereoLayout(), 48000.0);
    AudioFormat const wide = makeFormat(surround51Layout());
    ASSERT_TRUE(engine->setFormat(stereo, stereo));
    std::vector<std::unique_ptr<RecordingAudioWriter>> writers;
    for (int k = 0; k < 4; ++k)
        writers.push_back(std::make_unique<RecordingAudioWriter>(false));

    std::atomic<bool> stop{false};
    auto run = std::async(
        std::launch::async,
        [&]
        {
            std::thread audio(
                [&]
                {
                    std::mt19937 random(seed);
                    while (!stop.load())
                    {
                        int const n = 64 << (random() % 4);
                        Signal32 const out = engine->process(noise(2, n, random), random() % 16 == 0);
                        if (out.getNumOfSamples() > 0 && out.getNumOfChannels() != 2 &&
                            out.getNumOfChannels() != 6)
                            ADD_FAILURE() << "channels " << out.getNumOfChannels();
                    }
                });
            std::mt19937 random(seed + 1);
            int const latencies[] = {0, 512, 1024, 2048};
            for (int k = 0; k < 120; ++k)
            {
                int const id = static_cast<int>(random() % 93);
                float minValue = 0.0f;
                float maxValue = 0.0f;
                engine->getParameterRange(id, minValue, maxValue);
                float const t = static_cast<float>(random() % 1000) / 1000.0f;
                engine->setParameterValue(id, minValue + t * (maxValue - minValue), nullptr, false);
                if (k % 10 == 3)
                    engine->setLatency(latencies[random() % 4]);
                if (k % 25 == 7)
                    engine->setFormat(stereo, k % 50 == 7 ? wide : surround);
                if (k % 6 == 1)
                    engine->addLevelAnalyzerOutput(writers[random() % writers.size()].get());
                if (k % 6 == 4)
                    engine->removeLevelAnalyzerOutput(writers[random() % writers.size()].get());
                if (k % 30 == 11)
                    engine->reset();
                // Paced on purpose: changes come at a message thread's rate while the audio thread plays.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            stop.store(true);
            audio.join();
        });
    ASSERT_EQ(run.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "deadlock";
    run.get();
    engine.reset();
}

TEST(ReverberationAllocation, BlocksAfterWarmUp)
{
    if (!AllocationCounter::isHooked())
        GTEST_SKIP() << "the sanitizer runtime owns operator new in this build";
    struct Case
    {
        int algorithm;
        float modulationDepth;
        double allowedPerBlock;
    };
    // Neither the engine nor the delay network (also with its input modulated) allocates per block; the
    // spectral reverb is allowed a few small blocks per 50 ms hop.
    for (Case const c : {Case{0, 0.0f, 0.5}, Case{1, 0.0f, 0.0}, Case{1, 50.0f, 0.0}})
    {
        SCOPED_TRACE(c.algorithm);
        SCOPED_TRACE(c.modulationDepth);
        Reverberation engine(true);
        engine.setParameterValue(Id::algorithm, static_cast<float>(c.algorithm), nullptr, false);
        engine.setParameterValue(Id::modulationDepth, c.modulationDepth, nullptr, false);
        AudioFormat const stereo = makeFormat(stereoLayout());
        ASSERT_TRUE(engine.setFormat(stereo, stereo));
        std::mt19937 random(seed);
        Signal32 const block = noise(2, 128, random);
        auto const first = engine.getEarlyReflections().get();
        if (c.algorithm != 0) // wait for the switch's rebuild to be installed
        {
            ASSERT_TRUE(
                processUntil(engine, block, [&] { return engine.getEarlyReflections().get() != first; }));
        }
        for (int k = 0; k < 400; ++k)
            engine.process(block, false);

        constexpr int measured = 375; // 1 s of audio
        long allocations = 0;
        {
            AllocationCounter::Scope scope;
            for (int k = 0; k < measured; ++k)
                engine.process(block, false);
            allocations = scope.count();
        }
        double const perBlock = static_cast<double>(allocations) / measured;
        std::cout << "algorithm " << c.algorithm
                  << ": heap allocations per 128-sample block after warm-up: " << perBlock << '\n';
        EXPECT_LE(perBlock, c.allowedPerBlock);
    }
}

// With the host's block length announced (before setFormat, as the plug-in frame does, or after it), the
// convolving engines allocate nothing from their very first block of that length: the delay network with
// its output equaliser, and the early reflections.
TEST(ReverberationAllocation, AnnouncedBlockLengthFromTheFirstBlock)
{
    if (!AllocationCounter::isHooked())
        GTEST_SKIP() << "the sanitizer runtime owns operator new in this build";
    AudioFormat const stereo = makeFormat(stereoLayout());
    for (int const blockSize : {256, 441})
        for (bool const announceFirst : {true, false})
        {
            SCOPED_TRACE(blockSize);
            SCOPED_TRACE(announceFirst ? "announced before setFormat" : "announced after setFormat");
            FdnReverb fdn;
            EarlyReflections reflections;
            reflections.setLateReverb(&fdn);
            for (BaseAudioProcessor* processor :
                 {static_cast<BaseAudioProcessor*>(&fdn), static_cast<BaseAudioProcessor*>(&reflections)})
            {
                if (announceFirst)
                    processor->setEstimatedBlockSize(blockSize);
                ASSERT_TRUE(processor->setFormat(stereo, stereo));
                if (!announceFirst)
                    processor->setEstimatedBlockSize(blockSize);
            }
            std::mt19937 random(seed);
            Signal32 const block = noise(2, blockSize, random);
            long allocations = 0;
            {
                AllocationCounter::Scope scope;
                for (int k = 0; k < 20; ++k)
                {
                    fdn.process(block, false);
                    reflections.process(block, false);
                }
                allocations = scope.count();
            }
            EXPECT_EQ(allocations, 0);
        }
}

// The same for an early-reflections object rebuilt on the update sequencer's thread: with the block
// length announced, the block that collects it (taken over without priming, as while a preset is
// applied) and every block after it allocate nothing.
TEST(ReverberationAllocation, CollectedRebuildFromItsFirstBlock)
{
    if (!AllocationCounter::isHooked())
        GTEST_SKIP() << "the sanitizer runtime owns operator new in this build";
    AudioFormat const stereo = makeFormat(stereoLayout());
    for (bool const announceFirst : {true, false})
    {
        SCOPED_TRACE(announceFirst ? "announced before setFormat" : "announced after setFormat");
        Reverberation engine(true);
        engine.primeNewFilters.store(false);
        engine.setParameterValue(Id::algorithm, 1.0f, nullptr,
                                 false); // the delay network: its switch posts a rebuild
        if (announceFirst)
            engine.setEstimatedBlockSize(128);
        ASSERT_TRUE(engine.setFormat(stereo, stereo));
        if (!announceFirst)
            engine.setEstimatedBlockSize(128);
        std::mt19937 random(seed);
        Signal32 const block = noise(2, 128, random);
        auto const first = engine.getEarlyReflections().get();
        int collectedAt = -1;
        long allocations = 0;
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int k = 0; collectedAt < 0 ? std::chrono::steady_clock::now() < end : k < collectedAt + 375; ++k)
        {
            AllocationCounter::Scope scope;
            engine.process(block, false);
            long const count = scope.count();
            if (collectedAt < 0 && engine.getEarlyReflections().get() != first)
                collectedAt = k;
            if (collectedAt >= 0)
                allocations += count;
            else if (k > 40)
                waitForRebuilds(engine);
        }
        ASSERT_GE(collectedAt, 0) << "the rebuild was not collected";
        EXPECT_EQ(allocations, 0);
    }
}

TEST(ReverberationRebuild, WithoutPrimingANewObjectTakesOverAtTheNextBlock)
{
    // While a preset is applied nothing is primed or crossfaded: the block in which the rebuilt object is
    // collected is still exactly the old object's output, and from the next block on the new object plays.
    AudioFormat const stereo = makeFormat(stereoLayout());
    auto reference = deterministicEngine(stereo, stereo);
    auto rebuilt = deterministicEngine(stereo, stereo);
    rebuilt->primeNewFilters.store(false);
    auto const original = rebuilt->getEarlyReflections().get();

    std::mt19937 random(seed);
    int collectedAt = -1;
    // Until the rebuilt object is collected, at most 20 s however loaded the machine is.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int k = 0; collectedAt < 0 && (k <= 20 || std::chrono::steady_clock::now() < deadline); ++k)
    {
        if (k == 20)
            rebuilt->setParameterValue(Id::roomSize, 90.0f, nullptr, false);
        Signal32 const block = noise(2, 256, random);
        Signal32 const expected = reference->process(block, false);
        Signal32 const actual = rebuilt->process(block, false);
        if (rebuilt->getEarlyReflections().get() != original)
            collectedAt = k;
        ASSERT_EQ(largestDifference(actual, expected), 0.0f) << "block " << k;
        if (k > 20 && collectedAt < 0)
            waitForRebuilds(*rebuilt);
    }
    ASSERT_GE(collectedAt, 0);

    // The next block: the new object alone, from an empty history (no echo of earlier input).
    constexpr int afterLength = 2048; // the first reflection comes after 3 ms times the room factor
    Signal32 const impulse = []
    {
        Signal32 s = silentSignal(2, afterLength);
        s.getWriteChannelPtr(0)[0] = 1.0f;
        return s;
    }();
    Signal32 const after = rebuilt->process(impulse, false);
    // Left output: the left input's row of the new left response, plus the dry impulse.
    float const* response = rebuilt->getEarlyReflections()->getImpulseResponses()[0].getReadChannelPtr(0);
    float const early = rebuilt->getEarlyReflectionGains()[0];
    float const dry = rebuilt->getDryGains()[0];
    float worst = 0.0f;
    for (int i = 0; i < afterLength; ++i)
        worst = std::max(
            worst, std::fabs(after.getReadChannelPtr(0)[i] - early * response[i] - (i == 0 ? dry : 0.0f)));
    EXPECT_LT(worst, 1e-6f);
    EXPECT_GT(RealSignal<float>(after.extractSection(1, afterLength - 1)).getAbs(0), 1e-4f);
}

} // namespace
} // namespace reverberation_processing_test
