/*
 * Tests ParameterWrapper, the host-facing parameters ProcessorWrapper creates for a TestProcessor.
 * It covers the order of host positions, mapping between normalised and plain values for linear,
 * logarithmic, switch and choice parameters, names, step counts, text display and parsing, and
 * clamping. It also covers how value changes and gestures travel between processor listeners and
 * host listeners, including deferred delivery of changes made off the message thread through
 * flushHostParameterUpdates. Rig owns a processor and its wrapper, and parameter(id) finds the
 * host parameter for a processor id.
 */
#include "TestProcessor.h"
#include "WrapperRig.h"
#include "plugin/ParameterWrapper.h"
#include "plugin/ProcessorWrapper.h"
#include "core/Localization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace parameter_wrapper_test
{

namespace
{

using duvo::ParameterWrapper;
using duvo::ProcessorWrapper;
using duvo::test::TestProcessor;

struct Rig : duvo::test::WrapperRig<TestProcessor>
{
    Rig() : WrapperRig(std::make_shared<TestProcessor>()) {}

    // The host parameter of a processor parameter id.
    ParameterWrapper& parameter(int id)
    {
        // getParameterIndex holds the processor id, not the host position, so this searches all
        // host parameters. An id without one throws, making a wrong id fail loudly.
        for (auto* p : wrapper.getParameters())
            if (auto* bridge = dynamic_cast<ParameterWrapper*>(p);
                bridge != nullptr && bridge->getParameterIndex() == id)
                return *bridge;
        throw std::out_of_range("no host parameter");
    }
};

// What the host hears.
struct HostRecorder : juce::AudioProcessorListener
{
    struct Event
    {
        // One of "change", "begin" or "end"; begin and end events store a value of 0.
        std::string kind;
        int index;
        float value;
    };

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        events.push_back({"change", index, value});
    }
    void audioProcessorChanged(juce::AudioProcessor*, ChangeDetails const&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.push_back({"begin", index, 0.0f});
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.push_back({"end", index, 0.0f});
    }

    std::vector<Event> events;
};

// What an editor hears.
struct EditorRecorder : duvo::audio::BaseAudioProcessor::Listener
{
    // Keeps the sender pointer so a test can tell which object caused a change.
    void parameterChanged(int id, float, void* sender) override { senders.push_back({id, sender}); }
    std::vector<std::pair<int, void*>> senders;
};

void startGesture(duvo::audio::BaseAudioProcessor& processor, int id)
{
    // Calls every listener of the processor directly, as an editor's gesture would; the wrapper is
    // among those listeners.
    for (auto* listener : processor.getListeners())
        listener->parameterStartGesture(id);
}

void endGesture(duvo::audio::BaseAudioProcessor& processor, int id)
{
    for (auto* listener : processor.getListeners())
        listener->parameterEndGesture(id);
}

TEST(ParameterWrapper, HostPositionsFollowTheExistingIds)
{
    Rig rig;
    auto const& parameters = rig.wrapper.getParameters();
    // Four host parameters in processor id order: gain, frequency, mute, mode. So frequency is
    // host index 1 and mode index 3, as later tests expect.
    ASSERT_EQ(parameters.size(), 4);
    std::vector<int> ids;
    for (auto* p : parameters)
        ids.push_back(dynamic_cast<ParameterWrapper*>(p)->getParameterIndex());
    EXPECT_EQ(ids, (std::vector<int>{TestProcessor::gainId, TestProcessor::frequencyId, TestProcessor::muteId,
                                     TestProcessor::modeId}));
}

struct MappingCase
{
    int id;
    float plain;
    float normalised;
};

class ParameterMapping : public ::testing::TestWithParam<MappingCase>
{
};

TEST_P(ParameterMapping, NormalisesAndDenormalises)
{
    // Each direction uses a fresh Rig so the first direction's value cannot affect the second.
    auto const [id, plain, normalised] = GetParam();
    {
        Rig rig;
        rig.parameter(id).setValue(normalised);
        EXPECT_NEAR(rig.processor->getParameterValue(id), plain, std::abs(plain) * 1e-4f + 1e-4f);
    }
    {
        Rig rig;
        rig.processor->setParameterValue(id, plain, nullptr, false);
        EXPECT_NEAR(rig.parameter(id).getValue(), normalised, 1e-5f);
    }
}

// Gain is linear over -24..12 dB: -6 gives (−6+24)/36 = 0.5 and 3 gives 27/36 = 0.75. Frequency is
// logarithmic over 20..20000 Hz: the midpoint is sqrt(20·20000) ≈ 632.46, and 2000 gives
// log10(100)/log10(1000) = 2/3. Mode spans 0..14, so 7 gives 0.5.
INSTANTIATE_TEST_SUITE_P(LinearLogBoolChoice, ParameterMapping,
                         ::testing::Values(MappingCase{TestProcessor::gainId, -24.0f, 0.0f},
                                           MappingCase{TestProcessor::gainId, 12.0f, 1.0f},
                                           MappingCase{TestProcessor::gainId, -6.0f, 0.5f},
                                           MappingCase{TestProcessor::gainId, 3.0f, 0.75f},
                                           MappingCase{TestProcessor::frequencyId, 20.0f, 0.0f},
                                           MappingCase{TestProcessor::frequencyId, 20000.0f, 1.0f},
                                           MappingCase{TestProcessor::frequencyId, 632.45553f, 0.5f},
                                           MappingCase{TestProcessor::frequencyId, 2000.0f, 2.0f / 3.0f},
                                           MappingCase{TestProcessor::muteId, 0.0f, 0.0f},
                                           MappingCase{TestProcessor::muteId, 1.0f, 1.0f},
                                           MappingCase{TestProcessor::modeId, 0.0f, 0.0f},
                                           MappingCase{TestProcessor::modeId, 7.0f, 0.5f},
                                           MappingCase{TestProcessor::modeId, 14.0f, 1.0f}));

TEST(ParameterWrapper, DescriptionStepsAndDefaults)
{
    Rig rig;
    struct Case
    {
        int id;
        char const* name;
        char const* label;
        int steps;
        bool discrete;
        float defaultValue;
    };
    // Continuous parameters report the framework's default step count; mute has 2 steps and mode
    // 15.
    int const continuous = juce::AudioProcessor::getDefaultNumParameterSteps();
    // The defaults work out to 0 dB for gain (2/3), 1000 Hz for frequency ((3 − log10 20)/3), and
    // mode 12 of 14.
    for (auto const& c : {Case{TestProcessor::gainId, "Gain", "dB", continuous, false, 2.0f / 3.0f},
                          Case{TestProcessor::frequencyId, "Frequency", "Hz", continuous, false,
                               (3.0f - std::log10(20.0f)) / 3.0f},
                          Case{TestProcessor::muteId, "Mute", "", 2, true, 0.0f},
                          Case{TestProcessor::modeId, "Mode", "", 15, true, 12.0f / 14.0f}})
    {
        auto& p = rig.parameter(c.id);
        EXPECT_EQ(p.getName(100), c.name);
        EXPECT_EQ(p.getLabel(), c.label);
        EXPECT_EQ(p.getNumSteps(), c.steps) << c.name;
        EXPECT_EQ(p.isDiscrete(), c.discrete) << c.name;
        EXPECT_NEAR(p.getDefaultValue(), c.defaultValue, 1e-5f) << c.name;
        EXPECT_TRUE(p.isAutomatable());
        EXPECT_FALSE(p.isMetaParameter());
    }
    // getName cuts to the given length: 4 gives "Freq" and 0 gives an empty name.
    EXPECT_EQ(rig.parameter(TestProcessor::frequencyId).getName(4), "Freq");
    EXPECT_EQ(rig.parameter(TestProcessor::frequencyId).getName(0), "");
}

TEST(ParameterWrapper, TextsAreCutOnlyWhenAsked)
{
    Rig rig;
    EXPECT_EQ(rig.parameter(TestProcessor::gainId).getText(0.5f, 0), "-6.0 dB");
    // A length of 3 cuts "-6.0 dB" to "-6."; 0 and -1 leave the text uncut.
    EXPECT_EQ(rig.parameter(TestProcessor::gainId).getText(0.5f, 3), "-6.");
    EXPECT_EQ(rig.parameter(TestProcessor::modeId).getText(1.0f, 0), "Mode 14");
    EXPECT_EQ(rig.parameter(TestProcessor::modeId).getText(0.5f, -1), "Mode 7");
    // Host values outside 0..1 are clamped; a non-finite one shows the current value.
    EXPECT_EQ(rig.parameter(TestProcessor::gainId).getText(3.0f, 0), "12.0 dB");
    // NaN does not map to a position, so the text shows the current gain, which is still its 0 dB
    // default.
    EXPECT_EQ(rig.parameter(TestProcessor::gainId).getText(std::numeric_limits<float>::quiet_NaN(), 0),
              "0.0 dB");
}

TEST(ParameterWrapper, TypedTextReadsStepNamesThenNumbersAndOtherwiseChangesNothing)
{
    Rig rig;
    // Mode 3 is not a value any case parses to, so a fallback to the current value can be told
    // apart from a parsed one.
    rig.processor->setParameterValue(TestProcessor::modeId, 3.0f, nullptr,
                                     false); // Mode 3, so no case hits the current value
    float const currentGain = 2.0f / 3.0f;   // 0 dB
    float const currentFrequency = rig.parameter(TestProcessor::frequencyId).getValue();
    float const currentMode = 3.0f / 14.0f;
    struct Case
    {
        int id;
        char const* text;
        float expected;
    };
    for (auto const& c :
         {// Numbers, with or without the unit, clamped to the range.
          // Leading blanks, a sign and a trailing unit are accepted; out-of-range numbers,
          // including 1e40 and -5 Hz, clamp to the range ends.
          Case{TestProcessor::gainId, "12 dB", 1.0f}, Case{TestProcessor::gainId, "  -6", 0.5f},
          Case{TestProcessor::gainId, "+3", 0.75f}, Case{TestProcessor::gainId, "-6.0dB", 0.5f},
          Case{TestProcessor::gainId, "100", 1.0f}, Case{TestProcessor::gainId, "-25", 0.0f},
          Case{TestProcessor::gainId, "1e40", 1.0f}, Case{TestProcessor::frequencyId, "632.45553 Hz", 0.5f},
          Case{TestProcessor::frequencyId, "0", 0.0f}, Case{TestProcessor::frequencyId, "-5", 0.0f},
          Case{TestProcessor::modeId, "7", 0.5f},
          // Neither a step name nor a number: the current value.
          Case{TestProcessor::gainId, "abc", currentGain}, Case{TestProcessor::gainId, "", currentGain},
          Case{TestProcessor::gainId, "nan", currentGain}, Case{TestProcessor::gainId, "inf", currentGain},
          Case{TestProcessor::gainId, "dB 3", currentGain},
          Case{TestProcessor::gainId, "2,5 dB", currentGain},
          Case{TestProcessor::frequencyId, "Hz", currentFrequency},
          Case{TestProcessor::modeId, "Mode 15", currentMode},
          Case{TestProcessor::modeId, "Mod", currentMode},
          // Step names as shown, then ignoring case and surrounding blanks.
          Case{TestProcessor::muteId, "On", 1.0f}, Case{TestProcessor::muteId, "Off", 0.0f},
          Case{TestProcessor::muteId, " on ", 1.0f}, Case{TestProcessor::muteId, "OFF", 0.0f},
          Case{TestProcessor::modeId, "Mode 0", 0.0f}, Case{TestProcessor::modeId, "Mode 14", 1.0f},
          Case{TestProcessor::modeId, "mode 7 ", 0.5f}})
        EXPECT_NEAR(rig.parameter(c.id).getValueForText(c.text), c.expected, 1e-5f) << c.id << " " << c.text;
}

TEST(ParameterWrapper, TranslatedStepNamesAreReadToo)
{
    Rig rig;
    // Mode 9's step name translates to a German text, and typed text is matched against it
    // ignoring case.
    duvo::localization::initTranslation([](std::string const& text)
                                        { return text == "Mode 9" ? std::string("Modus neun") : text; });
    float const value = rig.parameter(TestProcessor::modeId).getValueForText("modus NEUN");
    // Translation is cleared before the check, so a failing expectation cannot leave it installed
    // for other tests.
    duvo::localization::initTranslation({});
    EXPECT_NEAR(value, 9.0f / 14.0f, 1e-6f);
}

TEST(ParameterWrapper, HostValuesAreClampedAndNonFiniteIgnored)
{
    struct Case
    {
        float hostValue;
        float expectedGain;
    };
    // Out-of-range values clamp to -24 or 12 dB; NaN and both infinities leave gain at its 0 dB
    // default.
    for (auto const& c :
         {Case{1.5f, 12.0f}, Case{-0.5f, -24.0f}, Case{std::numeric_limits<float>::quiet_NaN(), 0.0f},
          Case{std::numeric_limits<float>::infinity(), 0.0f},
          Case{-std::numeric_limits<float>::infinity(), 0.0f}})
    {
        Rig rig;
        rig.parameter(TestProcessor::gainId).setValue(c.hostValue);
        EXPECT_EQ(rig.processor->getParameterValue(TestProcessor::gainId), c.expectedGain) << c.hostValue;
    }
}

TEST(ParameterWrapper, HostAutomationIsNotEchoedBackButEveryPlugInChangeIsHeard)
{
    Rig rig;
    HostRecorder host;
    EditorRecorder editor;
    rig.wrapper.addListener(&host);
    rig.processor->addListener(&editor);
    auto& frequency = rig.parameter(TestProcessor::frequencyId);

    // Inside this editor gesture the host hears a single change, carrying 2/3, the normalised 2000
    // Hz. The host's own setValue is not echoed back to it.
    startGesture(*rig.processor, TestProcessor::frequencyId);
    frequency.setValue(0.25f); // the host's own automation
    rig.processor->setParameterValue(TestProcessor::frequencyId, 500.0f, rig.processor.get(),
                                     true); // the processor itself
    rig.processor->setParameterValue(TestProcessor::frequencyId, 700.0f, nullptr,
                                     false); // without notification
    rig.processor->setParameterValue(TestProcessor::frequencyId, 2000.0f, nullptr,
                                     true); // the editor, in its gesture
    endGesture(*rig.processor, TestProcessor::frequencyId);
    // Outside a gesture (a legacy conversion, another parameter during the gesture above): a gesture of
    // its own.
    rig.processor->setParameterValue(TestProcessor::frequencyId, 20000.0f, nullptr, true);

    ASSERT_FALSE(editor.senders.empty());
    // The host's automation reaches the editor first, with the host parameter object as sender.
    EXPECT_EQ(editor.senders.front(),
              (std::pair<int, void*>{TestProcessor::frequencyId, static_cast<void*>(&frequency)}));
    std::vector<std::string> kinds;
    for (auto const& e : host.events)
    {
        kinds.push_back(e.kind);
        EXPECT_EQ(e.index, 1);
    }
    // The second begin, change, end triple comes from the change made outside any gesture,
    // carrying 1.0 for 20000 Hz.
    EXPECT_EQ(kinds, (std::vector<std::string>{"begin", "change", "end", "begin", "change", "end"}));
    ASSERT_EQ(host.events.size(), 6u);
    EXPECT_NEAR(host.events[1].value, 2.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(host.events[4].value, 1.0f, 1e-6f);

    rig.processor->removeListener(&editor);
    rig.wrapper.removeListener(&host);
}

// A change made off the message thread (the host's program call on its worker thread) waits for the
// message thread; nothing reaches the host's listeners on the calling thread.
TEST(ParameterWrapper, ChangesOffTheMessageThreadReachTheHostFromTheMessageThread)
{
    // Creating the MessageManager here makes this test thread the message thread, so the worker
    // below is not.
    juce::MessageManager::getInstance(); // this thread is the message thread
    Rig rig;
    HostRecorder host;
    rig.wrapper.addListener(&host);

    std::thread worker([&]
                       { rig.processor->setParameterValueAndNotifyAsGesture(TestProcessor::gainId, 3.0f); });
    worker.join();
    // The gesture calls from the worker reach the host's listeners, the value does not.
    for (auto const& e : host.events)
        EXPECT_NE(e.kind, "change");
    // The worker's value waits as a pending update until the message thread flushes it.
    EXPECT_TRUE(rig.parameter(TestProcessor::gainId).hasPendingHostUpdate());
    host.events.clear();

    // The flush returns how many parameters it delivered and sends each as begin, change, end;
    // 0.75 is the normalised 3 dB. A second flush finds nothing left.
    EXPECT_EQ(rig.wrapper.flushHostParameterUpdates(), 1);
    ASSERT_EQ(host.events.size(), 3u);
    EXPECT_EQ(host.events[0].kind, "begin");
    EXPECT_EQ(host.events[1].kind, "change");
    EXPECT_NEAR(host.events[1].value, 0.75f, 1e-6f);
    EXPECT_EQ(host.events[2].kind, "end");
    EXPECT_EQ(rig.wrapper.flushHostParameterUpdates(), 0);

    rig.wrapper.removeListener(&host);
}

TEST(ParameterWrapper, GesturesReachTheHostAsBeginEndPairs)
{
    Rig rig;
    HostRecorder host;
    rig.wrapper.addListener(&host);

    // A preset load or reset: begin, value, end on the host position of id 4 (position 3).
    rig.processor->setParameterValueAndNotifyAsGesture(TestProcessor::modeId, 7.0f);
    // An editor drag with several values.
    startGesture(*rig.processor, TestProcessor::gainId);
    rig.processor->setParameterValue(TestProcessor::gainId, -6.0f, nullptr, true);
    rig.processor->setParameterValue(TestProcessor::gainId, 3.0f, nullptr, true);
    endGesture(*rig.processor, TestProcessor::gainId);

    std::vector<std::string> kinds;
    std::vector<int> indices;
    for (auto const& e : host.events)
    {
        kinds.push_back(e.kind);
        indices.push_back(e.index);
    }
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"begin", "change", "end", "begin", "change", "change", "end"}));
    // Mode sits at host position 3 and gain at 0; both drag values reach the host, the last as
    // 0.75 for 3 dB.
    EXPECT_EQ(indices, (std::vector<int>{3, 3, 3, 0, 0, 0, 0}));
    EXPECT_NEAR(host.events[1].value, 0.5f, 1e-6f);
    EXPECT_NEAR(host.events[5].value, 0.75f, 1e-6f);
    EXPECT_FALSE(rig.parameter(TestProcessor::gainId).isInGesture());

    // Every start call opens one host gesture.
    host.events.clear();
    // Starts are not counted against ends: two starts give two host begins and one end gives one
    // host end.
    startGesture(*rig.processor, TestProcessor::muteId);
    startGesture(*rig.processor, TestProcessor::muteId);
    endGesture(*rig.processor, TestProcessor::muteId);
    ASSERT_EQ(host.events.size(), 3u);
    EXPECT_EQ(host.events[0].kind, "begin");
    EXPECT_EQ(host.events[1].kind, "begin");
    EXPECT_EQ(host.events[2].kind, "end");

    rig.wrapper.removeListener(&host);
}

} // namespace

} // namespace parameter_wrapper_test
