#include "ui/components/Curve.h"

namespace duvo
{

Curve::Curve(PointList const& pointList, juce::Colour line, juce::Colour fill, float lineThickness)
    : points(pointList), lineColour(line), fillColour(fill), thickness(lineThickness)
{
}

} // namespace duvo
