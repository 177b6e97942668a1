#pragma once

#include "ui/components/SurroundPanHandle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace duvo
{

class SurroundPanModel;

// Where a surround panner draws what: its header (title and close button), the top view, the elevation
// strip beside it (when the speakers stand at different heights), each speaker's square and the areas its
// handles move in; and which speaker or handle a point hits. A static panner (a thumbnail) has no header,
// no margin and smaller handles. All in component pixels.
class SurroundPanGeometry
{
public:
    void setStaticMode(bool on);
    bool isStatic() const noexcept { return staticMode; }
    bool isHeaderVisible() const noexcept { return headerVisible; }
    int getHeaderHeight() const noexcept { return headerHeight; }
    float getHandleRadius() const noexcept { return handleRadius; }

    // The layout for a panner of these bounds (at 0, 0); hasElevation adds the strip.
    void layOut(juce::Rectangle<int> bounds, bool hasElevation);
    juce::Rectangle<int> getPanArea() const noexcept { return panArea; }
    juce::Rectangle<int> getElevationStrip() const noexcept { return elevationStrip; }
    // The header's parts (empty without a header).
    juce::Rectangle<int> getTitleBounds() const noexcept { return titleBounds; }
    juce::Rectangle<int> getCloseButtonBounds() const noexcept { return closeButtonBounds; }

    // Each handle's area and the range in which it stays visible.
    void assignHandleAreas(std::vector<SurroundPanHandle>& handles) const;

    // The square of a channel's speaker; empty for a channel the format does not have.
    juce::Rectangle<int> getChannelRect(int channel, SurroundPanModel const& model) const;
    // The drawn (not low-frequency) channel whose square holds the point, or -1.
    int hitTestChannel(juce::Point<int> point, SurroundPanModel const& model) const;
    // The handle whose square around its place holds the point, or -1.
    int hitTestHandle(juce::Point<int> point, std::vector<SurroundPanHandle> const& handles) const;

private:
    bool staticMode = false;
    bool headerVisible = true;
    float inset = 18.0f;
    int headerHeight = 24;
    float handleRadius = 6.0f;
    juce::Rectangle<int> bounds;
    juce::Rectangle<int> panArea;
    juce::Rectangle<int> elevationStrip;
    juce::Rectangle<int> titleBounds;
    juce::Rectangle<int> closeButtonBounds;
};

} // namespace duvo
