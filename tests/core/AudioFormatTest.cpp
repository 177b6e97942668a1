#include "core/AudioFormat.h"
#include "core/Localization.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace audio_format_test
{

using duvo::audio::AudioFormat;
using duvo::audio::SpeakerDescription;
using duvo::audio::SpeakerId;

namespace
{

std::vector<std::string> abbreviations(AudioFormat const& format)
{
    format.updateSpeakerDescriptions();
    std::vector<std::string> result;
    for (auto const& description : format.speakerDescriptions)
        result.push_back(description->abbreviation);
    return result;
}

struct LayoutCase
{
    int numChannels;
    std::vector<std::string> speakers;
};

void PrintTo(LayoutCase const& c, std::ostream* os)
{
    *os << c.numChannels << " channels";
}

class DefaultLayout : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(DefaultLayout, MatchesTableAndOnlyLfeIsBandLimited)
{
    LayoutCase const& c = GetParam();
    AudioFormat format;
    format.createDefaultChannelMapping(c.numChannels);

    ASSERT_EQ(format.getNumChannels(), c.numChannels);
    ASSERT_EQ(format.speakerDescriptions.size(), static_cast<std::size_t>(c.numChannels));
    EXPECT_EQ(abbreviations(format), c.speakers);
    for (int i = 0; i < c.numChannels; ++i)
    {
        auto const& description = *format.speakerDescriptions[static_cast<std::size_t>(i)];
        EXPECT_EQ(description.id, format.speakerIds[static_cast<std::size_t>(i)]);
        EXPECT_FLOAT_EQ(description.maxFrequency, description.abbreviation == "LFE" ? 120.0f : -1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    OneToTenChannels, DefaultLayout,
    ::testing::Values(LayoutCase{0, {}}, LayoutCase{1, {"M"}}, LayoutCase{2, {"L", "R"}},
                      LayoutCase{3, {"L", "R", "C"}}, LayoutCase{4, {"L", "R", "LS", "RS"}},
                      LayoutCase{5, {"L", "R", "C", "LS", "RS"}},
                      LayoutCase{6, {"L", "R", "C", "LFE", "LS", "RS"}},
                      LayoutCase{7, {"L", "R", "C", "LS", "RS", "SL", "SR"}},
                      LayoutCase{8, {"L", "R", "C", "LFE", "LS", "RS", "SL", "SR"}},
                      LayoutCase{9, {"L", "R", "C", "LS", "RS", "SL", "SR", "TSL", "TSR"}},
                      LayoutCase{10, {"L", "R", "C", "LFE", "LS", "RS", "SL", "SR", "TSL", "TSR"}}));

TEST(AudioFormat, ResizingKeepsOrDropsSpeakers)
{
    AudioFormat format;
    format.createDefaultChannelMapping(10);
    format.createDefaultChannelMapping(12);
    EXPECT_EQ(abbreviations(format), (std::vector<std::string>{"L", "R", "C", "LFE", "LS", "RS", "SL", "SR",
                                                               "TSL", "TSR", "N/A", "N/A"}));
    EXPECT_EQ(format.speakerDescriptions[11]->name, "Undefined");
    EXPECT_EQ(format.speakerIds[10], SpeakerId::Undefined);

    format.createDefaultChannelMapping(6);
    format.createDefaultChannelMapping(2);
    EXPECT_EQ(format.speakerIds, (std::vector<SpeakerId>{SpeakerId::Left, SpeakerId::Right}));
    EXPECT_EQ(format.speakerDescriptions.size(), 2u);
}

TEST(AudioFormat, SpeakerDescriptionRows)
{
    struct Row
    {
        int id;
        float x, y, z, maxFrequency;
        char const* abbreviation;
        char const* name;
    };
    Row const rows[] = {
        {17, -1, -1, 1, -1, "TRL", "Top rear left"},  {19, 1, -1, 1, -1, "TRR", "Top rear right"},
        {8, -0.5f, 1, 0, -1, "LC", "Left of center"}, {5, 0, -1, 0, 120, "LFE", "Low frequency effects"},
        {21, 1, 0, 1, -1, "TSR", "Top side right"},   {30, 0, 0, 0, -1, "N/A", "Undefined"},
        {-1, 0, 0, 0, -1, "N/A", "Undefined"},
    };
    for (Row const& row : rows)
    {
        SpeakerDescription const d(static_cast<SpeakerId>(row.id));
        SCOPED_TRACE(row.id);
        EXPECT_EQ(static_cast<int>(d.id), row.id);
        EXPECT_FLOAT_EQ(d.x, row.x);
        EXPECT_FLOAT_EQ(d.y, row.y);
        EXPECT_FLOAT_EQ(d.z, row.z);
        EXPECT_FLOAT_EQ(d.maxFrequency, row.maxFrequency);
        EXPECT_EQ(d.abbreviation, row.abbreviation);
        EXPECT_EQ(d.name, row.name);
    }
}

TEST(AudioFormat, NamesAreTranslatedWhenBuiltExceptUndefined)
{
    AudioFormat format;
    format.createDefaultChannelMapping(3);
    format.setSpeakerId(2, static_cast<SpeakerId>(40));

    duvo::localization::initTranslation([](std::string const& text) { return "<" + text + ">"; });
    auto const before = format.speakerDescriptions[0];
    format.updateSpeakerDescriptions();
    duvo::localization::initTranslation({});

    EXPECT_EQ(before->name, "Left"); // built before the translator: keeps its text
    EXPECT_EQ(format.speakerDescriptions[0]->name, "<Left>");
    EXPECT_EQ(format.speakerDescriptions[0]->abbreviation, "L");
    EXPECT_EQ(format.speakerDescriptions[2]->name, "Undefined");
}

TEST(AudioFormat, SetSpeakerIdShowsAfterUpdateOnly)
{
    AudioFormat format;
    format.createDefaultChannelMapping(2);
    format.setSpeakerId(1, SpeakerId::Center);
    EXPECT_EQ(format.speakerDescriptions[1]->abbreviation, "R");
    format.updateSpeakerDescriptions();
    EXPECT_EQ(format.speakerDescriptions[1]->abbreviation, "C");
}

TEST(AudioFormat, CopiesShareDescriptions)
{
    AudioFormat format;
    format.createDefaultChannelMapping(2);
    format.sampleRate = 48000.0;
    AudioFormat const copy = format;
    EXPECT_EQ(copy.speakerDescriptions[1].get(), format.speakerDescriptions[1].get());
    EXPECT_EQ(copy.sampleRate, 48000.0);

    AudioFormat& self = format;
    format = self;
    EXPECT_EQ(format.getNumChannels(), 2);
    EXPECT_EQ(format.speakerDescriptions[1].get(), copy.speakerDescriptions[1].get());
}

TEST(AudioFormat, EqualityIgnoresDescriptions)
{
    auto make = [](int channels, double rate)
    {
        AudioFormat f;
        f.createDefaultChannelMapping(channels);
        f.sampleRate = rate;
        return f;
    };
    AudioFormat withoutDescriptions;
    withoutDescriptions.speakerIds = {SpeakerId::Left, SpeakerId::Right};
    withoutDescriptions.sampleRate = 44100.0;
    AudioFormat swapped = make(2, 44100.0);
    swapped.speakerIds = {SpeakerId::Right, SpeakerId::Left};

    struct Case
    {
        AudioFormat a, b;
        bool equal;
    };
    Case const cases[] = {
        {make(2, 44100.0), make(2, 44100.0), true},
        {make(2, 44100.0), make(2, 48000.0), false},
        {make(2, 44100.0), withoutDescriptions, true},
        {make(2, 44100.0), make(3, 44100.0), false},
        {make(2, 44100.0), swapped, false},
        {AudioFormat{}, AudioFormat{}, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal);
        EXPECT_EQ(cases[i].b == cases[i].a, cases[i].equal);
    }
}

} // namespace
} // namespace audio_format_test
