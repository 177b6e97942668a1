#include "ui/IconButton.h"

#include "ui/FontAwesome.h"

#include <cmath>

namespace duvo
{

IconButton::IconButton(juce::String const& name, juce::String const& tooltip)
    : juce::TextButton(name, tooltip), iconFont(FontAwesome_ptr.get())
{
}

IconButton::~IconButton() = default;

void IconButton::setIcon(std::unique_ptr<juce::Drawable> drawable)
{
    icon = std::move(drawable);
    recolouredIcon.reset();
    repaint();
}

void IconButton::setIconFromFontAwesome(juce::String const& glyphString)
{
    glyph = glyphString;
    repaint();
}

void IconButton::setButtonStyle(ButtonStyle newStyle)
{
    style = newStyle;
}

void IconButton::setIndent(float fraction)
{
    indent = fraction;
    repaint();
}

bool IconButton::isInDropDownZone(juce::MouseEvent const& e) const
{
    return (style & DropDownZone) != 0 && e.x > getWidth() - getHeight() / 2;
}

void IconButton::mouseDown(juce::MouseEvent const& e)
{
    // A press in the drop-down zone is not a click of the button.
    pressStartedInZone = isInDropDownZone(e);
    if (!pressStartedInZone)
        juce::TextButton::mouseDown(e);
}

void IconButton::mouseDrag(juce::MouseEvent const& e)
{
    if (!pressStartedInZone)
        juce::TextButton::mouseDrag(e);
}

void IconButton::mouseUp(juce::MouseEvent const& e)
{
    if (pressStartedInZone)
    {
        pressStartedInZone = false;
        return;
    }
    juce::TextButton::mouseUp(e);
}

juce::Colour IconButton::getIconColour() const
{
    bool const on = getToggleState();
    auto colour = findColour(on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    if (!isEnabled())
        return colour.withMultipliedAlpha(0.5f);
    if ((style & Flat) != 0)
    {
        if (on)
            return findColour(juce::TextButton::buttonOnColourId);
        if (isDown())
            return colour.darker(0.4f);
        if (isOver())
            return colour.brighter(0.4f);
    }
    return colour;
}

juce::Drawable* IconButton::getIconIn(juce::Colour colour)
{
    if (colour == juce::Colours::black)
        return icon.get();
    if (recolouredIcon == nullptr || recolouredIconColour != colour)
    {
        recolouredIcon = icon->createCopy();
        recolouredIcon->replaceColour(juce::Colours::black, colour);
        recolouredIconColour = colour;
    }
    return recolouredIcon.get();
}

void IconButton::paintButton(juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    float const w = static_cast<float>(getWidth());
    float const h = static_cast<float>(getHeight());

    if ((style & Flat) == 0)
    {
        auto const background = findColour(getToggleState() ? juce::TextButton::buttonOnColourId
                                                            : juce::TextButton::buttonColourId);
        getLookAndFeel().drawButtonBackground(g, *this, background, isMouseOverButton, isButtonDown);
    }

    int const margin = proportionOfHeight(indent);
    float const i = static_cast<float>(margin);
    float const ih = h - 2.0f * i;

    float naturalWidth = 0.0f;
    if (icon != nullptr)
    {
        float const drawingHeight = icon->getDrawableBounds().getHeight();
        naturalWidth =
            drawingHeight == 0.0f ? 0.0f : icon->getDrawableBounds().getWidth() * ih / drawingHeight;
    }
    else if (glyph.isNotEmpty())
    {
        iconFont.setHeight(ih);
        naturalWidth = iconFont.getStringWidthFloat(glyph);
    }
    float const iw = std::min(naturalWidth, w - 2.0f * i);
    float const z = (style & DropDownZone) != 0 ? h / 2.0f : 0.0f;
    if (!(iw > 0.0f))
        return;

    float space = w - iw;
    auto const text = getButtonText();
    float const tw = textFont.getStringWidthFloat(text);
    if ((style & TextBesideIcon) != 0 && w > tw + iw + z + 12.0f)
    {
        auto textColour = findColour(juce::TextButton::textColourOnId);
        if (!isEnabled())
            textColour = textColour.withMultipliedAlpha(0.5f);
        g.setColour(textColour);
        g.setFont(textFont);
        g.drawText(text, juce::Rectangle<float>((w - tw + iw - z + 6.0f) / 2.0f, i, tw, textFont.getHeight()),
                   juce::Justification::centredLeft, false);
        space = w - tw - iw - 6.0f;
    }

    float const x = std::trunc((space - z) / 2.0f);
    juce::Rectangle<float> const iconBox(x, i, iw, ih);
    auto const colour = getIconColour();

    if (icon != nullptr)
    {
        if (auto* drawing = getIconIn(colour))
            drawing->drawWithin(g, iconBox, juce::RectanglePlacement::centred, 1.0f);
    }
    else
    {
        g.setColour(colour);
        g.setFont(iconFont.withHeight(ih));
        g.drawText(glyph, iconBox, juce::Justification::centredTop, true);
    }

    if (z > 0.0f)
    {
        g.setColour(isEnabled() ? juce::Colour(dropDownCaretArgb) : colour);
        g.setFont(iconFont.withHeight(h * 0.5f));
        g.drawText(FontAwesomeIcons::CARET_DOWN, juce::Rectangle<float>(w - z, 0.0f, z, h),
                   juce::Justification::centredLeft, false);
    }
}

} // namespace duvo
