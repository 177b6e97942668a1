// The product editor in a window of its own, driven through the window as the X server drives it: where
// the keyboard focus goes after a click, and what the resize corner answers.

#include "support/EditorRig.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <vector>

namespace editor_window_test
{

namespace
{

using duvo::testing::EditorRig;

// The editor in a window on the display, with the keyboard focus on its window.
struct EditorWindow
{
    explicit EditorWindow(EditorRig& rig) : ui(*rig.ui)
    {
        ui.addToDesktop(0);
        ui.setVisible(true);
        peer = ui.getPeer();
    }
    ~EditorWindow() { ui.removeFromDesktop(); }

    // Another program on a shared X server may take the focus meanwhile: ask again until the window has it.
    bool takeWindowFocus()
    {
        return duvo::testing::runMessageLoopUntil(
            [&]
            {
                if (!peer->isFocused())
                    peer->grabFocus();
                return peer->isFocused();
            });
    }
    // A press and release of the left button at a point of the editor, through the window.
    void click(juce::Point<float> at)
    {
        auto const now = juce::Time::currentTimeMillis();
        auto const type = juce::MouseInputSource::InputSourceType::mouse;
        juce::ModifierKeys const down(juce::ModifierKeys::leftButtonModifier);
        peer->handleMouseEvent(type, at, {}, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, now);
        peer->handleMouseEvent(type, at, down, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, now + 1);
        peer->handleMouseEvent(type, at, {}, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, now + 2);
    }

    juce::Component& ui;
    juce::ComponentPeer* peer = nullptr;
};

std::vector<float> allValues(EditorRig& rig)
{
    std::vector<float> values;
    for (int id = 0; id < rig.processor.getNumOfParameters(); ++id)
        values.push_back(rig.value(id));
    return values;
}

TEST(ProductEditorWindow, AClickOnAControlWithoutFocusLeavesTheFocusWithTheEditorAndReturnLoadsNothing)
{
    EditorRig rig;
    rig.useFactoryPresets();
    EditorWindow window(rig);
    ASSERT_TRUE(window.takeWindowFocus());

    // A small panner, the decay editor and the bare background take no keyboard focus of their own.
    juce::Point<float> const places[] = {{56.0f, 256.0f}, {600.0f, 180.0f}, {300.0f, 600.0f}};
    for (auto const at : places)
    {
        SCOPED_TRACE(at.toString());
        rig.ui->getPopupPanner().setVisible(false);
        window.click(at);
        ASSERT_TRUE(duvo::testing::runMessageLoopUntil(
            [] { return juce::Component::getCurrentlyFocusedComponent() != nullptr; }));
        EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), rig.ui.get())
            << "focused: " << juce::Component::getCurrentlyFocusedComponent()->getName();

        auto const values = allValues(rig);
        auto const preset = rig.processor.getSettingsManager().getCurrentPresetName();
        window.peer->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
        window.peer->handleKeyPress(juce::KeyPress(juce::KeyPress::spaceKey));
        duvo::testing::runMessageLoop(20);
        EXPECT_EQ(allValues(rig), values);
        EXPECT_EQ(rig.processor.getSettingsManager().getCurrentPresetName(), preset);
    }
}

TEST(ProductEditorWindow, EveryRowOfTheResizeCornerAnswersADrag)
{
    EditorRig rig;
    auto& ui = *rig.ui;
    ui.setVisible(true); // the framework finds components under a point only in a visible editor
    for (int y = 592; y < 608; ++y)
    {
        SCOPED_TRACE(y);
        ui.setSize(880, 608);
        // Near the right edge every row of the corner's triangle answers.
        auto* corner = dynamic_cast<juce::ResizableCornerComponent*>(ui.getComponentAt(878, y));
        ASSERT_NE(corner, nullptr) << "something else lies over the corner";
        juce::Point<float> const from(878.0f - static_cast<float>(corner->getX()),
                                      static_cast<float>(y - corner->getY()));
        duvo::test::dragFromTo(static_cast<juce::Component&>(*corner), from,
                               from + juce::Point<float>(40.0f, 30.0f));
        EXPECT_EQ(ui.getWidth(), 920);
        EXPECT_EQ(ui.getHeight(), 638);
    }
}

} // namespace

} // namespace editor_window_test
