#pragma once

#include "core/BaseValueMapping.h"
#include "core/Range.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace duvo
{

// The side of the plot an axis stands at. Left and right axes run vertically, above and below horizontally.
enum class AxisPlacement : std::int32_t
{
    left = 0,
    above = 1,
    right = 2,
    below = 3,
};

// The ruler beside a plot: maps a value range onto its length (through an optional value mapping such as
// a logarithmic one), picks readable marker values itself or thins a list of given markers, and paints
// ticks, labels and a title. It lets every mouse event through to what lies behind it.
//
// Message thread only.
class Axis : public juce::Component
{
public:
    struct Marker
    {
        juce::String label;
        // 0 at the start of the value range, 1 at its end.
        float position = 0.0f;
    };

    Axis();
    ~Axis() override;

    void setValueRange(types::Range<double> const& range);
    // Shared with the caller; null returns to the identity mapping.
    void setValueMapping(std::shared_ptr<BaseValueMapping> mapping);
    void setPlacement(AxisPlacement placement);
    // Pixels kept free at both ends of the axis.
    void setMargin(int margin);
    // The axis title; the markers stay as they are.
    void setLabelText(juce::String const& text);
    // Switches to the given markers for good; they are thinned to what fits the length.
    void setCustomMarkers(std::list<Marker> const& markers);

    // Positions of the painted markers, in their order.
    std::vector<float> getCurrentMarkerPositions() const;
    std::list<Marker> const& getCurrentMarkers() const { return currentMarkers; }
    AxisPlacement getPlacement() const { return placement; }
    types::Range<double> const& getValueRange() const { return valueRange; }

    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    bool isVertical() const;
    double position(double value) const;
    // About a hundredth of the value span seen at v, grown by 2, 2.5, 2, ... until neighbours are at least
    // minSpacing (a fraction of the axis) apart.
    double stepAt(double v, double minSpacing) const;
    static juce::String labelFor(double v, double step);
    void prepareMarkers();
    void prepareAutomaticMarkers();
    void prepareCustomMarkers();
    juce::Colour findColourOr(int colourId, juce::Colour fallback) const;

    bool customMode = false;
    AxisPlacement placement = AxisPlacement::left;
    types::Range<double> valueRange{0.0, 100.0};
    std::list<Marker> currentMarkers;
    std::list<Marker> customMarkers;
    int margin = 17;
    float labelHeight = 12.0f;
    juce::String title;
    std::shared_ptr<BaseValueMapping> valueMapping;
    juce::Font font{12.0f, juce::Font::plain};
    float tickLength = 6.0f;
    float labelGap = 2.0f;
};

} // namespace duvo
