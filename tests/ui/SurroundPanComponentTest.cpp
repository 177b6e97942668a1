/*
 * Drives the surround panner directly through its setters, through mouse events sent straight to
 * its handlers, and through pixel probes of its snapshots. `Recorder` logs every listener report
 * in order. `Mouse` builds JUCE mouse events and remembers the last press, so drags carry their
 * distance from it. `PannerFixture` gives the panner the large size and three probe colours, and
 * it converts normalised values to pixels and back for the top view and the elevation strip. The
 * tests cover speaker placement for each channel layout, clamping and notifications, handle drags,
 * gesture brackets, channel switching, static mode, linked panners and the close button.
 */
#include "ui/components/SurroundPanComponent.h"

#include "plugin/ProcessorWrapper.h"
#include "ui/BaseTheme.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <thread>

namespace surround_pan_component_test
{

namespace
{

using duvo::SurroundPanComponent;
using duvo::audio::AudioFormat;

// Distinct colours so every probe knows what it sees.
juce::Colour const kBackground{0xFF101010};
// The icon is pure red and the handle pure green, so a probe can tell them apart even through a
// translucent overlay.
juce::Colour const kIcon{0xFFFF0000};
juce::Colour const kHandle{0xFF00FF00};

// The sample rate is fixed at 48 kHz, since only the speaker layout matters to the panner.
AudioFormat formatOf(juce::AudioChannelSet const& set)
{
    return duvo::ProcessorWrapper::getFormatFromChannelSet(set, 48000.0);
}

// Everything the panner reports, in order.
struct Recorder : SurroundPanComponent::Listener
{
    // The last values are kept so that tests can compare what listeners heard with what
    // `getPanPosition` returns.
    void panChanged(SurroundPanComponent*, float x, float y, float z) override
    {
        note(panChanges, "pan");
        lastPan = {x, y, z};
    }
    void panChangeStarted(SurroundPanComponent*) override { note(panStarted, "panStarted"); }
    void panChangeEnded(SurroundPanComponent*) override { note(panEnded, "panEnded"); }
    void divergenceChanged(SurroundPanComponent*, float x, float y, float z) override
    {
        note(divergenceChanges, "divergence");
        lastDivergence = {x, y, z};
    }
    void divergenceChangeStarted(SurroundPanComponent*) override
    {
        note(divergenceStarted, "divergenceStarted");
    }
    void divergenceChangeEnded(SurroundPanComponent*) override { note(divergenceEnded, "divergenceEnded"); }
    // Channel-state reports are not counted. Only the last vector is kept, and the report is
    // logged.
    void panChannelStatesChanged(SurroundPanComponent*, std::vector<bool> const& states) override
    {
        lastStates = states;
        log.push_back("states");
    }
    void panComponentClicked(SurroundPanComponent*) override { log.push_back("clicked"); }
    void panComponentClosed(SurroundPanComponent*) override { log.push_back("closed"); }

    // Both the counter and the log are updated, so tests can check how many reports came and also
    // their order, as the reset test does.
    void note(int& counter, char const* what)
    {
        ++counter;
        log.push_back(what);
    }

    // Each counter starts at zero in a fresh fixture, and each `lastX` array reads zero until its
    // first report.
    int panChanges = 0, panStarted = 0, panEnded = 0;
    int divergenceChanges = 0, divergenceStarted = 0, divergenceEnded = 0;
    std::array<float, 3> lastPan{}, lastDivergence{};
    std::vector<bool> lastStates;
    std::vector<std::string> log;
};

// Sends mouse events straight to the panner's handlers.
struct Mouse
{
    // Holds a reference to the component. In `PannerFixture` it is declared after the panner, so
    // it is built after the panner and destroyed before it.
    explicit Mouse(juce::Component& c) : component(c) {}

    // Pressure is 1 and the stylus values are 0. The panner is both the event and the originating
    // component. The mouse-down position is the last press, and the drag flag is set whenever `p`
    // differs from that press.
    juce::MouseEvent event(juce::Point<int> p, juce::ModifierKeys mods, int clicks = 1) const
    {
        auto const now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods, 1.0f,
                                0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, down.toFloat(), now,
                                clicks, p != down);
    }
    // `down` is set first, so the press event carries its own point as the mouse-down position.
    void press(juce::Point<int> p, juce::ModifierKeys mods = {})
    {
        down = p;
        component.mouseDown(event(p, mods.withFlags(juce::ModifierKeys::leftButtonModifier)));
    }
    void drag(juce::Point<int> p, juce::ModifierKeys mods = {})
    {
        component.mouseDrag(event(p, mods.withFlags(juce::ModifierKeys::leftButtonModifier)));
    }
    // A release passes the modifiers as given, without the left-button flag that press and drag
    // add.
    void release(juce::Point<int> p, juce::ModifierKeys mods = {}) { component.mouseUp(event(p, mods)); }
    // The release comes at the press point, so the event is not flagged as dragged.
    void click(juce::Point<int> p, juce::ModifierKeys mods = {})
    {
        press(p, mods);
        release(p, mods);
    }

    juce::Component& component;
    juce::Point<int> down;
};

// A panner the size of the editor's large panner, in colours the probes can tell apart.
struct PannerFixture : ::testing::Test
{
    // The listener is registered here, so every report in every test reaches the recorder.
    PannerFixture()
    {
        panner.setColour(SurroundPanComponent::backgroundColourId, kBackground);
        panner.setColour(SurroundPanComponent::iconColourId, kIcon);
        panner.setColour(SurroundPanComponent::handleColourId, kHandle);
        panner.setBounds(0, 0, 528, 536);
        panner.addListener(&recorder);
    }

    // Renders the whole panner, including child components such as the close button, at scale 1.
    juce::Image snapshot() { return panner.createComponentSnapshot(panner.getLocalBounds(), true, 1.0f); }

    // Pixel centre of a normalised point in the drawing area of the top view or of the elevation strip.
    juce::Point<int> pixelOf(float x, float y, bool elevation = false) const
    {
        // The drawing area lies 6 pixels inside the top view, or 6 pixels inside the strip
        // vertically only. For an area starting at x 10 and 400 wide, x 0.5 maps to 10 + 0.75 x
        // 400 = 310. On the y axis, 1 is the top.
        auto const area =
            elevation ? panner.getElevationStripArea().reduced(0, 6) : panner.getPanArea().reduced(6);
        return {juce::roundToInt(static_cast<float>(area.getX()) +
                                 (x + 1.0f) / 2.0f * static_cast<float>(area.getWidth())),
                juce::roundToInt(static_cast<float>(area.getY()) +
                                 (1.0f - y) / 2.0f * static_cast<float>(area.getHeight()))};
    }

    // The normalised point of a pixel in the top view's drawing area.
    juce::Point<float> normalisedOf(juce::Point<int> p) const
    {
        // The inverse of `pixelOf` for the top view, without rounding. A round trip through both
        // therefore lands within half a pixel.
        auto const area = panner.getPanArea().reduced(6);
        return {2.0f * static_cast<float>(p.x - area.getX()) / static_cast<float>(area.getWidth()) - 1.0f,
                1.0f - 2.0f * static_cast<float>(p.y - area.getY()) / static_cast<float>(area.getHeight())};
    }

    SurroundPanComponent panner;
    Recorder recorder;
    Mouse mouse{panner};
};

// ---- speakers of every layout
// ------------------------------------------------------------------------------------

struct LayoutCase
{
    char const* name;
    juce::AudioChannelSet set;
};

// Printed as its name: a byte dump holds the name's address, and the registered test names would change
// from run to run.
void PrintTo(LayoutCase const& c, std::ostream* os)
{
    *os << c.name;
}

// Each `LayoutCase` runs the fixture once.
class PannerLayouts : public PannerFixture, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P(PannerLayouts, SpeakersSitWhereTheirDescriptionsPutThemAndLowFrequencySpeakersAreNotDrawn)
{
    auto const format = formatOf(GetParam().set);
    panner.setAudioFormat(format);
    // Handles out of the way of a speaker at the listener's place (an undefined channel sits there).
    panner.setPanPosition(0.9f, 0.9f, 0.0f, juce::dontSendNotification);
    panner.setDivergence(0.0f, 0.0f, 1.0f, juce::dontSendNotification);
    auto const image = snapshot();
    auto const area = panner.getPanArea();
    // The distance, in pixels, by which floor speakers stand outside the top view's edges.
    int const s = 8;
    // True when another speaker with `maxFrequency <= 0` sits at the same x and y. That speaker's
    // icon then covers the square, so the not-drawn check cannot apply.
    auto sharesSquareWithFullRangeSpeaker = [&format](int channel)
    {
        auto const& a = *format.speakerDescriptions[static_cast<std::size_t>(channel)];
        for (auto const& b : format.speakerDescriptions)
            if (b.get() != &a && b->maxFrequency <= 0.0f && b->x == a.x && b->y == a.y)
                return true;
        return false;
    };
    // Inside the top view the icon shows through the view's translucent white.
    auto showsIcon = [](juce::Colour c)
    { return c.getRed() > 200 && c.getGreen() < 100 && c.getBlue() < 100; };

    bool anyHeight = false;
    // The lowest z among all speakers; any speaker above it counts as raised.
    float floorZ = format.speakerDescriptions[0]->z;
    for (auto const& speaker : format.speakerDescriptions)
        floorZ = std::min(floorZ, speaker->z);
    for (int i = 0; i < format.getNumChannels(); ++i)
    {
        auto const& speaker = *format.speakerDescriptions[static_cast<std::size_t>(i)];
        // A layout has height when any speaker's z differs from the first speaker's.
        anyHeight = anyHeight || speaker.z != format.speakerDescriptions[0]->z;
        auto const rect = panner.getChannelRect(i);
        SCOPED_TRACE(speaker.abbreviation);
        // The speakers ring the top view s pixels outside its edges: x -1 on the left, 1 on the right, y 1 at
        // the top (front), -1 at the bottom, in proportion in between. Height speakers stand on a smaller
        // ring inside, at 0.7 of the distance, and are drawn smaller.
        bool const raised = speaker.z > floorZ;
        float const reach = raised ? 0.7f : 1.0f;
        // Floor squares are 2s = 16 pixels wide and raised squares 12.
        ASSERT_EQ(rect.getWidth(), raised ? 12 : 2 * s);
        // The ring is the area widened by s on each side. A floor speaker at x 1 lands at
        // area.getX() - 8 + (area.getWidth() + 16), which is 8 pixels past the right edge. A
        // raised one at x 1 lands at 0.85 of that widened width.
        float const expectedX =
            static_cast<float>(area.getX() - s) +
            (reach * speaker.x + 1.0f) / 2.0f * static_cast<float>(area.getWidth() + 2 * s);
        float const expectedY =
            static_cast<float>(area.getY() - s) +
            (1.0f - reach * speaker.y) / 2.0f * static_cast<float>(area.getHeight() + 2 * s);
        EXPECT_NEAR(rect.getCentreX(), expectedX, 1.0f);
        EXPECT_NEAR(rect.getCentreY(), expectedY, 1.0f);

        auto const pixel = image.getPixelAt(rect.getCentreX(), rect.getCentreY());
        // A speaker with `maxFrequency <= 0` is a full-range speaker drawn with its icon. A
        // positive value marks a low-frequency speaker.
        if (speaker.maxFrequency <= 0.0f)
        {
            EXPECT_TRUE(showsIcon(pixel)) << "speaker icon at the centre of its square";
        }
        else if (!sharesSquareWithFullRangeSpeaker(i))
        {
            EXPECT_EQ(pixel.getARGB(), kBackground.getARGB()) << "a low-frequency speaker is not drawn";
        }
    }

    // The strip exists only for layouts with height, and it brings three more handles.
    EXPECT_EQ(panner.hasElevationStrip(), anyHeight);
    EXPECT_EQ(panner.getHandles().size(), anyHeight ? 12u : 9u);
    if (anyHeight)
    {
        // The strip carries its position handle at z 0, in the middle.
        auto const strip = panner.getElevationStripArea();
        EXPECT_EQ(strip.getWidth(), 12);
        // The strip is 12 pixels wide, and its left edge is 32 pixels past the top view's right
        // edge.
        EXPECT_EQ(strip.getX() - area.getRight(), 32);
        auto const handle = pixelOf(0.0f, 0.0f, true);
        EXPECT_EQ(image.getPixelAt(handle.x, handle.y).getARGB(), kHandle.getARGB());
    }
}

// Test names come from each case's name, matching `PrintTo`, so they stay the same from run to
// run.
INSTANTIATE_TEST_SUITE_P(
    EveryAcceptedLayout, PannerLayouts,
    ::testing::Values(LayoutCase{"mono", juce::AudioChannelSet::mono()},
                      LayoutCase{"stereo", juce::AudioChannelSet::stereo()},
                      LayoutCase{"LCR", juce::AudioChannelSet::createLCR()},
                      LayoutCase{"LRS", juce::AudioChannelSet::createLRS()},
                      LayoutCase{"LCRS", juce::AudioChannelSet::createLCRS()},
                      LayoutCase{"quad", juce::AudioChannelSet::quadraphonic()},
                      LayoutCase{"pentagonal", juce::AudioChannelSet::pentagonal()},
                      LayoutCase{"hexagonal", juce::AudioChannelSet::hexagonal()},
                      LayoutCase{"octagonal", juce::AudioChannelSet::octagonal()},
                      LayoutCase{"s5_0", juce::AudioChannelSet::create5point0()},
                      LayoutCase{"s5_1", juce::AudioChannelSet::create5point1()},
                      LayoutCase{"s6_0", juce::AudioChannelSet::create6point0()},
                      LayoutCase{"s6_1", juce::AudioChannelSet::create6point1()},
                      LayoutCase{"s6_1Music", juce::AudioChannelSet::create6point1Music()},
                      LayoutCase{"s7_0", juce::AudioChannelSet::create7point0()},
                      LayoutCase{"s7_0SDDS", juce::AudioChannelSet::create7point0SDDS()},
                      LayoutCase{"s7_1", juce::AudioChannelSet::create7point1()},
                      LayoutCase{"s7_1SDDS", juce::AudioChannelSet::create7point1SDDS()},
                      LayoutCase{"s5_1_2", juce::AudioChannelSet::create5point1point2()},
                      LayoutCase{"s5_1_4", juce::AudioChannelSet::create5point1point4()},
                      LayoutCase{"s7_0_2", juce::AudioChannelSet::create7point0point2()},
                      LayoutCase{"s7_1_2", juce::AudioChannelSet::create7point1point2()},
                      LayoutCase{"s7_0_4", juce::AudioChannelSet::create7point0point4()},
                      LayoutCase{"s7_1_4", juce::AudioChannelSet::create7point1point4()},
                      LayoutCase{"s7_1_6", juce::AudioChannelSet::create7point1point6()}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(PannerFixture, EverySpeakerOfAnImmersiveLayoutCanBeToldApartAndSwitchedOnItsOwn)
{
    auto const format = formatOf(juce::AudioChannelSet::create7point1point4());
    panner.setAudioFormat(format);
    // Handles out of the way of the speakers.
    panner.setPanPosition(0.3f, 0.2f, 0.0f, juce::dontSendNotification);
    panner.setDivergence(0.0f, 0.0f, 0.0f, juce::dontSendNotification);
    std::vector<int> drawn;
    for (int i = 0; i < format.getNumChannels(); ++i)
        if (format.speakerDescriptions[static_cast<std::size_t>(i)]->maxFrequency <= 0.0f)
            drawn.push_back(i);
    // In 7.1.4, 11 of the 12 channels have `maxFrequency <= 0` and are drawn.
    ASSERT_EQ(drawn.size(), 11u);
    for (int i : drawn)
    {
        SCOPED_TRACE(format.speakerDescriptions[static_cast<std::size_t>(i)]->abbreviation);
        for (int j : drawn)
        {
            if (j != i)
            {
                // No two drawn squares overlap, so a click at a square's centre can hit only one
                // speaker.
                EXPECT_FALSE(panner.getChannelRect(i).intersects(panner.getChannelRect(j)))
                    << format.speakerDescriptions[static_cast<std::size_t>(j)]->abbreviation;
            }
        }
        // A click on the speaker switches that channel and no other.
        auto const before = panner.getChannelStates();
        // The expected states are built from those read just before the click, with only channel i
        // flipped. They are checked through the listener report.
        mouse.click(panner.getChannelRect(i).getCentre());
        auto expected = before;
        expected[static_cast<std::size_t>(i)] = !expected[static_cast<std::size_t>(i)];
        EXPECT_EQ(recorder.lastStates, expected);
    }
}

TEST_F(PannerFixture, TheSmallPannersElevationHandleIsDrawnWholeInsideTheFrame)
{
    // The editor's small panner: 48 x 48, static, over a layout with height speakers.
    panner.setStaticMode(true);
    // The static mode is set before the bounds and format.
    panner.setBounds(0, 0, 48, 48);
    panner.setAudioFormat(formatOf(juce::AudioChannelSet::create7point1point4()));
    ASSERT_TRUE(panner.hasElevationStrip());
    for (float const z : {-1.0f, 0.0f, 1.0f})
    {
        SCOPED_TRACE(z);
        panner.setPanPosition(0.0f, 0.0f, z, juce::dontSendNotification);
        auto const image = snapshot();
        juce::Point<int> centre;
        // The elevation position handle is the one that moves vertically only and is not a
        // divergence arrow. The translation of its transform is its centre. If none were found,
        // `centre` would stay at the origin.
        for (auto const& h : panner.getHandles())
            if (h.verticalOnly && !h.isDivergence)
                centre =
                    juce::Point<float>(h.transform.getTranslationX(), h.transform.getTranslationY()).toInt();
        // Every pixel of the 8 x 8 square shows the handle (within the rounding of its edges).
        for (int dy = -4; dy < 4; ++dy)
            for (int dx = -4; dx < 4; ++dx)
            {
                auto const pixel = image.getPixelAt(centre.x + dx, centre.y + dy);
                EXPECT_TRUE(pixel.getGreen() > 0xE0 && pixel.getRed() < 0x20 && pixel.getBlue() < 0x20)
                    << dx << ", " << dy << ": " << pixel.toDisplayString(false);
            }
    }
}

TEST_F(PannerFixture, AfterPanningToACornerEveryDivergenceArrowCanBeGrabbedWithoutAJump)
{
    panner.setAudioFormat(formatOf(juce::AudioChannelSet::create7point1point4()));
    juce::Point<float> const corners[] = {{1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}};
    for (auto const corner : corners)
    {
        // With z taken from `corner.x`, the elevation goes to 1 on two corners and to -1 on the
        // other two.
        float const z = corner.x; // the elevation at its top or bottom too
        for (std::size_t i = 0; i < panner.getHandles().size(); ++i)
        {
            // The values are reset before each handle because the previous round's drag narrowed
            // the divergence. The handle is then read after the setters, so it reflects the values
            // just set.
            panner.setPanPosition(corner.x, corner.y, z, juce::dontSendNotification);
            panner.setDivergence(1.0f, 1.0f, 1.0f, juce::dontSendNotification);
            auto const& handle = panner.getHandles()[i];
            if (!handle.isDivergence)
                continue;
            SCOPED_TRACE(corner.toString() + ", arrow " + juce::String(static_cast<int>(i)));
            juce::Point<float> const centre(handle.transform.getTranslationX(),
                                            handle.transform.getTranslationY());
            // Even with the position at a corner, each arrow is shown at least 6 pixels inside the
            // component.
            ASSERT_TRUE(panner.getLocalBounds().reduced(6).toFloat().contains(centre))
                << "shown at " << centre.toString();
            // The arrow's point of reference lies on its flat side: it is drawn within a few pixels of it.
            auto const image = snapshot();
            bool drawn = false;
            // Looks for any handle-coloured pixel within a 9 x 9 window around the arrow's
            // reference point.
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx)
                    drawn = drawn ||
                            image.getPixelAt(juce::roundToInt(centre.x) + dx, juce::roundToInt(centre.y) + dy)
                                    .getARGB() == kHandle.getARGB();
            EXPECT_TRUE(drawn);

            // Grabbed there and moved 4 pixels towards the position handle of its view, it narrows its
            // divergence a little: the value follows the mouse from where it was, not from where the arrow is
            // shown.
            juce::Point<float> position;
            // The position handle of the same view is the one with the same `verticalOnly` flag
            // that is not a divergence arrow.
            for (auto const& other : panner.getHandles())
                if (!other.isDivergence && other.verticalOnly == handle.verticalOnly)
                    position = {other.transform.getTranslationX(), other.transform.getTranslationY()};
            auto const from = centre.roundToInt();
            auto const inwards = position - from.toFloat();
            // The direction is scaled to 4 pixels, with `max(1)` guarding a zero length. An inward
            // vector of (30, 40), 50 long, gives (2.4, 3.2), rounded to (2, 3).
            auto const step = (inwards / std::max(1.0f, inwards.getDistanceFromOrigin()) * 4.0f).roundToInt();
            int const starts = recorder.divergenceStarted;
            mouse.press(from);
            // The press must start a divergence gesture, which shows that the arrow is hit where
            // it is drawn.
            ASSERT_EQ(recorder.divergenceStarted, starts + 1);
            mouse.drag(from + step);
            mouse.release(from + step);
            auto const d = panner.getDivergence();
            // Between 0.9 and 1, the value has moved a little from 1 and has not jumped to
            // wherever the drawn arrow sits.
            float const narrowest = std::min({d[0], d[1], d[2]});
            EXPECT_LT(narrowest, 1.0f);
            EXPECT_GT(narrowest, 0.9f);
        }
    }
}

// ---- values, clamping and notifications
// --------------------------------------------------------------------------

TEST_F(PannerFixture, ValuesAreClampedToTheParameterRangesAndReportedOnceAsStored)
{
    // The second, identical call is not reported. x 1.5 is clamped to 1 and z -3 to -1, and y
    // stays -0.25.
    panner.setPanPosition(1.5f, -0.25f, -3.0f, juce::sendNotification);
    panner.setPanPosition(1.5f, -0.25f, -3.0f, juce::sendNotification);
    EXPECT_EQ(recorder.panChanges, 1);
    EXPECT_EQ(panner.getPanPosition(), (std::array<float, 3>{1.0f, -0.25f, -1.0f}));
    EXPECT_EQ(recorder.lastPan, panner.getPanPosition());

    panner.setDivergence(1.4f, -0.5f, 0.5f, juce::sendNotification);
    EXPECT_EQ(panner.getDivergence(), (std::array<float, 3>{1.0f, 0.0f, 0.5f}));
    EXPECT_EQ(recorder.lastDivergence, panner.getDivergence())
        << "listeners never hear an out-of-range value";

    // Non-finite components keep their value; the finite ones still land.
    panner.setPanPosition(std::nanf(""), 0.5f, INFINITY, juce::sendNotification);
    EXPECT_EQ(panner.getPanPosition(), (std::array<float, 3>{1.0f, 0.5f, -1.0f}));

    // A change without notification adds no report.
    panner.setPanPosition(0.0f, 0.0f, 0.0f, juce::dontSendNotification);
    EXPECT_EQ(recorder.panChanges, 2);
}

TEST_F(PannerFixture, NewFormatSwitchesTheLowFrequencyChannelOffAndKeepsTheOtherStates)
{
    panner.setAudioFormat(formatOf(juce::AudioChannelSet::stereo()));
    // Stereo states are set as L off and R on.
    panner.setChannelStates({false, true});
    panner.setAudioFormat(formatOf(juce::AudioChannelSet::create5point1()));
    // L, R, C, LFE, LS, RS
    EXPECT_EQ(panner.getChannelStates(), (std::vector<bool>{false, true, true, false, true, true}));
    EXPECT_FALSE(panner.hasElevationStrip());
    // 5.1 has no height speakers, so there is no strip and the handles stay at 9.
    EXPECT_EQ(panner.getHandles().size(), 9u);
}

TEST_F(PannerFixture, FormatFromAnotherThreadIsAppliedOnTheMessageThread)
{
    panner.setAudioFormat(formatOf(juce::AudioChannelSet::stereo()));
    // Sets the format from a plain thread that is not the message thread.
    std::thread host([this]
                     { panner.setAudioFormat(formatOf(juce::AudioChannelSet::create7point1point4())); });
    host.join();
    EXPECT_EQ(panner.getAudioFormat().getNumChannels(), 2) << "nothing changes off the message thread";
    // Painting in between still sees one consistent layout.
    auto const image = snapshot();
    // The snapshot is taken before the message loop runs, so it still paints channel 1 of the
    // stereo layout, with its icon at the square's centre.
    EXPECT_EQ(image.getPixelAt(panner.getChannelRect(1).getCentreX(), panner.getChannelRect(1).getCentreY())
                  .getARGB(),
              kIcon.getARGB());

    // The message loop is pumped until the 12-channel format is applied.
    ASSERT_TRUE(duvo::testing::runMessageLoopUntil(
        [this] { return panner.getAudioFormat().getNumChannels() == 12; }));
    EXPECT_TRUE(panner.hasElevationStrip());
    EXPECT_EQ(panner.getChannelStates().size(), 12u);
}

// The count is read after the first paint, so the initial recolouring is excluded. Repainting and
// resizing must not add to it.
TEST_F(PannerFixture, SpeakerDrawingsAreRecolouredOncePerColourNotPerPaint)
{
    panner.setAudioFormat(formatOf(juce::AudioChannelSet::create7point1point4()));
    snapshot();
    int const afterFirstPaint = panner.getIconRecolourCount();
    for (int i = 0; i < 5; ++i)
        snapshot();
    panner.setBounds(0, 0, 400, 300);
    snapshot();
    EXPECT_EQ(panner.getIconRecolourCount(), afterFirstPaint);

    // A new icon colour must trigger a recolour, show up on the next paint, and then stay cached.
    panner.setColour(SurroundPanComponent::iconColourId, juce::Colours::blue);
    auto const image = snapshot();
    auto const c = panner.getChannelRect(0).getCentre();
    EXPECT_EQ(image.getPixelAt(c.x, c.y).getARGB(), juce::Colours::blue.getARGB());
    EXPECT_GT(panner.getIconRecolourCount(), afterFirstPaint);
    int const afterNewColour = panner.getIconRecolourCount();
    snapshot();
    EXPECT_EQ(panner.getIconRecolourCount(), afterNewColour);
}

// A LookAndFeel_V4 is given the two BaseTheme colours. The panner's background and selected-frame
// colours follow them, the handle colour set on the panner itself stays red, and the close
// button's on-colour follows the highlight.
TEST(SurroundPanColours, DerivedColoursFollowTheThemeAndOwnColoursStay)
{
    juce::LookAndFeel_V4 theme;
    theme.setColour(duvo::BaseTheme::backgroundColourId, juce::Colour(0xFF203040));
    theme.setColour(duvo::BaseTheme::highlightColourId, juce::Colour(0xFF00A0FF));
    SurroundPanComponent panner;
    panner.setColour(SurroundPanComponent::handleColourId, juce::Colours::red);
    panner.setLookAndFeel(&theme);
    EXPECT_EQ(panner.findColour(SurroundPanComponent::backgroundColourId), juce::Colour(0xFF203040));
    EXPECT_EQ(panner.findColour(SurroundPanComponent::selectedFrameColourId), juce::Colour(0xFF00A0FF));
    EXPECT_EQ(panner.findColour(SurroundPanComponent::handleColourId), juce::Colours::red);
    EXPECT_EQ(panner.getCloseButton().findColour(juce::TextButton::buttonOnColourId),
              juce::Colour(0xFF00A0FF));
    // Detaches the theme before the test ends.
    panner.setLookAndFeel(nullptr);
}

// ---- handles and drags
// ---------------------------------------------------------------------------------------------

TEST_F(PannerFixture, HandlesAreDrawnWhereTheValuesPutThem)
{
    panner.setAudioFormat(formatOf(juce::AudioChannelSet::create7point1point4()));
    panner.setPanPosition(0.5f, -0.25f, 0.4f, juce::dontSendNotification);
    panner.setDivergence(0.3f, 0.6f, 0.2f, juce::dontSendNotification);
    auto const image = snapshot();
    auto colourAt = [&image](juce::Point<int> p) { return image.getPixelAt(p.x, p.y).getARGB(); };

    // The position handle sits at its value in the top view, and the elevation handle at z 0.4 in
    // the strip.
    EXPECT_EQ(colourAt(pixelOf(0.5f, -0.25f)), kHandle.getARGB());
    EXPECT_EQ(colourAt(pixelOf(0.0f, 0.4f, true)), kHandle.getARGB());
    // The arrows sit 0.03 + 0.97 x divergence outside the position; probe a point inside each triangle, a
    // third of the radius towards its tip.
    float const dx = 0.03f + 0.97f * 0.3f;
    float const dy = 0.03f + 0.97f * 0.6f;
    auto const right = pixelOf(0.5f + dx, -0.25f) + juce::Point<int>(2, 0);
    auto const left = pixelOf(0.5f - dx, -0.25f) - juce::Point<int>(2, 0);
    auto const front = pixelOf(0.5f, -0.25f + dy) - juce::Point<int>(0, 2);
    auto const back = pixelOf(0.5f, -0.25f - dy) + juce::Point<int>(0, 2);
    for (auto const p : {right, left, front, back})
        EXPECT_EQ(colourAt(p), kHandle.getARGB()) << p.toString();
    // Between position and arrow lies the divergence range, not a handle.
    EXPECT_NE(colourAt(pixelOf(0.5f + dx / 2.0f, -0.25f)), kHandle.getARGB());
    // Here dz = 0.03 + 0.194 = 0.224. The upper elevation arrow is probed 2 pixels above its
    // point.
    float const dz = 0.03f + 0.97f * 0.2f;
    EXPECT_EQ(colourAt(pixelOf(0.0f, 0.4f + dz, true) - juce::Point<int>(0, 2)), kHandle.getARGB());
}

TEST_F(PannerFixture, DraggingThePositionHandleSetsXAndYFromThePixel)
{
    // 5.1 has no strip, and the press at the centre grabs the position handle.
    panner.setAudioFormat(formatOf(juce::AudioChannelSet::create5point1()));
    mouse.press(pixelOf(0.0f, 0.0f));
    ASSERT_EQ(recorder.panStarted, 1);
    for (auto const target :
         {juce::Point<int>(100, 400), juce::Point<int>(333, 120), juce::Point<int>(260, 290)})
    {
        mouse.drag(target);
        auto const expected = normalisedOf(target);
        // Each drag sets x and y exactly to the pixel's normalised value, with no offset from
        // where the handle was grabbed.
        EXPECT_NEAR(panner.getPanPosition()[0], expected.x, 1e-5f);
        EXPECT_NEAR(panner.getPanPosition()[1], expected.y, 1e-5f);
        EXPECT_EQ(recorder.lastPan, panner.getPanPosition());
    }
    mouse.release({260, 290});
    EXPECT_EQ(recorder.panEnded, 1);

    // Round trip: the handle is found again where the values put it.
    mouse.press(pixelOf(panner.getPanPosition()[0], panner.getPanPosition()[1]));
    EXPECT_EQ(recorder.panStarted, 2);
    mouse.release(mouse.down);
}

TEST_F(PannerFixture, DraggingThePositionPastTheEdgeStopsAtOneAndNarrowsTheDivergence)
{
    // The x divergence starts at 0.8.
    panner.setDivergence(0.8f, 1.0f, 1.0f, juce::dontSendNotification);
    mouse.press(pixelOf(0.0f, 0.0f));
    auto const area = panner.getPanArea().reduced(6);
    // nx = 1.6: 0.5 beyond the narrowing start at 1.1.
    int const x = area.getX() + juce::roundToInt(1.3f * static_cast<float>(area.getWidth()));
    mouse.drag({x, pixelOf(0.0f, 0.0f).y});
    // The expectation uses the rounded pixel's own value rather than exactly 1.6. Here x is held
    // at 1, and the excess 1.6 - 1.1 = 0.5 narrows 0.8 to about 0.3.
    float const nx = normalisedOf({x, 0}).x;
    EXPECT_FLOAT_EQ(panner.getPanPosition()[0], 1.0f);
    EXPECT_NEAR(panner.getDivergence()[0], 0.8f - (nx - 1.1f), 1e-5f);
    EXPECT_FLOAT_EQ(recorder.lastPan[0], 1.0f);

    // Far beyond: the narrowing is at most 1, and the reported divergence stays in range.
    mouse.drag({x + 2000, pixelOf(0.0f, 0.0f).y});
    EXPECT_FLOAT_EQ(panner.getDivergence()[0], 0.0f);
    EXPECT_FLOAT_EQ(recorder.lastDivergence[0], 0.0f);
    mouse.release({x + 2000, 10});
    EXPECT_EQ(recorder.panStarted, 1);
    EXPECT_EQ(recorder.panEnded, 1);
    // The narrowing stays inside the position drag's own gesture; no divergence gesture starts.
    EXPECT_EQ(recorder.divergenceStarted, 0) << "the position drag narrows inside its own gesture";
}

TEST_F(PannerFixture, DivergenceArrowsFollowTheDragAndReportOnlyValuesInRange)
{
    panner.setPanPosition(-0.2f, 0.1f, 0.0f, juce::dontSendNotification);
    panner.setDivergence(0.5f, 0.5f, 1.0f, juce::dontSendNotification);
    // The offset is 0.03 + 0.485 = 0.515, so the right arrow sits at x 0.315.
    float const offset = 0.03f + 0.97f * 0.5f;
    // Right arrow.
    mouse.press(pixelOf(-0.2f + offset, 0.1f));
    ASSERT_EQ(recorder.divergenceStarted, 1);
    juce::Point<int> const target{380, 200};
    mouse.drag(target);
    float const nx = normalisedOf(target).x;
    // The inverse of the offset formula: divergence = (nx - x - 0.03) / 0.97.
    EXPECT_NEAR(panner.getDivergence()[0], (nx - (-0.2f) - 0.03f) / 0.97f, 1e-5f);
    EXPECT_FLOAT_EQ(panner.getDivergence()[1], 0.5f) << "the other components stay";
    // Past the view the divergence is 1, also as reported.
    mouse.drag({600, 200});
    EXPECT_FLOAT_EQ(panner.getDivergence()[0], 1.0f);
    EXPECT_FLOAT_EQ(recorder.lastDivergence[0], 1.0f);
    mouse.release({600, 200});
    EXPECT_EQ(recorder.divergenceEnded, 1);
    EXPECT_EQ(recorder.panStarted, 0);

    // Front-left arrow moves both axes.
    panner.setDivergence(0.5f, 0.5f, 1.0f, juce::dontSendNotification);
    // With the x and y divergence reset to 0.5, the front-left arrow sits at (-0.715, 0.615).
    mouse.press(pixelOf(-0.2f - offset, 0.1f + offset));
    ASSERT_EQ(recorder.divergenceStarted, 2);
    auto const fl = pixelOf(-0.6f, 0.4f);
    mouse.drag(fl);
    auto const n = normalisedOf(fl);
    // The drag to (-0.6, 0.4) gives about (0.4 - 0.03) / 0.97 = 0.381 for x, and (0.3 - 0.03) /
    // 0.97 = 0.278 for y.
    EXPECT_NEAR(panner.getDivergence()[0], (-0.2f - n.x - 0.03f) / 0.97f, 1e-5f);
    EXPECT_NEAR(panner.getDivergence()[1], (n.y - 0.1f - 0.03f) / 0.97f, 1e-5f);
    mouse.release(fl);
}

TEST_F(PannerFixture, ElevationHandlesSetZAndItsDivergence)
{
    panner.setAudioFormat(formatOf(juce::AudioChannelSet::create7point1point4()));
    panner.setPanPosition(0.3f, 0.3f, 0.0f, juce::dontSendNotification);
    mouse.press(pixelOf(0.0f, 0.0f, true));
    ASSERT_EQ(recorder.panStarted, 1);
    auto const up = pixelOf(0.0f, 0.5f, true);
    // The 40-pixel sideways offset is ignored, so only the vertical distance sets z.
    mouse.drag(up + juce::Point<int>(40, 0));
    EXPECT_NEAR(panner.getPanPosition()[2], 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(panner.getPanPosition()[0], 0.3f) << "the strip moves z only";
    mouse.release(up);

    float const z = panner.getPanPosition()[2];
    panner.setDivergence(1.0f, 1.0f, 0.2f, juce::dontSendNotification);
    // The lower elevation arrow sits at z - 0.224, and the press lands 2 pixels below its point.
    mouse.press(pixelOf(0.0f, z - 0.03f - 0.97f * 0.2f, true) + juce::Point<int>(0, 2));
    ASSERT_EQ(recorder.divergenceStarted, 1);
    mouse.drag(pixelOf(0.0f, -0.5f, true));
    // With z about 0.5, the expected value is (0.5 + 0.5 - 0.03) / 0.97, close to 1.
    EXPECT_NEAR(panner.getDivergence()[2], (z - (-0.5f) - 0.03f) / 0.97f, 0.01f);
    mouse.release(pixelOf(0.0f, -0.5f, true));
    EXPECT_EQ(recorder.divergenceEnded, 1);
}

TEST_F(PannerFixture, ShiftDragWaitsForADirectionThenMovesAlongOneAxis)
{
    auto const start = pixelOf(0.0f, 0.0f);
    mouse.press(start, juce::ModifierKeys::shiftModifier);
    // Offsets of (4, 2) and (5, 0) are both within 5 pixels of the press.
    mouse.drag(start + juce::Point<int>(4, 2));
    mouse.drag(start + juce::Point<int>(5, 0));
    EXPECT_EQ(recorder.panChanges, 0) << "nothing moves within 5 pixels";
    // The first offset past 5 pixels, (6, 1), is mostly horizontal, so it fixes the axis.
    mouse.drag(start + juce::Point<int>(6, 1)); // chooses horizontal, moves nothing
    EXPECT_EQ(recorder.panChanges, 0);
    // The move is 70 pixels down, more than the 60 across, but the horizontal axis already chosen
    // keeps y at 0 and applies only the 60.
    mouse.drag(start + juce::Point<int>(60, 70));
    EXPECT_NEAR(panner.getPanPosition()[0], normalisedOf(start + juce::Point<int>(60, 0)).x, 1e-5f);
    EXPECT_FLOAT_EQ(panner.getPanPosition()[1], 0.0f);
    mouse.release(start + juce::Point<int>(60, 70));
}

// ---- gestures
// ---------------------------------------------------------------------------------------------------

TEST_F(PannerFixture, EveryDragIsOneBalancedGestureWhereverItEnds)
{
    panner.setAudioFormat(formatOf(juce::AudioChannelSet::create7point1point4()));
    auto const centre = pixelOf(0.0f, 0.0f);

    // Released far outside the component.
    mouse.press(centre);
    // The release far outside is clamped to the corner (-1, -1), inside one start/end pair.
    mouse.drag({-300, 900});
    mouse.release({-300, 900});
    EXPECT_EQ(recorder.panStarted, 1);
    EXPECT_EQ(recorder.panEnded, 1);
    EXPECT_EQ(panner.getPanPosition()[0], -1.0f);
    EXPECT_EQ(panner.getPanPosition()[1], -1.0f);

    // A second release (or one after a press the panner ignored) ends nothing more.
    mouse.release({0, 0});
    // While disabled, the press is ignored, so the drag and release that follow must neither move
    // the value nor end a gesture.
    panner.setEnabled(false);
    mouse.press(pixelOf(-1.0f, -1.0f));
    mouse.drag(centre);
    mouse.release(centre);
    panner.setEnabled(true);
    EXPECT_EQ(recorder.panEnded, 1);
    EXPECT_EQ(panner.getPanPosition()[0], -1.0f) << "a drag after an ignored press moves nothing";

    // Hidden, disabled or given a new layout in the middle of a drag: the gesture ends at once, exactly once.
    std::vector<std::function<void()>> const interruptions{
        [this] { panner.setVisible(false); },
        [this] { panner.setEnabled(false); },
        [this] { panner.setAudioFormat(formatOf(juce::AudioChannelSet::stereo())); },
        [this] { panner.setStaticMode(true); },
    };
    // Counts the gestures started so far, which is one from the drag above.
    int expected = 1;
    for (auto const& interrupt : interruptions)
    {
        panner.setVisible(true);
        panner.setEnabled(true);
        // The press lands on the position handle wherever the previous round left it.
        mouse.press(pixelOf(panner.getPanPosition()[0], panner.getPanPosition()[1]));
        ASSERT_EQ(recorder.panStarted, ++expected);
        // The interruption must send the end report at once. The later drag and release must
        // neither end the gesture again nor move the value.
        interrupt();
        EXPECT_EQ(recorder.panEnded, expected);
        auto const before = panner.getPanPosition();
        mouse.drag(centre);
        mouse.release(centre);
        EXPECT_EQ(recorder.panEnded, expected);
        EXPECT_EQ(panner.getPanPosition(), before);
    }
}

TEST_F(PannerFixture, ResetBracketsBothKindsAndResetsTheAreaItHits)
{
    panner.setAudioFormat(formatOf(juce::AudioChannelSet::create7point1point4()));
    panner.setPanPosition(0.5f, 0.5f, 0.5f, juce::dontSendNotification);
    panner.setDivergence(0.2f, 0.2f, 0.2f, juce::dontSendNotification);

    // An Alt click at (-0.7, 0.7) hits the top view. It resets x and y to 0 and their divergence
    // to 1, and leaves z and the z divergence alone. Both gestures start, both report and then
    // both end, in that order.
    mouse.click(pixelOf(-0.7f, 0.7f), juce::ModifierKeys::altModifier);
    EXPECT_EQ(panner.getPanPosition(), (std::array<float, 3>{0.0f, 0.0f, 0.5f}));
    EXPECT_EQ(panner.getDivergence(), (std::array<float, 3>{1.0f, 1.0f, 0.2f}));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"panStarted", "divergenceStarted", "pan", "divergence",
                                                      "panEnded", "divergenceEnded"}));

    recorder.log.clear();
    auto const strip = pixelOf(0.0f, -0.8f, true);
    // A double-click on the strip at z -0.8 resets z to 0 and the z divergence to 1, bracketed by
    // the first start and the last end.
    panner.mouseDoubleClick(mouse.event(strip, {}, 2));
    EXPECT_EQ(panner.getPanPosition(), (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(panner.getDivergence(), (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(recorder.log.front(), "panStarted");
    EXPECT_EQ(recorder.log.back(), "divergenceEnded");
}

TEST_F(PannerFixture, SpeakerClicksSwitchChannels)
{
    panner.setAudioFormat(formatOf(juce::AudioChannelSet::create5point1()));
    auto const speaker = [this](int channel) { return panner.getChannelRect(channel).getCentre(); };
    using S = std::vector<bool>;

    // All channels but LFE start on, so a click on L switches it off.
    mouse.click(speaker(0));
    EXPECT_EQ(panner.getChannelStates(), (S{false, true, true, false, true, true}));
    EXPECT_EQ(recorder.lastStates, panner.getChannelStates());
    // A Ctrl click leaves only the clicked channel on.
    mouse.click(speaker(4), juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ(panner.getChannelStates(), (S{false, false, false, false, true, false}));
    // Alt pressed after the button went down (an Alt press starts a reset).
    mouse.press(speaker(1));
    // Alt appears only on the release, not on the press. The click switches every drawn channel on
    // and leaves LFE off.
    mouse.release(speaker(1), juce::ModifierKeys::altModifier);
    EXPECT_EQ(panner.getChannelStates(), (S{true, true, true, false, true, true}));
    // The low-frequency speaker is not drawn and cannot be clicked.
    mouse.click(speaker(3));
    EXPECT_FALSE(panner.getChannelStates()[3]);
}

// ---- static panners and links
// ----------------------------------------------------------------------------------

TEST_F(PannerFixture, StaticPannerOnlyReportsClicks)
{
    panner.setAudioFormat(formatOf(juce::AudioChannelSet::create7point1point4()));
    panner.setStaticMode(true);
    panner.setBounds(0, 0, 90, 90);
    EXPECT_FALSE(panner.getCloseButton().isVisible());
    EXPECT_EQ(panner.getHandles().size(), 2u) << "position handles only";
    // The strip keeps one pixel from the frame and one from the view.
    EXPECT_EQ(panner.getPanArea(), juce::Rectangle<int>(0, 0, 90 - 8 - 2, 90));
    EXPECT_EQ(panner.getElevationStripArea(), juce::Rectangle<int>(90 - 8 - 1, 1, 8, 88));

    auto const centre = panner.getPanArea().getCentre();
    // Alt press, drag and double-click together produce a single click report and nothing else.
    mouse.press(centre, juce::ModifierKeys::altModifier);
    mouse.drag(centre + juce::Point<int>(30, 30));
    mouse.release(centre + juce::Point<int>(30, 30));
    panner.mouseDoubleClick(mouse.event(centre, {}, 2));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"clicked"}));
}

TEST_F(PannerFixture, LinkedPannerFollowsTheLargeOneWithOneGesturePerDrag)
{
    // The small panner is static, and its state is set before the link so that linking has values
    // to copy.
    SurroundPanComponent small;
    small.setStaticMode(true);
    small.setBounds(0, 0, 90, 90);
    small.setAudioFormat(formatOf(juce::AudioChannelSet::create7point1point4()));
    small.setPanPosition(0.25f, -0.5f, 0.75f, juce::dontSendNotification);
    small.setDivergence(0.4f, 0.6f, 0.8f, juce::dontSendNotification);
    small.setChannelStates(std::vector<bool>(12, true));
    Recorder owner; // the editor listening to the small panner, which writes its parameters
    small.addListener(&owner);

    // Linking copies the small panner's format, values and channel states and sets the title. The
    // large panner reports the new values to its own listeners, while the small panner's listener
    // hears nothing.
    panner.linkTo(&small, "Dry Signal Pan");
    EXPECT_EQ(panner.getLinkedPanner(), &small);
    EXPECT_EQ(panner.getTitleLabel().getText(), "Dry Signal Pan");
    EXPECT_EQ(panner.getAudioFormat(), small.getAudioFormat());
    EXPECT_EQ(panner.getPanPosition(), small.getPanPosition());
    EXPECT_EQ(panner.getDivergence(), small.getDivergence());
    EXPECT_EQ(panner.getChannelStates(), small.getChannelStates());
    EXPECT_EQ(recorder.panChanges, 1) << "linking reports the new values";
    EXPECT_EQ(recorder.divergenceChanges, 1);
    EXPECT_EQ(owner.panChanges, 0) << "the small panner already holds them";

    mouse.press(pixelOf(0.25f, -0.5f));
    mouse.drag(pixelOf(-0.5f, 0.5f));
    mouse.drag(pixelOf(-0.6f, 0.4f));
    mouse.release(pixelOf(-0.6f, 0.4f));
    EXPECT_EQ(small.getPanPosition(), panner.getPanPosition());
    EXPECT_EQ(owner.lastPan, panner.getPanPosition());
    // Both drags reach the small panner's listener as pan reports, but the start and end reports
    // come only from the large panner.
    EXPECT_EQ(owner.panChanges, 2);
    EXPECT_EQ(recorder.panStarted, 1);
    EXPECT_EQ(recorder.panEnded, 1);
    EXPECT_EQ(owner.panStarted, 0) << "the gesture belongs to the panner the user drags";

    // Parameters changed elsewhere reach the small panner; the large one mirrors it without reports.
    small.setPanPosition(0.9f, 0.9f, 0.9f, juce::dontSendNotification);
    int const reports = recorder.panChanges;
    // Pulls the small panner's values into the large one without any report.
    panner.updateFromLinkedPanner();
    EXPECT_EQ(panner.getPanPosition(), small.getPanPosition());
    EXPECT_EQ(recorder.panChanges, reports);

    // The link ends with null, and with the linked panner's life.
    panner.linkTo(nullptr, {});
    panner.setPanPosition(0.0f, 0.0f, 0.0f, juce::sendNotification);
    EXPECT_FLOAT_EQ(small.getPanPosition()[0], 0.9f);
    {
        SurroundPanComponent shortLived;
        panner.linkTo(&shortLived, "gone");
    }
    // Destroying the linked panner clears the link, so a later change must not reach it.
    EXPECT_EQ(panner.getLinkedPanner(), nullptr);
    panner.setPanPosition(0.1f, 0.1f, 0.1f, juce::sendNotification);
}

// The owner of a large panner linked to a small one, as the product editor is: the large panner's start and
// end reports open and close host gestures on the parameters (a begin only where none is open), every report
// writes the concerned panner's three parameters in percent.
struct GestureOwner : SurroundPanComponent::Listener
{
    // Registers itself on both panners. Starts and ends count only from the large panner, and
    // writes only from the small one.
    GestureOwner(SurroundPanComponent& large, SurroundPanComponent& small) : popup(large), linked(small)
    {
        popup.addListener(this);
        linked.addListener(this);
    }

    // A begin counts only for ids that are not open yet, and an end only for open ones. Nested
    // starts therefore collapse into one bracket.
    void begin(std::initializer_list<int> ids)
    {
        for (int id : ids)
            if (!open[id])
            {
                open[id] = true;
                ++begins[id];
            }
    }
    void end(std::initializer_list<int> ids)
    {
        for (int id : ids)
            if (open[id])
            {
                open[id] = false;
                ++ends[id];
            }
    }
    // Checks three consecutive ids starting at `firstId`. A write counts as outside a gesture when
    // its id is not open, and as out of range when the value in percent falls outside [low, 100].
    void write(int firstId, float x, float y, float z, float low)
    {
        int id = firstId;
        for (float v : {x, y, z})
        {
            if (!open[id])
                ++writesOutsideGesture;
            if (!(v * 100.0f >= low && v * 100.0f <= 100.0f))
                ++writesOutOfRange;
            ++id;
        }
    }

    void panChanged(SurroundPanComponent* p, float x, float y, float z) override
    {
        // Pan is written to ids 75-77 with a range of -100 to 100.
        if (p == &linked)
            write(75, x, y, z, -100.0f);
    }
    void divergenceChanged(SurroundPanComponent* p, float x, float y, float z) override
    {
        // Divergence is written to ids 78-80 with a range of 0 to 100.
        if (p == &linked)
            write(78, x, y, z, 0.0f);
    }
    void panChangeStarted(SurroundPanComponent* p) override
    {
        // A pan gesture opens the divergence ids too, since a position drag can narrow the
        // divergence.
        if (p == &popup)
            begin({75, 76, 77, 78, 79, 80});
    }
    void panChangeEnded(SurroundPanComponent* p) override
    {
        if (p == &popup)
            end({75, 76, 77, 78, 79, 80});
    }
    void divergenceChangeStarted(SurroundPanComponent* p) override
    {
        if (p == &popup)
            begin({78, 79, 80});
    }
    void divergenceChangeEnded(SurroundPanComponent* p) override
    {
        if (p == &popup)
            end({78, 79, 80});
    }
    void panComponentClicked(SurroundPanComponent*) override {}
    void panComponentClosed(SurroundPanComponent*) override {}

    SurroundPanComponent& popup;
    SurroundPanComponent& linked;
    // The entries are created on first lookup, so an unseen id reads as closed with zero counts.
    std::map<int, bool> open;
    std::map<int, int> begins, ends;
    int writesOutsideGesture = 0;
    int writesOutOfRange = 0;
};

TEST_F(PannerFixture, EveryParameterALinkedDragWritesLiesInOneGestureAndInRange)
{
    SurroundPanComponent small;
    small.setStaticMode(true);
    small.setAudioFormat(formatOf(juce::AudioChannelSet::create7point1point4()));
    panner.linkTo(&small, "Dry Signal Pan");
    GestureOwner owner(panner, small);

    auto const centre = pixelOf(0.0f, 0.0f);
    // Position far past the edges (narrows the divergence), a divergence arrow past the edge, the elevation
    // handle past the strip, and an Alt reset.
    mouse.press(centre);
    mouse.drag({2000, -2000});
    mouse.release({2000, -2000});
    // A plain setter reports to the small panner with no gesture open, giving three writes outside
    // a gesture.
    panner.setDivergence(0.5f, 0.5f, 0.5f, juce::sendNotification);
    float const x = panner.getPanPosition()[0];
    float const y = panner.getPanPosition()[1];
    // The press lands 2 pixels below the back arrow's point, on the y divergence arrow.
    mouse.press(pixelOf(x, y - 0.03f - 0.97f * 0.5f) + juce::Point<int>(0, 2));
    mouse.drag({100, 5000});
    mouse.release({100, 5000});
    mouse.press(pixelOf(0.0f, 0.0f, true));
    mouse.drag({0, -900});
    mouse.release({0, -900});
    mouse.click(centre, juce::ModifierKeys::altModifier);

    EXPECT_EQ(small.getPanPosition(), panner.getPanPosition());
    EXPECT_EQ(small.getDivergence(), panner.getDivergence());
    EXPECT_EQ(owner.writesOutOfRange, 0);
    // One write came without a gesture: the setDivergence call above, which is not a drag.
    EXPECT_EQ(owner.writesOutsideGesture, 3);
    // Each of ids 75-77 is bracketed by the position drag, the elevation drag and the reset. Ids
    // 78-80 are bracketed by those three and the divergence drag as well, which is why at least 3
    // begins are expected.
    for (int id = 75; id <= 80; ++id)
    {
        EXPECT_FALSE(owner.open[id]) << id;
        EXPECT_EQ(owner.begins[id], owner.ends[id]) << id;
        EXPECT_GE(owner.begins[id], 3) << id;
    }
}

TEST_F(PannerFixture, PannersLinkedBothWaysSettleOnTheClampedValue)
{
    SurroundPanComponent other;
    // Linking each panner to the other must not echo endlessly. The clamped value lands on both
    // panners, and the large panner reports it once.
    other.linkTo(&panner, {});
    panner.linkTo(&other, {});
    panner.setDivergence(1.7f, -2.0f, 0.5f, juce::sendNotification);
    EXPECT_EQ(other.getDivergence(), (std::array<float, 3>{1.0f, 0.0f, 0.5f}));
    EXPECT_EQ(recorder.divergenceChanges, 1);
}

TEST_F(PannerFixture, CloseButtonReportsAndHides)
{
    // The close report arrives only once the message loop runs, and the panner is hidden
    // afterwards.
    panner.getCloseButton().triggerClick();
    ASSERT_TRUE(duvo::testing::runMessageLoopUntil([this] { return !recorder.log.empty(); }));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"closed"}));
    EXPECT_FALSE(panner.isVisible());
}

} // namespace

} // namespace surround_pan_component_test
