#include "ui/components/SurroundPanGeometry.h"

#include "ui/components/SurroundPanModel.h"

#include <algorithm>

namespace duvo
{

namespace
{

// Height speakers are drawn at this share of their distance from the centre of the top view.
constexpr float kRaisedSpeakerReach = 0.7f;

} // namespace

void SurroundPanGeometry::setStaticMode(bool on)
{
    handleRadius = on ? 4.0f : 6.0f;
    staticMode = on;
    inset = on ? 0.0f : 18.0f;
    headerHeight = on ? 0 : 24;
    if (on)
        headerVisible = false;
}

void SurroundPanGeometry::layOut(juce::Rectangle<int> localBounds, bool hasElevation)
{
    bounds = localBounds;
    int const width = bounds.getWidth();
    int const height = bounds.getHeight();
    panArea = bounds.reduced(juce::roundToInt(inset));

    titleBounds = {};
    closeButtonBounds = {};
    if (headerVisible)
    {
        int const b = std::min(headerHeight, width);
        int const t = std::min(headerHeight, height);
        closeButtonBounds = {width - b, 0, b, t};
        titleBounds = {0, 0, width - b, t};
        panArea = panArea.withTrimmedTop(headerHeight);
    }

    elevationStrip = {};
    if (hasElevation)
    {
        int const sw = std::min(juce::roundToInt(2.0f * handleRadius), panArea.getWidth());
        elevationStrip = panArea.withLeft(panArea.getRight() - sw);
        // A static panner's view reaches its 1-pixel frame: the strip stays inside it, so the frame never
        // covers the elevation handle's edge.
        if (staticMode && elevationStrip.getWidth() > 0)
            elevationStrip = elevationStrip.translated(-1, 0).reduced(0, 1);
        // A static panner's strip sits one pixel in from the frame (below); its gap to the view stays 1.
        int const gap = staticMode ? 2 : 32;
        panArea.setWidth(std::max(0, panArea.getWidth() - sw - gap));
    }
}

void SurroundPanGeometry::assignHandleAreas(std::vector<SurroundPanHandle>& handles) const
{
    int const r = juce::roundToInt(handleRadius);
    auto const topView = panArea.reduced(r);
    auto const strip = elevationStrip.reduced(0, r);
    // Divergence arrows may reach into the margin around the view, up to the frame (and below the header).
    auto const visible = bounds.reduced(1).withTrimmedTop(headerVisible ? headerHeight : 0).reduced(r);
    auto normalised = [](int from, int to, int start, int size)
    {
        if (size <= 0)
            return juce::Range<float>(0.0f, 0.0f);
        auto const toUnit = [&](int pixel)
        { return 2.0f * static_cast<float>(pixel - start) / static_cast<float>(size) - 1.0f; };
        return juce::Range<float>(toUnit(from), std::max(toUnit(from), toUnit(to)));
    };
    // The top view's arrows stop short of the elevation strip.
    auto topVisible = visible;
    if (!elevationStrip.isEmpty())
        topVisible.setRight(
            std::max(topVisible.getX(), std::min(topVisible.getRight(), elevationStrip.getX() - 1 - r)));
    for (auto& h : handles)
    {
        h.area = h.verticalOnly ? strip : topView;
        if (!h.isDivergence)
            continue;
        h.visibleX = h.verticalOnly ? juce::Range<float>(0.0f, 0.0f)
                                    : normalised(topVisible.getX(), topVisible.getRight(), h.area.getX(),
                                                 h.area.getWidth());
        // y runs upwards: the top pixel row is the largest value.
        auto const rows = normalised(visible.getY(), visible.getBottom(), h.area.getY(), h.area.getHeight());
        h.visibleY = {-rows.getEnd(), -rows.getStart()};
    }
}

juce::Rectangle<int> SurroundPanGeometry::getChannelRect(int channel, SurroundPanModel const& model) const
{
    auto const& format = model.getFormat();
    if (channel < 0 || channel >= format.getNumChannels() ||
        format.speakerDescriptions.size() != format.speakerIds.size())
        return {};
    auto const& speaker = *format.speakerDescriptions[static_cast<std::size_t>(channel)];
    int const floorSize = staticMode ? 4 : 8;
    auto const a = panArea;
    int const w = std::max(0, a.getWidth() + 2 * floorSize);
    int const h = std::max(0, a.getHeight() + 2 * floorSize);
    // A speaker above the lowest ones (a height speaker) often stands right over a floor speaker: it is drawn
    // smaller and nearer the centre of the view, where it can be told apart and clicked on its own.
    bool const raised = model.isRaised(channel);
    float const reach = raised ? kRaisedSpeakerReach : 1.0f;
    int const s = raised ? floorSize * 3 / 4 : floorSize;
    int const cx = static_cast<int>((reach * speaker.x + 1.0f) / 2.0f * static_cast<float>(w));
    int const cy = a.getY() - floorSize + h -
                   static_cast<int>((reach * speaker.y + 1.0f) / 2.0f * static_cast<float>(h));
    if (!raised)
        return {a.getX() + cx - 2 * s, cy - s, 2 * s, 2 * s};
    // Centred on its place (a floor square hangs left of it, into the margin).
    return {a.getX() + cx - floorSize - s, cy - s, 2 * s, 2 * s};
}

int SurroundPanGeometry::hitTestChannel(juce::Point<int> point, SurroundPanModel const& model) const
{
    // Low-frequency speakers are not drawn, so they cannot be clicked either.
    for (int i = 0; i < model.getNumChannels(); ++i)
        if (!model.isLowFrequencyChannel(i) && getChannelRect(i, model).contains(point))
            return i;
    return -1;
}

int SurroundPanGeometry::hitTestHandle(juce::Point<int> point,
                                       std::vector<SurroundPanHandle> const& handles) const
{
    for (std::size_t i = 0; i < handles.size(); ++i)
    {
        auto const& h = handles[i];
        float const r = handleRadius;
        int const size = static_cast<int>(2.0f * r);
        int const left =
            h.area.getX() + static_cast<int>((h.x + 1.0f) / 2.0f * static_cast<float>(h.area.getWidth()) - r);
        int const top = h.area.getY() +
                        static_cast<int>((1.0f - h.y) / 2.0f * static_cast<float>(h.area.getHeight()) - r);
        if (point.x >= left && point.x < left + size && point.y >= top && point.y < top + size)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace duvo
