/*
 * Parametrised tests of how the wrapper judges and maps bus layouts. BusLayout builds a fresh
 * wrapper around a TestProcessor for each case and asks isBusesLayoutSupported whether the given
 * input and output buses are accepted for the given host path. SpeakerMapping checks that
 * getFormatFromChannelSet lists speakers in the set's own channel order and keeps the sample rate,
 * and that getSpeakerId maps each framework channel type to a SpeakerId. The last test sets a
 * layout on a WrapperRig and checks that prepareToPlay passes both bus formats and the rate on to
 * the processor.
 */
#include "TestProcessor.h"
#include "WrapperRig.h"
#include "plugin/ProcessorWrapper.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace bus_layout_test
{

namespace
{

using duvo::ProcessorWrapper;
using duvo::audio::SpeakerId;
using duvo::test::TestProcessor;
using CT = juce::AudioChannelSet::ChannelType;
using Set = juce::AudioChannelSet;

// Each call builds a new wrapper, so no layout or state carries from one case to the next; the
// flag goes to TestProcessor's constructor.
std::unique_ptr<ProcessorWrapper> makeWrapper(bool allowChannelCountChange)
{
    return duvo::test::makeProductWrapper(std::make_shared<TestProcessor>(allowChannelCountChange));
}

// Buses are added in the order given, and an empty vector leaves that side with no bus at all, as
// the noInputBus case needs.
juce::AudioProcessor::BusesLayout layoutOf(std::vector<Set> const& inputs, std::vector<Set> const& outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    for (auto const& set : inputs)
        layout.inputBuses.add(set);
    for (auto const& set : outputs)
        layout.outputBuses.add(set);
    return layout;
}

// One row of the layout table; name becomes the registered test name, so it must be unique and a
// valid test identifier.
struct LayoutCase
{
    char const* name;
    std::vector<Set> inputs;
    std::vector<Set> outputs;
    // Passed to TestProcessor; with false the cases expect a mono input feeding a stereo output to
    // be refused.
    bool allowChannelCountChange;
    // Host executable path; only the path is handed over as a juce::File, and the same layout can
    // get a different verdict depending on it.
    char const* host;
    // Expected result of isBusesLayoutSupported for this row.
    bool accepted;
};

// Printed as its name: a byte dump holds addresses, and the registered test names would change from run to
// run.
void PrintTo(LayoutCase const& c, std::ostream* os)
{
    *os << c.name;
}

// Empty fixture; it only binds LayoutCase as the parameter type.
class BusLayout : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(BusLayout, IsAcceptedOrRefused)
{
    auto const& param = GetParam();
    auto const wrapper = makeWrapper(param.allowChannelCountChange);
    // The expected value is compared directly, so each row states the exact verdict for its
    // layout, flag and host together.
    EXPECT_EQ(wrapper->isBusesLayoutSupported(layoutOf(param.inputs, param.outputs), juce::File(param.host)),
              param.accepted);
}

// A host path under which none of the host-specific refusals are expected.
char const* const plainHost = "/usr/bin/reaper";
// Under this path the mono-to-stereo layout is refused even when channel count change is allowed,
// while stereo stays accepted.
char const* const liveHost = "/opt/Ableton Live 11 Suite/Ableton Live 11 Suite";
// Under this path 7.1.4 is refused while stereo is accepted.
char const* const ediusHost = "/opt/Grass Valley/EDIUS X/EDIUS.exe";
// Differs from newPremiere only in the version part of its folder name; 5.1 is refused here and
// accepted there.
char const* const oldPremiere = "/opt/Adobe/Adobe Premiere Pro CS6/Adobe Premiere Pro.exe";
char const* const newPremiere = "/opt/Adobe/Adobe Premiere Pro 2024/Adobe Premiere Pro.exe";

// The cases bracket a channel limit: 7.1.4 (12 channels) and 7.1.6 (14) are accepted, 9.1.6 (16)
// is refused. Ambisonic, discrete, multi-bus, disabled and missing-input layouts are refused even
// with channel count change allowed.
INSTANTIATE_TEST_SUITE_P(
    Rules, BusLayout,
    ::testing::Values(
        LayoutCase{"stereo", {Set::stereo()}, {Set::stereo()}, false, plainHost, true},
        LayoutCase{"stereoInLive", {Set::stereo()}, {Set::stereo()}, false, liveHost, true},
        LayoutCase{"monoToStereo", {Set::mono()}, {Set::stereo()}, true, plainHost, true},
        LayoutCase{"monoToStereoWithoutConversion", {Set::mono()}, {Set::stereo()}, false, plainHost, false},
        LayoutCase{"monoToStereoInLive", {Set::mono()}, {Set::stereo()}, true, liveHost, false},
        LayoutCase{"mono", {Set::mono()}, {Set::mono()}, false, plainHost, true},
        LayoutCase{"surround714",
                   {Set::create7point1point4()},
                   {Set::create7point1point4()},
                   false,
                   plainHost,
                   true},
        LayoutCase{"surround716Has14",
                   {Set::create7point1point6()},
                   {Set::create7point1point6()},
                   false,
                   plainHost,
                   true},
        LayoutCase{"surround916Has16",
                   {Set::create9point1point6()},
                   {Set::create9point1point6()},
                   false,
                   plainHost,
                   false},
        LayoutCase{"surround714InEdius",
                   {Set::create7point1point4()},
                   {Set::create7point1point4()},
                   false,
                   ediusHost,
                   false},
        LayoutCase{"stereoInEdius", {Set::stereo()}, {Set::stereo()}, false, ediusHost, true},
        LayoutCase{"surround51InOldPremiere",
                   {Set::create5point1()},
                   {Set::create5point1()},
                   false,
                   oldPremiere,
                   false},
        LayoutCase{"surround51InNewPremiere",
                   {Set::create5point1()},
                   {Set::create5point1()},
                   false,
                   newPremiere,
                   true},
        LayoutCase{"ambisonic", {Set::ambisonic(1)}, {Set::ambisonic(1)}, true, plainHost, false},
        LayoutCase{
            "discrete", {Set::discreteChannels(4)}, {Set::discreteChannels(4)}, true, plainHost, false},
        LayoutCase{"twoInputBuses", {Set::stereo(), Set::stereo()}, {Set::stereo()}, true, plainHost, false},
        LayoutCase{"twoOutputBuses", {Set::stereo()}, {Set::stereo(), Set::stereo()}, true, plainHost, false},
        LayoutCase{"disabledInput", {Set::disabled()}, {Set::stereo()}, true, plainHost, false},
        LayoutCase{"noInputBus", {}, {Set::stereo()}, true, plainHost, false}),
    [](auto const& info) { return std::string(info.param.name); });

// ---- channel types to speakers ----------------------------------------------------------------------------

struct SetCase
{
    // Test name and print output; it must be unique and a valid test identifier.
    char const* name;
    Set set;
    // Expected speakers, one per channel, in the set's channel index order.
    std::vector<SpeakerId> speakers;
};

// Prints only the name, for the same reason as the LayoutCase overload.
void PrintTo(SetCase const& c, std::ostream* os)
{
    *os << c.name;
}

class SpeakerMapping : public ::testing::TestWithParam<SetCase>
{
};

TEST_P(SpeakerMapping, FollowsTheSetsChannelOrder)
{
    auto const& param = GetParam();
    // The rate is passed straight through; the next check expects it stored in the format
    // unchanged.
    auto const format = ProcessorWrapper::getFormatFromChannelSet(param.set, 44100.0);
    EXPECT_EQ(format.speakerIds, param.speakers);
    EXPECT_EQ(format.sampleRate, 44100.0);
}

// The empty case expects no speakers for a disabled set. In withLfe2AndWide, LFE2 and wideLeft
// become Undefined rather than being dropped, so each speaker still lines up with its channel
// index (four in, four out).
INSTANTIATE_TEST_SUITE_P(
    Sets, SpeakerMapping,
    ::testing::Values(
        SetCase{"empty", Set::disabled(), {}}, SetCase{"mono", Set::mono(), {SpeakerId::Center}},
        SetCase{"stereo", Set::stereo(), {SpeakerId::Left, SpeakerId::Right}},
        SetCase{"surround51",
                Set::create5point1(),
                {SpeakerId::Left, SpeakerId::Right, SpeakerId::Center, SpeakerId::LowFrequencyEffects,
                 SpeakerId::LeftSurround, SpeakerId::RightSurround}},
        SetCase{"surround702",
                Set::create7point0point2(),
                {SpeakerId::Left, SpeakerId::Right, SpeakerId::Center, SpeakerId::SideLeft,
                 SpeakerId::SideRight, SpeakerId::LeftSurround, SpeakerId::RightSurround,
                 SpeakerId::TopSideLeft, SpeakerId::TopSideRight}},
        SetCase{"surround714",
                Set::create7point1point4(),
                {SpeakerId::Left, SpeakerId::Right, SpeakerId::Center, SpeakerId::LowFrequencyEffects,
                 SpeakerId::SideLeft, SpeakerId::SideRight, SpeakerId::TopFrontLeft, SpeakerId::TopFrontRight,
                 SpeakerId::TopRearLeft, SpeakerId::TopRearRight, SpeakerId::LeftSurround,
                 SpeakerId::RightSurround}},
        SetCase{"withLfe2AndWide",
                Set::channelSetWithChannels({CT::left, CT::right, CT::LFE2, CT::wideLeft}),
                {SpeakerId::Left, SpeakerId::Right, SpeakerId::Undefined, SpeakerId::Undefined}}),
    [](auto const& info) { return std::string(info.param.name); });

// Checks every channel type one by one, including types with no speaker of their own, so a new or
// changed mapping shows up here.
TEST(SpeakerMapping, EveryChannelType)
{
    struct Case
    {
        CT type;
        SpeakerId speaker;
    };
    // leftSurroundRear and rightSurroundRear map to the same speakers as leftSurround and
    // rightSurround, so two channel types can share one SpeakerId; ambisonic and discrete types,
    // including one offset past discreteChannel0, give Undefined.
    std::vector<Case> const cases{
        {CT::unknown, SpeakerId::Undefined},
        {CT::left, SpeakerId::Left},
        {CT::right, SpeakerId::Right},
        {CT::centre, SpeakerId::Center},
        {CT::LFE, SpeakerId::LowFrequencyEffects},
        {CT::leftSurround, SpeakerId::LeftSurround},
        {CT::rightSurround, SpeakerId::RightSurround},
        {CT::leftCentre, SpeakerId::LeftOfCenter},
        {CT::rightCentre, SpeakerId::RightOfCenter},
        {CT::centreSurround, SpeakerId::Surround},
        {CT::leftSurroundSide, SpeakerId::SideLeft},
        {CT::rightSurroundSide, SpeakerId::SideRight},
        {CT::topMiddle, SpeakerId::TopMiddle},
        {CT::topFrontLeft, SpeakerId::TopFrontLeft},
        {CT::topFrontCentre, SpeakerId::TopFrontCenter},
        {CT::topFrontRight, SpeakerId::TopFrontRight},
        {CT::topRearLeft, SpeakerId::TopRearLeft},
        {CT::topRearCentre, SpeakerId::TopRearCenter},
        {CT::topRearRight, SpeakerId::TopRearRight},
        {CT::LFE2, SpeakerId::Undefined},
        {CT::leftSurroundRear, SpeakerId::LeftSurround},
        {CT::rightSurroundRear, SpeakerId::RightSurround},
        {CT::wideLeft, SpeakerId::Undefined},
        {CT::wideRight, SpeakerId::Undefined},
        {CT::topSideLeft, SpeakerId::TopSideLeft},
        {CT::topSideRight, SpeakerId::TopSideRight},
        {CT::ambisonicACN0, SpeakerId::Undefined},
        {CT::ambisonicACN3, SpeakerId::Undefined},
        {CT::ambisonicACN35, SpeakerId::Undefined},
        // Types newer framework versions added: no speaker of ours.
        {CT::bottomFrontLeft, SpeakerId::Undefined},
        {CT::bottomFrontCentre, SpeakerId::Undefined},
        {CT::bottomFrontRight, SpeakerId::Undefined},
        {CT::proximityLeft, SpeakerId::Undefined},
        {CT::proximityRight, SpeakerId::Undefined},
        {CT::bottomSideLeft, SpeakerId::Undefined},
        {CT::bottomSideRight, SpeakerId::Undefined},
        {CT::bottomRearLeft, SpeakerId::Undefined},
        {CT::bottomRearCentre, SpeakerId::Undefined},
        {CT::bottomRearRight, SpeakerId::Undefined},
        {CT::discreteChannel0, SpeakerId::Undefined},
        {static_cast<CT>(CT::discreteChannel0 + 5), SpeakerId::Undefined},
    };
    // Adding the channel type's name to the message shows which row failed.
    for (auto const& [type, speaker] : cases)
        EXPECT_EQ(ProcessorWrapper::getSpeakerId(type), speaker) << Set::getChannelTypeName(type);
}

TEST(SpeakerMapping, PrepareToPlayHandsTheBusLayoutsToTheProcessor)
{
    // Channel count change is allowed because the layout goes from one input channel to twelve
    // outputs.
    duvo::test::WrapperRig rig(std::make_shared<TestProcessor>(true));
    auto& processor = rig.processor;
    auto& wrapper = rig.wrapper;
    // ASSERT stops the test here if the layout is refused, so prepareToPlay never runs on an unset
    // layout.
    ASSERT_TRUE(wrapper.setBusesLayout(layoutOf({Set::mono()}, {Set::create7point1point4()})));
    // A rate other than the 44100 used above, so the check below shows the rate given here reaches
    // the processor.
    wrapper.prepareToPlay(96000.0, 256);
    EXPECT_EQ(processor->inputFormat.speakerIds, std::vector<SpeakerId>{SpeakerId::Center});
    // 7.1.4 gives 7 + 1 + 4 = 12 channels.
    EXPECT_EQ(processor->outputFormat.getNumChannels(), 12);
    // Index 10 is LeftSurround, matching the order the surround714 mapping case expects.
    EXPECT_EQ(processor->outputFormat.speakerIds[10], SpeakerId::LeftSurround);
    EXPECT_EQ(processor->outputFormat.sampleRate, 96000.0);
}

} // namespace

} // namespace bus_layout_test
