/*
 * Provides a light look-and-feel with a brushed-metal background and bevelled, engraved and
 * glass-like shapes for controls. The constructor sets the colours, builds the background tile
 * once and loads the header artwork, so painting only reuses them. The control methods draw
 * through four shared primitives: raised bevels for idle buttons, engraved wells for pressed
 * buttons, tick boxes and slider tracks, and glass fills for ticks and thumbs. steelOutlineWidth
 * picks the outline from the enabled, hover and pressed state. paintBackground tiles the texture
 * and paintHeaderBackground draws the title band.
 */
#include "ui/SteelTheme.h"

#include "ui/EmbeddedResources.h"

#include <cmath>
#include <vector>

namespace duvo
{

SteelTheme::SteelTheme()
{
    linearThumbInset = 2;
    rotaryArcInnerFraction = 0.7f;
    rotaryArcRestColour = juce::Colours::black.withMultipliedAlpha(0.1f);

    namespace Colours = juce::Colours;
    using juce::Colour;

    // Theme-specific ids and the framework's own ids are set side by side, and components and the
    // drawing methods below read them through findColour.
    setColour(controlFaceColourId, Colour(0xFFC3C6CC));
    setColour(controlTextColourId, Colour(0xFF000000));
    setColour(highlightColourId, Colour(0xFFEEAC18));
    setColour(backgroundColourId, Colour(0xFFFFFFFF));
    setColour(darkBackgroundColourId, Colour(0xFF16161C));
    setColour(meterOverColourId, Colour(0xFFCD5C5C));
    setColour(meterWarningColourId, Colour(0xFFFFDE6F));
    setColour(meterNormalColourId, Colour(0xFF40D040));

    setColour(juce::Label::textColourId, Colours::black);
    setColour(juce::Slider::thumbColourId, Colour(0xFFD2691E));
    setColour(juce::Slider::rotarySliderFillColourId, Colour(0xFFD2691E));
    // The slider text box highlight and the text editor's focused outline share one base colour,
    // brightened 1.3 times.
    setColour(juce::Slider::textBoxHighlightColourId, Colour(0xFFF4A460).withMultipliedBrightness(1.3f));
    setColour(juce::Slider::textBoxBackgroundColourId, Colour(0x60FFFFFF));
    setColour(juce::Slider::textBoxOutlineColourId, Colour(0x20000000));
    setColour(juce::TextEditor::highlightColourId, Colour(0xFFF4A460));
    setColour(juce::TextEditor::focusedOutlineColourId, Colour(0xFFF4A460).withMultipliedBrightness(1.3f));
    setColour(juce::TextButton::buttonColourId, Colours::white);
    setColour(juce::TextButton::buttonOnColourId, Colour(0xFFFFDA73));
    setColour(juce::ComboBox::buttonColourId, Colours::white);
    setColour(juce::ToggleButton::textColourId, Colours::black);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, Colour(0xFFD2691E));

    setColour(axisTextColourId, Colours::black);
    setColour(axisLineColourId, Colours::black);
    setColour(curveBackgroundColourId, Colours::white);
    setColour(curveGridColourId, Colours::black.withMultipliedAlpha(0.15f));
    setColour(curveFrameColourId, Colour(0xFF828282));
    setColour(curveHandleTextColourId, Colours::white);
    setColour(sumCurveLineColourId, Colours::black);
    setColour(sumCurveFillColourId, Colours::transparentBlack);

    texture = makeSteelTexture();
    // createFromImageData can return null for unreadable data, in which case paintHeaderBackground
    // draws no waves.
    headerWaves = juce::Drawable::createFromImageData(
        DuvoBinaryData::headerWaves_svg, static_cast<size_t>(DuvoBinaryData::headerWaves_svgSize));

    titleFont = juce::Font(24.0f, juce::Font::bold);
}

SteelTheme::~SteelTheme() = default;

juce::Image SteelTheme::makeSteelTexture(int size)
{
    // Brushed metal: every row a slightly different grey, with fine grain smeared along the row. The grain is
    // blurred circularly, so the tile wraps without a seam left to right; rows are independent, so it wraps
    // top to bottom too.
    juce::Image image(juce::Image::RGB, size, size, false);
    // A fixed seed makes the texture identical on every call.
    juce::Random random(0x5EE1);
    std::vector<float> grain(static_cast<size_t>(size));
    std::vector<float> smeared(static_cast<size_t>(size));
    // Each smeared value averages 2 × 12 + 1 = 25 neighbouring grain samples.
    int const blur = 12;
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < size; ++y)
    {
        // Row tones lie between 0.80 and 0.85, which produces the horizontal streaks.
        float const rowTone = 0.80f + 0.05f * random.nextFloat();
        for (auto& v : grain)
            v = random.nextFloat() - 0.5f;
        for (int x = 0; x < size; ++x)
        {
            float sum = 0.0f;
            for (int k = -blur; k <= blur; ++k)
                sum += grain[static_cast<size_t>((x + k + size) % size)];
            smeared[static_cast<size_t>(x)] = sum / static_cast<float>(2 * blur + 1);
        }
        for (int x = 0; x < size; ++x)
        {
            // Example: tone 0.82, smeared 0.04 and zero noise give 0.83, level round(211.65) = 212
            // and pixel (212, 212, 216). jlimit keeps v within 0 to 1, so the byte cast cannot
            // wrap.
            float const v = juce::jlimit(0.0f, 1.0f,
                                         rowTone + 0.25f * smeared[static_cast<size_t>(x)] +
                                             0.015f * (random.nextFloat() - 0.5f));
            auto const level = static_cast<juce::uint8>(std::lround(v * 255.0f));
            pixels.setPixelColour(
                x, y, juce::Colour(level, level, static_cast<juce::uint8>(std::min(255, level + 4))));
        }
    }
    return image;
}

//==============================================================================
// Drawing helpers

void SteelTheme::drawBevelRect(juce::Graphics& g, float x, float y, float w, float h, float cornerSize,
                               juce::Colour colour, float outlineWidth)
{
    // m is min(w, h) truncated to whole pixels, the depth of the shading ramps. Both fills cover
    // the whole shape and stack: the colour rises from 30 % to full over the bottom m pixels and
    // again over the right m pixels. Example: a 96 × 28 button gives m = 28, so the vertical ramp
    // spans the full height and the horizontal one runs from x + 68 to x + 96.
    float const m = static_cast<float>(static_cast<int>(std::min(w, h)));
    juce::Path shape;
    shape.addRoundedRectangle(x, y, w, h, cornerSize);

    g.setGradientFill(
        juce::ColourGradient(colour.withMultipliedAlpha(0.3f), x, y + h - m, colour, x, y + h, false));
    g.fillPath(shape);
    g.setGradientFill(
        juce::ColourGradient(colour.withMultipliedAlpha(0.3f), x + w - m, y, colour, x + w, y, false));
    g.fillPath(shape);

    // The translucent black outline darkens from the top down over m pixels.
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0x40000000), x, y, juce::Colour(0x80000000), x, y + m, false));
    g.strokePath(shape, juce::PathStrokeType(outlineWidth));
}

void SteelTheme::drawEngravedRect(juce::Graphics& g, float x, float y, float w, float h, float cornerSize,
                                  juce::Colour colour, float outlineWidth)
{
    // The inverse of drawBevelRect: full colour at the top and left fades to 30 % over m pixels,
    // and the outline is darkest at the top, so the shape looks sunken.
    float const m = static_cast<float>(static_cast<int>(std::min(w, h)));
    juce::Path shape;
    shape.addRoundedRectangle(x, y, w, h, cornerSize);

    g.setGradientFill(juce::ColourGradient(colour, x, y, colour.withMultipliedAlpha(0.3f), x, y + m, false));
    g.fillPath(shape);
    g.setGradientFill(juce::ColourGradient(colour, x, y, colour.withMultipliedAlpha(0.3f), x + m, y, false));
    g.fillPath(shape);

    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0x80000000), x, y, juce::Colour(0x40000000), x, y + m, false));
    g.strokePath(shape, juce::PathStrokeType(outlineWidth));
}

void SteelTheme::drawEngravedEllipse(juce::Graphics& g, float x, float y, float w, float h,
                                     juce::Colour colour, float outlineWidth)
{
    juce::Path shape;
    shape.addEllipse(x, y, w, h);
    // A single vertical ramp over the full height, unlike the m-pixel ramps of the rectangles.
    g.setGradientFill(juce::ColourGradient(colour, x, y, colour.withMultipliedAlpha(0.3f), x, y + h, false));
    g.fillPath(shape);
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0x80000000), x, y, juce::Colour(0x40000000), x, y + h, false));
    g.strokePath(shape, juce::PathStrokeType(outlineWidth));
}

void SteelTheme::drawGlassRect(juce::Graphics& g, float x, float y, float w, float h, float cornerSize,
                               juce::Colour const& colour, float outlineWidth)
{
    // Shapes no thicker than the outline are not drawn at all.
    if (std::min(w, h) <= outlineWidth)
        return;

    juce::Path shape;
    shape.addRoundedRectangle(x, y, w, h, cornerSize);

    // The body is 30 % of the colour over white at both ends, peaking at the full colour over
    // white 40 % of the way down.
    auto const body = juce::Colours::white.overlaidWith(colour.withMultipliedAlpha(0.3f));
    juce::ColourGradient bodyGradient(body, 0.0f, y, body, 0.0f, y + h, false);
    bodyGradient.addColour(0.4, juce::Colours::white.overlaidWith(colour));
    g.setGradientFill(bodyGradient);
    g.fillPath(shape);

    // The highlight is a white band that fades out between 6 % and 30 % of the height, inside a
    // centred rectangle 60 % wide.
    g.setGradientFill(juce::ColourGradient(juce::Colours::white, 0.0f, y + h * 0.06f,
                                           juce::Colours::transparentWhite, 0.0f, y + h * 0.3f, false));
    g.fillRoundedRectangle(x + w * 0.2f, y + h * 0.05f, w * 0.6f, h * 0.4f, cornerSize);

    // A linear ramp from the centre to the left edge, so only the left half darkens: clear up to
    // 70 %, then 0.1 × outline alpha at 80 %, reaching 0.5 × outline × colour alpha at the edge.
    // The right half takes the clear start colour. With outline 0.3 those alphas are 0.03 and 0.15
    // × colour alpha.
    juce::ColourGradient edge(juce::Colours::transparentBlack, x + w * 0.5f, y + h * 0.5f,
                              juce::Colours::black.withAlpha(
                                  juce::jlimit(0.0f, 1.0f, 0.5f * outlineWidth * colour.getFloatAlpha())),
                              x, y + h * 0.5f, false);
    edge.addColour(0.7, juce::Colours::transparentBlack);
    edge.addColour(0.8, juce::Colours::black.withAlpha(juce::jlimit(0.0f, 1.0f, 0.1f * outlineWidth)));
    g.setGradientFill(edge);
    g.fillPath(shape);

    // The outline alpha follows the colour's alpha, so a half-transparent disabled tick also gets
    // a fainter rim.
    g.setColour(juce::Colours::black.withAlpha(0.5f * colour.getFloatAlpha()));
    g.strokePath(shape, juce::PathStrokeType(outlineWidth));
}

//==============================================================================
// Controls

namespace
{

float steelOutlineWidth(bool enabled, bool over, bool down)
{
    if (!enabled)
        return 0.4f;
    return (over || down) ? 1.2f : 0.7f;
}

} // namespace

void SteelTheme::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                      juce::Colour const& backgroundColour, bool isMouseOverButton,
                                      bool isButtonDown)
{
    bool const enabled = button.isEnabled();
    // Hover and press count only while the button is enabled.
    bool const over = isMouseOverButton && enabled;
    bool const down = isButtonDown && enabled;
    float const w0 = steelOutlineWidth(enabled, over, down);
    float const w = static_cast<float>(button.getWidth()), h = static_cast<float>(button.getHeight());

    // Free sides are inset by half the outline so the stroke stays inside the button, and
    // connected sides by 0.1 so joined buttons meet. Example: an idle, unconnected 96 × 28 button
    // gets outline 0.7, inset 0.35 and a 95.3 × 27.3 shape.
    float const left = button.isConnectedOnLeft() ? 0.1f : w0 / 2.0f;
    float const right = button.isConnectedOnRight() ? 0.1f : w0 / 2.0f;
    float const top = button.isConnectedOnTop() ? 0.1f : w0 / 2.0f;
    float const bottom = button.isConnectedOnBottom() ? 0.1f : w0 / 2.0f;

    auto colour = interactionTint(backgroundColour, button.hasKeyboardFocus(true), over, down);
    if (!enabled)
        colour = colour.withMultipliedAlpha(0.5f);

    if (down)
        drawEngravedRect(g, left, top, w - left - right, h - top - bottom, 3.0f, colour, w0);
    else
        drawBevelRect(g, left, top, w - left - right, h - top - bottom, 3.0f, colour, w0);
}

void SteelTheme::drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w,
                             float h, bool ticked, bool isEnabled, bool isMouseOverButton, bool isButtonDown)
{
    auto const* toggle = dynamic_cast<juce::ToggleButton*>(&component);
    // A toggle in a radio group (id above 0) gets a round well with a glass dot; anything else
    // gets a square well with a glass square.
    bool const radio = toggle != nullptr && toggle->getRadioGroupId() > 0;
    bool const over = isMouseOverButton && isEnabled;
    bool const down = isButtonDown && isEnabled;
    float const w0 = steelOutlineWidth(isEnabled, over, down);
    // The well is 0.8 of w across and centred vertically in h; the tick is 0.6 of the well, inset
    // 0.2 on each side so it sits centred in it.
    float const b = 0.8f * w;

    auto tick = interactionTint(findColour(juce::Slider::thumbColourId), component.hasKeyboardFocus(false),
                                over, down);
    if (!isEnabled)
        tick = tick.withMultipliedAlpha(0.5f);

    if (radio)
    {
        drawEngravedEllipse(g, x, y + (h - b) / 2.0f, b, b, juce::Colours::black.withMultipliedAlpha(0.1f),
                            w0);
        if (ticked)
            drawGlassSphere(g, x + 0.2f * b, y + (h - 0.6f * b) / 2.0f, 0.6f * b, tick, 0.3f);
    }
    else
    {
        drawEngravedRect(g, x, y + (h - b) / 2.0f, b, b, 2.0f,
                         juce::Colours::black.withMultipliedAlpha(0.08f), w0);
        if (ticked)
            drawGlassRect(g, x + 0.2f * b, y + (h - 0.6f * b) / 2.0f, 0.6f * b, 0.6f * b, 1.0f, tick, 0.3f);
    }
}

void SteelTheme::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton,
                                  bool isButtonDown)
{
    float const h = static_cast<float>(button.getHeight());
    // Text height is baseFontSize, limited to 0.75 of the button height, and the box is 1.2 times
    // that. Example: h 24 with a larger baseFontSize gives t 18 and a 21.6 box at y 1.2, with text
    // from x 28.
    float const t = std::min(baseFontSize, h * 0.75f);
    float const k = 1.2f * t;
    drawTickBox(g, button, 4.0f, (h - k) / 2.0f, k, k, button.getToggleState(), button.isEnabled(),
                isMouseOverButton, isButtonDown);

    auto const text = button.getButtonText();
    if (text.isEmpty())
        return;
    g.setColour(button.findColour(juce::ToggleButton::textColourId)
                    .withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));
    g.setFont(juce::Font(t));
    int const textX = static_cast<int>(k) + 7;
    // The text area never goes below zero width after the 2-pixel right gap, and long text is
    // fitted over up to 10 lines.
    g.drawFittedText(text, textX, 0, std::max(button.getWidth() - textX, 2) - 2, button.getHeight(),
                     juce::Justification::centredLeft, 10);
}

void SteelTheme::drawLinearSliderBackground(juce::Graphics& g, int x, int y, int width, int height, float,
                                            float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // The track is as thick as the thumb radius r and extends r / 2 past both ends, so the thumb
    // stays on it at the extremes. Example: horizontal, x 10, width 100 and r 8 give a track from
    // x 6 to 114, 8 high, centred on the middle.
    float const r = static_cast<float>(getSliderThumbRadius(slider));
    float const fx = static_cast<float>(x), fy = static_cast<float>(y);
    float const fw = static_cast<float>(width), fh = static_cast<float>(height);
    auto const colour = juce::Colours::black.withMultipliedAlpha(0.1f);
    if (slider.isHorizontal())
        drawEngravedRect(g, fx - r / 2.0f, fy + fh / 2.0f - r / 2.0f, fw + r, r, 2.0f, colour, 0.5f);
    else
        drawEngravedRect(g, fx + fw / 2.0f - r / 2.0f, fy - r / 2.0f, r, fh + r, 2.0f, colour, 0.5f);
}

// A glass square.
void SteelTheme::drawSingleValueThumb(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                      bool vertical, float r, juce::Colour knob, float outline)
{
    // sliderPos is the thumb centre along the slider, and the other coordinate is the middle of
    // the track area; the thumb is a 2r square.
    float cx = sliderPos, cy = static_cast<float>(y) + static_cast<float>(height) / 2.0f;
    if (vertical)
    {
        cx = static_cast<float>(x) + static_cast<float>(width) / 2.0f;
        cy = sliderPos;
    }
    drawGlassRect(g, cx - r, cy - r, 2.0f * r, 2.0f * r, 3.0f, knob, outline);
}

// A brushed disc with an engraved rim and a glass dot as pointer.
void SteelTheme::drawRotaryKnob(juce::Graphics& g, juce::Slider&, RotaryKnob const& state)
{
    auto const [radius, cx, cy, angle] = state.geometry;
    // The disc is 1.4 × radius across. Its fill ramps diagonally, and its 3-pixel rim goes from
    // half-white at the top left to half-black at the bottom right.
    float const d = 1.4f * radius;
    float const kx = cx - d / 2.0f, ky = cy - d / 2.0f;
    auto const knob = interactionTint(juce::Colour(0xFF808080), state.focused, state.over, false);
    g.setGradientFill(
        juce::ColourGradient(knob.withMultipliedAlpha(0.3f), kx, ky, knob, kx + d, ky + 0.3f * d, false));
    g.fillEllipse(kx, ky, d, d);
    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withMultipliedAlpha(0.5f), kx, ky,
                                           juce::Colours::black.withMultipliedAlpha(0.5f), kx + d, ky + d,
                                           false));
    g.drawEllipse(kx, ky, d, d, 3.0f);

    auto const dot = state.enabled ? interactionTint(findColour(juce::Slider::thumbColourId), state.focused,
                                                     state.over, false)
                                   : juce::Colour(0xFF808080);
    // The 6-pixel dot sits 0.45 × radius from the centre, and the −3 offsets centre it. Angle 0
    // points straight up, and angles grow clockwise (sin for x, −cos for y). On a disabled knob
    // the dot takes the disc's untinted base colour.
    drawGlassSphere(g, cx + 0.45f * radius * std::sin(angle) - 3.0f,
                    cy - 0.45f * radius * std::cos(angle) - 3.0f, 6.0f, dot, 0.3f);
}

void SteelTheme::drawGroupComponentOutline(juce::Graphics& g, int width, int height, juce::String const& text,
                                           juce::Justification const&, juce::GroupComponent& group)
{
    // The tab fits the bold text plus 24 by 12 of padding, with the body below it. Example: text
    // 50 wide and 14 high gives a 74 × 26 tab and a body from y 26 down. The text is centred
    // whatever justification is passed.
    juce::Font const font(baseFontSize, juce::Font::bold);
    float const th = font.getHeight();
    float const tw = font.getStringWidthFloat(text);
    g.setColour(juce::Colour(0x40FFFFFF));
    g.fillRoundedRectangle(0.0f, 0.0f, tw + 24.0f, th + 12.0f, 3.0f);
    g.fillRoundedRectangle(0.0f, th + 12.0f, static_cast<float>(width),
                           static_cast<float>(height) - th - 12.0f, 3.0f);
    g.setColour(group.findColour(juce::GroupComponent::textColourId));
    g.setFont(font);
    g.drawText(text, 0, 0, static_cast<int>(tw + 24.0f), static_cast<int>(th + 12.0f),
               juce::Justification::centred, false);
}

//==============================================================================
// Theme operations

void SteelTheme::paintBackground(juce::Graphics& g, int width, int height)
{
    // Tiles are anchored at the component origin, and because the tile wraps seamlessly, any size
    // fills without visible joins.
    g.setTiledImageFill(texture, 0, 0, 1.0f);
    g.fillRect(0, 0, width, height);
}

void SteelTheme::paintHeaderBackground(juce::Graphics& g, int width, int height, int,
                                       juce::String const& title, juce::String const&, juce::Colour const&)
{
    g.setColour(juce::Colours::white);
    g.fillRect(0, 0, width, height);
    // The waves stretch from x 120 across the rest of the width, 32 high, at 0.8 opacity, behind
    // the title.
    if (headerWaves != nullptr)
        headerWaves->drawWithin(g,
                                juce::Rectangle<float>(120.0f, 8.0f, static_cast<float>(width - 118), 32.0f),
                                juce::RectanglePlacement::stretchToFit, 0.8f);
    g.setColour(juce::Colours::black);
    g.setFont(titleFont);
    // The title starts at the same x 120 and is cut with an ellipsis if it is wider than width −
    // 200.
    g.drawText(title, 120, 4, width - 200, 30, juce::Justification::left, true);
}

float SteelTheme::getTitleWidth(juce::String const& title)
{
    // Measured with the same font that paintHeaderBackground uses, so callers get the width the
    // title will take.
    return titleFont.getStringWidthFloat(title);
}

float SteelTheme::getDefaultCurveThickness()
{
    return 1.0f;
}

void SteelTheme::getActiveBandCurveColours(juce::Colour bandColour, juce::Colour& lineColour,
                                           juce::Colour& fillColour)
{
    // Active band curves take the band colour as their line and get no fill.
    lineColour = bandColour;
    fillColour = juce::Colours::transparentBlack;
}

} // namespace duvo
