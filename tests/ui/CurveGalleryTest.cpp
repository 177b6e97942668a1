// Pictures of the equaliser curve editor with its axes, for people to look at: written as PNG files to
// $DUVO_GALLERY_DIR, or to a "gallery" folder in the working directory (the build's tests folder under
// ctest).
#include "core/LogarithmicValueMapping.h"
#include "support/EqualizerBands.h"
#include "support/Gallery.h"
#include "support/MouseEvents.h"
#include "support/PictureChecks.h"
#include "support/Snapshot.h"
#include "ui/BaseTheme.h"
#include "ui/components/Axis.h"
#include "ui/components/EqualizerCurveEditor.h"

#include <gtest/gtest.h>

#include <memory>

namespace curve_gallery_test
{

namespace
{

using duvo::Axis;
using duvo::AxisPlacement;
using duvo::EqualizerCurveEditor;

// The equaliser editor as the product lays it out: gain axis at the left, frequency axis below.
struct EqualizerBoard : juce::Component
{
    Axis gainAxis;
    Axis frequencyAxis;
    EqualizerCurveEditor editor;

    EqualizerBoard()
    {
        setSize(560, 270);
        addAndMakeVisible(gainAxis);
        addAndMakeVisible(frequencyAxis);
        addAndMakeVisible(editor);
        gainAxis.setBounds(0, 0, 44, 230);
        editor.setBounds(44, 17, 500, 196);
        frequencyAxis.setBounds(28, 213, 532, 40);
        gainAxis.setValueRange({-12.0, 12.0});
        gainAxis.setLabelText("Gain (dB)");
        frequencyAxis.setPlacement(AxisPlacement::below);
        frequencyAxis.setValueMapping(std::make_shared<duvo::LogarithmicValueMapping>());
        frequencyAxis.setValueRange({20.0, 24000.0});
        frequencyAxis.setLabelText("Frequency (Hz)");
        editor.setColour(duvo::BaseTheme::sumCurveFillColourId, juce::Colours::steelblue.withAlpha(0.15f));
        duvo::test::setUpProductEqualizer(editor);
    }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff303030)); }
};

TEST(GalleryCurveEditor, EqualizerWithAxesIdleAndWhileAHandleIsPressed)
{
    EqualizerBoard board;
    juce::Image const idle = board.createComponentSnapshot(board.getLocalBounds());
    EXPECT_TRUE(duvo::test::saveToGallery(idle, "curve_editor_equaliser"));

    // Press the peak band: it becomes active, shows its side handles and the information box.
    auto const h = board.editor.getHandle(2);
    juce::Point<float> const at(board.editor.toPixelX(h.x), board.editor.toPixelY(h.y));
    board.editor.mouseDown(duvo::test::mouseEventAt(board.editor, at, at));
    juce::Image const pressed = board.createComponentSnapshot(board.getLocalBounds());
    board.editor.mouseUp(duvo::test::mouseEventAt(board.editor, at, at));
    EXPECT_TRUE(duvo::test::saveToGallery(pressed, "curve_editor_equaliser_pressed"));
    EXPECT_EQ(board.editor.getActiveBand(), 2);

    // The board's own grey where no child paints; curves, grid, handles and axis labels in many shades over
    // the editor; the pressed band's side handles and information box change a good number of pixels.
    EXPECT_TRUE(duvo::test::near(idle.getPixelAt(555, 5), juce::Colour(0xff303030)));
    EXPECT_GE(duvo::test::countColours(idle), 100);
    EXPECT_GT(duvo::test::shareOfPixels(idle, board.editor.getBounds(),
                                        duvo::test::differsFrom(juce::Colour(0xff303030), 16)),
              0.05);
    EXPECT_GT(duvo::test::countDifferingPixels(idle, pressed), 200);
}

} // namespace

} // namespace curve_gallery_test
