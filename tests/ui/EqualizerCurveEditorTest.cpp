/*
 * Drives EqualizerCurveEditor through its public calls and synthetic mouse and wheel events, with
 * Owner as the listener recording every notification in order. The agreement test builds a
 * RandomReverb with one output-equaliser band enabled. It reads the stored values back into an
 * editor band and compares the drawn curves with the engine's response at 30 columns. The fixture
 * tests set bands, then drag, scroll, click or resize, and check band values, handle positions,
 * which sum curves exist and the listener call sequence. The last test installs an owner-supplied
 * response function, then removes it and expects the built-in shape to return at once.
 */
#include "support/MouseEvents.h"
#include "core/MathEx.h"
#include "reverb/EqualizerParameters.h"
#include "reverb/FdnReverb.h"
#include "reverb/RandomReverb.h"
#include "reverb/ReverbParameterTable.h"
#include "ui/components/EqualizerCurveEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace equalizer_curve_editor_test
{

namespace
{

using duvo::CurveEditor;
using duvo::EqualizerCurveEditor;
using Band = EqualizerCurveEditor::BandDefinition;
using duvo::test::mouseEventAt;

// Fills every field the editor reads, so each test states only what it varies. The defaults are 0
// dB gain, slope 12, bandwidth 1 and channel mode 0, the mode the stereo test below uses.
Band makeBand(int type, float frequency, float gain = 0.0f, float slope = 12.0f, float bandwidth = 1.0f,
              int channelMode = 0)
{
    Band b;
    b.type = type;
    b.frequency = frequency;
    b.gain = gain;
    b.slope = slope;
    b.bandwidth = bandwidth;
    b.channelMode = channelMode;
    b.colour = juce::Colours::orange;
    return b;
}

// An owner in miniature: accepts what the editor proposes, records the calls.
struct Owner : EqualizerCurveEditor::Listener, CurveEditor::Listener
{
    // Each entry is "<event> <band id>", so tests can compare the exact order of changed, active,
    // begin and finish notifications.
    std::vector<std::string> calls;
    // Incremented on each gesture start and decremented on each finish, so zero after an
    // interaction means every begin was paired with a finish.
    int gestureDepth = 0;
    // The same pairing count for the base editor's handle drags.
    int dragDepth = 0;
    // Starts at -1 so a test can tell that no reset arrived, since band ids start at 0.
    int resets = -1;
    float requestedFrequency = 0.0f;
    float requestedGain = 0.0f;
    // One (solo, bypass) pair per mode request, in order, so a press and its release give two
    // entries.
    std::vector<std::pair<bool, bool>> modes;

    // The band reference is left untouched, so the proposed values stand.
    void bandDefinitionChanged(EqualizerCurveEditor*, int id, Band&) override
    {
        calls.push_back("changed " + std::to_string(id));
    }
    void resetBand(EqualizerCurveEditor*, int id) override { resets = id; }
    void activeBandChanged(EqualizerCurveEditor*, int id) override
    {
        calls.push_back("active " + std::to_string(id));
    }
    void newBandRequest(EqualizerCurveEditor*, float f, float g) override
    {
        requestedFrequency = f;
        requestedGain = g;
    }
    void bandModeChanged(EqualizerCurveEditor*, bool solo, bool bypass) override
    {
        modes.emplace_back(solo, bypass);
    }
    void bandGestureChange(bool starting, EqualizerCurveEditor*, int id) override
    {
        gestureDepth += starting ? 1 : -1;
        calls.push_back((starting ? "begin " : "finish ") + std::to_string(id));
    }
    void handleDragStarted(CurveEditor*, int, CurveEditor::Handle&) override { ++dragDepth; }
    void handleDragEnded(CurveEditor*, int, CurveEditor::Handle&) override { --dragDepth; }
};

// Reads one column of a drawn curve and maps its normalised y back to decibels through the
// editor's own gain mapping, so comparisons do not depend on plot height.
float drawnDecibels(EqualizerCurveEditor const& editor, int curveId, int column)
{
    return editor.gain(editor.getCurve(curveId).points[column].y);
}

// The engine's equaliser response for one band of the output equaliser, all other bands of both
// equalisers off; the editor's band is built from the values the engine actually holds.
struct EngineBand
{
    int type;       // band type of the editor
    int enableSlot; // slot of the band's enable in an equaliser block
    // Slot and value pairs in the order they are read back: frequency first, then gain for types 0
    // to 2, then bandwidth for type 1, and slope last.
    std::vector<std::pair<int, float>> values;
};

TEST(EqualizerCurveEditorAgreement, DrawnResponseMatchesTheEngineEqualiserWithinATenthOfADecibel)
{
    using Eq = duvo::audio::EqualizerParameters;
    // Slots are offsets inside an equaliser block, and adding a base selects the output or the
    // input block.
    constexpr int outputBase = duvo::audio::ReverbParameterTable::outputEqualizerBase;
    constexpr int inputBase = duvo::audio::ReverbParameterTable::inputEqualizerBase;
    // Each band type appears at the ends of the 20 Hz to 20 kHz span and at extreme slopes or
    // bandwidths, for example a 20 kHz low cut at 48 and a peak 0.1 wide.
    std::vector<EngineBand> const cases = {
        {3, Eq::lowCutEnableSlot, {{Eq::lowCutFrequencySlot, 20.0f}, {Eq::lowCutSlopeSlot, 3.0f}}},
        {3, Eq::lowCutEnableSlot, {{Eq::lowCutFrequencySlot, 20000.0f}, {Eq::lowCutSlopeSlot, 48.0f}}},
        {3, Eq::lowCutEnableSlot, {{Eq::lowCutFrequencySlot, 150.0f}, {Eq::lowCutSlopeSlot, 24.0f}}},
        {0,
         Eq::lowShelfEnableSlot,
         {{Eq::lowShelfFrequencySlot, 20.0f}, {Eq::lowShelfGainSlot, 12.0f}, {Eq::lowShelfSlopeSlot, 3.0f}}},
        {0,
         Eq::lowShelfEnableSlot,
         {{Eq::lowShelfFrequencySlot, 500.0f},
          {Eq::lowShelfGainSlot, -12.0f},
          {Eq::lowShelfSlopeSlot, 48.0f}}},
        {1,
         Eq::peakEnableSlot,
         {{Eq::peakFrequencySlot, 20.0f},
          {Eq::peakGainSlot, 12.0f},
          {Eq::peakBandwidthSlot, 0.1f},
          {Eq::peakSlopeSlot, 48.0f}}},
        {1,
         Eq::peakEnableSlot,
         {{Eq::peakFrequencySlot, 2000.0f},
          {Eq::peakGainSlot, -9.5f},
          {Eq::peakBandwidthSlot, 2.0f},
          {Eq::peakSlopeSlot, 12.0f}}},
        {1,
         Eq::peakEnableSlot,
         {{Eq::peakFrequencySlot, 20000.0f},
          {Eq::peakGainSlot, 6.0f},
          {Eq::peakBandwidthSlot, 4.0f},
          {Eq::peakSlopeSlot, 3.0f}}},
        {2,
         Eq::highShelfEnableSlot,
         {{Eq::highShelfFrequencySlot, 20000.0f},
          {Eq::highShelfGainSlot, -12.0f},
          {Eq::highShelfSlopeSlot, 24.0f}}},
        {2,
         Eq::highShelfEnableSlot,
         {{Eq::highShelfFrequencySlot, 3000.0f},
          {Eq::highShelfGainSlot, 7.5f},
          {Eq::highShelfSlopeSlot, 6.0f}}},
        {6, Eq::highCutEnableSlot, {{Eq::highCutFrequencySlot, 20.0f}, {Eq::highCutSlopeSlot, 48.0f}}},
        {6, Eq::highCutEnableSlot, {{Eq::highCutFrequencySlot, 19000.0f}, {Eq::highCutSlopeSlot, 3.0f}}},
    };
    // The plot's top frequency follows the sample rate under test: 22050 Hz at 44.1 kHz and 96000
    // Hz at 192 kHz.
    for (double const sampleRate : {44100.0, 192000.0})
    {
        for (auto const& c : cases)
        {
            // A fresh engine per case, so no band enabled by an earlier case remains.
            duvo::audio::RandomReverb engine;
            // Every band of both equalisers is switched off first, so the engine response contains
            // only the case's band.
            for (int slot : {Eq::lowCutEnableSlot, Eq::lowShelfEnableSlot, Eq::peakEnableSlot,
                             Eq::highShelfEnableSlot, Eq::highCutEnableSlot})
            {
                engine.setParameterValue(outputBase + slot, 0.0f, nullptr, false);
                engine.setParameterValue(inputBase + slot, 0.0f, nullptr, false);
            }
            engine.setParameterValue(outputBase + c.enableSlot, 1.0f, nullptr, false);
            for (auto const& [slot, value] : c.values)
                engine.setParameterValue(outputBase + slot, value, nullptr, false);

            Band band;
            band.type = c.type;
            // Values come back from the engine rather than from the table, so the editor's band
            // carries whatever the engine actually stored.
            band.frequency = engine.getParameterValue(outputBase + c.values[0].first);
            int next = 1;
            // next walks c.values in the order frequency, gain, bandwidth, slope, skipping what
            // the type lacks. For a low cut (type 3), index 0 is frequency and index 1 is slope.
            if (c.type == 0 || c.type == 1 || c.type == 2)
                band.gain =
                    engine.getParameterValue(outputBase + c.values[static_cast<std::size_t>(next++)].first);
            if (c.type == 1)
                band.bandwidth =
                    engine.getParameterValue(outputBase + c.values[static_cast<std::size_t>(next++)].first);
            band.slope =
                engine.getParameterValue(outputBase + c.values[static_cast<std::size_t>(next)].first);

            EqualizerCurveEditor editor;
            editor.setSize(600, 200);
            editor.setGainRange({-60.0f, 20.0f});
            editor.setFrequencyRange({20.0f, static_cast<float>(sampleRate / 2.0)});
            editor.setBand(0, band, false);

            std::vector<float> const& frequencies = editor.getCurveFrequencies();
            // One curve frequency per pixel column of the 600 px width.
            ASSERT_EQ(frequencies.size(), 600u);
            std::vector<float> probes;
            std::vector<int> columns;
            for (int k = 0; k < 30; ++k)
            {
                // Integer division spreads 30 probes over columns 0 to 599: k = 1 gives column 20,
                // k = 15 gives 309, and k = 29 gives 599.
                int const column = k * 599 / 29;
                columns.push_back(column);
                probes.push_back(frequencies[static_cast<std::size_t>(column)]);
            }
            auto const expected = engine.getEqFrequencyResponse(probes);
            float largestDb = 0.0f;
            for (std::size_t k = 0; k < probes.size(); ++k)
            {
                float const engineDb =
                    std::max(20.0f * std::log10(expected.getReadChannelPtr(0)[k]), -200.0f);
                largestDb = std::max(largestDb, std::fabs(engineDb));
                // Both the active band's curve and the mid sum curve (firstSumCurve + 3) are held
                // to the same engine value.
                for (int curveId :
                     {EqualizerCurveEditor::activeBandCurve, EqualizerCurveEditor::firstSumCurve + 3})
                    EXPECT_NEAR(drawnDecibels(editor, curveId, columns[k]), engineDb, 0.1f)
                        << "type " << c.type << " at " << probes[k] << " Hz, fs " << sampleRate;
            }
            // The band really acts somewhere in the plot, so the comparison is not between two flat lines.
            EXPECT_GT(largestDb, 1.0f) << "type " << c.type << " fs " << sampleRate;
        }
    }
}

// Each test gets a 401 × 201 editor with Owner attached, so (x - 1) / 400 and (y - 1) / 200 give
// the normalised axes used in the expected values.
struct EqualizerEditorTest : ::testing::Test
{
    EqualizerCurveEditor editor;
    Owner owner;

    void SetUp() override
    {
        editor.largeGainlessHandles = false;
        editor.setSize(401, 201);
        editor.addListener(&owner);
    }
    // Converts a handle's normalised position to pixels, which is where a synthetic press hits
    // that handle.
    juce::Point<float> centreOf(int id)
    {
        auto const h = editor.getHandle(id);
        return {editor.toPixelX(h.x), editor.toPixelY(h.y)};
    }
};

TEST_F(EqualizerEditorTest, FirstBandThatIsOnBecomesActiveAndEqualBandsAreIgnored)
{
    // A type-8 band is expected to stay inactive and to show no handle of positive size. Only the
    // type-1 band set next becomes active.
    editor.setBand(3, makeBand(8, 100.0f), true);
    EXPECT_EQ(editor.getActiveBand(), -1);
    EXPECT_FALSE(editor.getHandleIds().empty() == false && editor.getHandle(3).size > 0.0f);
    editor.setBand(2, makeBand(1, 1000.0f, 3.0f), true);
    EXPECT_EQ(editor.getActiveBand(), 2);
    // Change notifications come in the order the bands were set, and the activation follows the
    // second band's change.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"changed 3", "changed 2", "active 2"}));
    owner.calls.clear();
    // An identical band and a default Band on an unused id both count as no change, so nothing is
    // reported.
    editor.setBand(2, makeBand(1, 1000.0f, 3.0f), true);
    editor.setBand(9, Band{}, true);
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_EQ(editor.getBand(9), Band{});
}

TEST_F(EqualizerEditorTest, DraggingABandHandleSetsFrequencyAndGainByTheAxisMapping)
{
    editor.setGainRange({-12.0f, 12.0f});
    editor.setBand(0, makeBand(1, 1000.0f, 0.0f), true);
    auto const from = centreOf(0);
    auto const to = from + juce::Point<float>(40.0f, -30.0f);
    duvo::test::dragFromTo(editor, from, to);

    auto const band = editor.getBand(0);
    // The expected values use the fixture's mapping: a 1 px margin, 400 px across, 200 px up, with
    // y inverted.
    EXPECT_NEAR(band.frequency, editor.freq((to.x - 1.0f) / 400.0f), 1e-3f);
    EXPECT_NEAR(band.gain, editor.gain(1.0f - (to.y - 1.0f) / 200.0f), 1e-4f);
    // 40 pixels of 400 are a tenth of the three decades; 30 pixels of 200 are 15 % of 24 dB.
    EXPECT_NEAR(band.frequency, 1000.0f * std::pow(10.0f, 0.3f), 2.0f);
    EXPECT_NEAR(band.gain, 3.6f, 0.01f);
    // Both counters are back at zero and the editor is idle, so the drag was fully closed.
    EXPECT_EQ(owner.dragDepth, 0);
    EXPECT_EQ(editor.getMouseState(), CurveEditor::idle);
}

TEST_F(EqualizerEditorTest, DraggingAHighPassChangesOnlyItsFrequencyAndKeepsItsHeight)
{
    editor.setBand(0, makeBand(3, 100.0f), true);
    // A high-pass handle sits at normalised height 0.5.
    EXPECT_FLOAT_EQ(editor.getHandle(0).y, 0.5f);
    auto const from = centreOf(0);
    duvo::test::dragFromTo(editor, from, from + juce::Point<float>(20.0f, -60.0f));
    EXPECT_GT(editor.getBand(0).frequency, 100.0f);
    // The 60 px upward part of the drag leaves the gain at 0, and the handle keeps only the
    // vertical guide flag.
    EXPECT_FLOAT_EQ(editor.getBand(0).gain, 0.0f);
    EXPECT_FLOAT_EQ(editor.getHandle(0).y, 0.5f);
    EXPECT_EQ(editor.getHandle(0).flags, CurveEditor::Handle::verticalGuide);
}

TEST_F(EqualizerEditorTest, SlopeHandleDraggedOntoTheBandGivesAnInfiniteSlope)
{
    editor.setBand(0, makeBand(0, 200.0f, 6.0f, 12.0f), true);
    // The shelf must show a right slope handle for the drag to hit it.
    ASSERT_GT(editor.getHandle(EqualizerCurveEditor::rightSlopeHandle).size, 0.0f);
    auto const from = centreOf(EqualizerCurveEditor::rightSlopeHandle);
    // The target lies 20 px left of the band's own handle, past it, at the slope handle's height.
    auto const to = juce::Point<float>(centreOf(0).x - 20.0f, from.y);
    duvo::test::dragFromTo(editor, from, to);
    EXPECT_TRUE(std::isinf(editor.getBand(0).slope));
    // Left unclamped (no owner corrects it here), the band still draws as finite points.
    for (int id : {EqualizerCurveEditor::activeBandCurve, EqualizerCurveEditor::firstSumCurve + 3})
        for (auto const& p : editor.getCurve(id).points)
            ASSERT_TRUE(std::isfinite(p.y)) << id;
    (void)editor.createComponentSnapshot(editor.getLocalBounds());
}

TEST_F(EqualizerEditorTest, WheelChangesSlopeBandwidthOrGainByTypeAndModifiers)
{
    // Each case gives a band, the modifier keys and wheel deltas, and the slope, bandwidth and
    // gain expected afterwards.
    struct Case
    {
        Band band;
        juce::ModifierKeys mods;
        float dx, dy;
        float slope, bandwidth, gain;
    };
    auto const ctrl = juce::ModifierKeys(juce::ModifierKeys::ctrlModifier);
    auto const shift = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
    Band fixedShelf = makeBand(2, 5000.0f, 2.0f, 18.0f);
    fixedShelf.slopeFixed = true;
    // On a peak with no modifier, dy 1 takes the slope from 12 to 15 and dx 0.5 takes the
    // bandwidth from 1 to 1.5. With shift, dy 1 adds 1 dB of gain, and with ctrl, dy -1 takes the
    // slope from 12 to 6. On a low shelf, shift changes the slope instead of the gain. On a high
    // cut, dy -2 takes the slope from 24 to 12. A fixed-slope shelf keeps every value.
    std::vector<Case> const cases = {
        {makeBand(1, 1000.0f, 2.0f, 12.0f, 1.0f), {}, 0.5f, 1.0f, 15.0f, 1.5f, 2.0f},
        {makeBand(1, 1000.0f, 2.0f, 12.0f, 1.0f), shift, 0.0f, 1.0f, 12.0f, 1.0f, 3.0f},
        {makeBand(1, 1000.0f, 2.0f, 12.0f, 1.0f), ctrl, 0.0f, -1.0f, 6.0f, 1.0f, 2.0f},
        {makeBand(0, 300.0f, 2.0f, 12.0f), shift, 0.0f, 1.0f, 18.0f, 1.0f, 2.0f},
        {makeBand(6, 8000.0f, 0.0f, 24.0f), {}, 0.0f, -2.0f, 12.0f, 1.0f, 0.0f},
        {fixedShelf, {}, 0.0f, 1.0f, 18.0f, 1.0f, 2.0f},
    };
    for (auto const& c : cases)
    {
        // A fresh editor and owner per case, so one case's band and call log cannot reach the
        // next.
        EqualizerCurveEditor e;
        Owner o;
        e.addListener(&o);
        e.setBand(0, c.band, false);
        juce::MouseWheelDetails wheel{};
        wheel.deltaX = c.dx;
        wheel.deltaY = c.dy;
        e.mouseWheelMove(mouseEventAt(e, {10.0f, 10.0f}, {10.0f, 10.0f}, c.mods), wheel);
        auto const b = e.getBand(0);
        EXPECT_FLOAT_EQ(b.slope, c.slope) << "type " << c.band.type;
        EXPECT_FLOAT_EQ(b.bandwidth, c.bandwidth) << "type " << c.band.type;
        EXPECT_FLOAT_EQ(b.gain, c.gain) << "type " << c.band.type;
        ASSERT_GE(o.calls.size(), 3u);
        // The wheel gesture is expected from index 1 on, as begin, changed and finish for band 0.
        // This holds even for the fixed-slope shelf, whose values stay the same.
        EXPECT_EQ(o.calls[1], "begin 0");
        EXPECT_EQ(o.calls[2], "changed 0");
        EXPECT_EQ(o.calls[3], "finish 0");
        EXPECT_EQ(o.gestureDepth, 0);
    }
}

TEST_F(EqualizerEditorTest, DoubleClickResetsABandOrRequestsANewOne)
{
    editor.setBand(4, makeBand(1, 1000.0f, 3.0f), true);
    auto const at = centreOf(4);
    // A press and release come first, matching the events that precede a double click.
    editor.mouseDown(mouseEventAt(editor, at, at));
    editor.mouseUp(mouseEventAt(editor, at, at));
    editor.mouseDoubleClick(mouseEventAt(editor, at, at, {}, 2));
    // A double click on a band's handle asks the owner to reset that band.
    EXPECT_EQ(owner.resets, 4);

    // This point maps to x = (201 - 1) / 400 = 0.5 and y = 1 - (151 - 1) / 200 = 0.25, which is
    // empty plot.
    juce::Point<float> const empty(201.0f, 151.0f);
    editor.mouseDown(mouseEventAt(editor, empty, empty));
    editor.mouseUp(mouseEventAt(editor, empty, empty));
    editor.mouseDoubleClick(mouseEventAt(editor, empty, empty, {}, 2));
    // Half-way across the range is 20 × √1000 ≈ 632.5 Hz. A quarter of the height gives the
    // expected -5 dB under the editor's default gain range.
    EXPECT_NEAR(owner.requestedFrequency, 20.0f * std::sqrt(1000.0f), 0.05f);
    EXPECT_NEAR(owner.requestedGain, -5.0f, 1e-4f);
    // The request does not change the active band, and no handle drag was started.
    EXPECT_EQ(editor.getActiveBand(), 4);
    EXPECT_EQ(owner.dragDepth, 0);
}

TEST_F(EqualizerEditorTest, CtrlPressRequestsSoloAndReleaseRestoresIt)
{
    editor.setBand(0, makeBand(1, 1000.0f, 3.0f), true);
    auto const at = centreOf(0);
    auto const ctrl =
        juce::ModifierKeys(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    // Ctrl with the left button asks for solo on and bypass off in one request at press time.
    editor.mouseDown(mouseEventAt(editor, at, at, ctrl));
    ASSERT_EQ(owner.modes.size(), 1u);
    EXPECT_EQ(owner.modes[0], std::make_pair(true, false));
    // The owner solos the band as asked; the release asks for the state of the press.
    Band soloed = editor.getBand(0);
    soloed.solo = true;
    // The owner's answer arrives as an ordinary setBand.
    editor.setBand(0, soloed, false);
    editor.mouseUp(mouseEventAt(editor, at, at));
    ASSERT_EQ(owner.modes.size(), 2u);
    EXPECT_EQ(owner.modes[1], std::make_pair(false, false));
}

TEST_F(EqualizerEditorTest, CursorTextNamesTheFrequencyNoteGainAndSideValues)
{
    // Following these strings, 440 Hz is A4 and 27.5 Hz is A0. 27.0 Hz still shows A0, while 26.0
    // Hz and 0 Hz get no note name.
    EXPECT_EQ(editor.getFrequencyInfo(1000.0f), "1000.0 Hz (B5)");
    EXPECT_EQ(editor.getFrequencyInfo(27.5f), "27.5 Hz (A0)");
    EXPECT_EQ(editor.getFrequencyInfo(27.0f), "27.0 Hz (A0)");
    EXPECT_EQ(editor.getFrequencyInfo(26.0f), "26.0 Hz");
    EXPECT_EQ(editor.getFrequencyInfo(0.0f), "0.0 Hz");

    editor.setBand(0, makeBand(1, 440.0f, -3.25f, 12.0f, 1.5f), true);
    auto const at = centreOf(0);
    editor.mouseDown(mouseEventAt(editor, at, at));
    // The band handle's text joins the frequency info with the gain at one decimal, so -3.25 shows
    // as -3.2.
    EXPECT_EQ(editor.getCursorInfo(), "440.0 Hz (A4), -3.2 dB");
    editor.mouseUp(mouseEventAt(editor, at, at));
    auto const side = centreOf(EqualizerCurveEditor::rightBandwidthHandle);
    editor.mouseDown(mouseEventAt(editor, side, side));
    // A bandwidth handle's text shows only the bandwidth, with two decimals and "oct.".
    EXPECT_EQ(editor.getCursorInfo(), "1.50 oct.");
    editor.mouseUp(mouseEventAt(editor, side, side));
}

TEST_F(EqualizerEditorTest, GridHasDecadeLinesBelowTheTopFrequencyAndTwelveGainLines)
{
    EqualizerCurveEditor e;
    // Checked on a new editor with its default ranges, not on the fixture's editor.
    EXPECT_EQ(e.getXGridPositions().size(), 27u);
    EXPECT_NEAR(e.getXGridPositions().front(), 0.0f, 1e-6f);
    EXPECT_NEAR(e.getXGridPositions().back(), e.xpos(10000.0f), 1e-6f);
    EXPECT_EQ(e.getYGridPositions().size(), 12u);
}

// Two channels with a different band on each: the left view sees only the left band, the right view only
// the right band, the mid view half of each band's deviation, and nothing reaches the side view.
TEST_F(EqualizerEditorTest, ChannelModesGiveEachViewItsOwnSumCurve)
{
    editor.setGainRange({-24.0f, 24.0f});
    // Channel mode 3 puts the low shelf on the left view and mode 4 puts the high shelf on the
    // right view, as the expectations below require.
    Band left = makeBand(0, 200.0f, 9.0f, 12.0f, 1.0f, 3);
    Band right = makeBand(2, 4000.0f, -9.0f, 12.0f, 1.0f, 4);
    editor.setBand(0, left, true);
    editor.setBand(1, right, true);

    auto const& f = editor.getCurveFrequencies();
    auto const hl = EqualizerCurveEditor::evaluateBand(left, f);
    auto const hr = EqualizerCurveEditor::evaluateBand(right, f);
    ASSERT_TRUE(editor.hasCurve(EqualizerCurveEditor::firstSumCurve + 0));
    ASSERT_TRUE(editor.hasCurve(EqualizerCurveEditor::firstSumCurve + 1));
    // No band has mode 2 yet, so the side view has no curve.
    EXPECT_FALSE(editor.hasCurve(EqualizerCurveEditor::firstSumCurve + 2));
    ASSERT_TRUE(editor.hasCurve(EqualizerCurveEditor::firstSumCurve + 3));
    // hl and hr are linear magnitudes, so the mid value adds half of each linear deviation from 1
    // before converting. For example, with the left shelf at +9 dB (2.818) and the right at 0 dB,
    // 1 + 0.5 × 1.818 = 1.909, about +5.6 dB.
    for (int i = 0; i < static_cast<int>(f.size()); i += 25)
    {
        float const l = hl.getReadChannelPtr(0)[i];
        float const r = hr.getReadChannelPtr(0)[i];
        EXPECT_NEAR(drawnDecibels(editor, EqualizerCurveEditor::firstSumCurve + 0, i), 20.0f * std::log10(l),
                    1e-3f);
        EXPECT_NEAR(drawnDecibels(editor, EqualizerCurveEditor::firstSumCurve + 1, i), 20.0f * std::log10(r),
                    1e-3f);
        EXPECT_NEAR(drawnDecibels(editor, EqualizerCurveEditor::firstSumCurve + 3, i),
                    20.0f * std::log10(1.0f + 0.5f * (l - 1.0f) + 0.5f * (r - 1.0f)), 1e-3f);
    }

    // A side band reaches the side view (where the left and right bands add half their deviation) and not
    // the mid view; bypassed, it still shows the side view but no longer changes it.
    int const centre = static_cast<int>(std::lround(editor.xpos(1000.0f) * static_cast<float>(f.size())));
    float const l = hl.getReadChannelPtr(0)[centre];
    float const r = hr.getReadChannelPtr(0)[centre];
    float const sharedDb = 20.0f * std::log10(1.0f + 0.5f * (l - 1.0f) + 0.5f * (r - 1.0f));
    float const midBefore = drawnDecibels(editor, EqualizerCurveEditor::firstSumCurve + 3, centre);
    // Mode 2 places this +12 dB peak on the side view alone.
    Band side = makeBand(1, 1000.0f, 12.0f, 12.0f, 1.0f, 2);
    editor.setBand(2, side, true);
    // At 1000 Hz the side view must rise more than 11 dB of the peak's 12 above the shared left
    // and right contribution.
    EXPECT_GT(drawnDecibels(editor, EqualizerCurveEditor::firstSumCurve + 2, centre), sharedDb + 11.0f);
    EXPECT_NEAR(drawnDecibels(editor, EqualizerCurveEditor::firstSumCurve + 3, centre), midBefore, 1e-3f);
    side.bypass = true;
    editor.setBand(2, side, true);
    ASSERT_TRUE(editor.hasCurve(EqualizerCurveEditor::firstSumCurve + 2));
    // Bypassed, the side curve stays but falls back to the shared contribution.
    EXPECT_NEAR(drawnDecibels(editor, EqualizerCurveEditor::firstSumCurve + 2, centre), sharedDb, 1e-3f);
    EXPECT_NEAR(drawnDecibels(editor, EqualizerCurveEditor::firstSumCurve + 3, centre), midBefore, 1e-3f);

    // Solo removes every sum curve; the active band's curve shows the solo shape filled from the bottom.
    left.solo = true;
    editor.setBand(0, left, true);
    for (int v = 0; v < 4; ++v)
        EXPECT_FALSE(editor.hasCurve(EqualizerCurveEditor::firstSumCurve + v)) << v;
    auto const active = editor.getCurve(EqualizerCurveEditor::activeBandCurve);
    EXPECT_FLOAT_EQ(active.fillBase, 0.0f);
    EXPECT_NEAR(editor.gain(active.points[0].y), 0.0f, 0.05f);
}

TEST_F(EqualizerEditorTest, AStereoBandShowsOnlyTheMidCurve)
{
    // Channel mode 0 from makeBand is the stereo case.
    Band b = makeBand(1, 1000.0f, 6.0f);
    editor.setBand(0, b, true);
    EXPECT_FALSE(editor.hasCurve(EqualizerCurveEditor::firstSumCurve + 0));
    EXPECT_FALSE(editor.hasCurve(EqualizerCurveEditor::firstSumCurve + 1));
    EXPECT_FALSE(editor.hasCurve(EqualizerCurveEditor::firstSumCurve + 2));
    auto const mid = editor.getCurve(EqualizerCurveEditor::firstSumCurve + 3);
    auto const active = editor.getCurve(EqualizerCurveEditor::activeBandCurve);
    ASSERT_EQ(mid.points.size(), active.points.size());
    // Every 40th column of the mid curve has the same y as the active band's curve.
    for (int i = 0; i < mid.points.size(); i += 40)
        EXPECT_FLOAT_EQ(mid.points[i].y, active.points[i].y);
}

TEST_F(EqualizerEditorTest, ResponsesAreEvaluatedOncePerBandChangeAndFollowARangeChangeAtOnce)
{
    // Five peaks from 100 to 500 Hz are set first, and the baseline is taken after them so only
    // later work is counted.
    for (int id = 0; id < 5; ++id)
        editor.setBand(id, makeBand(1, 100.0f * static_cast<float>(id + 1), 3.0f), true);
    int const before = editor.getNumberOfBandEvaluations();
    editor.setBand(2, makeBand(1, 777.0f, -3.0f), true);
    // Changing one band evaluates only that band, not the other four.
    EXPECT_EQ(editor.getNumberOfBandEvaluations() - before, 1);

    Band recoloured = editor.getBand(3);
    recoloured.colour = juce::Colours::pink;
    editor.setBand(3, recoloured, true);
    (void)editor.createComponentSnapshot(editor.getLocalBounds());
    // A colour change and a repaint cause no evaluation.
    EXPECT_EQ(editor.getNumberOfBandEvaluations() - before, 1);

    // A new sample rate: the plot ends at the new Nyquist frequency with every band resampled at once.
    editor.setFrequencyRange({20.0f, 96000.0f});
    // The range change re-evaluates all five bands at once: 1 + 5 = 6 since the baseline.
    EXPECT_EQ(editor.getNumberOfBandEvaluations() - before, 6);
    auto const& f = editor.getCurveFrequencies();
    // For 20 Hz to 96 kHz, column i lies at 20 × 4800^(i / 401). The last column, 400, comes to
    // about 93990 Hz, one column short of 96 kHz.
    EXPECT_NEAR(f.back(), 20.0f * std::pow(4800.0f, 400.0f / 401.0f), 1.0f);
    // The handle's normalised x follows the new range without another setBand.
    EXPECT_NEAR(editor.getHandle(2).x, editor.xpos(777.0f), 1e-6f);
}

TEST_F(EqualizerEditorTest, ZeroWidthDrawsNothing)
{
    editor.setBand(0, makeBand(1, 1000.0f, 6.0f), true);
    // Resizing to zero width drops every sum curve and empties the active curve while the band is
    // still set.
    editor.setSize(0, 100);
    for (int v = 0; v < 4; ++v)
        EXPECT_FALSE(editor.hasCurve(EqualizerCurveEditor::firstSumCurve + v));
    EXPECT_EQ(editor.getCurve(EqualizerCurveEditor::activeBandCurve).points.size(), 0);
}

} // namespace

namespace
{

// The decay editor of the feedback network draws its shelves as the network realises them.
TEST(EqualizerCurveEditorResponse, OwnerSuppliedResponsesReplaceTheShapesAtOnce)
{
    EqualizerCurveEditor editor;
    // ±6.0206 dB is ±20·log10(2).
    editor.setGainRange({-6.0206f, 6.0206f});
    editor.setFrequencyRange({20.0f, 24000.0f});
    // toDecibel(2) ≈ 6.02 dB puts the shelf gain at the top of the range.
    Band shelf = makeBand(0, 250.0f, duvo::MathEx::toDecibel(2.0f), 18.0f);
    editor.setBand(0, shelf, false);
    double const fs = 48000.0;
    // Shelves (types 0 and 2) are drawn from the network's decay-shelf ratio. The gain goes back
    // to a linear 2 and is multiplied by 100, which is why the expected call below passes 200.
    // Other types fall back to evaluateBand.
    editor.setBandResponse(
        [fs](Band const& b, std::vector<float> const& f)
        {
            if (b.type == 0 || b.type == 2)
                return duvo::audio::FdnReverb::evaluateDecayShelfTimeRatio(
                    f, b.type == 2, b.frequency, duvo::MathEx::fromDecibel(b.gain) * 100.0f, fs);
            return EqualizerCurveEditor::evaluateBand(b, f);
        });
    auto const& f = editor.getCurveFrequencies();
    // Same network function and arguments as the lambda derives, so the curve is compared with the
    // network's shape, not the built-in one.
    auto const expected = duvo::audio::FdnReverb::evaluateDecayShelfTimeRatio(f, false, 250.0f, 200.0f, fs);
    for (int i = 0; i < static_cast<int>(f.size()); i += 16)
        EXPECT_NEAR(drawnDecibels(editor, EqualizerCurveEditor::activeBandCurve, i),
                    20.0f * std::log10(expected.getReadChannelPtr(0)[i]), 1e-3f);

    // An empty function restores the built-in shape immediately, with no further setBand.
    editor.setBandResponse({});
    auto const butterworth = EqualizerCurveEditor::evaluateBand(shelf, f);
    // Normalised x of 250 Hz times the column count, truncated.
    int const corner = static_cast<int>(editor.xpos(250.0f) * static_cast<float>(f.size()));
    EXPECT_NEAR(drawnDecibels(editor, EqualizerCurveEditor::activeBandCurve, corner),
                20.0f * std::log10(butterworth.getReadChannelPtr(0)[corner]), 1e-3f);
}

} // namespace

} // namespace equalizer_curve_editor_test
