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

    // Sliders as the framework draws them; the theme hooks behind the base's slider drawing stay unused.
    void drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                               juce::Slider& slider) override
    {
        juce::LookAndFeel_V3::drawLinearSliderThumb(g, x, y, width, height, sliderPos, minSliderPos,
                                                    maxSliderPos, style, slider);
    }
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float startAngle, float endAngle, juce::Slider& slider) override
    {
        juce::LookAndFeel_V3::drawRotarySlider(g, x, y, width, height, sliderPos, startAngle, endAngle,
                                               slider);
    }
    void drawSingleValueThumb(juce::Graphics&, int, int, int, int, float, bool, float, juce::Colour,
                              float) override
    {
    }
    void drawRotaryKnob(juce::Graphics&, juce::Slider&, RotaryKnob const&) override {}

    juce::Colour backgroundColour;
};

} // namespace duvo::testing
