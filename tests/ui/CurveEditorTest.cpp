/*
 * Drives the curve editor with synthetic mouse events and checks what it reports, where handles
 * move and what it paints. A recording listener turns every callback into a text line such as
 * "start 7", and a counting subclass tallies the editor's own move hook. Each fixture test starts
 * from a 321 by 201 editor holding one handle, id 7, at the centre. In that editor a unit value v
 * maps to pixel 1 + v * 320 across and 1 + (1 - v) * 200 down, which the expected numbers below
 * are worked from. Two further tests check painting from a snapshot and the shapes of handle
 * paths, without the fixture.
 */
#include "support/MouseEvents.h"
#include "ui/BaseTheme.h"
#include "ui/components/CurveEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace curve_editor_test
{

namespace
{

using duvo::Curve;
using duvo::CurveEditor;
using duvo::test::mouseEventAt;

// Records what the editor tells its listeners, one line per call.
struct RecordingListener : CurveEditor::Listener
{
    // Callback lines in arrival order; the tests compare the whole list, so duplicated or missing
    // callbacks show up.
    std::vector<std::string> calls;
    // Point passed with the latest background click or double click, in unit curve coordinates.
    juce::Point<float> lastPoint;

    // Handle callbacks become "<kind> <id>"; a focus loss arrives with id -1 and so reads "focus
    // -1".
    void handleDragStarted(CurveEditor*, int id, CurveEditor::Handle&) override { add("start", id); }
    void handleDragEnded(CurveEditor*, int id, CurveEditor::Handle&) override { add("end", id); }
    void handlePositionChanged(CurveEditor*, int id, CurveEditor::Handle&) override { add("move", id); }
    void handleFocusChanged(CurveEditor*, int id) override { add("focus", id); }
    void handleDoubleClick(CurveEditor*, int id, CurveEditor::Handle&) override { add("double", id); }
    void backGroundDoubleClick(CurveEditor*, juce::Point<float> const& p) override
    {
        lastPoint = p;
        calls.push_back("backgroundDouble");
    }
    void backGroundClick(CurveEditor*, juce::Point<float> const& p, juce::ModifierKeys const&) override
    {
        lastPoint = p;
        calls.push_back("backgroundClick");
    }
    // Builds the "<kind> <id>" line shared by all handle callbacks.
    void add(char const* what, int id) { calls.push_back(std::string(what) + " " + std::to_string(id)); }
};

// Counts the calls of its own move hook.
struct CountingEditor : CurveEditor
{
    // Counts calls of the editor's own move hook, which the tests keep apart from the listener's
    // "move" lines.
    int ownMoves = 0;
    void handlePositionChanged(int, Handle&) override { ++ownMoves; }
};

// Handle at (x, y) in unit coordinates, 12 units in size; that size sets the 12-pixel reach
// checked in the hit test below.
CurveEditor::Handle circleAt(float x, float y)
{
    CurveEditor::Handle h;
    h.x = x;
    h.y = y;
    h.size = 12.0f;
    h.colour = juce::Colours::yellow;
    return h;
}

struct CurveEditorTest : ::testing::Test
{
    CountingEditor editor;
    RecordingListener listener;

    void SetUp() override
    {
        // With a width of 321 and a height of 201, the mapping spans 320 and 200 pixels, so unit
        // 0.5 falls on pixel (161, 101).
        editor.setSize(321, 201);
        // The listener is added twice and a null listener once. Each test then expects a single
        // line per event, so duplicates and null must not lead to extra or failing calls.
        editor.addListener(&listener);
        editor.addListener(&listener);
        editor.addListener(nullptr);
        editor.setHandle(7, circleAt(0.5f, 0.5f));
    }
    // Pixel centre of a handle, found by the editor's own forward mapping so that no test
    // hard-codes it.
    juce::Point<float> centreOf(int id)
    {
        auto const h = editor.getHandle(id);
        return {editor.toPixelX(h.x), editor.toPixelY(h.y)};
    }
};

TEST_F(CurveEditorTest, PressAndReleaseOnAHandleReportsOneGestureAndDoesNotMoveIt)
{
    auto const at = centreOf(7);
    editor.mouseDown(mouseEventAt(editor, at, at));
    editor.mouseDrag(mouseEventAt(editor, at + juce::Point<float>(2.0f, 1.0f), at));
    editor.mouseUp(mouseEventAt(editor, at + juce::Point<float>(2.0f, 1.0f), at));
    // A press on the handle gives focus first, then the whole gesture. A "move" line is sent even
    // though the 2 by 1 pixel drag leaves the handle where it was.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"focus 7", "start 7", "move 7", "end 7"}));
    // Neither the own move hook nor the stored position changes for this small drag.
    EXPECT_EQ(editor.ownMoves, 0);
    EXPECT_FLOAT_EQ(editor.getHandle(7).x, 0.5f);
    EXPECT_EQ(editor.getMouseState(), CurveEditor::idle);
}

TEST_F(CurveEditorTest, DragMovesTheHandleByTheInverseMappingWithAxisLocks)
{
    struct Case
    {
        juce::ModifierKeys mods;
        bool xMoves;
        bool yMoves;
    };
    // No modifier moves both axes, alt locks x, alt with shift locks y, and shift alone moves
    // both.
    Case const cases[] = {{{}, true, true},
                          {juce::ModifierKeys(juce::ModifierKeys::altModifier), false, true},
                          {juce::ModifierKeys(juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier),
                           true, false},
                          {juce::ModifierKeys(juce::ModifierKeys::shiftModifier), true, true}};
    for (auto const& c : cases)
    {
        // Resets the handle and the recorded calls, so each case starts from (0.5, 0.5) with a
        // clean log.
        editor.setHandle(7, circleAt(0.5f, 0.5f));
        listener.calls.clear();
        auto const from = centreOf(7);
        // From (161, 101) to (225, 61), which inverts to x = 224 / 320 = 0.7 and y = 1 - 60 / 200
        // = 0.7 on each unlocked axis.
        auto const to = from + juce::Point<float>(64.0f, -40.0f);
        duvo::test::dragFromTo(editor, from, to, c.mods);
        auto const h = editor.getHandle(7);
        EXPECT_FLOAT_EQ(h.x, c.xMoves ? (to.x - 1.0f) / 320.0f : 0.5f) << c.mods.getRawFlags();
        EXPECT_FLOAT_EQ(h.y, c.yMoves ? 1.0f - (to.y - 1.0f) / 200.0f : 0.5f) << c.mods.getRawFlags();
        EXPECT_EQ(std::count(listener.calls.begin(), listener.calls.end(), "start 7"), 1);
        EXPECT_EQ(std::count(listener.calls.begin(), listener.calls.end(), "end 7"), 1);
    }
    // Four drags in all give four calls of the editor's own move hook.
    EXPECT_EQ(editor.ownMoves, 4);
}

TEST_F(CurveEditorTest, BackgroundPressReportsFocusLossOnceAndTheClampedClickPoint)
{
    auto const at = centreOf(7);
    editor.mouseDown(mouseEventAt(editor, at, at));
    editor.mouseUp(mouseEventAt(editor, at, at));
    listener.calls.clear();

    juce::Point<float> const corner(2.0f, 2.0f);
    editor.mouseDown(mouseEventAt(editor, corner, corner));
    // The press lands on the background, and the release falls outside the component. Inverted,
    // (-30, 400) gives x = -31 / 320 and y = 1 - 399 / 200, and both clamp to 0.
    editor.mouseUp(mouseEventAt(editor, {-30.0f, 400.0f}, corner));
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"focus -1", "backgroundClick"}));
    // The click is reported at the clamped release point and not at the press point (2, 2).
    EXPECT_EQ(listener.lastPoint, juce::Point<float>(0.0f, 0.0f));

    listener.calls.clear();
    // A second background press with focus already gone gives no lines, so focus loss is reported
    // once and the click only comes with the release.
    editor.mouseDown(mouseEventAt(editor, corner, corner));
    EXPECT_EQ(listener.calls, std::vector<std::string>{});
}

TEST_F(CurveEditorTest, DoubleClicksGoToTheHandleOrTheBackgroundAndTripleClicksDoNothing)
{
    auto const at = centreOf(7);
    editor.mouseDown(mouseEventAt(editor, at, at));
    editor.mouseUp(mouseEventAt(editor, at, at));
    listener.calls.clear();
    editor.mouseDoubleClick(mouseEventAt(editor, at, at, {}, 2));
    // A double click on the handle is reported, while a triple click (click count 3) is ignored.
    editor.mouseDoubleClick(mouseEventAt(editor, at, at, {}, 3));
    EXPECT_EQ(listener.calls, std::vector<std::string>{"double 7"});

    // Pixel (81, 51) inverts to x = 80 / 320 = 0.25 and y = 1 - 50 / 200 = 0.75, the values
    // expected below.
    juce::Point<float> const p(81.0f, 51.0f);
    editor.mouseDown(mouseEventAt(editor, p, p));
    listener.calls.clear();
    editor.mouseDoubleClick(mouseEventAt(editor, p, p, {}, 2));
    EXPECT_EQ(listener.calls, std::vector<std::string>{"backgroundDouble"});
    EXPECT_FLOAT_EQ(listener.lastPoint.x, 0.25f);
    EXPECT_FLOAT_EQ(listener.lastPoint.y, 0.75f);
}

TEST_F(CurveEditorTest, HitTestPicksTheNearestHandleAndTheFirstInMapOrderOnTies)
{
    // Handle 8 at 0.52 lands on pixel 167.4, so the integer centres are 161 for handle 7 and 167
    // for handle 8.
    editor.setHandle(8, circleAt(0.52f, 0.5f));
    auto const c7 = centreOf(7).toInt();
    auto const c8 = centreOf(8).toInt();
    EXPECT_EQ(editor.getHandleFromPoint(c7), 7);
    EXPECT_EQ(editor.getHandleFromPoint(c8), 8);
    // Pixel 173 lies 6 from handle 8 and 12 from handle 7, so the nearer handle wins.
    EXPECT_EQ(editor.getHandleFromPoint(c7 + juce::Point<int>(12, 0)), 8);
    EXPECT_EQ(editor.getHandleFromPoint(c7 - juce::Point<int>(12, 0)), 7);
    // Pixel 148 lies 13 from handle 7 while 149 (12 away) still hits, so the reach of a size-12
    // handle ends at 12 pixels.
    EXPECT_EQ(editor.getHandleFromPoint(c7 - juce::Point<int>(13, 0)), -1);

    // With both handles on the same spot, the tie goes to the first id in the editor's handle
    // order.
    editor.setHandle(8, circleAt(0.5f, 0.5f));
    EXPECT_EQ(editor.getHandleFromPoint(c7), editor.getHandleIds().front());
}

TEST_F(CurveEditorTest, DragEndIsReportedOnceEvenWhenTheHandleIsRemovedMidDrag)
{
    auto const at = centreOf(7);
    editor.mouseDown(mouseEventAt(editor, at, at));
    // Removing the handle between press and release must still lead to exactly one "start" and one
    // "end" line.
    editor.removeHandle(7);
    editor.mouseUp(mouseEventAt(editor, at, at));
    // A second, unpaired release must not report a second end.
    editor.mouseUp(mouseEventAt(editor, at, at));
    EXPECT_EQ(std::count(listener.calls.begin(), listener.calls.end(), "start 7"), 1);
    EXPECT_EQ(std::count(listener.calls.begin(), listener.calls.end(), "end 7"), 1);
}

TEST_F(CurveEditorTest, APressWhoseReleaseWentElsewhereIsClosedByTheNextPress)
{
    auto const at = centreOf(7);
    editor.mouseDown(mouseEventAt(editor, at, at));
    juce::Point<float> const corner(2.0f, 2.0f);
    // The new press ends the open gesture on handle 7 ("move 7", "end 7") before it takes focus
    // away and leads to a background click.
    editor.mouseDown(mouseEventAt(editor, corner, corner));
    editor.mouseUp(mouseEventAt(editor, corner, corner));
    EXPECT_EQ(listener.calls,
              (std::vector<std::string>{"focus 7", "start 7", "move 7", "end 7", "focus -1", "backgroundClick"}));
}

// Painting is checked on a snapshot, with the plot colours set on the component itself.
TEST(CurveEditorPaint, CurvesSpanTheWholeWidthAndShortCurvesAreSkipped)
{
    // Grid, frame and background are set to black, so any red, blue or green pixel can only come
    // from a curve.
    CurveEditor editor;
    editor.setSize(101, 51);
    editor.setColour(duvo::BaseTheme::curveBackgroundColourId, juce::Colours::black);
    editor.setColour(duvo::BaseTheme::curveGridColourId, juce::Colours::black);
    editor.setColour(duvo::BaseTheme::curveFrameColourId, juce::Colours::black);

    Curve::PointList line;
    line.add({0.4f, 0.5f});
    line.add({0.6f, 0.5f});
    // A flat red line between x 0.4 and 0.6. The red pixels expected at x 3 and x 97 show that a
    // curve is drawn across the full width.
    editor.setCurve(1, Curve(line, juce::Colours::red, juce::Colours::transparentBlack, 3.0f));
    Curve::PointList single;
    single.add({0.5f, 0.8f});
    // A one-point curve, which the painting is expected to skip entirely.
    editor.setCurve(2, Curve(single, juce::Colours::blue, juce::Colours::blue, 3.0f));
    Curve::PointList fillOnly;
    fillOnly.add({0.0f, 0.2f});
    fillOnly.add({1.0f, 0.2f});
    // Only a fill, between the line at 0.2 and a fill base of 0.
    Curve filled(fillOnly, juce::Colours::transparentBlack, juce::Colours::lime, 1.0f);
    filled.fillBase = 0.0f;
    editor.setCurve(3, filled);

    juce::Image const image = editor.createComponentSnapshot(editor.getLocalBounds());
    int const midY = static_cast<int>(editor.toPixelY(0.5f));
    // Pixels 3 and 97 lie outside the span of the red line's points and must still be red.
    for (int x : {3, 50, 97})
        EXPECT_EQ(image.getPixelAt(x, midY).getRed(), 255) << x;
    int const highY = static_cast<int>(editor.toPixelY(0.8f));
    // No blue where the one-point curve sits.
    EXPECT_EQ(image.getPixelAt(50, highY).getBlue(), 0);
    int const lowY = static_cast<int>(editor.toPixelY(0.1f));
    // Height 0.1 lies between the fill base and the line at 0.2, so it must be green.
    EXPECT_EQ(image.getPixelAt(50, lowY).getGreen(), 255);
    // Height 0.35 lies above the filled curve, so it must not be green.
    EXPECT_EQ(image.getPixelAt(50, static_cast<int>(editor.toPixelY(0.35f))).getGreen(), 0);

    // After removal, the curve is neither stored nor painted.
    editor.removeCurve(1);
    EXPECT_FALSE(editor.hasCurve(1));
    juce::Image const after = editor.createComponentSnapshot(editor.getLocalBounds());
    EXPECT_EQ(after.getPixelAt(50, midY).getRed(), 0);
}

TEST(CurveEditorPaint, HandlePathsFollowTheirShapeAndRotation)
{
    CurveEditor::Handle h;
    h.shape = 3;
    h.rotation = 0;
    // Shape 3 at rotation 0 spans 1 unit across and 0.5 down, and it covers a point just below the
    // origin.
    auto const down = h.getPath().getBounds();
    EXPECT_FLOAT_EQ(down.getWidth(), 1.0f);
    EXPECT_FLOAT_EQ(down.getHeight(), 0.5f);
    EXPECT_TRUE(h.getPath().contains(0.0f, 0.2f));
    h.rotation = 2;
    // Rotation 2 mirrors the shape across the x axis, so the same point reflected to negative y is
    // now covered.
    EXPECT_TRUE(h.getPath().contains(0.0f, -0.2f));
    h.rotation = 1;
    // Rotation 1 is a quarter turn, so the height becomes the full unit width.
    EXPECT_NEAR(h.getPath().getBounds().getHeight(), 1.0f, 1e-5f);
    h.shape = 9;
    // An unknown shape value yields an empty path.
    EXPECT_TRUE(h.getPath().isEmpty());
}

} // namespace

} // namespace curve_editor_test
