#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace duvo::test
{

// A mouse event on component c at pixel pos, for a gesture that was pressed at downPos.
inline juce::MouseEvent mouseEventAt(juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos,
                                     juce::ModifierKeys mods = {}, int clicks = 1)
{
    auto const now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, downPos, now, clicks,
                            pos.getDistanceFrom(downPos) > 3.0f);
}

// Press at from, drag through a point past the drag threshold to to, release at to.
template <typename Editor>
void dragFromTo(Editor& e, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {})
{
    juce::ModifierKeys const pressed = mods.withFlags(juce::ModifierKeys::leftButtonModifier);
    e.mouseDown(mouseEventAt(e, from, from, pressed));
    // The event that crosses the threshold only starts the drag; the next one moves.
    e.mouseDrag(mouseEventAt(e, from + juce::Point<float>(5.0f, 0.0f), from, pressed));
    e.mouseDrag(mouseEventAt(e, to, from, pressed));
    e.mouseUp(mouseEventAt(e, to, from, mods));
}

} // namespace duvo::test
