#include "ui/DarkTheme.h"

#include "ui/FontAwesome.h"
#include "ui/IconButton.h"

#include <cmath>

namespace duvo
{

DarkTheme::DarkTheme()
{
    linearThumbInset = 6;
    rotaryArcInnerFraction = 0.8f;
    rotaryArcRestColour = juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x20));

    using juce::Colour;
    namespace Colours = juce::Colours;

    Colour const c0(0xFFC3C6CC), c2(0xFFEEAC18), c3(0xFF454954), c4(0xFF16161C);
    setColour(controlFaceColourId, c0);
    setColour(controlTextColourId, Colour(0xFF000000));
    setColour(highlightColourId, c2);
    setColour(backgroundColourId, c3);
    setColour(darkBackgroundColourId, c4);
    setColour(meterOverColourId, Colour(0xFFCD5C5C));
    setColour(meterWarningColourId, Colour(0xFFFFDE6F));
    setColour(meterNormalColourId, Colour(0xFF40D040));

    struct Entry
    {
        int id;
        Colour colour;
    };
    Entry const framework[] = {
        {juce::Label::textColourId, Colours::white},
        {juce::Label::backgroundWhenEditingColourId, c0},
        {juce::Label::textWhenEditingColourId, Colours::black},
        {juce::Slider::thumbColourId, c0},
        {juce::Slider::rotarySliderFillColourId, c2},
        {juce::Slider::textBoxHighlightColourId, c2},
        {juce::Slider::textBoxBackgroundColourId, c0},
        {juce::Slider::textBoxOutlineColourId, c0.withMultipliedAlpha(0.2f)},
        {juce::TextButton::buttonColourId, c0},
        {juce::TextButton::buttonOnColourId, c2},
        {juce::DrawableButton::backgroundColourId, Colours::transparentBlack},
        {juce::DrawableButton::backgroundOnColourId, Colours::white.withAlpha(0.1f)},
        {juce::DrawableButton::textColourId, Colours::white},
        {juce::DrawableButton::textColourOnId, Colours::white},
        {juce::TextEditor::backgroundColourId, c0},
        {juce::TextEditor::highlightColourId, c2},
        {juce::TextEditor::focusedOutlineColourId, c2},
        {juce::ComboBox::buttonColourId, c2},
        {juce::ComboBox::backgroundColourId, c0},
        {juce::ListBox::backgroundColourId, Colour(0xFF16161C)},
        {juce::ListBox::textColourId, Colours::white},
        {juce::ToggleButton::textColourId, Colours::white},
        {juce::GroupComponent::outlineColourId, Colour(0x10FFFFFF)},
        {juce::GroupComponent::textColourId, Colours::white},
        {juce::PopupMenu::highlightedTextColourId, Colours::white},
        {juce::PopupMenu::headerTextColourId, Colours::white},
        {juce::PopupMenu::highlightedBackgroundColourId, c2},
        {juce::PopupMenu::backgroundColourId, c3.darker(0.4f)},
        {juce::PopupMenu::textColourId, Colours::white},
        {juce::Toolbar::backgroundColourId, c0},
        {juce::Toolbar::buttonMouseOverBackgroundColourId, c2.withAlpha(0.6f)},
        {juce::Toolbar::buttonMouseDownBackgroundColourId, c2},
        {juce::AlertWindow::backgroundColourId, c3},
        {juce::AlertWindow::textColourId, Colours::white},
        {juce::DocumentWindow::textColourId, Colours::white},
        {juce::ProgressBar::backgroundColourId, c3},
        {juce::ProgressBar::foregroundColourId, c2},
        {juce::TreeView::backgroundColourId, c4},
        {juce::TreeView::linesColourId, c0},
        {juce::TreeView::dragAndDropIndicatorColourId, c2},
        {juce::TreeView::selectedItemBackgroundColourId, c2},
        {juce::TabbedButtonBar::tabOutlineColourId, c3.withMultipliedBrightness(0.8f)},
        {juce::TabbedButtonBar::tabTextColourId, Colours::white},
        {juce::TabbedButtonBar::frontOutlineColourId, c2},
        {juce::TabbedButtonBar::frontTextColourId, c2},
        {juce::PropertyComponent::backgroundColourId, c3},
        {juce::PropertyComponent::labelTextColourId, Colours::white},
        {juce::ScrollBar::backgroundColourId, Colours::white.withAlpha(0.15f)},
        {juce::ScrollBar::thumbColourId, Colour(0xFFC3C6CC)},
        {juce::ResizableWindow::backgroundColourId, c3.darker(0.1f)},
    };
    for (auto const& entry : framework)
        setColour(entry.id, entry.colour);

    setColour(axisLineColourId, c0);
    setColour(axisTextColourId, c0);
    setColour(curveBackgroundColourId, Colour(0xFF232429));
    setColour(curveFrameColourId, Colours::white.withBrightness(0.3f));
    setColour(curveGridColourId, Colours::white.withBrightness(0.3f));
    setColour(curveHandleTextColourId, Colours::white);
    setColour(sumCurveLineColourId, Colours::white);
    setColour(sumCurveFillColourId, c2.withAlpha(0.15f));

    plateShape.startNewSubPath(0.0f, 40.0f);
    plateShape.lineTo(96.0f, 40.0f);
    plateShape.lineTo(112.0f, 20.0f);
    plateShape.lineTo(96.0f, 0.0f);
    plateShape.lineTo(0.0f, 0.0f);
    plateShape.closeSubPath();

    titleFont = juce::Font(24.0f * fontScale, juce::Font::bold);
}

DarkTheme::~DarkTheme() = default;

juce::ColourGradient DarkTheme::verticalSheen(juce::Colour colour, float top, float bottom,
                                              int heightForFactor)
{
    float const factor = std::min(1.0f + static_cast<float>(heightForFactor) / 160.0f, 1.2f);
    return juce::ColourGradient(colour.withMultipliedBrightness(factor), 0.0f, top,
                                colour.withMultipliedBrightness(1.0f / factor), 0.0f, bottom, false);
}

//==============================================================================
// Scrollbars

bool DarkTheme::areScrollbarButtonsVisible()
{
    return true;
}

int DarkTheme::getDefaultScrollbarWidth()
{
    return 20;
}

void DarkTheme::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                              bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                              bool isMouseOver, bool isMouseDown)
{
    g.setColour(bar.findColour(juce::ScrollBar::backgroundColourId, true));
    g.fillRect(x, y, width, height);

    // No thumb at all when the whole range is visible.
    if (thumbSize <= 0)
        return;
    thumbSize = std::max(thumbSize, 10);
    auto thumbColour = bar.findColour(juce::ScrollBar::thumbColourId, true);
    if (isMouseOver || isMouseDown)
        thumbColour = thumbColour.withMultipliedAlpha(2.0f);
    g.setColour(thumbColour);
    if (isScrollbarVertical)
        g.fillRect(x + 4, thumbStartPosition + 4, width - 9, thumbSize - 8);
    else
        g.fillRect(thumbStartPosition + 4, y + 4, thumbSize - 8, height - 9);
}

void DarkTheme::drawScrollbarButton(juce::Graphics& g, juce::ScrollBar&, int width, int height,
                                    int buttonDirection, bool, bool isMouseOverButton, bool isButtonDown)
{
    float const inset = (isMouseOverButton || isButtonDown) ? 1.2f : 0.7f;
    auto colour = findColour(controlFaceColourId).withMultipliedSaturation(0.9f);
    if (isButtonDown)
        colour = colour.contrasting(0.2f);
    else if (isMouseOverButton)
        colour = colour.contrasting(0.1f);

    int const sheenBottom = static_cast<int>(static_cast<float>(height) - inset);
    g.setGradientFill(verticalSheen(colour, 0.0f, static_cast<float>(sheenBottom), sheenBottom));
    g.fillRect(inset / 2.0f, inset / 2.0f, static_cast<float>(width) - inset,
               static_cast<float>(height) - inset);

    static constexpr FontAwesomeIcons::Glyph arrows[] = {
        FontAwesomeIcons::CARET_UP, FontAwesomeIcons::CARET_RIGHT, FontAwesomeIcons::CARET_DOWN,
        FontAwesomeIcons::CARET_LEFT};
    g.setColour(findColour(controlTextColourId));
    g.setFont(juce::Font(FontAwesome_ptr).withHeight(static_cast<float>(height) * 0.76f));
    g.drawText(arrows[juce::jlimit(0, 3, buttonDirection)], 0, 0, width, height, juce::Justification::centred,
               false);
}

//==============================================================================
// Buttons

void DarkTheme::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                     juce::Colour const& backgroundColour, bool isMouseOverButton,
                                     bool isButtonDown)
{
    bool const enabled = button.isEnabled();
    bool const over = isMouseOverButton && enabled;
    bool const down = isButtonDown && enabled;
    float const w = static_cast<float>(button.getWidth());
    float const h = static_cast<float>(button.getHeight());

    float const halfOutline = !enabled ? 0.2f : ((over || down) ? 0.6f : 0.35f);
    bool const cl = button.isConnectedOnLeft(), cr = button.isConnectedOnRight();
    bool const ct = button.isConnectedOnTop(), cb = button.isConnectedOnBottom();
    float const left = cl ? 0.1f : halfOutline;
    float const right = cr ? 0.1f : halfOutline;
    float const top = ct ? 0.1f : halfOutline;
    float const bottom = cb ? 0.1f : halfOutline;

    auto const colour = interactionTint(backgroundColour, button.hasKeyboardFocus(true), over, down);

    juce::Path shape;
    shape.addRoundedRectangle(left, top, w - left - right, h - top - bottom, 3.0f, 3.0f, !(ct || cl),
                              !(ct || cr), !(cb || cl), !(cb || cr));

    int const sheenBottom = static_cast<int>(h - top - bottom);
    g.setGradientFill(verticalSheen(colour, static_cast<float>(static_cast<int>(top)),
                                    static_cast<float>(sheenBottom), sheenBottom));
    g.fillPath(shape);

    if (button.hasKeyboardFocus(false) && w > 0.0f && h > 0.0f)
    {
        g.setColour(juce::Colour(focusRingArgb));
        g.strokePath(shape, juce::PathStrokeType(3.0f),
                     juce::AffineTransform::scale((w - 2.0f) / w, (h - 2.0f) / h, w / 2.0f, h / 2.0f));
    }
}

juce::Font DarkTheme::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    return juce::Font(std::min(15.0f * fontScale, static_cast<float>(buttonHeight) * 0.6f * fontScale));
}

void DarkTheme::drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                            bool ticked, bool isEnabled, bool isMouseOverButton, bool isButtonDown)
{
    auto const* toggle = dynamic_cast<juce::ToggleButton*>(&component);
    bool const radio = toggle != nullptr && toggle->getRadioGroupId() > 0;
    bool const over = isMouseOverButton && isEnabled;
    bool const down = isButtonDown && isEnabled;
    bool const focused = component.hasKeyboardFocus(false);

    float const b = w * 0.9f;
    juce::Rectangle<float> const box(x, y + (h - b) / 2.0f, b, b);
    float const outline = !isEnabled ? 0.4f : ((focused || over || down) ? 1.2f : 0.7f);

    auto tick = interactionTint(findColour(juce::Slider::rotarySliderFillColourId), focused, over, down);
    if (!isEnabled)
        tick = tick.withMultipliedAlpha(0.5f);

    g.setColour(juce::Colours::black.withAlpha(0.2f));
    if (radio)
        g.fillEllipse(box);
    else
        g.fillRect(box);

    g.setColour(focused ? tick : juce::Colours::white.withAlpha(0.2f));
    if (radio)
        g.drawEllipse(box, outline);
    else
        g.drawRect(box, outline);

    if (ticked)
    {
        juce::Rectangle<float> const inner(x + b * 0.2f, y + (h - b * 0.6f) / 2.0f, b * 0.6f, b * 0.6f);
        g.setColour(tick);
        if (radio)
            g.fillEllipse(inner);
        else
            g.fillRect(inner);
    }
}

void DarkTheme::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton,
                                 bool isButtonDown)
{
    bool const enabled = button.isEnabled();
    float const h = static_cast<float>(button.getHeight());
    float const t = std::min(baseFontSize * fontScale, h * 0.75f);
    float const k = t * 1.2f;
    juce::Rectangle<float> const box(4.0f, (h - k) / 2.0f, k, k);

    auto const text = button.getButtonText();
    if (text.isEmpty())
    {
        // A power switch.
        auto colour = button.getToggleState()
                          ? findColour(highlightColourId)
                          : findColour(controlFaceColourId).withMultipliedBrightness(0.5f);
        colour = interactionTint(colour, button.hasKeyboardFocus(true), isMouseOverButton && enabled,
                                 isButtonDown && enabled);
        if (!enabled)
            colour = colour.withMultipliedAlpha(0.5f);
        g.setColour(colour);
        g.setFont(juce::Font(FontAwesome_ptr).withHeight(15.0f));
        g.drawText(FontAwesomeIcons::POWER_OFF, box, juce::Justification::centred, false);
        return;
    }

    drawTickBox(g, button, 4.0f, (h - k) / 2.0f, k, k, button.getToggleState(), enabled, isMouseOverButton,
                isButtonDown);

    g.setColour(
        button.findColour(juce::ToggleButton::textColourId).withMultipliedAlpha(enabled ? 1.0f : 0.5f));
    g.setFont(juce::Font(t));
    int const textX = static_cast<int>(k) + 7;
    if (button.getWidth() - textX > 2)
        g.drawFittedText(text, textX, 0, button.getWidth() - textX - 2, button.getHeight(),
                         juce::Justification::centredLeft, 10);
}

//==============================================================================

void DarkTheme::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                double progress, juce::String const& textToShow)
{
    auto const background = bar.findColour(juce::ProgressBar::backgroundColourId);
    auto const foreground = bar.findColour(juce::ProgressBar::foregroundColourId);
    g.fillAll(background);
    g.setColour(foreground);

    if (progress >= 0.0 && progress < 1.0)
    {
        float const w =
            juce::jlimit(0.0f, static_cast<float>(width - 2), static_cast<float>(progress) * (width - 2));
        g.fillRect(1.0f, 1.0f, w, static_cast<float>(height - 2));
    }
    else
    {
        // Unknown progress: diagonal stripes moving to the right.
        int const period = std::max(2 * height, 2);
        int const phase =
            static_cast<int>((juce::Time::getMillisecondCounter() / 15) % static_cast<juce::uint32>(period));
        float const p = static_cast<float>(period), fh = static_cast<float>(height);
        juce::Path stripes;
        for (float x = static_cast<float>(-phase); x < static_cast<float>(width) + p; x += p)
            stripes.addQuadrilateral(x, 0.0f, x + p / 2.0f, 0.0f, x, fh, x - p / 2.0f, fh);
        g.fillPath(stripes);
    }

    if (textToShow.isNotEmpty())
    {
        g.setColour(juce::Colour::contrasting(background, foreground));
        g.setFont(juce::Font(static_cast<float>(height) * 0.6f * fontScale));
        g.drawText(textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

//==============================================================================
// Menus

void DarkTheme::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    auto const colour = findColour(juce::PopupMenu::backgroundColourId);
    if (!colour.isTransparent())
        g.fillAll(colour);
}

juce::Font DarkTheme::getPopupMenuFont()
{
    return juce::Font("Lucida Grande", 15.0f * fontScale, juce::Font::plain);
}

void DarkTheme::drawMenuBarBackground(juce::Graphics& g, int width, int height, bool, juce::MenuBarComponent&)
{
    drawPopupMenuBackground(g, width, height);
}

juce::Font DarkTheme::getMenuBarFont(juce::MenuBarComponent&, int, juce::String const&)
{
    return getPopupMenuFont();
}

int DarkTheme::getDefaultMenuBarHeight()
{
    return 24;
}

void DarkTheme::drawMenuBarItem(juce::Graphics& g, int width, int height, int itemIndex,
                                juce::String const& itemText, bool isMouseOverItem, bool isMenuOpen, bool,
                                juce::MenuBarComponent& menuBar)
{
    if (!menuBar.isEnabled())
    {
        g.setColour(menuBar.findColour(juce::PopupMenu::textColourId).withMultipliedAlpha(0.5f));
    }
    else if (isMenuOpen || isMouseOverItem)
    {
        g.fillAll(menuBar.findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.setColour(menuBar.findColour(juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour(menuBar.findColour(juce::PopupMenu::textColourId));
    }
    g.setFont(getMenuBarFont(menuBar, itemIndex, itemText));
    g.drawText(itemText, 0, 0, width, height, juce::Justification::centred, true);
}

//==============================================================================

void DarkTheme::drawComboBox(juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                             int buttonW, int buttonH, juce::ComboBox& box)
{
    g.setGradientFill(verticalSheen(box.findColour(juce::ComboBox::backgroundColourId), 0.0f,
                                    static_cast<float>(height), height));
    g.fillRect(0, 0, width, height);

    if (box.isEnabled() && box.hasKeyboardFocus(false))
    {
        g.setColour(box.findColour(juce::ComboBox::buttonColourId));
        g.drawRect(0, 0, width, height, 2);
    }
    else
    {
        g.setColour(box.findColour(juce::ComboBox::outlineColourId));
        g.drawRect(0, 0, width, height, 1);
    }

    float const bx = static_cast<float>(buttonX), by = static_cast<float>(buttonY);
    float const bw = static_cast<float>(buttonW), bh = static_cast<float>(buttonH);
    juce::Path arrows;
    arrows.addTriangle(bx + 0.5f * bw, by + 0.25f * bh, bx + 0.7f * bw, by + 0.45f * bh, bx + 0.3f * bw,
                       by + 0.45f * bh);
    arrows.addTriangle(bx + 0.5f * bw, by + 0.75f * bh, bx + 0.7f * bw, by + 0.55f * bh, bx + 0.3f * bw,
                       by + 0.55f * bh);
    g.setColour(
        box.findColour(juce::ComboBox::arrowColourId).withMultipliedAlpha(box.isEnabled() ? 1.0f : 0.3f));
    g.fillPath(arrows);
}

juce::Font DarkTheme::getLabelFont(juce::Label& label)
{
    auto font = label.getFont();
    return font.withHeight(font.getHeight() * fontScale);
}

//==============================================================================
// Sliders

int DarkTheme::getSliderThumbRadius(juce::Slider& slider)
{
    return std::min({slider.getWidth() / 2, slider.getHeight() / 2, 12}) + 2;
}

void DarkTheme::drawLinearSliderBackground(juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPos, float, float, juce::Slider::SliderStyle,
                                           juce::Slider& slider)
{
    float const r = static_cast<float>(getSliderThumbRadius(slider));
    float const fx = static_cast<float>(x), fy = static_cast<float>(y);
    float const fw = static_cast<float>(width), fh = static_cast<float>(height);
    auto const shade = juce::Colours::black;

    juce::Colour barColour = juce::Colours::white.withAlpha(0.3f);
    if (slider.isEnabled())
        barColour = slider.findColour(juce::Slider::rotarySliderFillColourId)
                        .withAlpha(slider.isMouseOverOrDragging() ? 1.0f : 0.7f);

    if (slider.isHorizontal())
    {
        float const iy = fy + fh / 2.0f - r / 2.0f;
        g.setGradientFill(juce::ColourGradient(shade.withAlpha(0.25f), 0.0f, iy, shade.withAlpha(0.15f), 0.0f,
                                               iy + r / 2.0f, false));
        g.fillRect(fx - 3.0f, iy, fw + 6.0f, r);
        g.setColour(barColour);
        g.fillRect(fx, iy + 3.0f, sliderPos - fx, r - 6.0f);
    }
    else
    {
        float const ix = fx + fw / 2.0f - r / 2.0f;
        g.setGradientFill(juce::ColourGradient(shade.withAlpha(0.25f), ix, 0.0f, shade.withAlpha(0.15f),
                                               ix + r / 2.0f, 0.0f, false));
        g.fillRect(ix, fy - 3.0f, r, fh + 6.0f);
        g.setColour(barColour);
        g.fillRect(ix + 3.0f, sliderPos, r - 6.0f, fy + fh - sliderPos);
    }
}

// A rounded pill with a dark groove across it.
void DarkTheme::drawSingleValueThumb(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                     bool vertical, float r, juce::Colour knob, float)
{
    float const fx = static_cast<float>(x), fy = static_cast<float>(y);
    float const fw = static_cast<float>(width), fh = static_cast<float>(height);
    juce::Path pill;
    pill.addRoundedRectangle(-r, -1.4f * r, 2.0f * r, 2.8f * r, 3.0f);
    if (vertical)
    {
        int const top = static_cast<int>(sliderPos - r), bottom = static_cast<int>(sliderPos + r);
        g.setGradientFill(verticalSheen(knob, static_cast<float>(top), static_cast<float>(bottom), bottom));
        g.fillPath(pill, juce::AffineTransform::translation(fx + fw / 2.0f, sliderPos));
        g.setColour(juce::Colours::black.withAlpha(0.4f));
        g.drawLine(fx + (fw - r) / 2.0f, sliderPos, fx + (fw + r) / 2.0f, sliderPos);
    }
    else
    {
        g.setGradientFill(verticalSheen(knob, fy, fy + fh, y + height));
        g.fillPath(pill, juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi)
                             .translated(sliderPos, fy + fh / 2.0f));
        g.setColour(juce::Colours::black.withAlpha(0.4f));
        g.drawLine(sliderPos, fy + (fh - r) / 2.0f, sliderPos, fy + (fh + r) / 2.0f);
    }
}

// A sheened disc with a black pointer.
void DarkTheme::drawRotaryKnob(juce::Graphics& g, juce::Slider& slider, RotaryKnob const& state)
{
    auto const [radius, cx, cy, angle] = state.geometry;
    float const knobDiameter = 2.0f * radius * 0.8f * 0.9f;
    auto const knob = interactionTint(slider.findColour(juce::Slider::thumbColourId),
                                      state.focused && state.enabled, state.over, false);
    g.setGradientFill(verticalSheen(knob, 0.0f, static_cast<float>(state.height), state.height));
    g.fillEllipse(cx - knobDiameter / 2.0f, cy - knobDiameter / 2.0f, knobDiameter, knobDiameter);

    if (state.enabled)
    {
        juce::Path pointer;
        pointer.addPolygon({0.0f, -0.5f * radius}, 3, 0.17f * radius, 0.0f);
        g.setColour(juce::Colours::black);
        g.fillPath(pointer, juce::AffineTransform::rotation(angle).translated(cx, cy));
    }
}

//==============================================================================
// Windows, groups, tables, toolbars

juce::Button* DarkTheme::createDocumentWindowButton(int buttonType)
{
    struct Kind
    {
        int type;
        char const* name;
        FontAwesomeIcons::Glyph glyph;
    };
    static constexpr Kind kinds[] = {
        {juce::DocumentWindow::minimiseButton, "minimize", FontAwesomeIcons::MINUS},
        {juce::DocumentWindow::maximiseButton, "maximize", FontAwesomeIcons::SQUARE_O},
        {juce::DocumentWindow::closeButton, "close", FontAwesomeIcons::REMOVE},
    };
    for (auto const& kind : kinds)
        if (kind.type == buttonType)
        {
            auto* button = new IconButton(kind.name, {});
            button->setIconFromFontAwesome(kind.glyph);
            button->setColour(juce::TextButton::textColourOffId, findColour(controlFaceColourId));
            button->setColour(juce::TextButton::textColourOnId, findColour(highlightColourId));
            button->setButtonStyle(IconButton::Flat);
            return button;
        }
    return nullptr;
}

void DarkTheme::drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                           int titleSpaceX, int titleSpaceW, juce::Image const* icon,
                                           bool drawTitleTextOnLeft)
{
    if (w * h == 0)
        return;
    bool const active = window.isActiveWindow();
    g.fillAll(window.getBackgroundColour());

    juce::Font const font(static_cast<float>(h) * 0.6f * fontScale, juce::Font::plain);
    g.setFont(font);
    int const fontHeight = static_cast<int>(font.getHeight());

    int iconWidth = 0;
    if (icon != nullptr && icon->getHeight() > 0)
        iconWidth = icon->getWidth() * fontHeight / icon->getHeight() + 4;

    auto const name = window.getName();
    int textWidth = std::min(font.getStringWidth(name) + iconWidth, titleSpaceW);
    int textX = drawTitleTextOnLeft ? titleSpaceX : std::max(titleSpaceX, (w - textWidth) / 2);
    if (textX + textWidth > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textWidth;

    if (icon != nullptr && iconWidth > 0)
    {
        g.setOpacity(active ? 1.0f : 0.6f);
        g.drawImageWithin(*icon, textX, (h - fontHeight) / 2, iconWidth, fontHeight,
                          juce::RectanglePlacement::centred, false);
        textX += iconWidth + 4;
        textWidth -= iconWidth;
    }

    auto textColour = window.findColour(juce::DocumentWindow::textColourId);
    g.setColour(active ? textColour : textColour.withAlpha(0.6f));
    g.drawText(name, textX, 0, textWidth, h, juce::Justification::centredLeft, true);
}

void DarkTheme::drawGroupComponentOutline(juce::Graphics& g, int width, int height, juce::String const& text,
                                          juce::Justification const&, juce::GroupComponent& group)
{
    juce::Font const font(baseFontSize * fontScale, juce::Font::bold);
    float const th = font.getHeight();
    float const tw = font.getStringWidthFloat(text);

    juce::Path shape;
    shape.addRoundedRectangle(0.0f, 0.0f, tw + 24.0f, th + 12.0f, 5.0f, 5.0f, true, true, false, false);
    shape.addRectangle(0.0f, th + 6.0f, static_cast<float>(width), static_cast<float>(height) - th - 12.0f);
    g.setColour(group.findColour(juce::GroupComponent::outlineColourId));
    g.fillPath(shape);

    g.setColour(group.findColour(juce::GroupComponent::textColourId));
    g.setFont(font);
    g.drawText(text, 0, 0, static_cast<int>(tw + 24.0f), static_cast<int>(th + 12.0f),
               juce::Justification::centred, false);
}

void DarkTheme::drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header)
{
    auto const background = header.findColour(backgroundColourId);
    auto area = header.getLocalBounds();
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillRect(area.removeFromBottom(1));
    g.setColour(background);
    g.fillRect(area);

    g.setColour(background.darker(0.2f));
    for (int i = header.getNumColumns(true); --i >= 0;)
        g.fillRect(header.getColumnPosition(i).removeFromRight(1));
}

void DarkTheme::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header,
                                      juce::String const& columnName, int, int width, int height,
                                      bool isMouseOver, bool isMouseDown, int columnFlags)
{
    if (isMouseDown)
        g.fillAll(findColour(highlightColourId));
    else if (isMouseOver)
        g.fillAll(header.findColour(backgroundColourId));

    int textWidth = std::max(width - 8, 0);
    bool const forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    bool const backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;
    if (forwards || backwards)
    {
        int const a = std::min(height / 2, textWidth);
        juce::Path arrow;
        arrow.addTriangle(0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);
        g.setColour(juce::Colour(0x99000000));
        g.fillPath(arrow,
                   arrow.getTransformToScaleToFit(static_cast<float>(textWidth - a + 6), 2.0f,
                                                  static_cast<float>(std::max(a - 4, 0)),
                                                  height < 5 ? 0.0f : static_cast<float>(height - 4), true));
        textWidth -= a;
    }

    g.setColour(isMouseDown ? juce::Colours::black : juce::Colours::white);
    g.setFont(juce::Font(static_cast<float>(height) * 0.5f * fontScale, juce::Font::plain));
    g.drawFittedText(columnName, 4, 0, textWidth, height, juce::Justification::centredLeft, 1);
}

void DarkTheme::paintToolbarBackground(juce::Graphics& g, int width, int height, juce::Toolbar& toolbar)
{
    auto const colour = toolbar.findColour(juce::Toolbar::backgroundColourId);
    bool const vertical = toolbar.isVertical();
    g.setGradientFill(juce::ColourGradient(colour.withMultipliedBrightness(1.1f), 0.0f, 0.0f,
                                           colour.withMultipliedBrightness(0.9f),
                                           vertical ? static_cast<float>(width - 1) : 0.0f,
                                           vertical ? 0.0f : static_cast<float>(height - 1), false));
    g.fillAll();
}

//==============================================================================
// Theme operations

void DarkTheme::paintBackground(juce::Graphics& g, int width, int height)
{
    auto const c3 = findColour(backgroundColourId);
    float const h = static_cast<float>(height);
    g.setGradientFill(juce::ColourGradient(c3.withMultipliedBrightness(0.75f), 0.0f, h * 0.5f,
                                           c3.withMultipliedBrightness(0.5f), 0.0f, h, false));
    g.fillRect(0, 0, width, height);
}

void DarkTheme::paintHeaderBackground(juce::Graphics& g, int width, int height, int titleAreaRight,
                                      juce::String const& title, juce::String const& subtitle,
                                      juce::Colour const& markerColour)
{
    auto const c3 = findColour(backgroundColourId);
    float const h = static_cast<float>(height);

    g.setGradientFill(
        juce::ColourGradient(c3, 288.0f, 0.0f, c3.withMultipliedBrightness(0.6f), 288.0f, h, false));
    g.fillRect(96, 0, width - 96, height - 1);

    g.setGradientFill(juce::ColourGradient(juce::Colours::white, 64.0f, 0.0f,
                                           juce::Colours::white.withBrightness(0.8f), 64.0f, h, false));
    g.fillPath(plateShape);

    g.setColour(juce::Colours::white);
    g.setFont(titleFont);
    if (subtitle.isEmpty())
    {
        g.drawText(title, 120, 0, width - 120, height - 2, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setFont(juce::Font(20.0f * fontScale, juce::Font::bold));
        g.drawText(title, 120, 2, titleAreaRight - 120, height - 6, juce::Justification::topLeft, true);

        juce::Path marker;
        marker.addPolygon({126.0f, h - 12.0f}, 3, 6.0f, juce::MathConstants<float>::halfPi);

        int const m = std::min(titleAreaRight - 120, 16);
        g.setColour(juce::Colour(subtitleArgb));
        g.setFont(juce::Font(17.0f * fontScale, juce::Font::plain));
        g.drawText(subtitle, 120 + m, 2, titleAreaRight - 120 - m, height - 6,
                   juce::Justification::bottomLeft, true);

        g.setColour(markerColour.isTransparent() ? juce::Colour(subtitleArgb) : markerColour);
        g.fillPath(marker);
    }

    g.setColour(c3.withMultipliedBrightness(0.9f));
    g.fillRect(0, height - 1, width, 1);
}

juce::Colour DarkTheme::getShadowColour()
{
    return juce::Colour(0x32000000);
}

float DarkTheme::getTitleWidth(juce::String const& title)
{
    return titleFont.getStringWidthFloat(title);
}

float DarkTheme::getFontScaling()
{
    return fontScale;
}

float DarkTheme::getDefaultCurveThickness()
{
    return 1.5f;
}

void DarkTheme::getActiveBandCurveColours(juce::Colour bandColour, juce::Colour& lineColour,
                                          juce::Colour& fillColour)
{
    lineColour = bandColour.withMultipliedAlpha(0.5f);
    fillColour = bandColour.withMultipliedAlpha(0.2f);
}

} // namespace duvo
