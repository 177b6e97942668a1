#include "TestProcessor.h"

#include "core/Signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace base_audio_processor_test
{

using duvo::audio::AudioFormat;
using duvo::audio::BaseAudioProcessor;
using duvo::audio::Signal32;
using duvo::audio::testing::RecordingListener;
using duvo::audio::testing::TestProcessor;

namespace
{

class BaseAudioProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.addListener(&first);
        processor.addListener(&second);
    }
    void TearDown() override
    {
        processor.removeListener(&first);
        processor.removeListener(&second);
    }

    TestProcessor processor;
    std::vector<std::string> log;
    RecordingListener first{"a", log};
    RecordingListener second{"b", log};
};

template <typename Fn> void expectParameterIndexError(Fn&& fn)
{
    try
    {
        fn();
        ADD_FAILURE() << "no exception";
    }
    catch (std::out_of_range const& e)
    {
        EXPECT_STREQ(e.what(), "Parameter index");
    }
}

TEST(BaseAudioProcessor, StartsEmpty)
{
    TestProcessor p;
    EXPECT_EQ(p.typeTag, 0x96a005eb045dd0afULL);
    EXPECT_EQ(p.estimatedBlockSize, -1);
    EXPECT_TRUE(p.primeNewFilters.load());
    EXPECT_EQ(p.inputFormat.getNumChannels(), 0);
    EXPECT_EQ(p.outputFormat.sampleRate, 0.0);
    EXPECT_EQ(p.getNumOfParameters(), TestProcessor::NumIds);
    EXPECT_EQ(p.getNumOfInputs(), 1);
    EXPECT_EQ(p.getNumOfOutputs(), 1);
    EXPECT_FALSE(p.allowChannelCountChange());
    EXPECT_FALSE(p.hasUserInterface());
    EXPECT_EQ(p.getName(), "");
    EXPECT_EQ(p.getUniqueIdentifier(), duvo::stock_uuids::emptyUUID);
    auto const info = p.getProcessingInfo();
    EXPECT_EQ(info.latency, 0);
    EXPECT_EQ(info.extraLatency, 0);
    EXPECT_EQ(info.rateRatio, 1.0);
    p.setEstimatedBlockSize(256);
    EXPECT_EQ(p.estimatedBlockSize, 256);
}

// The half-a-displayed-decimal rule: (id, start value, requested value, stored value, listeners told).
TEST_F(BaseAudioProcessorTest, IgnoresChangesWithinHalfADisplayedDecimal)
{
    struct Case
    {
        int id;
        float start;
        float request;
        float stored;
        bool told;
    };
    Case const cases[] = {
        {TestProcessor::Mix, 0.50f, 0.504f, 0.50f, false},
        {TestProcessor::Mix, 0.50f, 0.506f, 0.506f, true},
        {TestProcessor::Mix, 0.50f, 0.496f, 0.50f, false},
        {TestProcessor::Level, -6.0f, -5.5f, -6.0f, false},
        {TestProcessor::Level, -6.0f, -5.49f, -5.49f, true},
        {TestProcessor::Level, -6.0f, -6.51f, -6.51f, true},
        {TestProcessor::Taps, 3.0f, 3.5f, 3.0f, false},
        {TestProcessor::Taps, 3.0f, 3.51f, 4.0f, true},
        {TestProcessor::Mix, 0.50f, std::numeric_limits<float>::quiet_NaN(), 0.50f, false},
        {TestProcessor::Mix, 0.50f, std::numeric_limits<float>::infinity(), 0.50f, false},
        {TestProcessor::Mix, 0.50f, -std::numeric_limits<float>::infinity(), 0.50f, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.id) + ": " + std::to_string(c.start) + " -> " +
                     std::to_string(c.request));
        processor.setParameterValue(c.id, c.start, nullptr, false);
        processor.mix.changed = processor.level.changed = processor.taps.changed = false;
        log.clear();

        processor.setParameterValue(c.id, c.request, &processor, true);
        EXPECT_EQ(processor.getParameterValue(c.id), c.stored);
        EXPECT_EQ(log.size(), c.told ? 2u : 0u);
        EXPECT_EQ(processor.mix.changed || processor.level.changed || processor.taps.changed, c.told);
    }
}

TEST_F(BaseAudioProcessorTest, ClampsButTellsTheRequestedValueAndSender)
{
    int token = 0;
    processor.setParameterValue(TestProcessor::Mix, 7.0f, &token, true);
    EXPECT_EQ(processor.getParameterValue(TestProcessor::Mix), 1.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"a change 0 7.000000 sender", "b change 0 7.000000 sender"}));

    log.clear();
    processor.setParameterValue(TestProcessor::Mix, 0.25f, nullptr, false);
    EXPECT_EQ(processor.getParameterValue(TestProcessor::Mix), 0.25f);
    EXPECT_TRUE(log.empty());
}

TEST_F(BaseAudioProcessorTest, BadIdsThrowAndEmptyEntriesDoNothing)
{
    for (int id : {-1, static_cast<int>(TestProcessor::NumIds)})
    {
        SCOPED_TRACE(id);
        float lo = 0.0f;
        float hi = 0.0f;
        expectParameterIndexError([&] { processor.setParameterValue(id, 1.0f, nullptr, true); });
        expectParameterIndexError([&] { processor.getParameterValue(id); });
        expectParameterIndexError([&] { processor.getParameterRange(id, lo, hi); });
        expectParameterIndexError([&] { processor.resetParameterValue(id); });
        expectParameterIndexError([&] { processor.setParameterValueAndNotifyAsGesture(id, 1.0f); });
        EXPECT_FALSE(processor.hasParameter(id));
        EXPECT_FALSE(processor.getParameterDescription(id).exists);
        EXPECT_EQ(processor.formatParameterValue(id, 1.0f), "");
    }

    int const empty = TestProcessor::Unused;
    EXPECT_FALSE(processor.hasParameter(empty));
    processor.setParameterValue(empty, 1.0f, nullptr, true);
    processor.setParameterValueAndNotifyAsGesture(empty, 1.0f);
    processor.resetParameterValue(empty);
    EXPECT_EQ(processor.getParameterValue(empty), 0.0f);
    float lo = -1.0f;
    float hi = -1.0f;
    processor.getParameterRange(empty, lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 0.0f);
    auto const d = processor.getParameterDescription(empty);
    EXPECT_EQ(d.decimals, 2);
    EXPECT_TRUE(d.automatable);
    EXPECT_FALSE(d.exists || d.discrete || d.meta);
    EXPECT_EQ(d.name, "");
    EXPECT_TRUE(log.empty()) << "no gesture start may go out without its end";
}

TEST_F(BaseAudioProcessorTest, GestureAndReset)
{
    processor.setParameterValueAndNotifyAsGesture(TestProcessor::Taps, 7.0f);
    processor.resetParameterValue(TestProcessor::Taps);
    EXPECT_EQ(processor.getParameterValue(TestProcessor::Taps), 3.0f);
    EXPECT_EQ(log,
              (std::vector<std::string>{"a start 1", "b start 1", "a change 1 7.000000",
                                        "b change 1 7.000000", "a end 1", "b end 1", "a start 1", "b start 1",
                                        "a change 1 3.000000", "b change 1 3.000000", "a end 1", "b end 1"}));
}

TEST_F(BaseAudioProcessorTest, DescriptionsAndTexts)
{
    auto const d = processor.getParameterDescription(TestProcessor::Level);
    EXPECT_TRUE(d.exists);
    EXPECT_EQ(d.name, "Level");
    EXPECT_EQ(d.minValue, -60.0f);
    EXPECT_EQ(processor.formatParameterValue(TestProcessor::Level, -12.4f), "-12 dB");
    EXPECT_EQ(processor.formatParameterValue(TestProcessor::Freeze, 1.0f), "On");
}

TEST_F(BaseAudioProcessorTest, FormatChangesAreToldOnce)
{
    AudioFormat stereo;
    stereo.createDefaultChannelMapping(2);
    stereo.sampleRate = 48000.0;
    AudioFormat other = stereo;
    other.sampleRate = 44100.0;

    EXPECT_TRUE(processor.setFormat(stereo, stereo));
    EXPECT_TRUE(processor.setFormat(stereo, stereo));
    EXPECT_EQ(log, (std::vector<std::string>{"a format 2", "b format 2"}));
    EXPECT_EQ(processor.outputFormat, stereo);

    EXPECT_TRUE(processor.setFormat(stereo, other));
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(processor.outputFormat.sampleRate, 44100.0);

    // Storing the stored formats onto themselves is harmless.
    EXPECT_TRUE(processor.setFormat(processor.inputFormat, processor.outputFormat));
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(BaseAudioProcessorTest, ListenerRegistration)
{
    processor.addListener(&first); // twice: called twice
    processor.setParameterValue(TestProcessor::Mix, 0.9f, nullptr, true);
    EXPECT_EQ(
        log, (std::vector<std::string>{"a change 0 0.900000", "b change 0 0.900000", "a change 0 0.900000"}));
    EXPECT_EQ(processor.getListeners().size(), 3u);

    processor.removeListener(&first); // every entry
    log.clear();
    processor.setParameterValue(TestProcessor::Mix, 0.1f, nullptr, true);
    EXPECT_EQ(log, (std::vector<std::string>{"b change 0 0.100000"}));
}

TEST_F(BaseAudioProcessorTest, ListenerMayRemoveItselfInsideACallback)
{
    struct SelfRemover : BaseAudioProcessor::Listener
    {
        BaseAudioProcessor* processor = nullptr;
        int calls = 0;
        void parameterChanged(int, float, void*) override
        {
            ++calls;
            processor->removeListener(this);
        }
    } remover;
    remover.processor = &processor;
    processor.addListener(&remover);
    processor.setParameterValue(TestProcessor::Mix, 0.8f, nullptr, true);
    processor.setParameterValue(TestProcessor::Mix, 0.2f, nullptr, true);
    EXPECT_EQ(remover.calls, 1);
    EXPECT_EQ(processor.getListeners().size(), 2u);
}

// A listener's exception reaches the setter's caller and ends the walk: later listeners are not called, and
// the aborted walk does not hold up later registration changes.
TEST_F(BaseAudioProcessorTest, ListenerExceptionReachesTheCallerAndEndsTheWalk)
{
    struct Thrower : BaseAudioProcessor::Listener
    {
        void parameterChanged(int, float, void*) override { throw std::runtime_error("listener"); }
    } thrower;
    processor.removeListener(&second);
    processor.addListener(&thrower);
    processor.addListener(&second);

    EXPECT_THROW(processor.setParameterValue(TestProcessor::Mix, 0.9f, nullptr, true), std::runtime_error);
    EXPECT_EQ(processor.getParameterValue(TestProcessor::Mix), 0.9f);
    EXPECT_EQ(log, (std::vector<std::string>{"a change 0 0.900000"}));

    processor.removeListener(&thrower); // returns at once: no walk is still counted
    log.clear();
    processor.setParameterValue(TestProcessor::Mix, 0.1f, nullptr, true);
    EXPECT_EQ(log, (std::vector<std::string>{"a change 0 0.100000", "b change 0 0.100000"}));
}

// Host automation walks the listeners on one thread while editors come and go on another. Each editor is
// deleted right after removing itself; AddressSanitizer reports a call into a deleted listener.
TEST(BaseAudioProcessor, ListenersMayComeAndGoWhileAnotherThreadNotifies)
{
    struct Counter : BaseAudioProcessor::Listener
    {
        std::atomic<int> calls{0};
        void parameterChanged(int, float, void*) override { calls.fetch_add(1, std::memory_order_relaxed); }
    };

    TestProcessor processor;
    Counter resident;
    processor.addListener(&resident);
    std::atomic<bool> stop{false};
    std::thread automation(
        [&]
        {
            float v = 0.0f;
            while (!stop.load(std::memory_order_acquire))
            {
                v = v > 0.5f ? 0.0f : 1.0f;
                processor.setParameterValue(TestProcessor::Mix, v, nullptr, true);
            }
        });

    while (resident.calls.load() == 0)
        std::this_thread::yield();
    for (int i = 0; i < 500; ++i)
    {
        auto editor = std::make_unique<Counter>();
        processor.addListener(editor.get());
        while (editor->calls.load() == 0) // the automation thread is walking a list that holds it
            std::this_thread::yield();
        processor.removeListener(editor.get());
        editor.reset();
    }
    stop = true;
    automation.join();
    EXPECT_EQ(processor.getListeners().size(), 1u);
}

TEST(BaseAudioProcessor, DefaultProcessingPassesSignalsThrough)
{
    TestProcessor processor;
    Signal32 input(2, 64, 0.25f);
    Signal32 const output = processor.process(input, false);
    EXPECT_EQ(output.getNumOfChannels(), 2);
    EXPECT_EQ(output.getNumOfSamples(), 64);
    EXPECT_EQ(output.getReadChannelPtr(1), input.getReadChannelPtr(1)); // shared, not copied
    EXPECT_FALSE(processor.analyze(input, false));
}

} // namespace
} // namespace base_audio_processor_test
