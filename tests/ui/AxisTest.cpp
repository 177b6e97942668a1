#include "core/LogarithmicValueMapping.h"
#include "ui/BaseTheme.h"
#include "ui/components/Axis.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace axis_test
{

namespace
{

using duvo::Axis;
using duvo::AxisPlacement;

std::vector<juce::String> labelsOf(Axis const& axis)
{
    std::vector<juce::String> labels;
    for (auto const& m : axis.getCurrentMarkers())
        labels.push_back(m.label);
    return labels;
}

TEST(Axis, LinearLevelAxisGetsTenDecibelSteps)
{
    Axis axis;
    axis.setSize(40, 236);
    axis.setValueRange({-60.0, 0.0});
    EXPECT_EQ(labelsOf(axis), (std::vector<juce::String>{"-60", "-50", "-40", "-30", "-20", "-10", "0"}));
    auto const positions = axis.getCurrentMarkerPositions();
    ASSERT_EQ(positions.size(), 7u);
    for (std::size_t i = 0; i < positions.size(); ++i)
        EXPECT_NEAR(positions[i], static_cast<float>(i) / 6.0f, 1e-6f);
}

TEST(Axis, LogarithmicAxesRefineTheirStepAtTheLowEnd)
{
    struct Case
    {
        double start;
        double end;
        std::vector<juce::String> labels;
    };
    std::vector<Case> const cases = {
        {10.0, 1000.0, {"10", "15", "20", "30", "40", "60", "100", "150", "200", "300", "400", "600", "1000"}},
        {20.0, 20000.0, {"20", "40", "100", "200", "400", "1000", "2000", "4000", "10000", "20000"}},
    };
    for (auto const& c : cases)
    {
        Axis axis;
        axis.setSize(40, 300);
        axis.setValueMapping(std::make_shared<duvo::LogarithmicValueMapping>());
        axis.setValueRange({c.start, c.end});
        EXPECT_EQ(labelsOf(axis), c.labels) << c.start << " to " << c.end;
    }
}

TEST(Axis, FractionalStepsGetDecimals)
{
    Axis axis;
    axis.setSize(40, 300);
    axis.setValueRange({0.0, 1.0});
    auto const labels = labelsOf(axis);
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels.front(), "0.0");
    EXPECT_EQ(labels[1], "0.1");
    EXPECT_EQ(labels.back(), "1.0");
}

TEST(Axis, EmptyOrReversedRangesPaintNothingAndEqualEndsHaveNoMarkers)
{
    Axis axis;
    axis.setSize(40, 200);
    axis.setValueRange({5.0, 5.0});
    EXPECT_TRUE(axis.getCurrentMarkers().empty());
    axis.setValueRange({10.0, 0.0});
    axis.setColour(duvo::BaseTheme::axisLineColourId, juce::Colours::red);
    axis.setColour(duvo::BaseTheme::axisTextColourId, juce::Colours::red);
    juce::Image const image = axis.createComponentSnapshot(axis.getLocalBounds());
    for (int y = 0; y < 200; y += 3)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(image.getPixelAt(x, y).getRed(), 0) << x << ", " << y;
}

TEST(Axis, CustomMarkersAreThinnedToTheLabelSpacing)
{
    Axis axis;
    axis.setSize(40, 240);
    axis.setCustomMarkers({{"a", 0.0f}, {"b", 0.05f}, {"c", 0.15f}, {"d", 0.2f}});
    EXPECT_EQ(labelsOf(axis), (std::vector<juce::String>{"a", "c"}));
    // Custom mode stays: a new range keeps the given markers.
    axis.setValueRange({0.0, 1000.0});
    EXPECT_EQ(labelsOf(axis), (std::vector<juce::String>{"a", "c"}));
}

TEST(Axis, TitleLeavesTheMarkersAloneAndMarginMovesTheTicks)
{
    Axis axis;
    axis.setSize(50, 236);
    axis.setValueRange({-60.0, 0.0});
    auto const before = axis.getCurrentMarkerPositions();
    axis.setLabelText("dB");
    EXPECT_EQ(axis.getCurrentMarkerPositions(), before);

    axis.setColour(duvo::BaseTheme::axisLineColourId, juce::Colours::red);
    axis.setColour(duvo::BaseTheme::axisTextColourId, juce::Colours::transparentBlack);
    auto tickRowAt = [&axis](int margin)
    {
        axis.setMargin(margin);
        juce::Image const image = axis.createComponentSnapshot(axis.getLocalBounds());
        // The tick of the last marker (0 dB) stands margin pixels below the top, at the plot side.
        for (int y = 0; y < axis.getHeight(); ++y)
            if (image.getPixelAt(axis.getWidth() - 3, y).getRed() > 40)
                return y;
        return -1;
    };
    EXPECT_NEAR(tickRowAt(17), 17, 1);
    EXPECT_NEAR(tickRowAt(30), 30, 1);
}

TEST(Axis, MouseEventsPassThrough)
{
    juce::Component parent;
    parent.setSize(200, 200);
    parent.setVisible(true);
    Axis axis;
    parent.addAndMakeVisible(axis);
    axis.setBounds(0, 0, 200, 200);
    EXPECT_FALSE(axis.hitTest(10, 10));
    EXPECT_EQ(parent.getComponentAt(10, 10), &parent);
}

TEST(Axis, HorizontalAxisSpacesItsLabelsByTheirWidth)
{
    Axis axis;
    axis.setPlacement(AxisPlacement::below);
    axis.setSize(600, 30);
    axis.setValueMapping(std::make_shared<duvo::LogarithmicValueMapping>());
    axis.setValueRange({20.0, 20000.0});
    auto const positions = axis.getCurrentMarkerPositions();
    ASSERT_GE(positions.size(), 4u);
    EXPECT_FLOAT_EQ(positions.front(), 0.0f);
    EXPECT_FLOAT_EQ(positions.back(), 1.0f);
    for (std::size_t i = 1; i < positions.size(); ++i)
        EXPECT_GT(positions[i], positions[i - 1]);
}

} // namespace

} // namespace axis_test
