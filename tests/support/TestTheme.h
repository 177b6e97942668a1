#pragma once

#include "ui/BaseTheme.h"

namespace duvo::testing
{

// A theme for tests: its background is one plain colour (none while transparent), everything else of the
// theme draws nothing.
class TestTheme : public duvo::BaseTheme
{
public:
    explicit TestTheme(juce::Colour background = juce::Colours::transparentBlack)
        : backgroundColour(background)
    {
    }

    void paintBackground(juce::Graphics& g, int, int) override
    {
        if (!backgroundColour.isTransparent())
            g.fillAll(backgroundColour);
    }
    void paintHeaderBackground(juce::Graphics&, int, int, int, juce::String const&, juce::String const&,
                               juce::Colour const&) override
    {
    }
    float getTitleWidth(juce::String const&) override { return 0.0f; }
    float getDefaultCurveThickness() override { return 1.0f; }
    void getActiveBandCurveColours(juce::Colour, juce::Colour&, juce::Colour&) override {}

    juce::Colour backgroundColour;
};

} // namespace duvo::testing
