#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace duvo
{

// A text button that shows a pictogram: an SVG drawing or a glyph of the icon font, optionally with its text
// beside it and a drop-down mark at its right end. Drawings are made in opaque black and take the button's
// icon colour when painted.
//
// Colours are the TextButton ones: buttonColourId / buttonOnColourId for the background (and the icon of a
// Flat button that is on), textColourOffId / textColourOnId for the icon and the text.
// Message thread only.
class IconButton : public juce::TextButton
{
public:
    // Bit flags; combine with |.
    enum ButtonStyle
    {
        IconOnly = 1,       // background by the look-and-feel, icon centred
        TextBesideIcon = 2, // the button text right of the icon when there is room
        Flat = 4,           // no background; the icon colour shows hover, press and on state
        DropDownZone = 8,   // a zone of half the button height at the right end, marked with a down caret
    };

    // The name is also the button text.
    IconButton(juce::String const& name, juce::String const& tooltip);
    ~IconButton() override;
    IconButton(IconButton const&) = delete;
    IconButton& operator=(IconButton const&) = delete;

    // Takes ownership of the drawing, which then takes precedence over a glyph.
    void setIcon(std::unique_ptr<juce::Drawable> drawable);
    // A glyph string of the icon font, normally one FontAwesomeIcons constant.
    void setIconFromFontAwesome(juce::String const& glyphString);
    // Stores the style flags; the caller repaints when needed.
    void setButtonStyle(ButtonStyle newStyle);
    // Margin around the icon as a fraction of the button height.
    void setIndent(float fraction);

    int getButtonStyle() const { return style; }
    float getIndent() const { return indent; }
    juce::Drawable* getIcon() const { return icon.get(); }
    juce::String const& getGlyph() const { return glyph; }

    void mouseDown(juce::MouseEvent const& e) override;
    void mouseDrag(juce::MouseEvent const& e) override;
    void mouseUp(juce::MouseEvent const& e) override;
    void paintButton(juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

    // Colour of the drop-down caret of an enabled button.
    static constexpr juce::uint32 dropDownCaretArgb = 0xFF8B0000;

private:
    bool isInDropDownZone(juce::MouseEvent const& e) const;
    juce::Colour getIconColour() const;
    // The drawing in the given colour: the drawing itself for opaque black, else a recoloured copy kept
    // until the colour or the drawing changes.
    juce::Drawable* getIconIn(juce::Colour colour);

    juce::Font iconFont;
    juce::Font textFont{15.0f, juce::Font::plain};
    float indent = 0.25f;
    std::unique_ptr<juce::Drawable> icon;
    juce::String glyph;
    int style = IconOnly;

    std::unique_ptr<juce::Drawable> recolouredIcon;
    juce::Colour recolouredIconColour;
    bool pressStartedInZone = false;
};

inline IconButton::ButtonStyle operator|(IconButton::ButtonStyle a, IconButton::ButtonStyle b)
{
    return static_cast<IconButton::ButtonStyle>(static_cast<int>(a) | static_cast<int>(b));
}

} // namespace duvo
