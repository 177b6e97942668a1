#pragma once

#include "ui/BaseTheme.h"

namespace duvo
{

// The editor's look: a dark slate background, light grey control faces, an amber accent, white text in the
// embedded Roboto. One instance is shared by every editor of the process and is the framework's default
// look-and-feel while an editor exists. Message thread only.
class DarkTheme : public BaseTheme
{
public:
    // Sets the complete colour map; nothing changes it afterwards.
    DarkTheme();
    ~DarkTheme() override;

    // Multiplier of every font size the theme chooses.
    float fontScale = 1.0f;
    // The product title in the header (bold, 24 px times fontScale).
    juce::Font titleFont;
    // The light logo plate at the left end of the header.
    juce::Path plateShape;

    // Scrollbars
    bool areScrollbarButtonsVisible() override;
    void drawScrollbarButton(juce::Graphics& g, juce::ScrollBar& bar, int width, int height,
                             int buttonDirection, bool isScrollbarVertical, bool isMouseOverButton,
                             bool isButtonDown) override;
    void drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                       bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;

    // Buttons
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, juce::Colour const& backgroundColour,
                              bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton,
                          bool isButtonDown) override;
    void drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                     bool ticked, bool isEnabled, bool isMouseOverButton, bool isButtonDown) override;

    void drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                         juce::String const& textToShow) override;

    // Menus
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawMenuBarBackground(juce::Graphics& g, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent& menuBar) override;
    juce::Font getMenuBarFont(juce::MenuBarComponent& menuBar, int itemIndex,
                              juce::String const& itemText) override;
    int getDefaultMenuBarHeight() override;
    void drawMenuBarItem(juce::Graphics& g, int width, int height, int itemIndex,
                         juce::String const& itemText, bool isMouseOverItem, bool isMenuOpen,
                         bool isMouseOverBar, juce::MenuBarComponent& menuBar) override;

    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getLabelFont(juce::Label& label) override;

    // Sliders
    void drawLinearSliderBackground(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider) override;
    int getSliderThumbRadius(juce::Slider& slider) override;

    // Windows, groups, tables, toolbars
    void drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                    int titleSpaceX, int titleSpaceW, juce::Image const* icon,
                                    bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton(int buttonType) override;
    void drawGroupComponentOutline(juce::Graphics& g, int width, int height, juce::String const& text,
                                   juce::Justification const& position, juce::GroupComponent& group) override;
    void drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header) override;
    void drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header,
                               juce::String const& columnName, int columnId, int width, int height,
                               bool isMouseOver, bool isMouseDown, int columnFlags) override;
    void paintToolbarBackground(juce::Graphics& g, int width, int height, juce::Toolbar& toolbar) override;

    // Theme operations
    void paintBackground(juce::Graphics& g, int width, int height) override;
    void paintHeaderBackground(juce::Graphics& g, int width, int height, int titleAreaRight,
                               juce::String const& title, juce::String const& subtitle,
                               juce::Colour const& markerColour) override;
    juce::Colour getShadowColour() override;
    float getTitleWidth(juce::String const& title) override;
    float getFontScaling() override;
    float getDefaultCurveThickness() override;
    void getActiveBandCurveColours(juce::Colour bandColour, juce::Colour& lineColour,
                                   juce::Colour& fillColour) override;

    // Colour of the subtitle (the host's track name) and of its marker when the host gives no track colour.
    static constexpr juce::uint32 subtitleArgb = 0xFFFFDE6F;
    // Keyboard-focus ring of text buttons.
    static constexpr juce::uint32 focusRingArgb = 0xA0EEAC18;

protected:
    // Slider thumbs: a pill with a groove, six pixels inside the thumb radius; rotary knobs: a sheened disc
    // with a pointer over arcs of inner radius 0.8.
    void drawSingleValueThumb(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                              bool vertical, float radius, juce::Colour knob,
                              float outlineThickness) override;
    void drawRotaryKnob(juce::Graphics& g, juce::Slider& slider, RotaryKnob const& knob) override;

private:
    // The vertical sheen of a face: brighter at the top, darker at the bottom, more so for taller faces
    // (the factor grows with heightForFactor up to 1.2).
    static juce::ColourGradient verticalSheen(juce::Colour colour, float top, float bottom,
                                              int heightForFactor);
};

} // namespace duvo
