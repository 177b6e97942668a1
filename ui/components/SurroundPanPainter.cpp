#include "ui/components/SurroundPanPainter.h"

#include "ui/EmbeddedResources.h"
#include "ui/components/SurroundPanComponent.h"
#include "ui/components/SurroundPanModel.h"

#include <algorithm>
#include <cmath>

namespace duvo
{

namespace
{

std::unique_ptr<juce::Drawable> loadIcon(char const* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    return juce::Drawable::createFromImageData(data, static_cast<std::size_t>(size));
}

std::unique_ptr<juce::Drawable> recoloured(juce::Drawable const* drawing, juce::Colour colour)
{
    if (drawing == nullptr)
        return {};
    auto copy = drawing->createCopy();
    copy->replaceColour(juce::Colours::black, colour);
    return copy;
}

// The view's own shade, and the shade of the range the divergence covers.
juce::Colour haloColour()
{
    return juce::Colours::white.withAlpha(0.1f);
}

juce::Colour rangeColour()
{
    return juce::Colours::white.withAlpha(0.2f);
}

} // namespace

SurroundPanPainter::SurroundPanPainter()
{
    speakerIcon = loadIcon(IconSet::Speaker_svg, IconSet::Speaker_svgSize);
    topIcon = loadIcon(IconSet::Top_svg, IconSet::Top_svgSize);
    bottomIcon = loadIcon(IconSet::Bottom_svg, IconSet::Bottom_svgSize);
}

void SurroundPanPainter::updateSpeakerTransforms(SurroundPanModel const& model,
                                                 SurroundPanGeometry const& geometry)
{
    speakerTransforms.clear();
    if (speakerIcon == nullptr)
        return;
    auto const bounds = speakerIcon->getDrawableBounds();
    if (bounds.isEmpty())
        return;
    auto const& format = model.getFormat();
    for (int i = 0; i < format.getNumChannels(); ++i)
    {
        if (model.isLowFrequencyChannel(i))
            continue;
        auto const rect = geometry.getChannelRect(i, model).toFloat();
        auto const& speaker = *format.speakerDescriptions[static_cast<std::size_t>(i)];
        float const scale =
            std::min(rect.getWidth() / bounds.getWidth(), rect.getHeight() / bounds.getHeight());
        speakerTransforms.push_back(juce::AffineTransform::translation(-bounds.getCentre())
                                        .scaled(scale)
                                        .rotated(std::atan2(speaker.x, speaker.y))
                                        .translated(rect.getCentre()));
    }
}

void SurroundPanPainter::updateIconCache(juce::Colour speakerColour, juce::Colour elevationColour)
{
    if (speakerIconColour != speakerColour)
    {
        colouredSpeakerIcon = recoloured(speakerIcon.get(), speakerColour);
        speakerIconColour = speakerColour;
        ++iconRecolourCount;
    }
    if (elevationIconColour != elevationColour)
    {
        colouredTopIcon = recoloured(topIcon.get(), elevationColour);
        colouredBottomIcon = recoloured(bottomIcon.get(), elevationColour);
        elevationIconColour = elevationColour;
        ++iconRecolourCount;
    }
}

void SurroundPanPainter::paint(juce::Graphics& g, juce::Component const& panner,
                               SurroundPanModel const& model, SurroundPanGeometry const& geometry,
                               std::vector<SurroundPanHandle> const& handles, State const& state)
{
    using Ids = SurroundPanComponent::ColourIds;
    int const width = panner.getWidth();
    int const height = panner.getHeight();
    int const r = juce::roundToInt(geometry.getHandleRadius());
    bool const staticMode = geometry.isStatic();

    g.fillAll(panner.findColour(Ids::backgroundColourId));
    if (geometry.isHeaderVisible())
    {
        g.setColour(juce::Colours::steelblue.withAlpha(0.2f));
        g.fillRect(0, 0, width, std::min(geometry.getHeaderHeight(), height));
    }

    juce::Colour const iconColour = panner.findColour(Ids::iconColourId);
    if (!staticMode || model.hasElevation())
        updateIconCache(state.enabled ? iconColour : iconColour.withAlpha(0.2f), iconColour);

    if (!staticMode && colouredSpeakerIcon != nullptr)
        for (auto const& t : speakerTransforms)
            colouredSpeakerIcon->draw(g, 1.0f, t);

    auto const panArea = geometry.getPanArea();
    auto const inner = panArea.reduced(r);
    g.setColour(haloColour());
    g.fillRect(panArea);
    g.fillRect(inner.getX() + inner.getWidth() / 2, inner.getY(), 1, inner.getHeight());
    g.fillRect(inner.getX(), inner.getY() + inner.getHeight() / 2, inner.getWidth(), 1);

    if (model.hasElevation())
        paintElevation(g, model, geometry);
    paintTopViewRange(g, model, geometry);

    juce::Colour const handleColour = panner.findColour(Ids::handleColourId);
    for (std::size_t i = 0; i < handles.size(); ++i)
    {
        auto const& h = handles[i];
        juce::Graphics::ScopedSaveState saved(g);
        // Position handles keep to their view; divergence arrows may stand in the margin beyond it.
        if (!h.isDivergence)
            g.reduceClipRegion(h.verticalOnly ? geometry.getElevationStrip() : panArea);
        g.setColour(static_cast<int>(i) == state.hoveredHandle ? handleColour.brighter(2.0f) : handleColour);
        g.fillPath(h.path, h.transform);
    }

    g.setColour(panner.findColour(state.selected ? Ids::selectedFrameColourId : Ids::frameColourId));
    g.drawRect(panner.getLocalBounds(), 1);
}

void SurroundPanPainter::paintElevation(juce::Graphics& g, SurroundPanModel const& model,
                                        SurroundPanGeometry const& geometry)
{
    auto const elevationStrip = geometry.getElevationStrip();
    int const r = juce::roundToInt(geometry.getHandleRadius());
    int const centre = elevationStrip.getCentreX();
    if (!geometry.isStatic())
    {
        juce::Rectangle<float> const above(static_cast<float>(centre - 12),
                                           static_cast<float>(elevationStrip.getY() - 16), 24.0f, 16.0f);
        juce::Rectangle<float> const below(static_cast<float>(centre - 12),
                                           static_cast<float>(elevationStrip.getBottom()), 24.0f, 16.0f);
        if (colouredTopIcon != nullptr)
            colouredTopIcon->drawWithin(g, above, juce::RectanglePlacement::centred, 1.0f);
        if (colouredBottomIcon != nullptr)
            colouredBottomIcon->drawWithin(g, below, juce::RectanglePlacement::centred, 1.0f);
    }
    g.setColour(haloColour());
    g.fillRect(elevationStrip);

    auto const& panPosition = model.getPanPosition();
    auto const& divergence = model.getDivergence();
    auto const strip = elevationStrip.reduced(0, r);
    float const sy = static_cast<float>(strip.getY());
    float const sh = static_cast<float>(strip.getHeight());
    int const top =
        std::max(strip.getY(), juce::roundToInt(sy + sh * ((1.0f - panPosition[2]) - divergence[2]) / 2.0f));
    int const bottom = std::min(strip.getBottom(),
                                juce::roundToInt(sy + sh * ((1.0f - panPosition[2]) + divergence[2]) / 2.0f));
    g.setColour(rangeColour());
    g.fillRect(elevationStrip.getX(), top - r, elevationStrip.getWidth(), bottom - top + 2 * r);
}

void SurroundPanPainter::paintTopViewRange(juce::Graphics& g, SurroundPanModel const& model,
                                           SurroundPanGeometry const& geometry)
{
    int const r = juce::roundToInt(geometry.getHandleRadius());
    auto const inner = geometry.getPanArea().reduced(r);
    auto const& panPosition = model.getPanPosition();
    auto const& divergence = model.getDivergence();
    float const ix = static_cast<float>(inner.getX());
    float const iy = static_cast<float>(inner.getY());
    float const iw = static_cast<float>(inner.getWidth());
    float const ih = static_cast<float>(inner.getHeight());
    int const left =
        std::max(inner.getX(), juce::roundToInt(ix + iw * ((panPosition[0] + 1.0f) - divergence[0]) / 2.0f));
    int const right = std::min(inner.getRight(),
                               juce::roundToInt(ix + iw * ((panPosition[0] + 1.0f) + divergence[0]) / 2.0f));
    int const top =
        std::max(inner.getY(), juce::roundToInt(iy + ih * ((1.0f - panPosition[1]) - divergence[1]) / 2.0f));
    int const bottom = std::min(inner.getBottom(),
                                juce::roundToInt(iy + ih * ((1.0f - panPosition[1]) + divergence[1]) / 2.0f));
    g.setColour(rangeColour());
    g.fillRect(left - r, top - r, right - left + 2 * r, bottom - top + 2 * r);
}

} // namespace duvo
