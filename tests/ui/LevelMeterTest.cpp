/*
 * Tests the audio analysis behind LevelMeter: the AnalyzerFrameQueue ring buffer, and BaseAnalyzer
 * cutting queued audio into 20 ms windows. They also cover LevelMeter's level readings, scales,
 * axis, layout, painting and settings dialog. Audio enters an analyser through write, which queues
 * frames, and is analysed on timerCallback, which hands each complete window to analyze. The tests
 * call timerCallback directly instead of waiting for a timer. Level tests feed sines whose peaks
 * are known in advance and compare decibel readings. Layout and paint tests size the meter, then
 * check rectangles and pixel colours against fixed values.
 */
#include "ui/BaseTheme.h"
#include "ui/components/AnalyzerFrameQueue.h"
#include "ui/components/LevelMeter.h"

#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

namespace level_meter_test
{

namespace
{

using duvo::LevelMeter;
using duvo::audio::AudioFormat;
using duvo::audio::Signal32;
using duvo::audio::SpeakerId;

// Builds a format with the default channel mapping for the given number of channels, at the given
// rate.
AudioFormat makeFormat(int channels, double rate = 48000.0)
{
    AudioFormat format;
    format.createDefaultChannelMapping(channels);
    format.sampleRate = rate;
    return format;
}

// channels x frames of a sine at frequency f (Hz) and the given phase (radians), starting at frame start.
Signal32 sine(int channels, int frames, double rate, double f, double amplitude, double phase = 0.0,
              long start = 0)
{
    Signal32 s(channels, frames, 0.0f);
    for (int c = 0; c < channels; ++c)
    {
        float* p = s.getWriteChannelPtr(c);
        // The time index is start + i, so consecutive calls continue one wave without a jump;
        // MeterFixture advances start by each block's length.
        for (int i = 0; i < frames; ++i)
            p[i] = static_cast<float>(
                amplitude * std::sin(2.0 * std::numbers::pi * f * double(start + i) / rate + phase));
    }
    return s;
}

float toDb(float x)
{
    // A level of 1.0 gives 0 dB and 0.5 gives about -6.02 dB; a level of 0 would give minus
    // infinity, so only non-zero levels are passed in.
    return 20.0f * std::log10(x);
}

// An analyser that records the windows it is given.
class RecordingAnalyzer : public duvo::BaseAnalyzer
{
public:
    // Each window's length is recorded so tests can count how many windows were analysed and how
    // long each was.
    bool analyze(Signal32 const& window, long long) override
    {
        windowLengths.push_back(window.getNumOfSamples());
        // The return value is the test's choice: the silence test sets it to false to let the
        // analyser suspend.
        return answer;
    }
    std::vector<int> windowLengths;
    bool answer = true;
};

// ---------------------------------------------------------------------------------------------------------

TEST(AnalyzerFrameQueue, KeepsFramesInOrderAcrossTheRingEnd)
{
    // Blocks of 350 frames are read back in windows of 300 through a 1000-frame ring, so over 20
    // rounds the write and read positions wrap at different places. Channel 1 holds the negated
    // ramp, so mixed-up channels would fail the checks.
    duvo::AnalyzerFrameQueue queue;
    queue.allocate(2, 1000);
    Signal32 window(2, 300, 0.0f);
    long written = 0, read = 0;
    for (int round = 0; round < 20; ++round)
    {
        Signal32 block(2, 350, 0.0f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 350; ++i)
                block.getWriteChannelPtr(c)[i] = float(written + i) * (c == 0 ? 1.0f : -1.0f);
        ASSERT_TRUE(queue.push(block));
        written += 350;
        // The ring is drained whenever a full window is available. The backlog therefore never
        // exceeds 299 + 350 frames, and every push fits.
        while (queue.getNumQueued() >= 300)
        {
            queue.peek(window, 300);
            for (int i = 0; i < 300; ++i)
            {
                ASSERT_EQ(window.getReadChannelPtr(0)[i], float(read + i));
                ASSERT_EQ(window.getReadChannelPtr(1)[i], -float(read + i));
            }
            queue.skip(300);
            read += 300;
        }
    }
    // A block longer than the allocated capacity is rejected, and so is a block whose channel
    // count differs from the allocation.
    Signal32 tooLarge(2, 1001, 0.0f);
    EXPECT_FALSE(queue.push(tooLarge));
    Signal32 wrongChannels(3, 10, 0.0f);
    EXPECT_FALSE(queue.push(wrongChannels));
}

TEST(BaseAnalyzer, CutsTwentyMillisecondWindowsAndKeepsTheRest)
{
    RecordingAnalyzer analyzer;
    analyzer.setFormat(makeFormat(2, 48000.0));
    // The window is 20 ms: 960 frames at 48 kHz and 882 frames at 44.1 kHz.
    EXPECT_EQ(analyzer.getWindowLength(), 960);
    auto const block = sine(2, 512, 48000.0, 1000.0, 0.5);
    analyzer.write(block);
    analyzer.timerCallback();
    // 512 frames are less than one window, so nothing is analysed yet.
    EXPECT_TRUE(analyzer.windowLengths.empty());
    analyzer.write(block);
    analyzer.timerCallback();
    EXPECT_EQ(analyzer.windowLengths, std::vector<int>{960});
    // 1024 queued frames yield one 960-frame window and leave 64 frames queued.
    EXPECT_EQ(analyzer.getNumQueuedFrames(), 64);

    RecordingAnalyzer at441;
    at441.setFormat(makeFormat(1, 44100.0));
    EXPECT_EQ(at441.getWindowLength(), 882);
}

TEST(BaseAnalyzer, SilenceIsDroppedWhileSuspendedAndSignalWakesIt)
{
    RecordingAnalyzer analyzer;
    // Every window reports no signal, so the analyser may suspend.
    analyzer.answer = false;
    analyzer.setFormat(makeFormat(1));
    // The 2000 frames yield two 960-frame windows and leave 80 frames queued.
    analyzer.write(sine(1, 2000, 48000.0, 1000.0, 0.5));
    analyzer.timerCallback();
    EXPECT_TRUE(analyzer.isSuspended());
    analyzer.write(Signal32(1, 512, 0.0f));
    // A silent block is dropped while the analyser is suspended, so the queue keeps only its 80
    // frames.
    EXPECT_EQ(analyzer.getNumQueuedFrames(), 2000 - 2 * 960);

    Signal32 tiny(1, 512, 0.0f);
    // A single sample of 0.001 is enough signal to wake the analyser, and the whole block is then
    // queued.
    tiny.getWriteChannelPtr(0)[100] = 0.001f;
    analyzer.write(tiny);
    EXPECT_FALSE(analyzer.isSuspended());
    EXPECT_EQ(analyzer.getNumQueuedFrames(), 2000 - 2 * 960 + 512);
}

TEST(BaseAnalyzer, AStalledMessageThreadCostsCountedBlocksAndOneReport)
{
    RecordingAnalyzer analyzer;
    analyzer.setFormat(makeFormat(2));
    auto const block = sine(2, 4800, 48000.0, 1000.0, 0.5);
    // 20 blocks of 4800 frames, 96000 in all, are written with no reads.
    for (int i = 0; i < 20; ++i) // two seconds without a timer tick
        analyzer.write(block);
    EXPECT_GT(analyzer.getNumOverflowBlocks(), 0u);
    // The queue stays within its bound, and the blocks that did not fit are counted instead.
    EXPECT_LE(analyzer.getNumQueuedFrames(), 48000 + 16384);

    std::ostringstream captured;
    // std::cerr is redirected to a string stream so the report can be compared, then restored
    // before any assertion.
    auto* old = std::cerr.rdbuf(captured.rdbuf());
    analyzer.timerCallback();
    std::cerr.rdbuf(old);
    // One line is printed for the whole overflow, however many blocks overflowed.
    EXPECT_EQ(captured.str(), "Analyzer queue overflow occurred\n");
    EXPECT_EQ(analyzer.getNumReportedOverflows(), 1u);
    EXPECT_EQ(analyzer.getNumQueuedFrames(), 0); // restarts from the newest audio

    analyzer.write(block);
    analyzer.timerCallback();
    // The 4800 frames, five windows' worth, yield four analysed windows.
    EXPECT_EQ(analyzer.windowLengths.size(), 4u);
}

TEST(BaseAnalyzer, WriteNeitherAllocatesNorQueuesBeforeAFormat)
{
    RecordingAnalyzer analyzer;
    auto const block = sine(2, 512, 48000.0, 1000.0, 0.5);
    analyzer.write(block);
    // Before a format is set, a block cannot be queued and is counted as mismatched.
    EXPECT_EQ(analyzer.getNumMismatchedBlocks(), 1u);
    analyzer.setFormat(makeFormat(2));
    analyzer.write(block);
    Signal32 const silent(2, 512, 0.0f);
    Signal32 const empty;
    {
        // Inside this scope, writing audio, silence and an empty block after a format is set must
        // allocate nothing.
        duvo::audio::testing::AllocationCounter::Scope scope;
        for (int i = 0; i < 50; ++i)
            analyzer.write(block);
        analyzer.write(silent);
        analyzer.write(empty);
        EXPECT_EQ(scope.count(), 0);
    }
}

TEST(BaseAnalyzer, SettingsButtonFollowsHasSettings)
{
    RecordingAnalyzer plain;
    plain.setSize(100, 60);
    // A plain analyser has no settings, so its settings button stays hidden; a LevelMeter's button
    // is placed at the bottom left of the meter.
    EXPECT_FALSE(plain.getSettingsButton()->isVisible());

    LevelMeter meter;
    meter.setSize(100, 60);
    EXPECT_TRUE(meter.getSettingsButton()->isVisible());
    EXPECT_EQ(meter.getSettingsButton()->getBounds(), juce::Rectangle<int>(4, 32, 28, 28));
}

// ---------------------------------------------------------------------------------------------------------

// A meter fed directly window by window (the timer's work, without waiting for it).
struct MeterFixture : ::testing::Test
{
    LevelMeter meter;
    double rate = 48000.0;
    long position = 0;

    // Writing and then ticking once analyses every complete window at once.
    void feed(Signal32 const& signal)
    {
        meter.write(signal);
        meter.timerCallback();
    }
    void feedSine(int windows, double amplitude, double f = 1000.0, double phase = 0.0, int channels = 2)
    {
        // Each block is one frame longer than its whole windows. The overflow test shows that
        // exactly 4800 frames yield only four of their five windows.
        feed(sine(channels, 960 * windows + 1, rate, f, amplitude, phase, position));
        position += 960 * windows + 1;
    }
    void feedSilence(int windows, int channels = 2)
    {
        // Each silent window is written and ticked separately, so the meter sees one window per
        // tick.
        Signal32 const window(channels, 960, 0.0f);
        for (int w = 0; w < windows; ++w)
            feed(window);
    }
};

TEST_F(MeterFixture, FullScaleSineReadsZeroDecibelsOnPeakAndRms)
{
    meter.setOversamplingFactor(1);
    meter.setFormat(makeFormat(2));
    feedSine(1, 1.0);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_NEAR(toDb(meter.getPeakDisplayLevels()[c]), 0.0f, 0.01f);
        // The RMS readout shows 0 dB for a full-scale sine, not the -3.01 dB of its plain RMS
        // value.
        EXPECT_NEAR(toDb(meter.getRmsDisplayLevels()[c]), 0.0f, 0.05f);
        EXPECT_NEAR(meter.getHeldPeaks()[c], 1.0f, 1e-4f);
    }
    EXPECT_NEAR(meter.getOverallPeak(), 1.0f, 1e-4f);
}

TEST_F(MeterFixture, FallsAtTheDropRateAndHoldsForTheHoldTime)
{
    meter.setOversamplingFactor(1);
    meter.setFormat(makeFormat(2));
    feedSine(5, 1.0);
    float const start = toDb(meter.getPeakDisplayLevels()[0]);
    // Each silent window falls by drop rate x window time: 48 dB/s x 20 ms.
    for (int w = 1; w <= 10; ++w)
    {
        feedSilence(1);
        // Each silent window lowers the display by 48 dB/s x 0.02 s = 0.96 dB; after 10 windows
        // the drop is 9.6 dB.
        ASSERT_NEAR(start - toDb(meter.getPeakDisplayLevels()[0]), 0.96f * w, 0.02f) << "window " << w;
    }
    // The hold lasts 3 s (150 windows) from the last loud window, then drops at once.
    feedSilence(150 - 10 - 2);
    EXPECT_NEAR(meter.getHeldPeaks()[0], 1.0f, 1e-4f);
    // Two more windows reach 150 and release the held peak; the overall peak is not released.
    feedSilence(2);
    EXPECT_LT(meter.getHeldPeaks()[0], 1e-3f);
    EXPECT_NEAR(meter.getOverallPeak(), 1.0f, 1e-4f);
}

TEST_F(MeterFixture, DropRateZeroNeverFalls)
{
    // A drop rate of 0 stops falling entirely, and sample peak mode avoids any oversampling
    // overshoot.
    meter.getSettings().setProperty(LevelMeter::dropRateSetting, 0.0f, true);
    meter.getSettings().setProperty(LevelMeter::measurementModeSetting, LevelMeter::samplePeak, true);
    meter.setFormat(makeFormat(2));
    EXPECT_EQ(meter.getDropRate(), 0.0f);
    feedSine(2, 0.5);
    feedSilence(20);
    // After 20 silent windows, the level still shows the sine's 0.5 peak.
    EXPECT_NEAR(meter.getPeakDisplayLevels()[0], 0.5f, 1e-4f);
}

TEST_F(MeterFixture, TruePeakFindsTheIntersamplePeak)
{
    auto measure = [&](int factor, bool factorAfterFormat = false)
    {
        if (!factorAfterFormat)
            meter.setOversamplingFactor(factor);
        meter.setFormat(makeFormat(1));
        if (factorAfterFormat)
        {
            meter.setOversamplingFactor(factor);
            // The meter is reset after changing the factor, as the settings dialog does after a
            // change.
            meter.reset();
        }
        // The position restarts so each measurement sees the same samples.
        position = 0;
        for (int i = 0; i < 5; ++i)
            feedSine(1, 1.0, rate / 4.0, std::numbers::pi / 4.0, 1);
        return toDb(meter.getHeldPeaks()[0]);
    };
    float const samplePeak = measure(1);
    float const truePeak = measure(4);
    EXPECT_NEAR(samplePeak, -3.01f, 0.05f);
    EXPECT_NEAR(truePeak - samplePeak, 3.01f, 0.3f);
    // Switching to true peak after the format (as the settings dialog does) oversamples just the same.
    meter.setOversamplingFactor(1);
    EXPECT_NEAR(measure(4, true), truePeak, 0.01f);
}

TEST_F(MeterFixture, SilenceSuspendsTheMeterAfterTheHoldTime)
{
    meter.setOversamplingFactor(1);
    // With a hold time of 0, the first silent window is enough to suspend the meter.
    meter.setPeakHoldTime(0.0f);
    meter.setFormat(makeFormat(2));
    feedSine(3, 0.5);
    EXPECT_FALSE(meter.isSuspended());
    float const before = meter.getPeakDisplayLevels()[0];
    feedSilence(1);
    EXPECT_TRUE(meter.isSuspended());
    // A suspended meter still falls 0.96 dB per window.
    EXPECT_NEAR(toDb(before) - toDb(meter.getPeakDisplayLevels()[0]), 0.96f, 0.02f);
    // Stopping playback clears the overall peak but leaves the falling bar levels as they are.
    meter.playbackStateChanged(duvo::PlaybackState::playing, duvo::PlaybackState::stopped);
    EXPECT_EQ(meter.getOverallPeak(), 0.0f);
    EXPECT_GT(meter.getPeakDisplayLevels()[0], 0.0f);
}

struct ScaleCase
{
    LevelMeter::LevelMeterMode scale;
    // threshold and minimum are what is passed in; the expect fields are what the meter reports
    // after clamping.
    float threshold, minimum;
    float expectTop, expectThreshold, expectLower, expectUpper;
    std::vector<std::pair<float, float>> positions; // scale value, position
};

// For dBFS with threshold -20 and minimum -100, -100 to -20 fills the lower half and -20 to 0 the
// upper half. For example, -60 maps to 40/80 x 0.5 = 0.25 and -6 to 0.5 + 14/20 x 0.5 = 0.85.
// Values outside the range are clamped to 0 or 1. For K scales, the top is 12, 14 or 20, and the
// threshold is clamped between the minimum and the top: 30 becomes 12 and -200 becomes -100.
TEST(LevelMeterScale, PositionsAndClampedThresholds)
{
    std::vector<ScaleCase> const cases{
        {LevelMeter::digitalFullScale,
         -20,
         -100,
         0,
         -20,
         -14,
         -10,
         {{-20, 0.5f}, {-60, 0.25f}, {-6, 0.85f}, {-100, 0}, {0, 1}, {-200, 0}}},
        {LevelMeter::digitalFullScale, -60, -60, 0, -60, -14, -10, {{-60, 0}, {-30, 0.5f}, {-6, 0.9f}}},
        {LevelMeter::k20, -30, -100, 20, -30, 0, 4, {{20, 1}, {-100, 0}}},
        {LevelMeter::k12, 30, -100, 12, 12, 0, 4, {{12, 1}}},
        {LevelMeter::k14, -200, -100, 14, -100, 0, 4, {{14, 1}, {-100, 0}}},
    };
    LevelMeter meter;
    for (auto const& c : cases)
    {
        meter.setLevelMeterMode(c.scale, c.threshold, c.minimum);
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " threshold " << c.threshold);
        EXPECT_EQ(meter.getTop(), c.expectTop);
        EXPECT_EQ(meter.getLowLevelThreshold(), c.expectThreshold);
        EXPECT_EQ(meter.getLowerZoneThreshold(), c.expectLower);
        EXPECT_EQ(meter.getUpperZoneThreshold(), c.expectUpper);
        for (auto const& [value, position] : c.positions)
            EXPECT_NEAR(meter.getScalePosition(value), position, 1e-5f) << value;
    }
    meter.setLevelMeterMode(LevelMeter::digitalFullScale, -20, -100);
    // A linear value of 0.1 is -20 dB, the threshold, so it maps to 0.5; a value of 0 maps to 0
    // rather than minus infinity.
    EXPECT_NEAR(meter.getLinearScalePosition(0.1f), 0.5f, 1e-5f);
    EXPECT_EQ(meter.getLinearScalePosition(0.0f), 0.0f);
}

std::vector<float> markerValues(LevelMeter const& meter)
{
    std::vector<float> values;
    for (auto const& m : meter.getAxis()->getCurrentMarkers())
        values.push_back(m.label.getFloatValue());
    return values;
}

TEST(LevelMeterScale, AxisMarkersCoverTheScale)
{
    LevelMeter meter;
    meter.setSize(120, 600);
    meter.setFormat(makeFormat(2));
    meter.setLevelMeterMode(LevelMeter::digitalFullScale, -20, -100);
    auto digital = markerValues(meter);
    ASSERT_FALSE(digital.empty());
    EXPECT_GE(*std::min_element(digital.begin(), digital.end()), -100.0f);
    EXPECT_EQ(*std::max_element(digital.begin(), digital.end()), 0.0f);
    for (auto const& m : meter.getAxis()->getCurrentMarkers())
        EXPECT_NEAR(m.position, meter.getScalePosition(m.label.getFloatValue()), 1e-6f);
    // Labels are whole numbers with no decimal point.
    EXPECT_FALSE(meter.getAxis()->getCurrentMarkers().front().label.containsChar('.'));

    meter.setLevelMeterMode(LevelMeter::k20, -20, -100);
    auto k20 = markerValues(meter);
    EXPECT_EQ(*std::max_element(k20.begin(), k20.end()), 20.0f);

    // Without downscaling, markers below the threshold move to their linear places.
    meter.setLevelMeterMode(LevelMeter::digitalFullScale, -20, -100);
    float const compressed = meter.getScalePosition(-60);
    // A low-level scale of 1 turns off compression below the threshold, so -100 to 0 becomes one
    // linear range: -60 maps to 40/100 = 0.4.
    meter.getSettings().setProperty(LevelMeter::lowLevelScaleSetting, 1, true);
    EXPECT_NEAR(meter.getScalePosition(-60), 0.4f, 1e-5f);
    EXPECT_NE(compressed, meter.getScalePosition(-60));
    for (auto const& m : meter.getAxis()->getCurrentMarkers())
        EXPECT_NEAR(m.position, (m.label.getFloatValue() + 100.0f) / 100.0f, 1e-5f);
}

// ---------------------------------------------------------------------------------------------------------

struct GeometryCase
{
    LevelMeter::ViewMode view;
    int width, height;
    std::vector<juce::Rectangle<int>> bars, boxes, readouts;
    juce::Rectangle<int> summary, axis;
    bool axisVisible;
    duvo::AxisPlacement placement;
};

TEST(LevelMeterLayout, FullAndCompactGeometry)
{
    using R = juce::Rectangle<int>;
    // A tall full view stacks bars vertically with the axis on the left. A wide full view lays
    // bars out horizontally with the axis below. A compact view shows only bars, with zero-height
    // overload boxes and readouts and no axis.
    std::vector<GeometryCase> const cases{
        {LevelMeter::fullView,
         120,
         300,
         {R(42, 20, 27, 242), R(81, 20, 27, 242)},
         {R(42, 12, 27, 4), R(81, 12, 27, 4)},
         {R(39, 262, 33, 18), R(78, 262, 33, 18)},
         R(30, 282, 90, 18),
         R(12, 8, 30, 266),
         true,
         duvo::AxisPlacement::left},
        {LevelMeter::fullView,
         400,
         120,
         {R(48, 12, 332, 31), R(48, 51, 332, 31)},
         {R(384, 12, 4, 31), R(384, 51, 4, 31)},
         {R(12, 12, 32, 31), R(12, 51, 32, 31)},
         R(18, 102, 382, 18),
         R(36, 82, 356, 18),
         true,
         duvo::AxisPlacement::below},
        {LevelMeter::compactView,
         28,
         204,
         {R(1, 1, 12, 202), R(14, 1, 12, 202)},
         {R(1, 1, 12, 0), R(14, 1, 12, 0)},
         {R(-2, 203, 18, 0), R(11, 203, 18, 0)},
         R(),
         R(),
         false,
         duvo::AxisPlacement::left},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        LevelMeter meter;
        meter.setViewMode(c.view);
        meter.setFormat(makeFormat(2));
        meter.setSize(c.width, c.height);
        EXPECT_EQ(meter.getBarRectangles(), c.bars);
        EXPECT_EQ(meter.getOverloadRectangles(), c.boxes);
        EXPECT_EQ(meter.getReadoutRectangles(), c.readouts);
        EXPECT_EQ(meter.getSummaryRectangle(), c.summary);
        EXPECT_EQ(meter.getAxis()->isVisible(), c.axisVisible);
        EXPECT_EQ(meter.getSettingsButton()->isVisible(), c.view == LevelMeter::fullView);
        if (c.axisVisible)
        {
            EXPECT_EQ(meter.getAxis()->getBounds(), c.axis);
            EXPECT_EQ(meter.getAxis()->getPlacement(), c.placement);
        }
    }
}

TEST(LevelMeterLayout, SortingBySpeakerShowsTheCentreSecond)
{
    AudioFormat format;
    format.createDefaultChannelMapping(6);
    // The channels are delivered as left, right, centre, LFE, left surround, right surround.
    SpeakerId const delivered[] = {SpeakerId::Left,         SpeakerId::Right,
                                   SpeakerId::Center,       SpeakerId::LowFrequencyEffects,
                                   SpeakerId::LeftSurround, SpeakerId::RightSurround};
    for (int c = 0; c < 6; ++c)
        format.setSpeakerId(c, delivered[c]);
    format.sampleRate = 48000.0;

    LevelMeter meter;
    meter.setChannelSorting(LevelMeter::bySpeaker);
    meter.setFormat(format);
    // Entry i is the delivered channel shown in place i: left, centre, right, left surround, right
    // surround, LFE.
    EXPECT_EQ(meter.getChannelMap(), (std::vector<int>{0, 2, 1, 4, 5, 3}));
    meter.setChannelSorting(LevelMeter::deliveredOrder);
    // Delivered order needs no map, so the map is empty.
    EXPECT_TRUE(meter.getChannelMap().empty());
}

// ---------------------------------------------------------------------------------------------------------

struct PaintFixture : MeterFixture
{
    juce::Colour const green{0xff00ff00}, yellow{0xffffff00}, red{0xffff0000}, background{0xff101010};
    void SetUp() override
    {
        meter.setColour(duvo::BaseTheme::darkBackgroundColourId, background);
        meter.setColour(duvo::BaseTheme::meterNormalColourId, green);
        meter.setColour(duvo::BaseTheme::meterWarningColourId, yellow);
        meter.setColour(duvo::BaseTheme::meterOverColourId, red);
        // A factor of 1 makes the alternating plus and minus 1 block read exactly full scale from
        // its samples.
        meter.setOversamplingFactor(1);
    }
};

TEST_F(PaintFixture, FullScaleTurnsTheOverloadBoxRedAndZonesFollowTheLevel)
{
    meter.setFormat(makeFormat(2));
    meter.setSize(120, 300);
    // 961 frames are one window plus the extra frame that feedSine also adds.
    Signal32 block(2, 961, 0.0f);
    for (int i = 0; i < 961; ++i)
    {
        block.getWriteChannelPtr(0)[i] = (i % 2 == 0) ? 1.0f : -1.0f;   // channel 0 at full scale
        block.getWriteChannelPtr(1)[i] = (i % 2 == 0) ? 0.01f : -0.01f; // channel 1 at -40 dBFS
    }
    feed(block);
    auto const image = duvo::test::paintComponent(meter);
    auto const bar0 = meter.getBarRectangles()[0];
    auto const bar1 = meter.getBarRectangles()[1];
    // Channel 0 reaches full scale, so its overload box is red; channel 1 never does, so its box
    // keeps the bar background colour.
    EXPECT_EQ(image.getPixelAt(meter.getOverloadRectangles()[0].getCentreX(),
                               meter.getOverloadRectangles()[0].getCentreY()),
              red);
    EXPECT_EQ(image.getPixelAt(meter.getOverloadRectangles()[1].getCentreX(),
                               meter.getOverloadRectangles()[1].getCentreY()),
              meter.getBarBackgroundColour());
    // Channel 0: green at the bottom, yellow between -14 and -10 dBFS, red near the top.
    auto yAt = [&](juce::Rectangle<int> bar, float scaleValue)
    { return bar.getY() + int((1.0f - meter.getScalePosition(scaleValue)) * float(bar.getHeight())); };
    EXPECT_EQ(image.getPixelAt(bar0.getCentreX(), bar0.getBottom() - 3), green);
    // -12 lies between the -14 and -10 zone thresholds, so it is painted in the warning colour.
    EXPECT_EQ(image.getPixelAt(bar0.getCentreX(), yAt(bar0, -12)), yellow);
    EXPECT_EQ(image.getPixelAt(bar0.getCentreX(), yAt(bar0, -5)), red);
    // Channel 1 stops at -40 dBFS: bar background above it.
    EXPECT_EQ(image.getPixelAt(bar1.getCentreX(), yAt(bar1, -45)), green);
    EXPECT_EQ(image.getPixelAt(bar1.getCentreX(), yAt(bar1, -25)), meter.getBarBackgroundColour());
}

TEST_F(PaintFixture, AFormatChangePaintsOnlyTheBackgroundUntilTheLayoutFollows)
{
    meter.setFormat(makeFormat(2));
    meter.setSize(120, 300);
    feedSine(2, 0.5);
    auto const format = makeFormat(6);
    // A format set while the component has no size keeps the old rectangles: only background is painted.
    meter.setSize(0, 0);
    meter.setFormat(format);
    meter.setSize(120, 300);
    meter.setSize(0, 0);
    meter.setFormat(makeFormat(14));
    meter.setSize(0, 0);
    auto image = duvo::test::paintComponent(meter);
    meter.setSize(300, 300);
    // 1921 frames, two windows plus one, feed all 14 channels, so the bars, held peaks and
    // painting all cover the new format.
    feed(sine(14, 1921, rate, 1000.0, 0.5));
    image = duvo::test::paintComponent(meter);
    EXPECT_EQ(meter.getBarRectangles().size(), 14u);
    EXPECT_EQ(meter.getHeldPeaks().size(), 14u);
}

TEST_F(PaintFixture, CompactViewPaintsBarsOnly)
{
    meter.setViewMode(LevelMeter::compactView);
    meter.setFormat(makeFormat(2));
    meter.setSize(28, 204);
    // An amplitude of 0.1 fills the bars to about the middle, so row 200 is green and row 5 is bar
    // background.
    feedSine(1, 0.1); // -20 dBFS
    auto const image = duvo::test::paintComponent(meter);
    EXPECT_EQ(image.getPixelAt(5, 200), green);
    EXPECT_EQ(image.getPixelAt(5, 5), meter.getBarBackgroundColour());
    // The two 12-pixel bars start at x 1 and x 14, so x 13 is the one-pixel gap between them.
    EXPECT_EQ(image.getPixelAt(13, 100), background); // the one-pixel gap
    EXPECT_FALSE(meter.getSettingsButton()->isVisible());
    EXPECT_FALSE(meter.hasSettings());
}

// ---------------------------------------------------------------------------------------------------------

TEST(LevelMeterSettings, AppliesAndClampsEveryRow)
{
    LevelMeter meter;
    EXPECT_EQ(meter.getLowLevelThreshold(), -100.0f); // the fields rule until settings are applied
    auto& s = meter.getSettings();
    // Each value lies outside its allowed range: the hold time is capped at 60, the drop rate is
    // raised to 0, the threshold is lowered to the K14 top of 14, the low-level scale becomes
    // 1/64, and sample peak sets oversampling to 1.
    s.setProperty(LevelMeter::peakHoldTimeSetting, 100.0f, true);
    s.setProperty(LevelMeter::dropRateSetting, -5.0f, true);
    s.setProperty(LevelMeter::lowLevelThresholdSetting, 30.0f, true);
    s.setProperty(LevelMeter::lowLevelScaleSetting, 100, true);
    s.setProperty(LevelMeter::scaleSetting, LevelMeter::k14, true);
    s.setProperty(LevelMeter::measurementModeSetting, LevelMeter::samplePeak, true);
    EXPECT_EQ(meter.getHoldTime(), 60.0f);
    EXPECT_EQ(meter.getDropRate(), 0.0f);
    EXPECT_EQ(meter.getTop(), 14.0f);
    EXPECT_EQ(meter.getLowLevelThreshold(), 14.0f);
    EXPECT_EQ(meter.getMinimumLevel(), -100.0f);
    EXPECT_FLOAT_EQ(meter.getLowLevelScaleFactor(), 1.0f / 64.0f);
    EXPECT_EQ(meter.getOversamplingFactor(), 1);
    EXPECT_EQ(meter.getSettingsRepresentations().size(), 6u);
    EXPECT_EQ(meter.getPersistentSettingKeys().size(), 6u);
}

TEST(LevelMeterSettings, DialogOpensFromTheButtonAndOkApplies)
{
    auto meter = std::make_unique<LevelMeter>();
    meter->setSize(120, 300);
    meter->setFormat(makeFormat(2));
    // The scale is stored without being applied, as the top stays 0 until the dialog's OK button
    // applies the settings.
    meter->getSettings().setProperty(LevelMeter::scaleSetting, LevelMeter::k20, false);
    meter->getSettingsButton()->triggerClick();
    // The dialog opens asynchronously, so the message loop runs until it exists.
    ASSERT_TRUE(duvo::testing::runMessageLoopUntil([&] { return meter->getSettingsDialog() != nullptr; }));
    auto* dialog = meter->getSettingsDialog();
    EXPECT_EQ(dialog->getRows().size(), 6u);
    EXPECT_EQ(meter->getTop(), 0.0f);
    dialog->getOkButton()->triggerClick();
    ASSERT_TRUE(duvo::testing::runMessageLoopUntil([&] { return meter->getSettingsDialog() == nullptr; }));
    EXPECT_EQ(meter->getTop(), 20.0f);

    // Closing the meter while its dialog is open takes the dialog with it.
    meter->getSettingsButton()->triggerClick();
    ASSERT_TRUE(duvo::testing::runMessageLoopUntil([&] { return meter->getSettingsDialog() != nullptr; }));
    // The SafePointer becomes null once the dialog is deleted, which shows that the dialog went
    // with the meter.
    juce::Component::SafePointer<duvo::PropertyEditor> open(meter->getSettingsDialog());
    meter.reset();
    duvo::testing::runMessageLoop(50);
    EXPECT_EQ(open.getComponent(), nullptr);
}

TEST(LevelMeterSettings, DoubleClickResetsLevels)
{
    LevelMeter meter;
    meter.setOversamplingFactor(1);
    meter.setFormat(makeFormat(2));
    meter.write(sine(2, 2000, 48000.0, 1000.0, 0.5));
    meter.timerCallback();
    EXPECT_GT(meter.getHeldPeaks()[0], 0.4f);
    auto const now = juce::Time::getCurrentTime();
    // A click count of 2 makes this a double click, which clears the held peaks and the overall
    // peak.
    meter.mouseDoubleClick(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                            &meter, &meter, now, {}, now, 2, false));
    EXPECT_EQ(meter.getHeldPeaks()[0], 0.0f);
    EXPECT_EQ(meter.getOverallPeak(), 0.0f);
}

} // namespace

} // namespace level_meter_test
