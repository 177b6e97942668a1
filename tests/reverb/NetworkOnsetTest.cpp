// The network reverb's tail meets its early reflections: no hole between them, at any reflection type and
// room size. Measured on the impulse response: the energy envelope of all channels over sliding 20 ms
// windows, its deepest valley in the first 0.4 s after the first arrival (from where the envelope first
// comes within 20 dB of its peak), and no 5 ms window digitally silent in that time.

#include "DecayMeasurement.h"
#include "ReverberationTestSupport.h"

#include "reverb/EarlyReflectionsType.h"
#include "reverb/Reverberation.h"
#include "reverb/ReverbAlgorithm.h"
#include "reverb/ReverbParameterTable.h"
#include "reverb/ReverberationParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace network_onset_test
{

using namespace duvo::audio;
using namespace duvo::audio::testing;

namespace
{

namespace Id = ReverbParameterId;

constexpr double examinedSeconds = 0.4;

using Response = std::vector<std::vector<float>>;

// The engine's answer to a unit impulse on both inputs (stereo, dry muted, every other value at its
// default), from the impulse on for `seconds`.
Response impulseResponse(int algorithm, int type, float roomSize, double seconds, float reverbTime = 2.0f)
{
    Reverberation engine(true);
    engine.setParameterValue(Id::reverbTime, reverbTime, nullptr, false);
    engine.setParameterValue(Id::algorithm, static_cast<float>(algorithm), nullptr, false);
    engine.setParameterValue(Id::earlyReflectionsType, static_cast<float>(type), nullptr, false);
    engine.setParameterValue(Id::roomSize, roomSize, nullptr, false);
    engine.setParameterValue(Id::dryMute, 1.0f, nullptr, false);
    AudioFormat const stereo = makeFormat(stereoLayout(), renderSampleRate);
    EXPECT_TRUE(engine.setFormat(stereo, stereo));
    engine.setEstimatedBlockSize(renderBlockSize);
    engine.setNonRealtime(true);
    // Past the first update, which asks for the early reflections again with the same values.
    for (int k = 0; k < static_cast<int>(0.15 * renderSampleRate) / renderBlockSize; ++k)
        engine.process(silentSignal(2, renderBlockSize), false);
    return recordImpulseResponse(engine, 2, seconds);
}

struct Onset
{
    double valleyDb = 0.0; // deepest valley of the 20 ms envelope
    int silentWindows = 0; // 5 ms windows below -160 dB
};

Onset measure(Response const& ir)
{
    float peak = 0.0f;
    for (auto const& channel : ir)
        for (float v : channel)
            peak = std::max(peak, std::fabs(v));
    std::size_t first = ir[0].size();
    for (auto const& channel : ir)
        for (std::size_t i = 0; i < channel.size(); ++i)
            if (std::fabs(channel[i]) > 1.0e-4f * peak)
            {
                first = std::min(first, i);
                break;
            }
    Onset onset;
    int const examined = static_cast<int>(examinedSeconds * renderSampleRate);
    Response from(ir.size());
    for (std::size_t c = 0; c < ir.size(); ++c)
        from[c].assign(ir[c].begin() + static_cast<std::ptrdiff_t>(first),
                       ir[c].begin() + static_cast<std::ptrdiff_t>(std::min(ir[c].size(), first + examined)));

    int const millisecond = static_cast<int>(renderSampleRate / 1000.0);
    auto const envelope = duvo::test::slidingEnergiesDb(from, 20 * millisecond, millisecond);
    double const loudest = *std::max_element(envelope.begin(), envelope.end());
    auto const start = static_cast<std::size_t>(
        std::find_if(envelope.begin(), envelope.end(), [loudest](double e) { return e >= loudest - 20.0; }) -
        envelope.begin());
    onset.valleyDb = duvo::test::deepestValleyDb(envelope, start, envelope.size());

    int const window = 5 * millisecond;
    for (double e : duvo::test::slidingEnergiesDb(from, window, window))
        onset.silentWindows += e < 10.0 * std::log10(static_cast<double>(window)) - 160.0 ? 1 : 0;
    return onset;
}

// Mid-band T30 (500 Hz and 1 kHz, the mean of both channels): from -5 to -35 dB of the decay curve.
double midBandT30(Response const& ir)
{
    double sum = 0.0;
    for (auto const& channel : ir)
        for (double centre : {500.0, 1000.0})
            sum += duvo::test::octaveBandReverbTime(channel, renderSampleRate, centre, -5.0, -35.0);
    return sum / 4.0;
}

struct OnsetCase
{
    int type;
    float roomSize;
};

std::string caseName(OnsetCase const& c)
{
    static ReverberationParameters const names(true);
    std::string const name = names.earlyReflectionsType.formatFloatValue(static_cast<float>(c.type));
    std::string result;
    for (char ch : name)
        if (std::isalnum(static_cast<unsigned char>(ch)))
            result += ch;
    return result + "_Room" + std::to_string(static_cast<int>(c.roomSize));
}

void PrintTo(OnsetCase const& c, std::ostream* os)
{
    *os << caseName(c);
}

std::vector<OnsetCase> everyTypeAndRoomSize()
{
    std::vector<OnsetCase> cases;
    for (int type = 0; type <= static_cast<int>(EarlyReflectionsType::Reverse); ++type)
        for (float room : {0.0f, 40.0f, 100.0f})
            cases.push_back({type, room});
    return cases;
}

class NetworkOnset : public ::testing::TestWithParam<OnsetCase>
{
};

TEST_P(NetworkOnset, TailMeetsTheReflections)
{
    OnsetCase const c = GetParam();
    Onset const network = measure(
        impulseResponse(static_cast<int>(ReverbAlgorithm::Fdn), c.type, c.roomSize, examinedSeconds + 0.1));
    std::printf("| %-22s | %5.1f dB | %d silent windows |\n", caseName(c).c_str(), network.valleyDb,
                network.silentWindows);
    EXPECT_LE(network.valleyDb, 6.0);
    EXPECT_EQ(network.silentWindows, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryTypeAndRoomSize, NetworkOnset, ::testing::ValuesIn(everyTypeAndRoomSize()),
                         [](::testing::TestParamInfo<OnsetCase> const& info)
                         { return caseName(info.param); });

// The onset leaves the network's decay alone: the whole response's mid-band T30 stays within 3 % of the
// reverb time, except with a short decay in a large room, where the network's first pass (lines of 90 to
// 350 ms, whose echoes gather before they decay) takes up much of the span the curve is measured over.
struct DecayCase
{
    float roomSize;
    float reverbTime;
    double tolerance; // relative
};

class NetworkDecay : public ::testing::TestWithParam<DecayCase>
{
};

TEST_P(NetworkDecay, KeepsTheReverbTime)
{
    DecayCase const c = GetParam();
    double const t30 = midBandT30(impulseResponse(static_cast<int>(ReverbAlgorithm::Fdn),
                                                  static_cast<int>(EarlyReflectionsType::WideMedium),
                                                  c.roomSize, c.reverbTime + 0.5, c.reverbTime));
    EXPECT_NEAR(t30, c.reverbTime, c.tolerance * c.reverbTime);
}

INSTANTIATE_TEST_SUITE_P(RoomSizesAndTimes, NetworkDecay,
                         ::testing::Values(DecayCase{0.0f, 0.5f, 0.03}, DecayCase{40.0f, 0.5f, 0.12},
                                           DecayCase{100.0f, 0.5f, 0.2}, DecayCase{0.0f, 2.0f, 0.03},
                                           DecayCase{40.0f, 2.0f, 0.03}, DecayCase{100.0f, 2.0f, 0.03},
                                           DecayCase{0.0f, 8.0f, 0.03}, DecayCase{40.0f, 8.0f, 0.03},
                                           DecayCase{100.0f, 8.0f, 0.03}),
                         [](::testing::TestParamInfo<DecayCase> const& info)
                         {
                             return "Room" + std::to_string(static_cast<int>(info.param.roomSize)) + "_Time" +
                                    std::to_string(static_cast<int>(info.param.reverbTime * 10.0f)) +
                                    "Tenths";
                         });

} // namespace
} // namespace network_onset_test
