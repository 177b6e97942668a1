#include "ui/components/SurroundPanHandle.h"

#include "ui/components/SurroundPanModel.h"

namespace duvo
{

SurroundPanHandle::SurroundPanHandle(juce::Path shape, std::function<void(float, float)> drag,
                                     Placement place, bool isVerticalOnly, bool isDivergenceHandle)
    : verticalOnly(isVerticalOnly), isDivergence(isDivergenceHandle), dragFunction(std::move(drag)),
      updateFunction(std::move(place)), path(std::move(shape))
{
}

void SurroundPanHandle::update(SurroundPanModel const& model, bool callUpdateFunction)
{
    auto const& values = model.getValues(isDivergence);
    if (verticalOnly)
    {
        x = 0.0f;
        y = values[2];
    }
    else
    {
        x = values[0];
        y = values[1];
    }
    if (callUpdateFunction && updateFunction)
        updateFunction(*this, model);
    exactX = x;
    exactY = y;
    // An arrow that would leave the view stays at its edge, where it can still be grabbed.
    x = visibleX.clipValue(x);
    y = visibleY.clipValue(y);
    transform = juce::AffineTransform::translation(
        (x + 1.0f) / 2.0f * static_cast<float>(area.getWidth()) + static_cast<float>(area.getX()),
        (1.0f - y) / 2.0f * static_cast<float>(area.getHeight()) + static_cast<float>(area.getY()));
}

} // namespace duvo
