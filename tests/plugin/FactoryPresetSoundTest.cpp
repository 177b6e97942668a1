// Each factory preset sounds like what it promises: its impulse response, rendered by the engine itself,
// decays in the time its "Reverb Time" names, starts decaying at once (no gap between the early
// reflections and the tail), and in halls and rooms loses its highs sooner than its mids.

#include "../reverb/DecayMeasurement.h"

#include "core/AudioFormat.h"
#include "core/Signal.h"
#include "plugin/ProcessorSettingsManager.h"
#include "reverb/Reverberation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <chrono>
#include <thread>

namespace
{

constexpr int reverbTimeId = duvo::audio::ReverbParameterId::reverbTime;
constexpr double sampleRate = 48000.0;

struct FactoryPreset
{
    std::string folder;
    std::string name;
    std::vector<std::pair<int, float>> values;
};

void PrintTo(FactoryPreset const& preset, std::ostream* os) { *os << preset.folder << "/" << preset.name; }

std::vector<FactoryPreset> factoryPresets()
{
    std::vector<FactoryPreset> presets;
    auto const root = juce::File(DUVO_SOURCE_DIR).getChildFile("resources/Presets");
    auto files = root.findChildFiles(juce::File::findFiles, true, "*.xml");
    files.sort();
    for (auto const& file : files)
    {
        FactoryPreset preset{file.getParentDirectory().getFileName().toStdString(),
                             file.getFileNameWithoutExtension().toStdString(),
                             {}};
        auto const xml = duvo::ProcessorSettingsManager::parsePresetText(file.loadFileAsString());
        auto const* settings = xml != nullptr ? xml->getChildByName("ParameterSettings") : nullptr;
        if (settings != nullptr)
        {
            for (auto* parameter : settings->getChildIterator())
                preset.values.emplace_back(parameter->getIntAttribute("id", -1),
                                           static_cast<float>(parameter->getDoubleAttribute("value")));
        }
        presets.push_back(std::move(preset));
    }
    return presets;
}

// Both channels of the engine's stereo answer to a unit impulse on both inputs, from the first sample
// that sounds (the pre-delay removed), `seconds` long.
std::vector<std::vector<float>> impulseResponse(FactoryPreset const& preset, double seconds)
{
    duvo::audio::Reverberation engine(true);
    for (auto const& [id, value] : preset.values)
        engine.setParameterValue(id, value, nullptr, false);
    duvo::audio::AudioFormat format;
    format.speakerIds = {duvo::audio::SpeakerId::Left, duvo::audio::SpeakerId::Right};
    format.sampleRate = sampleRate;
    format.updateSpeakerDescriptions();
    EXPECT_TRUE(engine.setFormat(format, format));

    constexpr int block = 1024;
    // Silence first, with time for the update thread: the parameters land after 0.1 s of audio and the early
    // reflections are rebuilt in the background, so the impulse meets the finished set-up however loaded
    // the machine is.
    for (int i = 0; i < 24; ++i)
    {
        engine.process(duvo::audio::Signal32(2, block, 0.0f), false);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int const total = static_cast<int>(seconds * sampleRate);
    std::vector<std::vector<float>> response(2);
    for (int start = 0; start < total; start += block)
    {
        duvo::audio::Signal32 input(2, block, 0.0f);
        if (start == 0)
            input.getWriteChannelPtr(0)[0] = input.getWriteChannelPtr(1)[0] = 1.0f;
        auto const output = engine.process(input, false);
        for (int c = 0; c < 2; ++c)
            response[static_cast<std::size_t>(c)].insert(response[static_cast<std::size_t>(c)].end(),
                                                         output.getReadChannelPtr(c),
                                                         output.getReadChannelPtr(c) + output.getNumOfSamples());
    }
    float peak = 0.0f;
    for (auto const& channel : response)
        for (float v : channel)
            peak = std::max(peak, std::fabs(v));
    std::size_t start = response[0].size();
    for (auto const& channel : response)
    {
        auto const first = std::find_if(channel.begin(), channel.end(),
                                        [peak](float v) { return std::fabs(v) > peak * 1e-3f; });
        start = std::min(start, static_cast<std::size_t>(first - channel.begin()));
    }
    for (auto& channel : response)
        channel.erase(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(start));
    return response;
}

// Reverb time of the octave band, the mean of both channels: from the -5 to the -35 dB point of the
// decay curve (T30), or, for the early decay time, from its start to -10 dB.
using Response = std::vector<std::vector<float>>;
double t30(Response const& ir, double centreHz)
{
    return (duvo::test::octaveBandReverbTime(ir[0], sampleRate, centreHz, -5.0, -35.0) +
            duvo::test::octaveBandReverbTime(ir[1], sampleRate, centreHz, -5.0, -35.0)) / 2.0;
}
double edt(Response const& ir, double centreHz)
{
    return (duvo::test::octaveBandReverbTime(ir[0], sampleRate, centreHz, -1e-9, -10.0) +
            duvo::test::octaveBandReverbTime(ir[1], sampleRate, centreHz, -1e-9, -10.0)) / 2.0;
}

class FactoryPresetSound : public ::testing::TestWithParam<FactoryPreset>
{
};

TEST_P(FactoryPresetSound, DecaysAsItsSettingsPromise)
{
    FactoryPreset const& preset = GetParam();
    float reverbTime = 0.0f;
    for (auto const& [id, value] : preset.values)
        if (id == reverbTimeId)
            reverbTime = value;
    ASSERT_GT(reverbTime, 0.0f);

    // Long enough for the mid band to fall well past -35 dB.
    auto const ir = impulseResponse(preset, reverbTime + 0.5);
    double const mid = (t30(ir, 500.0) + t30(ir, 1000.0)) / 2.0;
    double const early = (edt(ir, 500.0) + edt(ir, 1000.0)) / 2.0;
    double const high = t30(ir, 4000.0);
    std::printf("%-22s %-18s RT %5.2f  T30 %5.2f  EDT %5.2f  T30(4k)/T30(1k) %4.2f\n", preset.folder.c_str(),
                preset.name.c_str(), reverbTime, mid, early, high / t30(ir, 1000.0));

    EXPECT_NEAR(mid, reverbTime, 0.1 * reverbTime) << "mid-band T30";
    EXPECT_NEAR(early, mid, 0.3 * mid) << "early decay time against T30";
    if (preset.folder == "Halls" || preset.folder == "Rooms")
    {
        EXPECT_LT(high, 0.9 * t30(ir, 1000.0)) << "highs decay faster than mids";
    }
}

INSTANTIATE_TEST_SUITE_P(Factory, FactoryPresetSound, ::testing::ValuesIn(factoryPresets()),
                         [](auto const& info)
                         {
                             std::string name;
                             for (char c : info.param.name)
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

} // namespace
