#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace duvo
{

// Common base of the editor's look-and-feels. Besides the framework's own hooks it gives the editor's
// components the few things the framework has no hook for, and it defines the product's colour ids,
// which live in the same colour map as the framework's.
//
// Components never hold a concrete theme: they dynamic_cast their current look-and-feel to BaseTheme and
// fall back to a fixed behaviour when the cast fails. Colours are read with findColour on the component,
// so a colour set on the component itself wins over the theme's.
//
// Created, used and destroyed on the message thread only.
class BaseTheme : public juce::LookAndFeel_V3
{
public:
    enum ColourIds
    {
        controlFaceColourId = 0x2001000,
        controlTextColourId = 0x2001001,
        highlightColourId = 0x2001002,
        backgroundColourId = 0x2001003,
        darkBackgroundColourId = 0x2001004,
        meterWarningColourId = 0x2001005,
        meterOverColourId = 0x2001006,
        meterNormalColourId = 0x2001007,
        axisLineColourId = 0x2001100,
        axisTextColourId = 0x2001101,
        curveBackgroundColourId = 0x2001300,
        curveFrameColourId = 0x2001301,
        curveGridColourId = 0x2001302,
        curveHandleTextColourId = 0x2001303,
        sumCurveLineColourId = 0x2001400,
        sumCurveFillColourId = 0x2001401,
    };

    // Every id of ColourIds is defined from construction on (the themes overwrite them with their palettes),
    // so a component asking its theme for one of the product's colours never gets an undefined one.
    BaseTheme();
    ~BaseTheme() override = default;
    BaseTheme(BaseTheme const&) = delete;
    BaseTheme& operator=(BaseTheme const&) = delete;

    // Text height in pixels of toggle-button labels and group-box titles.
    float baseFontSize = 14.0f;

    // The colour of colourId for the component: its own, its parents' or its look-and-feel's; the fallback
    // when none of them defines the id (the framework would otherwise assert and give black).
    static juce::Colour findColourOr(juce::Component const& component, int colourId, juce::Colour fallback);

    // Typefaces: the default sans-serif font, the desktop fonts a Mac or Windows layout names ("Lucida
    // Grande", "Segoe UI") and every name this system has no font for resolve to the embedded Roboto (bold
    // for bold fonts, regular otherwise), so text never draws blank or in a stray fallback font. Fonts
    // installed on the system resolve as the framework resolves them.
    juce::Typeface::Ptr getTypefaceForFont(juce::Font const& font) override;
    // True when getTypefaceForFont gives the embedded Roboto for this typeface name.
    static bool resolvesToEmbeddedFont(juce::String const& typefaceName);
    // The embedded Roboto typefaces; made on first use and shared.
    static juce::Typeface::Ptr getRobotoTypeface(bool bold);

    virtual void paintBackground(juce::Graphics& g, int width, int height) = 0;
    virtual void paintHeaderBackground(juce::Graphics& g, int width, int height, int titleAreaRight,
                                       juce::String const& title, juce::String const& subtitle,
                                       juce::Colour const& markerColour) = 0;
    // Colour of the inner shadow of the curve editors; transparent means no shadow.
    virtual juce::Colour getShadowColour();
    // Width in pixels of the product title in the header's title font.
    virtual float getTitleWidth(juce::String const& title) = 0;
    virtual float getFontScaling();
    virtual float getDefaultCurveThickness() = 0;
    // Line and fill colours of the selected band's response curve.
    virtual void getActiveBandCurveColours(juce::Colour bandColour, juce::Colour& lineColour,
                                           juce::Colour& fillColour) = 0;

    // Sliders: the thumb's interaction tint, the thumbs of the two- and three-value styles and the rotary
    // arcs are drawn here; the single-value thumb and the rotary knob are the theme's.
    void drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                               juce::Slider& slider) override;
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

protected:
    // The interaction tint of a control colour: saturation x1.3 with keyboard focus, else x0.9; then the
    // contrasting colour by 0.2 while pressed, else by 0.1 while the mouse is over it.
    static juce::Colour interactionTint(juce::Colour base, bool focused, bool over, bool down);
    // Layout of a rotary slider in its bounds: radius min(width / 2, height / 2) - 2 (integer halves), the
    // centre of the bounds and the angle of the value.
    struct RotaryGeometry
    {
        float radius;
        float cx;
        float cy;
        float angle;
    };
    static RotaryGeometry rotaryGeometry(int x, int y, int width, int height, float sliderPos,
                                         float startAngle, float endAngle);
    // The two arcs of a rotary slider around (cx, cy): the value arc from the start angle to the value angle
    // in the slider's fill colour (alpha 1 while the mouse is over or dragging it, 0.7 otherwise, grey when
    // disabled) and the remaining arc to the end angle in restColour; innerFraction is the inner radius.
    static void drawRotaryArcs(juce::Graphics& g, juce::Slider& slider, float cx, float cy, float radius,
                               float startAngle, float valueAngle, float endAngle, float innerFraction,
                               juce::Colour restColour);
    // Thumbs of the two- and three-value slider styles: glass spheres and pointers of the given radius.
    static void drawMultiValueThumbs(juce::Graphics& g, int x, int y, int width, int height, float pos,
                                     float minPos, float maxPos, juce::Slider::SliderStyle style,
                                     float radius, juce::Colour colour, float outlineThickness);

    // ---- what each theme draws of a slider -------------------------------------------------------------

    // The thumb of a one-value linear slider at sliderPos, in knob (the tinted thumb colour); the outline
    // thickness is the one of the multi-value thumbs (thinner when the slider is disabled).
    virtual void drawSingleValueThumb(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                      bool vertical, float radius, juce::Colour knob,
                                      float outlineThickness) = 0;
    // What a rotary knob is drawn from: the layout and the slider's state.
    struct RotaryKnob
    {
        RotaryGeometry geometry;
        bool enabled;
        bool over; // mouse over or dragging, and enabled
        bool focused;
        int height; // of the slider's bounds
    };
    // The knob over the arcs.
    virtual void drawRotaryKnob(juce::Graphics& g, juce::Slider& slider, RotaryKnob const& knob) = 0;

    // The linear thumbs' radius: the slider thumb radius less this many pixels.
    int linearThumbInset = 0;
    // The rotary arcs' inner radius (a fraction of the radius) and the colour of the arc past the value.
    float rotaryArcInnerFraction = 0.7f;
    juce::Colour rotaryArcRestColour;
};

} // namespace duvo
