// The curve editors take their curve colours, thickness and shadow from a product theme, and fall back to
// fixed ones under any other look-and-feel.
#include "support/TestTheme.h"
#include "ui/BaseTheme.h"
#include "ui/components/EqualizerCurveEditor.h"

#include <gtest/gtest.h>

namespace curve_theme_test
{

namespace
{

using duvo::EqualizerCurveEditor;

// Test theme with marker values: cyan sum line, thickness 2.5, a line colour at 0.75 alpha with a
// magenta fill for the active band, and a red shadow. Any of these that reaches a curve shows that
// the editor read it from the theme.
class MarkerTheme : public duvo::testing::TestTheme
{
public:
    MarkerTheme()
    {
        setColour(curveBackgroundColourId, juce::Colours::black);
        setColour(sumCurveLineColourId, juce::Colours::cyan);
        setColour(sumCurveFillColourId, juce::Colours::transparentBlack);
    }
    // The header and background painters are emptied, leaving only the editor's own drawing to
    // check.
    void paintBackground(juce::Graphics&, int, int) override {}
    void paintHeaderBackground(juce::Graphics&, int, int, int, juce::String const&, juce::String const&,
                               juce::Colour const&) override
    {
    }
    float getTitleWidth(juce::String const&) override { return 0.0f; }
    float getDefaultCurveThickness() override { return 2.5f; }
    void getActiveBandCurveColours(juce::Colour base, juce::Colour& line, juce::Colour& fill) override
    {
        line = base.withAlpha(0.75f);
        fill = juce::Colours::magenta;
    }
    juce::Colour getShadowColour() override { return juce::Colours::red; }
};

// Enabled or bypassed band at 1 kHz with 6 dB gain, in yellow; the test compares its colour
// against the theme's results.
EqualizerCurveEditor::BandDefinition peak(bool bypass)
{
    EqualizerCurveEditor::BandDefinition b;
    b.type = 1;
    b.frequency = 1000.0f;
    b.gain = 6.0f;
    b.colour = juce::Colours::yellow;
    b.bypass = bypass;
    return b;
}

TEST(CurveEditorTheme, ActiveBandAndSumCurvesFollowTheTheme)
{
    MarkerTheme theme;
    EqualizerCurveEditor editor;
    editor.setLookAndFeel(&theme);
    editor.setBand(0, peak(false), false);

    // The active band takes its colours from the theme, but its thickness (0.5) and fill base
    // (0.5) come from elsewhere, not from the theme's 2.5.
    auto const active = editor.getCurve(EqualizerCurveEditor::activeBandCurve);
    EXPECT_EQ(active.lineColour, juce::Colours::yellow.withAlpha(0.75f));
    EXPECT_EQ(active.fillColour, juce::Colours::magenta);
    EXPECT_FLOAT_EQ(active.thickness, 0.5f);
    EXPECT_FLOAT_EQ(active.fillBase, 0.5f);
    // One of the sum curves, which takes the theme's line colour and its default thickness.
    auto const mid = editor.getCurve(EqualizerCurveEditor::firstSumCurve + 3);
    EXPECT_EQ(mid.lineColour, juce::Colours::cyan);
    EXPECT_FLOAT_EQ(mid.thickness, 2.5f);

    // When the band is bypassed, its handle turns to half-transparent white, and the active curve
    // is that colour after passing through the theme, which sets alpha to 0.75.
    editor.setBand(0, peak(true), false);
    EXPECT_EQ(editor.getCurve(EqualizerCurveEditor::activeBandCurve).lineColour,
              juce::Colours::white.withAlpha(0.5f).withAlpha(0.75f));
    EXPECT_EQ(editor.getHandle(0).colour, juce::Colours::white.withAlpha(0.5f));

    // The inner shadow darkens the top and left edges towards the theme's shadow colour.
    juce::Image const image = editor.createComponentSnapshot(editor.getLocalBounds());
    // Near the top edge the red shadow shows; deep inside the plot, the black background has no
    // red.
    EXPECT_GT(image.getPixelAt(160, 1).getRed(), 100);
    EXPECT_EQ(image.getPixelAt(160, 180).getRed(), 0);
    // Detaches the test theme from the editor before the test ends.
    editor.setLookAndFeel(nullptr);
}

TEST(CurveEditorTheme, AnyOtherLookAndFeelGivesFixedColoursAndNoShadow)
{
    EqualizerCurveEditor editor;
    editor.setBand(0, peak(false), false);
    auto const active = editor.getCurve(EqualizerCurveEditor::activeBandCurve);
    EXPECT_EQ(active.lineColour, juce::Colours::yellow);
    EXPECT_TRUE(active.fillColour.isTransparent());
    // Without the product theme, sum curves fall back to thickness 1.
    EXPECT_FLOAT_EQ(editor.getCurve(EqualizerCurveEditor::firstSumCurve + 3).thickness, 1.0f);

    // A colour set on the component wins; the curve follows at once.
    editor.setColour(duvo::BaseTheme::sumCurveLineColourId, juce::Colours::lime);
    EXPECT_EQ(editor.getCurve(EqualizerCurveEditor::firstSumCurve + 3).lineColour, juce::Colours::lime);
    juce::Image const image = editor.createComponentSnapshot(editor.getLocalBounds());
    // Without the product theme there is no shadow, so the top edge stays free of red.
    EXPECT_LT(image.getPixelAt(160, 2).getRed(), 100);
}

} // namespace

} // namespace curve_theme_test
