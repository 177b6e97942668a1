#include "reverb/Panning.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panning_test
{
namespace
{

using namespace duvo::audio;
using S = SpeakerId;

AudioFormat formatOf(std::vector<SpeakerId> const& speakers)
{
    AudioFormat f;
    f.speakerIds = speakers;
    f.sampleRate = 48000.0;
    return f;
}

std::vector<SpeakerId> const mono{S::Mono};
std::vector<SpeakerId> const stereo{S::Left, S::Right};
std::vector<SpeakerId> const lcr{S::Left, S::Right, S::Center};
std::vector<SpeakerId> const surround51{S::Left,         S::Right,        S::Center, S::LowFrequencyEffects,
                                        S::LeftSurround, S::RightSurround};
std::vector<SpeakerId> const immersive714{
    S::Left,     S::Right,     S::Center,       S::LowFrequencyEffects, S::LeftSurround, S::RightSurround,
    S::SideLeft, S::SideRight, S::TopFrontLeft, S::TopFrontRight,       S::TopRearLeft,  S::TopRearRight};

struct GainCase
{
    std::string name;
    std::vector<SpeakerId> speakers;
    float level;
    float pan[3];
    float divergence[3];
    std::vector<float> gains;
};

TEST(Panning, GainsForLayoutsAndPositions)
{
    std::vector<GainCase> const cases{
        {"mono centred", mono, 0.5f, {0, 0, 0}, {100, 100, 100}, {0.5f}},
        {"mono panned to the rear", mono, 1.0f, {0, -100, 0}, {100, 100, 100}, {0.0f}},
        {"mono panned hard right", mono, 1.0f, {100, 0, 0}, {0, 0, 0}, {1.0f}},
        {"stereo centred", stereo, 1.0f, {0, 0, 0}, {0, 0, 0}, {1.0f, 1.0f}},
        {"stereo half right", stereo, 1.0f, {50, 0, 0}, {100, 100, 100}, {0.5f, 1.0f}},
        {"stereo hard right", stereo, 0.8f, {100, 0, 0}, {100, 100, 100}, {0.0f, 0.8f}},
        {"stereo to the rear", stereo, 1.0f, {0, -100, 0}, {100, 100, 100}, {0.0f, 0.0f}},
        {"stereo to the top", stereo, 1.0f, {0, 0, 100}, {0, 0, 0}, {1.0f, 1.0f}},
        {"LCR narrow centre", lcr, 1.0f, {0, 0, 0}, {0, 100, 100}, {0.0f, 0.0f, 1.0f}},
        {"LCR narrow half right", lcr, 1.0f, {50, 0, 0}, {0, 100, 100}, {0.0f, 0.5f, 0.5f}},
        {"LCR half divergence", lcr, 1.0f, {0, 0, 0}, {50, 100, 100}, {0.5f, 0.5f, 1.0f}},
        {"LCR full divergence", lcr, 1.0f, {0, 0, 0}, {100, 100, 100}, {1.0f, 1.0f, 1.0f}},
        {"5.1 centred", surround51, 0.8f, {0, 0, 0}, {100, 100, 100}, {0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f}},
        // With no left/right divergence the front row (spaced 1) narrows to C, while LS and RS (spaced 2,
        // the LFE between them does not count) keep the level.
        {"5.1 narrow", surround51, 1.0f, {0, 0, 0}, {0, 100, 100}, {0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        // The LFE keeps the level and does not count on the rear line: RS is alone with LS there.
        {"5.1 extremes", surround51, 0.8f, {100, -100, 100}, {0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.8f, 0.0f, 0.8f}},
        {"7.1.4 centred", immersive714, 1.0f, {0, 0, 0}, {100, 100, 100}, std::vector<float>(12, 1.0f)},
        // Pan up with no height divergence: floor speakers under a height speaker fall silent, the others
        // (alone on their vertical line) and the heights keep the level.
        {"7.1.4 to the top",
         immersive714,
         1.0f,
         {0, 0, 100},
         {100, 100, 0},
         {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        // Pan to the front with no front/back divergence: the left column is rear LS (-1), side SL (0),
        // front L (1), one apart; C has no partner on its line.
        {"7.1.4 to the front",
         immersive714,
         1.0f,
         {0, 100, 0},
         {100, 0, 100},
         {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f}},
        {"empty format", {}, 1.0f, {0, 0, 0}, {100, 100, 100}, {}},
    };

    for (GainCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Panning panning;
        panning.setFormat(formatOf(c.speakers));
        std::vector<float> const gains = panning.getChannelGains(
            c.level, c.pan[0], c.pan[1], c.pan[2], c.divergence[0], c.divergence[1], c.divergence[2]);
        ASSERT_EQ(gains.size(), c.gains.size());
        for (std::size_t i = 0; i < gains.size(); ++i)
            EXPECT_NEAR(gains[i], c.gains[i], 1e-6f) << "channel " << i;
    }
}

TEST(Panning, LowFrequencySpeakerIsNeverPanned)
{
    Panning panning;
    panning.setFormat(formatOf(surround51));
    for (float pan : {-100.0f, 0.0f, 100.0f})
        for (float divergence : {0.0f, 100.0f})
        {
            auto const gains =
                panning.getChannelGains(0.25f, pan, pan, pan, divergence, divergence, divergence);
            EXPECT_EQ(gains[3], 0.25f) << "pan " << pan << " divergence " << divergence;
        }
    EXPECT_EQ(panning.getChannelGains(0.0f, 0, 0, 0, 100, 100, 100)[3], 0.0f);
}

TEST(Panning, SpeakersOnAxisSkipTheLowFrequencySpeaker)
{
    Panning panning;
    panning.setFormat(formatOf(surround51));
    EXPECT_EQ(panning.getSpeakersOnAxis(0, 0), (std::vector<float>{-1.0f, 0.0f, 1.0f})); // L: front row
    EXPECT_EQ(panning.getSpeakersOnAxis(4, 0), (std::vector<float>{-1.0f, 1.0f})); // LS: rear row, no LFE
    EXPECT_EQ(panning.getSpeakersOnAxis(3, 0), (std::vector<float>{-1.0f, 1.0f})); // LFE itself is left out
    EXPECT_EQ(panning.getSpeakersOnAxis(0, 1), (std::vector<float>{-1.0f, 1.0f})); // L and LS
    EXPECT_EQ(panning.getSpeakersOnAxis(2, 1), (std::vector<float>{1.0f}));        // C alone
    EXPECT_EQ(panning.getSpeakersOnAxis(0, 2), (std::vector<float>{0.0f}));
    EXPECT_TRUE(panning.getSpeakersOnAxis(0, 3).empty());

    // A format given its own copy keeps working.
    panning.setFormat(panning.getFormat());
    EXPECT_EQ(panning.getChannelGains(1.0f, 0, 0, 0, 100, 100, 100).size(), 6u);
}

} // namespace
} // namespace panning_test
