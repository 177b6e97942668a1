/*
 * Exercises a slider that binds to one processor parameter by driving it with hand-built mouse,
 * wheel, key and text events and checking what a processor listener hears. The fixture sets the
 * parameter to 20, attaches the slider and then registers a recording listener, so only the test's
 * own actions are recorded. Each test compares the recorded start/change/end sequence, the stored
 * value and the parameter's gesture flag with the expected outcome. A shared clock stamps every
 * synthetic event with a fresh time, and tests move it past the slider's fine-step interval when a
 * fine step must be accepted. A parameterised suite runs fifteen actions through one balance
 * check.
 */
#include "core/BaseAudioProcessor.h"
#include "core/TypedProcessorParameter.h"
#include "ui/ProcessorParameterSlider.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace processor_parameter_slider_test
{

namespace
{

using duvo::ProcessorParameterSlider;

// A processor with one parameter at index 1 (0 to 100, 1 decimal, default 50, unit "ms"); index 0 is an
// empty slot.
class SliderTestProcessor : public duvo::audio::BaseAudioProcessor
{
public:
    static constexpr int timeId = 1;

    SliderTestProcessor()
    {
        time.initialize("Time", "ms", 0.0f, 100.0f, 50.0f, 0, 1);
        addParameter(timeId, &time);
    }
    duvo::audio::TypedProcessorParameter<float> time;
};

// Records what the host bridge would hear, in order: "start", "change <value>", "end".
class RecordingListener : public duvo::audio::BaseAudioProcessor::Listener
{
public:
    // Formats the value to one decimal, so a write of 28.0 is stored as "change 28.0"; the sender
    // goes to a parallel list that the balance test expects to hold only nulls.
    void parameterChanged(int, float value, void* sender) override
    {
        events.push_back("change " + juce::String(value, 1).toStdString());
        senders.push_back(sender);
    }
    void parameterStartGesture(int) override { events.emplace_back("start"); }
    void parameterEndGesture(int) override { events.emplace_back("end"); }

    // Counts events that start with the prefix: rfind anchored at position 0 can only match there,
    // so "change" matches "change 20.1" but not "start".
    int count(std::string const& prefix) const
    {
        int n = 0;
        for (auto const& e : events)
            n += e.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    // Every change lies inside a start/end pair and the pairs do not nest.
    bool balancedAndOrdered() const
    {
        // Traced on start, change, end, change: the first three keep the pair open and then
        // closed, and the last change arrives while closed, so the result is false. A trailing
        // start with no end fails the final check.
        bool open = false;
        for (auto const& e : events)
        {
            if (e == "start")
            {
                if (open)
                    return false;
                open = true;
            }
            else if (e == "end")
            {
                if (!open)
                    return false;
                open = false;
            }
            else if (!open)
            {
                return false;
            }
        }
        return !open;
    }

    std::vector<std::string> events;
    std::vector<void*> senders;
};

// The events' clock: the slider paces fine steps by event times, so the tests set them.
juce::int64 eventClockMs = 1000000;

// Builds an event whose event time and mouse-down time are the same fresh clock value, and whose
// mouse-down position is the given position, so each call looks like a separate press at that
// point.
juce::MouseEvent mouseEvent(juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                            int clicks = 1)
{
    juce::Time const time(eventClockMs += 1); // wheel events need distinct times
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                            &component, time, position, time, clicks, false);
}

// Describes one discrete, non-smooth vertical wheel tick; the reversed and inertial flags are the
// only other inputs the slider is tested against.
juce::MouseWheelDetails wheelDetails(float deltaY, bool reversed = false, bool inertial = false)
{
    juce::MouseWheelDetails wheel{};
    wheel.deltaX = 0.0f;
    wheel.deltaY = deltaY;
    wheel.isReversed = reversed;
    wheel.isSmooth = false;
    wheel.isInertial = inertial;
    return wheel;
}

auto const left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
auto const ctrlLeft =
    juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
auto const altLeft =
    juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
auto const noMods = juce::ModifierKeys();
auto const ctrl = juce::ModifierKeys(juce::ModifierKeys::ctrlModifier);
auto const alt = juce::ModifierKeys(juce::ModifierKeys::altModifier);
auto const command = juce::ModifierKeys(juce::ModifierKeys::commandModifier);

// Adds the slider's own interval plus a 15 ms margin, so the next event, which adds 1 ms more,
// falls clearly after the interval and a fine step is accepted.
void waitPastFineInterval()
{
    eventClockMs += static_cast<juce::int64>(ProcessorParameterSlider::fineStepIntervalMs) + 15;
}

class ProcessorParameterSliderTest : public testing::Test
{
protected:
    // Setting 20 before attaching lets the attach test check that the slider reads the current
    // value instead of the default of 50.
    ProcessorParameterSliderTest()
    {
        slider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 60, 20);
        slider.setBounds(0, 0, 80, 100);
        processor.setParameterValue(SliderTestProcessor::timeId, 20.0f, nullptr, false);
        slider.attach(&processor, SliderTestProcessor::timeId);
        processor.addListener(&listener);
    }
    // Removes the listener before the members are destroyed, so anything the slider does while
    // being torn down is not recorded.
    ~ProcessorParameterSliderTest() override { processor.removeListener(&listener); }

public:
    // Returns the first Label child, the slider's editable text box, and throws if the text box
    // style created none.
    juce::Label& textBox()
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
                return *label;
        throw std::runtime_error("slider has no text box");
    }

    // Sends the notification synchronously, so the slider has parsed and applied or refused the
    // text by the time this returns.
    void typeText(juce::String const& text) { textBox().setText(text, juce::sendNotificationSync); }

protected:
    // Declared before the slider, so the slider is destroyed first while the processor it is
    // attached to still exists.
    SliderTestProcessor processor;
    RecordingListener listener;
    ProcessorParameterSlider slider{"Time"};
};

// A step of 0.1 matches the parameter's single decimal, and the interval is compared with the
// float step widened to double, not with the exact decimal 0.1.
TEST_F(ProcessorParameterSliderTest, AttachTakesRangeStepDefaultAndValueFromTheParameter)
{
    EXPECT_DOUBLE_EQ(slider.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ(slider.getMaximum(), 100.0);
    EXPECT_FLOAT_EQ(slider.getStep(), 0.1f);
    EXPECT_DOUBLE_EQ(slider.getInterval(), static_cast<double>(0.1f));
    EXPECT_FLOAT_EQ(slider.getDefaultValue(), 50.0f);
    EXPECT_NEAR(slider.getValue(), 20.0, 1e-6);
    EXPECT_TRUE(slider.isDoubleClickReturnEnabled());
    EXPECT_TRUE(listener.events.empty()) << "attaching writes nothing";
}

struct GestureCase
{
    char const* name;
    std::function<void(ProcessorParameterSliderTest&, ProcessorParameterSlider&)> action;
    // A case expecting no host activity sets this to 0 along with changes.
    int gestures; // start/end pairs the host hears
    int changes;
    float finalValue;
};

// Lets gtest print a case by its name instead of dumping the std::function bytes.
void PrintTo(GestureCase const& c, std::ostream* os)
{
    *os << c.name;
}

class SliderGestureBalance : public ProcessorParameterSliderTest,
                             public testing::WithParamInterface<GestureCase>
{
};

TEST_P(SliderGestureBalance, EveryStartGetsOneEndAroundTheChanges)
{
    auto const& c = GetParam();
    c.action(*this, slider);
    EXPECT_EQ(listener.count("start"), c.gestures);
    EXPECT_EQ(listener.count("end"), c.gestures);
    EXPECT_EQ(listener.count("change"), c.changes);
    EXPECT_TRUE(listener.balancedAndOrdered()) << testing::PrintToString(listener.events);
    EXPECT_NEAR(processor.getParameterValue(SliderTestProcessor::timeId), c.finalValue, 1e-4);
    EXPECT_NEAR(slider.getValue(), c.finalValue, 1e-4);
    EXPECT_FALSE(slider.isGestureOpen());
    // Also checks the parameter's own gesture flag, which must be clear even when the slider
    // believes it has closed its gesture.
    EXPECT_FALSE(processor.time.gesture.load());
    for (void* sender : listener.senders)
        EXPECT_EQ(sender, nullptr);
}

// Each case starts from the fixture's value of 20.0; the name generator gives every instance its
// case name.
INSTANTIATE_TEST_SUITE_P(
    Actions, SliderGestureBalance,
    testing::Values(
        GestureCase{"Drag",
                    [](auto&, auto& s)
                    {
                        // Two 10 px upward drags give two changes inside one gesture and end at
                        // 28.0.
                        s.mouseDown(mouseEvent(s, {40, 50}, left));
                        s.mouseDrag(mouseEvent(s, {40, 40}, left));
                        s.mouseDrag(mouseEvent(s, {40, 30}, left));
                        s.mouseUp(mouseEvent(s, {40, 30}, left));
                    },
                    1, 2, 28.0f},
        GestureCase{"DragEndingOutside",
                    [](auto&, auto& s)
                    {
                        s.mouseDown(mouseEvent(s, {40, 50}, left));
                        // A drag far above the component clamps to the maximum of 100, and the
                        // release point outside the bounds still closes the gesture.
                        s.mouseDrag(mouseEvent(s, {40, -400}, left));
                        s.mouseUp(mouseEvent(s, {300, -400}, left));
                    },
                    1, 1, 100.0f},
        GestureCase{"FineDrag",
                    [](auto&, auto& s)
                    {
                        // The fine drag moves 8 px up and is expected to add two intervals: 20.0 +
                        // 0.2 = 20.2.
                        s.mouseDown(mouseEvent(s, {40, 50}, ctrlLeft));
                        waitPastFineInterval();
                        s.mouseDrag(mouseEvent(s, {40, 42}, ctrlLeft));
                        s.mouseDrag(mouseEvent(s, {40, 30}, ctrlLeft)); // within 50 ms: ignored
                        s.mouseUp(mouseEvent(s, {40, 30}, ctrlLeft));
                    },
                    1, 1, 20.2f},
        GestureCase{"AltClickThenFineDrag",
                    [](auto&, auto& s)
                    {
                        // The reset is one gesture with one change to 50; the two fine drags form
                        // a second gesture with two changes, 50.2 and then 50.4.
                        s.mouseDown(mouseEvent(s, {40, 50}, altLeft)); // resets to the default
                        waitPastFineInterval();
                        s.mouseDrag(mouseEvent(s, {40, 42}, altLeft));
                        waitPastFineInterval();
                        s.mouseDrag(mouseEvent(s, {40, 34}, altLeft));
                        s.mouseUp(mouseEvent(s, {40, 34}, altLeft));
                    },
                    2, 3, 50.4f},
        GestureCase{"Wheel",
                    [](auto&, auto& s) {
                        // A plain tick of 0.1 lands at 21.5, which is the framework's coarse wheel
                        // step, not one interval.
                        s.mouseWheelMove(mouseEvent(s, {40, 50}, noMods), wheelDetails(0.1f));
                    },
                    1, 1, 21.5f},
        GestureCase{"FineWheel",
                    [](auto&, auto& s) {
                        s.mouseWheelMove(mouseEvent(s, {40, 50}, ctrl), wheelDetails(0.1f));
                    },
                    1, 1, 20.1f},
        GestureCase{"TwoFineWheelStepsApart",
                    [](auto&, auto& s)
                    {
                        // Each accepted fine tick is its own gesture: 19.9, the second tick is
                        // dropped, and after the wait 19.8.
                        s.mouseWheelMove(mouseEvent(s, {40, 50}, ctrl), wheelDetails(-0.1f));
                        s.mouseWheelMove(mouseEvent(s, {40, 50}, ctrl), wheelDetails(-0.1f)); // too soon
                        waitPastFineInterval();
                        s.mouseWheelMove(mouseEvent(s, {40, 50}, ctrl), wheelDetails(-0.1f));
                    },
                    2, 2, 19.8f},
        GestureCase{"DoubleClickReset",
                    [](auto&, auto& s)
                    {
                        // The first click, with no movement, is expected to write nothing; only
                        // the double click's reset to 50 opens a gesture.
                        s.mouseDown(mouseEvent(s, {40, 50}, left));
                        s.mouseUp(mouseEvent(s, {40, 50}, left));
                        s.mouseDown(mouseEvent(s, {40, 50}, left, 2));
                        s.mouseDoubleClick(mouseEvent(s, {40, 50}, left, 2));
                        s.mouseUp(mouseEvent(s, {40, 50}, left, 2));
                    },
                    1, 1, 50.0f},
        GestureCase{"AltClickReset",
                    [](auto&, auto& s)
                    {
                        s.mouseDown(mouseEvent(s, {40, 50}, altLeft));
                        s.mouseUp(mouseEvent(s, {40, 50}, altLeft));
                    },
                    1, 1, 50.0f},
        GestureCase{"TextEntry", [](auto& t, auto&) { t.typeText("42.5"); }, 1, 1, 42.5f},
        GestureCase{"TextEntryWithUnit", [](auto& t, auto&) { t.typeText(" 7,5 ms"); }, 1, 1, 7.5f},
        GestureCase{"TextEntryNotANumber", [](auto& t, auto&) { t.typeText("abc"); }, 0, 0, 20.0f},
        GestureCase{"TextEntryTrailingJunk", [](auto& t, auto&) { t.typeText("12x"); }, 0, 0, 20.0f},
        GestureCase{"TextEntryOutOfRange", [](auto& t, auto&) { t.typeText("500"); }, 0, 0, 20.0f},
        GestureCase{"KeyboardStep",
                    [](auto&, auto& s) { s.keyPressed(juce::KeyPress(juce::KeyPress::upKey)); }, 1, 1,
                    20.1f}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(ProcessorParameterSliderTest, RefusedTextShowsTheParameterTextAgain)
{
    typeText("abc");
    // After a refusal, the box must show the text for the unchanged value; "-3" is refused like
    // any value below the minimum of 0.
    EXPECT_EQ(textBox().getText(), slider.getTextFromValue(20.0));
    typeText("-3");
    EXPECT_EQ(textBox().getText(), slider.getTextFromValue(20.0));
}

TEST_F(ProcessorParameterSliderTest, SecondSliderOnAHeldParameterNeitherStartsNorEndsTheHostGesture)
{
    ProcessorParameterSlider other("Time too");
    other.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    other.setBounds(0, 0, 80, 100);
    other.attach(&processor, SliderTestProcessor::timeId);

    slider.mouseDown(mouseEvent(slider, {40, 50}, left));
    slider.mouseDrag(mouseEvent(slider, {40, 45}, left));
    // A wheel tick on the second slider while the first holds the gesture must neither open a
    // second host gesture nor close the first.
    other.mouseWheelMove(mouseEvent(other, {40, 50}, noMods), wheelDetails(0.1f));
    EXPECT_TRUE(processor.time.gesture.load()) << "the first slider still holds the gesture";
    slider.mouseUp(mouseEvent(slider, {40, 45}, left));

    EXPECT_EQ(listener.count("start"), 1);
    EXPECT_EQ(listener.count("end"), 1);
    EXPECT_TRUE(listener.balancedAndOrdered()) << testing::PrintToString(listener.events);
    EXPECT_FALSE(processor.time.gesture.load());
}

TEST_F(ProcessorParameterSliderTest, SliderDestroyedDuringADragEndsItsGesture)
{
    auto doomed = std::make_unique<ProcessorParameterSlider>("Doomed");
    doomed->setSliderStyle(juce::Slider::RotaryVerticalDrag);
    doomed->setBounds(0, 0, 80, 100);
    doomed->attach(&processor, SliderTestProcessor::timeId);
    doomed->mouseDown(mouseEvent(*doomed, {40, 50}, left));
    doomed->mouseDrag(mouseEvent(*doomed, {40, 40}, left));
    ASSERT_EQ(listener.count("start"), 1);
    // Destroying the slider in the middle of the drag must still emit the end and clear the
    // parameter's gesture flag.
    doomed.reset();
    EXPECT_EQ(listener.count("end"), 1);
    EXPECT_FALSE(processor.time.gesture.load());
}

TEST_F(ProcessorParameterSliderTest, FineDragFollowsTheStyle)
{
    struct Case
    {
        juce::Slider::SliderStyle style;
        juce::Point<float> to; // from (40, 50)
        double expected;
    };
    // The fine move counts only along the style's drag axis: up or right adds 0.2, left or down
    // takes 0.2 away, and movement across the axis is ignored.
    for (auto const& c : {Case{juce::Slider::RotaryVerticalDrag, {60, 42}, 20.2},
                          Case{juce::Slider::RotaryHorizontalDrag, {48, 30}, 20.2},
                          Case{juce::Slider::LinearHorizontal, {32, 50}, 19.8},
                          Case{juce::Slider::LinearVertical, {40, 58}, 19.8}})
    {
        // Each pass resets the value and re-attaches after the style change, so the cases do not
        // build on one another.
        processor.setParameterValue(SliderTestProcessor::timeId, 20.0f, nullptr, false);
        slider.setSliderStyle(c.style);
        slider.attach(&processor, SliderTestProcessor::timeId);
        slider.mouseDown(mouseEvent(slider, {40, 50}, ctrlLeft));
        waitPastFineInterval();
        slider.mouseDrag(mouseEvent(slider, c.to, ctrlLeft));
        slider.mouseUp(mouseEvent(slider, c.to, ctrlLeft));
        EXPECT_NEAR(slider.getValue(), c.expected, 1e-4) << "style " << static_cast<int>(c.style);
    }
}

TEST_F(ProcessorParameterSliderTest, FineWheelStepsByOneIntervalAndHonoursReversal)
{
    // The command modifier also selects a fine step; with deltaY at 0 the direction defaults to
    // up.
    slider.mouseWheelMove(mouseEvent(slider, {40, 50}, command), wheelDetails(0.0f));
    EXPECT_NEAR(slider.getValue(), 20.1, 1e-4) << "a purely horizontal event steps up";
    waitPastFineInterval();
    slider.mouseWheelMove(mouseEvent(slider, {40, 50}, command), wheelDetails(0.0f, true));
    EXPECT_NEAR(slider.getValue(), 20.0, 1e-4) << "a reversed wheel steps down";
}

TEST_F(ProcessorParameterSliderTest, MomentumAfterAFineWheelIsSwallowedUntilAPlainWheelEvent)
{
    // Alt selects a fine step of one interval, from 20.0 to 20.1.
    slider.mouseWheelMove(mouseEvent(slider, {40, 50}, alt), wheelDetails(0.1f));
    ASSERT_NEAR(slider.getValue(), 20.1, 1e-4);
    // An inertial event without modifiers after a fine step is dropped, so momentum cannot add a
    // coarse jump.
    slider.mouseWheelMove(mouseEvent(slider, {40, 50}, noMods), wheelDetails(0.3f, false, true));
    EXPECT_NEAR(slider.getValue(), 20.1, 1e-4) << "inertial tail after the modifier is released";
    slider.mouseWheelMove(mouseEvent(slider, {40, 50}, noMods), wheelDetails(0.1f));
    double const afterPlain = slider.getValue();
    EXPECT_GT(afterPlain, 20.1);
    // Once a plain non-inertial event has passed, inertial events are handled again.
    slider.mouseWheelMove(mouseEvent(slider, {40, 50}, noMods), wheelDetails(0.1f, false, true));
    EXPECT_GT(slider.getValue(), afterPlain) << "inertial events reach the framework again";
}

TEST_F(ProcessorParameterSliderTest, UnattachedOrEmptySlotWritesNothingAndOpensNoHostGesture)
{
    ProcessorParameterSlider loose("Loose");
    // A slider that is not attached changes only its own value.
    loose.setRange(0.0, 10.0, 1.0);
    loose.setValue(3.0, juce::sendNotificationSync);
    EXPECT_TRUE(listener.events.empty());

    ProcessorParameterSlider empty("Empty");
    // Slot 0 holds no parameter, so the range collapses to 0..0; a slot id beyond the processor's
    // table throws out_of_range.
    empty.attach(&processor, 0);
    EXPECT_DOUBLE_EQ(empty.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ(empty.getMaximum(), 0.0);
    EXPECT_THROW(empty.attach(&processor, 7), std::out_of_range);
}

} // namespace

} // namespace processor_parameter_slider_test
