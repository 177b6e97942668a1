#include "editor/BandButtonRow.h"

#include "editor/EditorControls.h"
#include "ui/EmbeddedResources.h"

#include <cstddef>

namespace duvo::audio
{

namespace
{

using juce::Button;

int edgesOf(int band)
{
    if (band == 0)
        return Button::ConnectedOnRight | Button::ConnectedOnBottom;
    if (band == BandButtonRow::numBands - 1)
        return Button::ConnectedOnLeft | Button::ConnectedOnBottom;
    return Button::ConnectedOnLeft | Button::ConnectedOnRight | Button::ConnectedOnBottom;
}

// The order the buttons were first put into the editor in (and lie above each other in).
constexpr std::array<int, BandButtonRow::numBands> stackingOrder{0, 4, 1, 3, 2};

} // namespace

BandButtonRow::BandButtonRow(std::array<char const*, numBands> const& names, juce::Button::Listener& listener)
    : buttons{{IconButton(names[0], {}), IconButton(names[1], {}), IconButton(names[2], {}),
               IconButton(names[3], {}), IconButton(names[4], {})}}
{
    static constexpr char const* texts[numBands] = {"LC", "LS", "P", "HS", "HC"};
    static constexpr char const* tooltips[numBands] = {"Low cut filter", "Low shelf filter", "Peak filter",
                                                       "High shelf filter", "High cut filter"};
    for (int band = 0; band < numBands; ++band)
    {
        auto& button = (*this)[band];
        button.setConnectedEdges(edgesOf(band));
        button.addListener(&listener);
        button.setButtonText(texts[band]);
        button.setTooltip(EditorControls::tr(tooltips[band]));
    }
}

IconButton& BandButtonRow::operator[](int band)
{
    return buttons[slot(band)];
}

IconButton const& BandButtonRow::operator[](int band) const
{
    return buttons[slot(band)];
}

std::size_t BandButtonRow::slot(int band)
{
    return static_cast<std::size_t>(band >= 0 && band < numBands ? band : numBands - 1);
}

int BandButtonRow::bandOf(juce::Button const* button) const
{
    for (int band = 0; band < numBands; ++band)
        if (button == &buttons[static_cast<std::size_t>(band)])
            return band;
    return -1;
}

void BandButtonRow::addTo(juce::Component& parent)
{
    for (int band : stackingOrder)
        parent.addAndMakeVisible(buttons[static_cast<std::size_t>(band)]);
}

void BandButtonRow::setIcons()
{
    struct IconData
    {
        char const* data;
        int size;
    };
    std::array<IconData, numBands> const icons{{{IconSet::Low_cut_svg, IconSet::Low_cut_svgSize},
                                                {IconSet::Low_shelf_svg, IconSet::Low_shelf_svgSize},
                                                {IconSet::Bell_svg, IconSet::Bell_svgSize},
                                                {IconSet::High_shelf_svg, IconSet::High_shelf_svgSize},
                                                {IconSet::High_cut_svg, IconSet::High_cut_svgSize}}};
    for (std::size_t band = 0; band < icons.size(); ++band)
        EditorControls::setIcon(buttons[band], icons[band].data, icons[band].size, 0.0f);
}

void BandButtonRow::setTopLeft(int x, int y)
{
    for (int band = 0; band < numBands; ++band)
        buttons[static_cast<std::size_t>(band)].setBounds(x + buttonWidth * band, y, buttonWidth,
                                                          buttonHeight);
}

void BandButtonRow::setVisible(bool visible)
{
    for (auto& button : buttons)
        button.setVisible(visible);
}

} // namespace duvo::audio
