#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace duvo
{

class SurroundPanModel;

// One draggable handle of a surround panner: the position square or a divergence arrow, of the top view or
// of the elevation strip.
struct SurroundPanHandle
{
    // Places a handle from the panner's values (sets x and y).
    using Placement = std::function<void(SurroundPanHandle&, SurroundPanModel const&)>;

    SurroundPanHandle(juce::Path shape, std::function<void(float, float)> drag, Placement place,
                      bool isVerticalOnly, bool isDivergenceHandle);

    // Takes (x, y) from the values, lets the placement function refine it when asked, then moves the
    // transform to the pixel centre inside area.
    void update(SurroundPanModel const& values, bool callUpdateFunction);

    bool verticalOnly;
    bool isDivergence;
    // Normalised position in area where the handle is drawn and grabbed: -1 .. 1 spans it, y = 1 at the
    // top. A divergence arrow may lie outside the area, but never outside visibleX and visibleY.
    float x = 0.0f;
    float y = 0.0f;
    // Where the placement function put it; differs from (x, y) only for an arrow held back at the edge of
    // the view.
    float exactX = 0.0f;
    float exactY = 0.0f;
    // The range of x and y in which the whole handle lies inside the panner (divergence arrows only; a
    // position handle keeps to its area).
    juce::Range<float> visibleX{-1.0e9f, 1.0e9f};
    juce::Range<float> visibleY{-1.0e9f, 1.0e9f};
    juce::AffineTransform transform;
    juce::Rectangle<int> area;
    // Turns a normalised drag point into pan or divergence values.
    std::function<void(float, float)> dragFunction;
    Placement updateFunction;
    // The shape, centred on (0, 0).
    juce::Path path;
};

} // namespace duvo
