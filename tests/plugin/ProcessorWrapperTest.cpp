#include "TestProcessor.h"
#include "WrapperRig.h"
#include "plugin/ProcessorWrapper.h"
#include "reverb/Reverberation.h"
#include "support/AllocationCounter.h"
#include "support/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace processor_wrapper_test
{

namespace
{

using duvo::ProcessorWrapper;
using duvo::audio::BaseAudioProcessor;
using duvo::test::TestProcessor;
using Failure = TestProcessor::Failure;
namespace Id = duvo::test::ParameterId;

constexpr double sampleRate = 48000.0;

struct Rig : duvo::test::WrapperRig<TestProcessor>
{
    explicit Rig(juce::AudioChannelSet const& in = juce::AudioChannelSet::stereo(),
                 juce::AudioChannelSet const& out = juce::AudioChannelSet::stereo(), bool inputEnabled = true,
                 bool allowChannelCountChange = true)
        : WrapperRig(std::make_shared<TestProcessor>(allowChannelCountChange),
                     duvo::test::busesOf(in, out, inputEnabled))
    {
    }

    int bufferChannels() const
    {
        return std::max(wrapper.getTotalNumInputChannels(), wrapper.getTotalNumOutputChannels());
    }

    // Runs `length` frames through the wrapper in host blocks of blockSize; input channel c at frame t is
    // source(c, t). Returns the output bus, one vector per channel.
    std::vector<std::vector<float>> run(int length, int blockSize,
                                        std::function<float(int, int)> const& source,
                                        std::function<void(int)> const& beforeBlock = {})
    {
        int const outChannels = wrapper.getTotalNumOutputChannels();
        std::vector<std::vector<float>> output(static_cast<std::size_t>(outChannels));
        juce::MidiBuffer midi;
        for (int start = 0; start < length; start += blockSize)
        {
            if (beforeBlock)
                beforeBlock(start);
            int const n = std::min(blockSize, length - start);
            juce::AudioBuffer<float> buffer(bufferChannels(), n);
            buffer.clear();
            for (int c = 0; c < wrapper.getTotalNumInputChannels(); ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample(c, i, source(c, start + i));
            wrapper.processBlock(buffer, midi);
            for (int c = 0; c < outChannels; ++c)
                for (int i = 0; i < n; ++i)
                    output[static_cast<std::size_t>(c)].push_back(buffer.getSample(c, i));
        }
        return output;
    }
};

// Channel 0 carries an impulse at impulseAt; channel 1 a ramp 1, 2, 3, ... that is never 0, so a silent
// block in the middle of the stream shows.
constexpr int impulseAt = 1000;
float testSource(int channel, int t)
{
    if (channel == 0)
        return t == impulseAt ? 1.0f : 0.0f;
    return static_cast<float>(t + 1);
}

// ---- delay through the FIFO ------------------------------------------------------------------------------

struct DelayCase
{
    int latency;
    int blockSize;
};

class ProcessorWrapperDelay : public ::testing::TestWithParam<DelayCase>
{
};

TEST_P(ProcessorWrapperDelay, ImpulseComesOutDelayedByExactlyTheReportedLatency)
{
    auto const [latency, blockSize] = GetParam();
    Rig rig;
    rig.processor->latency = latency;
    rig.wrapper.prepareToPlay(sampleRate, blockSize);
    EXPECT_EQ(rig.wrapper.getLatencySamples(), latency);

    int const length = 3 * 4096 + 777;
    auto const out = rig.run(length, blockSize, testSource);
    EXPECT_EQ(rig.wrapper.getQueueLatency(), latency);

    for (int t = 0; t < length; ++t)
    {
        float const impulse = t == impulseAt + latency ? 1.0f : 0.0f;
        float const ramp = t < latency ? 0.0f : static_cast<float>(t - latency + 1);
        ASSERT_EQ(out[0][static_cast<std::size_t>(t)], impulse) << "frame " << t;
        ASSERT_EQ(out[1][static_cast<std::size_t>(t)], ramp) << "frame " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(LatencyAndBlockSize, ProcessorWrapperDelay,
                         ::testing::Values(DelayCase{0, 64}, DelayCase{0, 441}, DelayCase{0, 512},
                                           DelayCase{0, 4096}, DelayCase{512, 64}, DelayCase{512, 441},
                                           DelayCase{512, 512}, DelayCase{512, 4096}, DelayCase{1024, 441},
                                           DelayCase{2048, 64}),
                         [](auto const& info) {
                             return "latency" + std::to_string(info.param.latency) + "block" +
                                    std::to_string(info.param.blockSize);
                         });

TEST(ProcessorWrapper, ExtraLatencyIsReportedButNotQueued)
{
    Rig rig;
    rig.processor->latency = 512;
    rig.processor->extraLatency = 100;
    rig.wrapper.prepareToPlay(sampleRate, 512);
    EXPECT_EQ(rig.wrapper.getLatencySamples(), 612);
    auto const out = rig.run(4096, 512, testSource);
    EXPECT_EQ(out[0][impulseAt + 512], 1.0f);
}

TEST(ProcessorWrapper, LatencySwitchMidStreamReportsAndReprimes)
{
    Rig rig;
    rig.wrapper.prepareToPlay(sampleRate, 512);
    ASSERT_EQ(rig.wrapper.getLatencySamples(), 0);

    int const switchAt = 2048;
    int resetsBefore = 0;
    auto const out = rig.run(
        8192, 512, [](int c, int t) { return c == 0 ? 0.0f : static_cast<float>(t + 1); },
        [&](int start)
        {
            if (start == switchAt)
            {
                resetsBefore = rig.processor->resetCount;
                rig.processor->latency = 1024;
            }
        });

    EXPECT_EQ(rig.wrapper.getLatencySamples(), 1024);
    EXPECT_EQ(rig.wrapper.getQueueLatency(), 1024);
    // The audio thread never resets the processor (a reset may wait for its workers): the processor's own
    // latency switch emptied its pipeline, and only the FIFO is primed again.
    EXPECT_EQ(rig.processor->resetCount, resetsBefore);
    for (int t = 0; t < 8192; ++t)
    {
        float expected = static_cast<float>(t + 1);
        if (t >= switchAt)
            expected = t < switchAt + 1024 ? 0.0f : static_cast<float>(t - 1024 + 1);
        ASSERT_EQ(out[1][static_cast<std::size_t>(t)], expected) << "frame " << t;
    }
}

// The framework's latency report takes its listener lock and makes the host restart the plug-in: a change
// the audio thread sees is re-primed there at once but told to the host from the message thread.
TEST(ProcessorWrapper, LatencyChangeSeenOnTheAudioThreadIsToldFromTheMessageThread)
{
    juce::ScopedJuceInitialiser_GUI const framework; // this thread is the message thread
    struct LatencyReports : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, ChangeDetails const& details) override
        {
            if (!details.latencyChanged)
                return;
            std::lock_guard<std::mutex> const lock(mutex);
            threads.push_back(std::this_thread::get_id());
        }
        std::mutex mutex;
        std::vector<std::thread::id> threads;
    } reports;

    Rig rig;
    rig.wrapper.prepareToPlay(sampleRate, 512);
    ASSERT_EQ(rig.wrapper.getLatencySamples(), 0);
    rig.wrapper.addListener(&reports);
    rig.processor->latency = 1024;
    std::vector<std::vector<float>> out;
    std::thread([&] { out = rig.run(4096, 512, testSource); }).join();

    // The audio side took the new latency at its next block: the output is delayed by it from there.
    EXPECT_EQ(rig.wrapper.getQueueLatency(), 1024);
    EXPECT_EQ(out[1][1024 + 5], 6.0f);
    EXPECT_EQ(out[1][1023], 0.0f);
    EXPECT_EQ(rig.wrapper.getLatencySamples(), 0) << "told on the audio thread";
    // The host hears of it from the message thread (from its timer, in a host; called here, because in this
    // test program the framework may have made its timer thread before any message manager existed, and then
    // it never runs).
    EXPECT_TRUE(rig.wrapper.flushLatencyReport());
    EXPECT_EQ(rig.wrapper.getLatencySamples(), 1024);
    rig.wrapper.removeListener(&reports);
    std::lock_guard<std::mutex> const lock(reports.mutex);
    ASSERT_EQ(reports.threads.size(), 1u);
    EXPECT_EQ(reports.threads.front(), std::this_thread::get_id());
    EXPECT_FALSE(rig.wrapper.flushLatencyReport()) << "nothing is left to tell";
}

// A processor whose every result is 100 frames longer than the host's block would fill the output FIFO: the
// FIFO starts again from its primed state instead of growing on the audio thread.
TEST(ProcessorWrapper, OverlongResultsNeverGrowTheOutputFifo)
{
    using duvo::audio::testing::AllocationCounter;
    if (!AllocationCounter::isHooked())
        GTEST_SKIP() << "the sanitizer runtime owns operator new in this build";
    class Overlong : public BaseAudioProcessor
    {
    public:
        duvo::audio::ProcessingInfo getProcessingInfo() const override
        {
            auto info = BaseAudioProcessor::getProcessingInfo();
            info.latency = 512;
            return info;
        }
        duvo::audio::Signal32 process(duvo::audio::Signal32 const&, bool) override { return result; }
        duvo::audio::Signal32 result{2, 512 + 100, 0.25f};
    };
    auto processor = std::make_shared<Overlong>();
    duvo::test::WrapperRig rig(processor);
    rig.wrapper.prepareToPlay(sampleRate, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    long allocations = 0;
    for (int k = 0; k < 300; ++k)
    {
        AllocationCounter::Scope const scope;
        rig.wrapper.processBlock(buffer, midi);
        allocations += scope.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(rig.wrapper.getQueueLatency(), 512);
}

TEST(ProcessorWrapper, LatencyIsKnownBeforePrepareAndZeroFrameBlocksChangeNothing)
{
    auto processor = std::make_shared<TestProcessor>();
    processor->latency = 2048;
    duvo::test::WrapperRig rig(processor);
    auto& wrapper = rig.wrapper;
    EXPECT_EQ(wrapper.getLatencySamples(), 2048);

    wrapper.prepareToPlay(sampleRate, 512);
    processor->latency = 512;
    int const processed = processor->processCount;
    juce::AudioBuffer<float> empty(2, 0);
    juce::MidiBuffer midi;
    wrapper.processBlock(empty, midi);
    EXPECT_EQ(wrapper.getLatencySamples(), 2048);
    EXPECT_EQ(processor->processCount, processed);
}

// ---- silence instead of failure --------------------------------------------------------------------------

struct FailureCase
{
    char const* name;
    Failure failure;
    int latencyBefore; // the processor's latency for the first blocks; the failing blocks run at 0
    // Expected output of channel c at frame i of the failing block, given its input x.
    std::function<float(int c, int i, float x)> expected;
};

// Printed as its name: a byte dump holds the name's and the function's addresses, and the registered test
// names would change from run to run.
void PrintTo(FailureCase const& c, std::ostream* os)
{
    *os << c.name;
}

class ProcessorWrapperFailure : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(ProcessorWrapperFailure, GivesSilenceOrPaddedOutputWithoutCrash)
{
    auto const& param = GetParam();
    Rig rig;
    rig.processor->latency = param.latencyBefore;
    rig.wrapper.prepareToPlay(sampleRate, 512);
    rig.run(2048, 512, testSource);

    rig.processor->latency = 0;
    rig.processor->failure = param.failure;
    ::testing::internal::CaptureStderr();
    auto const out =
        rig.run(1024, 512, [](int c, int t) { return 0.25f + 0.125f * static_cast<float>(c) + 1e-4f * t; });
    std::string const errors = ::testing::internal::GetCapturedStderr();
    // A failing block is counted; nothing is written from the audio thread.
    EXPECT_EQ(errors, "");
    EXPECT_EQ(rig.wrapper.getNumOfFailedBlocks(), param.failure == Failure::Throw ? 2 : 0);

    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < 1024; ++t)
        {
            float const x = 0.25f + 0.125f * static_cast<float>(c) + 1e-4f * t;
            ASSERT_FLOAT_EQ(out[static_cast<std::size_t>(c)][static_cast<std::size_t>(t)],
                            param.expected(c, t % 512, x))
                << param.name << " channel " << c << " frame " << t;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Results, ProcessorWrapperFailure,
    ::testing::Values(
        FailureCase{"throw", Failure::Throw, 0, [](int, int, float) { return 0.0f; }},
        FailureCase{"throwAfterLatency", Failure::Throw, 512, [](int, int, float) { return 0.0f; }},
        FailureCase{"empty", Failure::Empty, 0, [](int, int, float) { return 0.0f; }},
        FailureCase{"emptyAfterLatency", Failure::Empty, 1024, [](int, int, float) { return 0.0f; }},
        FailureCase{"short", Failure::Short, 0, [](int, int i, float x) { return i < 256 ? x : 0.0f; }},
        FailureCase{"shortAfterLatency", Failure::Short, 512,
                    [](int, int i, float x) { return i < 256 ? x : 0.0f; }},
        FailureCase{"fewerChannels", Failure::FewerChannels, 0,
                    [](int c, int, float x) { return c == 0 ? x : 0.0f; }},
        FailureCase{"longer", Failure::Longer, 0, [](int, int, float x) { return x; }}),
    [](auto const& info) { return std::string(info.param.name); });

// A host reset and a failing block leave the primed FIFO as it is: the frames already in it still come out
// on time, with no re-priming (which would add latency) and no emptying (which would drop audio).
TEST(ProcessorWrapper, FifoSurvivesHostResetAndFailingBlocks)
{
    struct Case
    {
        char const* what;
        bool fail; // the block after block 2 throws; otherwise the host resets before it
        int resumeBlock;
    };
    for (auto const& c : {Case{"reset", false, 3}, Case{"throw", true, 4}})
    {
        Rig rig;
        rig.processor->latency = 512;
        rig.wrapper.prepareToPlay(sampleRate, 512);
        ::testing::internal::CaptureStderr();
        auto const out = rig.run(
            6 * 512, 512, [](int, int t) { return static_cast<float>(t + 1); },
            [&](int start)
            {
                rig.processor->failure = c.fail && start == 3 * 512 ? Failure::Throw : Failure::None;
                if (!c.fail && start == 3 * 512)
                    rig.wrapper.reset();
            });
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(rig.wrapper.getQueueLatency(), 512) << c.what;

        // Blocks 1 and 2 carry input frames 0 .. 1023; the FIFO then holds frames 1024 .. 1279, which open
        // the block where output resumes.
        for (int t = 512; t < 3 * 512; ++t)
            ASSERT_EQ(out[0][static_cast<std::size_t>(t)], static_cast<float>(t - 512 + 1)) << c.what << t;
        if (c.fail)
        {
            for (int t = 3 * 512; t < 4 * 512; ++t)
                ASSERT_EQ(out[0][static_cast<std::size_t>(t)], 0.0f) << c.what << t;
        }
        int const resume = c.resumeBlock * 512;
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(out[0][static_cast<std::size_t>(resume + i)], static_cast<float>(1024 + i + 1))
                << c.what << " frame " << resume + i;
    }
}

TEST(ProcessorWrapper, ResultWithFewerChannelsKeepsTheLatencyAndSilencesTheMissingChannels)
{
    Rig rig;
    rig.processor->latency = 512;
    rig.processor->failure = Failure::FewerChannels;
    rig.wrapper.prepareToPlay(sampleRate, 441);
    auto const out = rig.run(4096, 441, [](int, int t) { return static_cast<float>(t + 1); });
    for (int t = 0; t < 4096; ++t)
    {
        ASSERT_EQ(out[0][static_cast<std::size_t>(t)], t < 512 ? 0.0f : static_cast<float>(t - 512 + 1)) << t;
        ASSERT_EQ(out[1][static_cast<std::size_t>(t)], 0.0f) << t;
    }
}

TEST(ProcessorWrapper, BlockWithUnpreparedChannelCountIsSilent)
{
    Rig rig(juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    rig.wrapper.prepareToPlay(sampleRate, 512);
    ASSERT_EQ(rig.processor->inputFormat.getNumChannels(), 1);
    // The host switches to stereo input without preparing the plug-in again.
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add(juce::AudioChannelSet::stereo());
    stereo.outputBuses.add(juce::AudioChannelSet::stereo());
    ASSERT_TRUE(rig.wrapper.setBusesLayout(stereo));
    int const processed = rig.processor->processCount;
    auto const out = rig.run(1024, 512, [](int, int) { return 0.5f; });
    EXPECT_EQ(rig.processor->processCount, processed);
    for (auto const& channel : out)
        for (float x : channel)
            ASSERT_EQ(x, 0.0f);
}

// With a second input bus the blocks go through the processor's multi-bus form; its first output is heard.
TEST(ProcessorWrapper, SecondInputBusTakesTheMultiBusForm)
{
    duvo::test::WrapperRig rig(std::make_shared<TestProcessor>(),
                               ProcessorWrapper::BusesProperties()
                                   .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                   .withInput("Sidechain", juce::AudioChannelSet::stereo(), true)
                                   .withOutput("Output", juce::AudioChannelSet::stereo(), true));
    auto& processor = rig.processor;
    auto& wrapper = rig.wrapper;
    wrapper.prepareToPlay(sampleRate, 64);
    juce::AudioBuffer<float> buffer(4, 64);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.setSample(c, i, 0.25f * static_cast<float>(c + 1));
    juce::MidiBuffer midi;
    wrapper.processBlock(buffer, midi);
    EXPECT_EQ(processor->processCount, 0); // the single-signal form is not used
    EXPECT_EQ(buffer.getSample(0, 63), 0.25f);
    EXPECT_EQ(buffer.getSample(1, 0), 0.5f);
}

TEST(ProcessorWrapper, DisabledInputGivesMonoFormatsWithoutResetAndSilence)
{
    Rig rig(juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), false);
    rig.processor->latency = 512;
    rig.wrapper.prepareToPlay(sampleRate, 512);
    EXPECT_EQ(rig.processor->inputFormat.speakerIds,
              std::vector<duvo::audio::SpeakerId>{duvo::audio::SpeakerId::Mono});
    EXPECT_EQ(rig.processor->outputFormat.speakerIds,
              std::vector<duvo::audio::SpeakerId>{duvo::audio::SpeakerId::Mono});
    EXPECT_EQ(rig.processor->resetCount, 0);
    EXPECT_EQ(rig.wrapper.getLatencySamples(), 0);

    juce::AudioBuffer<float> buffer(2, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample(c, i, 0.5f);
    juce::MidiBuffer midi;
    rig.wrapper.processBlock(buffer, midi);
    EXPECT_EQ(buffer.getMagnitude(0, 256), 0.0f);
}

// ---- the rest of the host's questions ---------------------------------------------------------------------

TEST(ProcessorWrapper, NamesVersionAndFixedAnswers)
{
    Rig rig;
    EXPECT_EQ(rig.wrapper.getName(), "Duvo Digital Dovidevar Immersive 2");
    EXPECT_EQ(rig.wrapper.getShortName(), "Dovidevar Immersive 2");
    EXPECT_EQ(rig.wrapper.getMajorVersion(), 2);
    EXPECT_EQ(rig.processor->getProperty(BaseAudioProcessor::pluginNamePropertyId, std::string()),
              "Dovidevar Immersive 2");
    EXPECT_EQ(rig.wrapper.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(rig.wrapper.acceptsMidi());
    EXPECT_FALSE(rig.wrapper.producesMidi());
    EXPECT_FALSE(rig.wrapper.hasEditor());

    ProcessorWrapper explicitMajor(rig.processor, nullptr, "A", "B", 1, "7.1", 5, duvo::test::busesOf());
    EXPECT_EQ(explicitMajor.getMajorVersion(), 5);
}

TEST(ProcessorWrapper, PluginCanDoAnswersOnlyTheChannelCountQuestion)
{
    Rig rig;
    struct Case
    {
        char const* text;
        juce::pointer_sized_int expected;
    };
    for (auto const& [text, expected] :
         {Case{"wantsChannelCountNotifications", 1}, Case{"wantsChannelCountNotification", 0},
          Case{"bypass", 0}, Case{"", 0}})
        EXPECT_EQ(rig.wrapper.handleVstPluginCanDo(0, 0, const_cast<char*>(text), 0.0f), expected) << text;
    EXPECT_EQ(rig.wrapper.handleVstPluginCanDo(0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(rig.wrapper.handleVstManufacturerSpecific(0, 0, nullptr, 0.0f), 0);
}

TEST(ProcessorWrapper, BypassTrackPropertiesAndResetReachTheProcessor)
{
    Rig rig;
    rig.wrapper.prepareToPlay(sampleRate, 512);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    rig.wrapper.processBlockBypassed(buffer, midi);
    EXPECT_TRUE(rig.processor->lastBypassed);
    rig.wrapper.processBlock(buffer, midi);
    EXPECT_FALSE(rig.processor->lastBypassed);

    int const resets = rig.processor->resetCount;
    rig.wrapper.reset();
    EXPECT_EQ(rig.processor->resetCount, resets + 1);

    juce::AudioProcessor::TrackProperties track;
    track.name = "Drums";
    track.colour = juce::Colour(0xff102030);
    rig.wrapper.updateTrackProperties(track);
    EXPECT_EQ(rig.processor->getProperty(BaseAudioProcessor::trackNamePropertyId, std::string()), "Drums");
    EXPECT_EQ(rig.processor->getProperty(BaseAudioProcessor::trackColourPropertyId, 0u), 0xff102030u);
    rig.wrapper.updateTrackProperties({});
    EXPECT_EQ(rig.processor->getProperty(BaseAudioProcessor::trackNamePropertyId, std::string("x")), "");
    EXPECT_EQ(rig.processor->getProperty(BaseAudioProcessor::trackColourPropertyId, 1u), 0u);
}

// The framework tells the wrapper when the host renders offline (before preparing and with every block);
// the processor must hear it, or an export waits for nothing and sounds unlike playback.
TEST(ProcessorWrapper, OfflineRenderingReachesTheProcessor)
{
    Rig rig;
    EXPECT_FALSE(rig.processor->isNonRealtime());
    for (bool const offline : {true, false, true})
    {
        rig.wrapper.setNonRealtime(offline);
        EXPECT_EQ(rig.wrapper.isNonRealtime(), offline);
        EXPECT_EQ(rig.processor->isNonRealtime(), offline);
    }
}

TEST(ProcessorWrapper, FormatIsSetOnlyWhenItChanges)
{
    struct FormatCounter : duvo::audio::BaseAudioProcessor::Listener
    {
        void formatChanged(duvo::audio::AudioFormat const&, duvo::audio::AudioFormat const&) override
        {
            ++count;
        }
        int count = 0;
    } counter;
    Rig rig;
    rig.processor->addListener(&counter);
    rig.wrapper.prepareToPlay(sampleRate, 512);
    rig.wrapper.prepareToPlay(sampleRate, 256);
    EXPECT_EQ(counter.count, 1);
    rig.wrapper.prepareToPlay(44100.0, 256);
    EXPECT_EQ(counter.count, 2);
    EXPECT_EQ(rig.processor->estimatedBlockSize, 256);
    rig.processor->removeListener(&counter);
}

// ---- the engine on the road
// ----------------------------------------------------------------------------------

struct EngineCase
{
    int latency;
    int blockSize;
    bool preparedAgain = false; // the host prepares again mid-stream (a restart of its transport)
};

// Printed as its values: a byte dump holds the padding's stray bytes, and the registered test names would
// change from run to run.
void PrintTo(EngineCase const& c, std::ostream* os)
{
    *os << "latency " << c.latency << ", block " << c.blockSize
        << (c.preparedAgain ? ", prepared again" : "");
}

class ProcessorWrapperEngine : public ::testing::TestWithParam<EngineCase>
{
};

// The reverb engine with only its dry path open behind the wrapper: whatever its latency mode returns per
// block, the host hears the input delayed by exactly the reported latency, without gaps.
TEST_P(ProcessorWrapperEngine, DryPathComesOutDelayedByExactlyTheReportedLatency)
{
    auto const [latency, blockSize, preparedAgain] = GetParam();
    auto engine = std::make_shared<duvo::audio::Reverberation>(true);
    engine->setParameterValue(Id::dryMute, 0.0f, nullptr, false); // Dry Mute off
    engine->setParameterValue(Id::reverbMute, 1.0f, nullptr, false);
    engine->setParameterValue(Id::earlyReflectionsMute, 1.0f, nullptr, false);
    engine->setLatency(latency);
    duvo::test::WrapperRig rig(engine);
    auto& wrapper = rig.wrapper;
    EXPECT_EQ(wrapper.getLatencySamples(), latency);
    wrapper.prepareToPlay(sampleRate, blockSize);
    EXPECT_EQ(wrapper.getLatencySamples(), latency);

    // Channel 0: an impulse once the gains have settled; channel 1: a steady tone, so a silent or
    // misplaced block anywhere shows.
    int const length = 24000;
    int const impulse = 15000;
    auto const source = [impulse](int c, int t)
    {
        if (c == 0)
            return t == impulse ? 1.0f : 0.0f;
        return 0.5f * static_cast<float>(std::sin(0.01 * t));
    };
    std::vector<std::vector<float>> out(2);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += blockSize)
    {
        int const n = std::min(blockSize, length - start);
        if (preparedAgain && start < 5000 && start + n >= 5000)
            wrapper.prepareToPlay(sampleRate, blockSize);
        juce::AudioBuffer<float> buffer(2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample(c, i, source(c, start + i));
        wrapper.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                out[static_cast<std::size_t>(c)].push_back(buffer.getSample(c, i));
    }

    auto const& impulseOut = out[0];
    auto const peak = std::max_element(impulseOut.begin(), impulseOut.end(),
                                       [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_EQ(peak - impulseOut.begin(), impulse + latency);
    EXPECT_GT(std::abs(*peak), 0.5f);
    for (int t = 0; t < latency; ++t)
        ASSERT_EQ(out[1][static_cast<std::size_t>(t)], 0.0f) << "frame " << t;
    float worst = 0.0f;
    for (int t = 10000 + latency; t < length; ++t)
        worst = std::max(worst, std::abs(out[1][static_cast<std::size_t>(t)] - source(1, t - latency)));
    EXPECT_LT(worst, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(LatencyAndBlockSize, ProcessorWrapperEngine,
                         ::testing::Values(EngineCase{0, 441}, EngineCase{512, 64}, EngineCase{512, 441},
                                           EngineCase{1024, 4096}, EngineCase{2048, 512},
                                           EngineCase{512, 441, true}, EngineCase{2048, 512, true}),
                         [](auto const& info)
                         {
                             return "latency" + std::to_string(info.param.latency) + "block" +
                                    std::to_string(info.param.blockSize) +
                                    (info.param.preparedAgain ? "PreparedAgain" : "");
                         });

} // namespace

} // namespace processor_wrapper_test
