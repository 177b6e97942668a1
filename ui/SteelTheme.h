#pragma once

#include "ui/BaseTheme.h"

#include <memory>

namespace duvo
{

// The light look of the About box: brushed-steel backgrounds and bevelled, engraved or glass-like controls.
// Each About box makes its own instance. Message thread only.
class SteelTheme : public BaseTheme
{
public:
    SteelTheme();
    ~SteelTheme() override;

    // The header title (bold, 24 px).
    juce::Font titleFont;
    // The background tile.
    juce::Image texture;
    // Decoration of the header; empty when the embedded drawing cannot be read.
    std::unique_ptr<juce::Drawable> headerWaves;

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, juce::Colour const& backgroundColour,
                              bool isMouseOverButton, bool isButtonDown) override;
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton,
                          bool isButtonDown) override;
    void drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                     bool ticked, bool isEnabled, bool isMouseOverButton, bool isButtonDown) override;
    void drawLinearSliderBackground(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider) override;
    void drawGroupComponentOutline(juce::Graphics& g, int width, int height, juce::String const& text,
                                   juce::Justification const& position, juce::GroupComponent& group) override;

    void paintBackground(juce::Graphics& g, int width, int height) override;
    // The title on white with the waves; the subtitle and marker colour are not shown.
    void paintHeaderBackground(juce::Graphics& g, int width, int height, int titleAreaRight,
                               juce::String const& title, juce::String const& subtitle,
                               juce::Colour const& markerColour) override;
    float getTitleWidth(juce::String const& title) override;
    float getDefaultCurveThickness() override;
    void getActiveBandCurveColours(juce::Colour bandColour, juce::Colour& lineColour,
                                   juce::Colour& fillColour) override;

    // A raised rounded rectangle: the colour gathers at the bottom and right edges.
    void drawBevelRect(juce::Graphics& g, float x, float y, float w, float h, float cornerSize,
                       juce::Colour colour, float outlineWidth);
    // A sunken rounded rectangle: the colour gathers at the top and left edges.
    void drawEngravedRect(juce::Graphics& g, float x, float y, float w, float h, float cornerSize,
                          juce::Colour colour, float outlineWidth);
    void drawEngravedEllipse(juce::Graphics& g, float x, float y, float w, float h, juce::Colour colour,
                             float outlineWidth);
    // A glass-like rounded rectangle; nothing when the smaller side is not larger than the outline width.
    void drawGlassRect(juce::Graphics& g, float x, float y, float w, float h, float cornerSize,
                       juce::Colour const& colour, float outlineWidth);

    // Slider thumbs: glass squares two pixels inside the thumb radius; rotary knobs: an engraved brushed disc
    // with a glass dot over arcs of inner radius 0.7.
    void drawSingleValueThumb(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                              bool vertical, float radius, juce::Colour knob,
                              float outlineThickness) override;
    void drawRotaryKnob(juce::Graphics& g, juce::Slider& slider, RotaryKnob const& knob) override;

    // The brushed-steel tile, made procedurally (same pixels every time) and tileable in both directions.
    static juce::Image makeSteelTexture(int size = 350);
};

} // namespace duvo
