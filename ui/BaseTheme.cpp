#include "ui/BaseTheme.h"

#include "ui/EmbeddedResources.h"
#include "ui/LazyTypeface.h"

namespace duvo
{

namespace
{

constinit LazyTypeface const robotoRegular(
    [](void const*& data, size_t& size)
    {
        data = RobotoTypeface::RobotoRegular_ttf;
        size = static_cast<size_t>(RobotoTypeface::RobotoRegular_ttfSize);
    });

constinit LazyTypeface const robotoBold(
    [](void const*& data, size_t& size)
    {
        data = RobotoTypeface::RobotoBold_ttf;
        size = static_cast<size_t>(RobotoTypeface::RobotoBold_ttfSize);
    });

// Ids the surround panner sets on itself; defined here too so no lookup of them is ever undefined.
constexpr int pannerExtraColourIds[] = {0x2001304, 0x2001305};

} // namespace

BaseTheme::BaseTheme()
{
    // A neutral dark palette; each theme overwrites it with its own.
    juce::Colour const face(0xFFC3C6CC), accent(0xFFEEAC18), background(0xFF454954);
    setColour(controlFaceColourId, face);
    setColour(controlTextColourId, juce::Colours::black);
    setColour(highlightColourId, accent);
    setColour(backgroundColourId, background);
    setColour(darkBackgroundColourId, juce::Colour(0xFF16161C));
    setColour(meterWarningColourId, juce::Colour(0xFFFFDE6F));
    setColour(meterOverColourId, juce::Colour(0xFFCD5C5C));
    setColour(meterNormalColourId, juce::Colour(0xFF40D040));
    setColour(axisLineColourId, face);
    setColour(axisTextColourId, face);
    setColour(curveBackgroundColourId, juce::Colour(0xFF232429));
    setColour(curveFrameColourId, juce::Colours::white.withBrightness(0.3f));
    setColour(curveGridColourId, juce::Colours::white.withBrightness(0.3f));
    setColour(curveHandleTextColourId, juce::Colours::white);
    setColour(sumCurveLineColourId, juce::Colours::white);
    setColour(sumCurveFillColourId, accent.withAlpha(0.15f));
    setColour(pannerExtraColourIds[0], juce::Colours::white.withAlpha(0.1f));
    setColour(pannerExtraColourIds[1], juce::Colours::white.withAlpha(0.1f));
}

juce::Colour BaseTheme::findColourOr(juce::Component const& component, int colourId, juce::Colour fallback)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (c->isColourSpecified(colourId))
            return c->findColour(colourId, false);
    auto& lookAndFeel = component.getLookAndFeel();
    if (lookAndFeel.isColourSpecified(colourId))
        return lookAndFeel.findColour(colourId);
    return fallback;
}

juce::Typeface::Ptr BaseTheme::getRobotoTypeface(bool bold)
{
    return bold ? robotoBold.get() : robotoRegular.get();
}

bool BaseTheme::resolvesToEmbeddedFont(juce::String const& typefaceName)
{
    if (typefaceName == juce::Font::getDefaultSansSerifFontName() || typefaceName == "Lucida Grande" ||
        typefaceName == "Segoe UI" || typefaceName == "Roboto")
        return true;
    if (typefaceName == juce::Font::getDefaultSerifFontName() ||
        typefaceName == juce::Font::getDefaultMonospacedFontName())
        return false;
    // Names of the fonts installed on this system, read once.
    static juce::StringArray const installed = juce::Font::findAllTypefaceNames();
    return !installed.contains(typefaceName);
}

juce::Typeface::Ptr BaseTheme::getTypefaceForFont(juce::Font const& font)
{
    if (resolvesToEmbeddedFont(font.getTypefaceName()))
        if (auto typeface = getRobotoTypeface(font.isBold()))
            return typeface;
    return juce::LookAndFeel_V3::getTypefaceForFont(font);
}

juce::Colour BaseTheme::interactionTint(juce::Colour base, bool focused, bool over, bool down)
{
    auto const colour = base.withMultipliedSaturation(focused ? 1.3f : 0.9f);
    if (down)
        return colour.contrasting(0.2f);
    if (over)
        return colour.contrasting(0.1f);
    return colour;
}

BaseTheme::RotaryGeometry BaseTheme::rotaryGeometry(int x, int y, int width, int height, float sliderPos,
                                                    float startAngle, float endAngle)
{
    return {static_cast<float>(std::min(width / 2, height / 2) - 2),
            static_cast<float>(x) + static_cast<float>(width) / 2.0f,
            static_cast<float>(y) + static_cast<float>(height) / 2.0f,
            startAngle + sliderPos * (endAngle - startAngle)};
}

void BaseTheme::drawRotaryArcs(juce::Graphics& g, juce::Slider& slider, float cx, float cy, float radius,
                               float startAngle, float valueAngle, float endAngle, float innerFraction,
                               juce::Colour restColour)
{
    bool const enabled = slider.isEnabled();
    if (valueAngle != startAngle)
    {
        juce::Path value;
        value.addPieSegment(cx - radius, cy - radius, 2.0f * radius, 2.0f * radius, startAngle, valueAngle,
                            innerFraction);
        g.setColour(enabled ? slider.findColour(juce::Slider::rotarySliderFillColourId)
                                  .withAlpha(slider.isMouseOverOrDragging() ? 1.0f : 0.7f)
                            : juce::Colour(0x80808080));
        g.fillPath(value);
    }
    if (valueAngle != endAngle)
    {
        juce::Path rest;
        rest.addPieSegment(cx - radius, cy - radius, 2.0f * radius, 2.0f * radius, valueAngle, endAngle,
                           innerFraction);
        g.setColour(restColour);
        g.fillPath(rest);
    }
}

void BaseTheme::drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                      float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                      juce::Slider& slider)
{
    bool const enabled = slider.isEnabled();
    float const radius = static_cast<float>(getSliderThumbRadius(slider) - linearThumbInset);
    auto const knob = interactionTint(
        slider.findColour(juce::Slider::thumbColourId), slider.hasKeyboardFocus(false) && enabled,
        slider.isMouseOverOrDragging() && enabled, slider.isMouseButtonDown() && enabled);
    float const outline = enabled ? 0.8f : 0.3f;
    if (style == juce::Slider::LinearVertical || style == juce::Slider::LinearHorizontal)
    {
        drawSingleValueThumb(g, x, y, width, height, sliderPos, style == juce::Slider::LinearVertical, radius,
                             knob, outline);
        return;
    }
    drawMultiValueThumbs(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, radius, knob,
                         outline);
}

void BaseTheme::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                 float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    bool const enabled = slider.isEnabled();
    RotaryGeometry const geometry =
        rotaryGeometry(x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle);
    if (geometry.radius <= 0.0f)
        return;
    drawRotaryArcs(g, slider, geometry.cx, geometry.cy, geometry.radius, rotaryStartAngle, geometry.angle,
                   rotaryEndAngle, rotaryArcInnerFraction, rotaryArcRestColour);
    drawRotaryKnob(g, slider,
                   {geometry, enabled, slider.isMouseOverOrDragging() && enabled,
                    slider.hasKeyboardFocus(false), height});
}

void BaseTheme::drawMultiValueThumbs(juce::Graphics& g, int x, int y, int width, int height, float pos,
                                     float minPos, float maxPos, juce::Slider::SliderStyle style,
                                     float radius, juce::Colour colour, float outlineThickness)
{
    using S = juce::Slider;
    float const fx = static_cast<float>(x), fy = static_cast<float>(y);
    float const fw = static_cast<float>(width), fh = static_cast<float>(height);
    float const d = radius * 2.0f;
    if (style == S::ThreeValueVertical)
        drawGlassSphere(g, fx + fw * 0.5f - radius, pos - radius, d, colour, outlineThickness);
    else if (style == S::ThreeValueHorizontal)
        drawGlassSphere(g, pos - radius, fy + fh * 0.5f - radius, d, colour, outlineThickness);

    if (style == S::TwoValueVertical || style == S::ThreeValueVertical)
    {
        float const sr = std::min(radius, fw * 0.4f);
        drawGlassPointer(g, std::max(0.0f, fx + fw * 0.5f - d), minPos - radius, d, colour, outlineThickness,
                         1);
        drawGlassPointer(g, std::min(fx + fw - d, fx + fw * 0.5f), maxPos - sr, d, colour, outlineThickness,
                         3);
    }
    else if (style == S::TwoValueHorizontal || style == S::ThreeValueHorizontal)
    {
        float const sr = std::min(radius, fh * 0.4f);
        drawGlassPointer(g, minPos - sr, std::max(0.0f, fy + fh * 0.5f - d), d, colour, outlineThickness, 2);
        drawGlassPointer(g, maxPos - radius, std::min(fy + fh - d, fy + fh * 0.5f), d, colour,
                         outlineThickness, 4);
    }
}

juce::Colour BaseTheme::getShadowColour()
{
    return juce::Colours::transparentBlack;
}

float BaseTheme::getFontScaling()
{
    return 1.0f;
}

} // namespace duvo
