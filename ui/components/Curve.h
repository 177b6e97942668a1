#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace duvo
{

// One curve drawn by a CurveEditor: points in normalised coordinates (x 0..1 left to right, y 0..1 bottom
// to top), a stroked line and an optional fill between the curve and a horizontal base line.
// A plain value: copy it freely; no thread rules of its own.
class Curve
{
public:
    using PointList = juce::Array<juce::Point<float>, juce::DummyCriticalSection, 0>;

    Curve() = default;
    Curve(PointList const& points, juce::Colour lineColour, juce::Colour fillColour, float thickness);
    virtual ~Curve() = default;
    Curve(Curve const&) = default;
    Curve& operator=(Curve const&) = default;
    Curve(Curve&&) noexcept = default;
    Curve& operator=(Curve&&) noexcept = default;

    PointList points;
    // Transparent means no line.
    juce::Colour lineColour{juce::Colours::black};
    // Transparent means no fill.
    juce::Colour fillColour{juce::Colours::transparentBlack};
    // Line thickness in pixels.
    float thickness = 1.5f;
    // Normalised y of the edge the fill closes on (0 = bottom of the plot).
    float fillBase = 0.0f;
};

} // namespace duvo
