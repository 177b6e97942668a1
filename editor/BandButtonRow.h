#pragma once

#include "ui/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstddef>

namespace duvo::audio
{

// The five band switches above a band editor, joined into one row: 0 low cut, 1 low shelf, 2 peak,
// 3 high shelf, 4 high cut, each with its short text, tooltip and drawing.
class BandButtonRow
{
public:
    static constexpr int numBands = 5;
    static constexpr int buttonWidth = 28;
    static constexpr int buttonHeight = 20;

    // names: the component name of each band's button.
    BandButtonRow(std::array<char const*, numBands> const& names, juce::Button::Listener& listener);

    // The button of a band; any band past 3 is the high cut's.
    IconButton& operator[](int band);
    IconButton const& operator[](int band) const;
    // The band of a button of this row, or -1.
    int bandOf(juce::Button const* button) const;

    void addTo(juce::Component& parent);
    // The band drawings (once the buttons sit in the editor, whose theme colours them).
    void setIcons();
    // The row from its left edge x at height y, in the parent's coordinates.
    void setTopLeft(int x, int y);
    void setVisible(bool visible);

private:
    static std::size_t slot(int band);

    std::array<IconButton, numBands> buttons;
};

} // namespace duvo::audio
