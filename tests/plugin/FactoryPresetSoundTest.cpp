// Each factory preset sounds like what it promises, measured on the engine itself once the preset has
// landed: its impulse response decays in the time its "Reverb Time" names and starts decaying at once
// (no gap between the early reflections and the tail), carries no DC, loses its highs sooner than its
// mids in halls and rooms, keeps a steady tone in tune in halls, rooms and chambers, and returns a
// pink-noise burst at the set's common loudness, so that stepping through presets needs no fader ride.
// One impulse response per preset (and one tone where the pitch counts) gives every figure; each preset
// prints them as a table row: name, Reverb Time, mid-band T30, EDT, T30 at 4 kHz over 1 kHz, deepest
// valley (dB), DC gain, pitch spread (cents), loudness against the reference (dB).

#include "../reverb/DecayMeasurement.h"

#include "core/AudioFormat.h"
#include "core/Signal.h"
#include "presets/ProcessorSettingsManager.h"
#include "reverb/Reverberation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace factory_preset_sound_test
{

namespace
{

namespace Id = duvo::audio::ReverbParameterId;
constexpr double sampleRate = 48000.0;
constexpr int block = 1024;

// The loudness every factory preset is voiced to: the energy of the wet answer to a pink-noise burst
// (the impulse response weighted to pink, both channels, impulse on both inputs), in dB. Special effects
// may stray twice as far as the rest.
constexpr double referenceLoudnessDb = 10.0;
constexpr double loudnessTolerance = 3.0;
constexpr double effectsLoudnessTolerance = 6.0;

// How far the mid-band T30 may stray from "Reverb Time", as a share of it, by "Algorithm" value. The
// network sets each line's decay from the Reverb Time and answers the same on every run, so the decay
// equaliser's shelves must leave the mid band at it. The spectral algorithm resynthesises its tail from
// fresh noise every hop, and its T30 moves by a few percent from run to run of this test (Small Room 0.57
// to 0.60 s, Swirling Space 5.09 to 5.20 s).
struct DecayTolerance
{
    char const* algorithm;
    double t30;
};
constexpr std::array<DecayTolerance, 2> decayTolerances{{{"Vized Iviz", 0.1}, {"Zozaro Zozi", 0.05}}};

struct FactoryPreset
{
    std::string folder;
    std::string name;
    std::vector<std::pair<int, float>> values;

    float value(int id) const
    {
        for (auto const& [key, v] : values)
            if (key == id)
                return v;
        return 0.0f;
    }
};

void PrintTo(FactoryPreset const& preset, std::ostream* os)
{
    *os << preset.folder << "/" << preset.name;
}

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

using Response = std::vector<std::vector<float>>;

void append(Response& response, duvo::audio::Signal32 const& output)
{
    for (int c = 0; c < 2; ++c)
        response[static_cast<std::size_t>(c)].insert(response[static_cast<std::size_t>(c)].end(),
                                                     output.getReadChannelPtr(c),
                                                     output.getReadChannelPtr(c) + output.getNumOfSamples());
}

// A stereo engine at 48 kHz with the preset loaded as a host restores it (every value before the format),
// run on silence until the preset has landed: the first state update has posted its early-reflection
// rebuild and the processing thread has taken the rebuilt object in. Waits for that, not for a time.
class LoadedEngine
{
public:
    explicit LoadedEngine(FactoryPreset const& preset) : engine(true)
    {
        for (auto const& [id, value] : preset.values)
            engine.setParameterValue(id, value, nullptr, false);
        duvo::audio::AudioFormat format;
        format.speakerIds = {duvo::audio::SpeakerId::Left, duvo::audio::SpeakerId::Right};
        format.sampleRate = sampleRate;
        format.updateSpeakerDescriptions();
        EXPECT_TRUE(engine.setFormat(format, format));
        engine.setEstimatedBlockSize(block);

        // The first state update posts the rebuild. Blocks stop while it is built: a silent input closes the
        // engine's gate after a few seconds of audio, and a gated block takes nothing in. Once built (and
        // published a moment later), the next block takes it in.
        auto const formatted = engine.getEarlyReflections();
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int i = 0; i < 100 && engine.getNumOfRebuildsPosted() < 1; ++i)
            engine.process(duvo::audio::Signal32(2, block, 0.0f), false);
        bool landed = false;
        while (!landed && engine.getNumOfRebuildsPosted() >= 1 && std::chrono::steady_clock::now() < deadline)
        {
            if (engine.getNumOfRebuildsFinished() >= engine.getNumOfRebuildsPosted())
                engine.process(duvo::audio::Signal32(2, block, 0.0f), false);
            landed = engine.getEarlyReflections() != formatted;
            if (!landed)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(landed) << "the preset's early reflections were never rebuilt and taken in";
    }

    // The engine's answer to `input` (both channels the same), `seconds` long, one vector per channel.
    Response render(std::vector<float> const& input, double seconds)
    {
        int const total = static_cast<int>(seconds * sampleRate);
        Response response(2);
        for (int start = 0; start < total; start += block)
        {
            duvo::audio::Signal32 x(2, block, 0.0f);
            for (int i = 0; i < block && start + i < static_cast<int>(input.size()); ++i)
                x.getWriteChannelPtr(0)[i] = x.getWriteChannelPtr(1)[i] =
                    input[static_cast<std::size_t>(start + i)];
            append(response, engine.process(x, false));
        }
        return response;
    }

private:
    duvo::audio::Reverberation engine;
};

// The impulse response from its first audible sample on (pre-delay removed).
Response trimmedToFirstSound(Response response)
{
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
double t30(Response const& ir, double centreHz)
{
    return (duvo::test::octaveBandReverbTime(ir[0], sampleRate, centreHz, -5.0, -35.0) +
            duvo::test::octaveBandReverbTime(ir[1], sampleRate, centreHz, -5.0, -35.0)) /
           2.0;
}
double edt(Response const& ir, double centreHz)
{
    return (duvo::test::octaveBandReverbTime(ir[0], sampleRate, centreHz, -1e-9, -10.0) +
            duvo::test::octaveBandReverbTime(ir[1], sampleRate, centreHz, -1e-9, -10.0)) /
           2.0;
}

// The deepest dip of the 20 ms energy envelope (both channels) in the first 400 ms after the first
// sound, in dB below the lower of the loudest window before it and the loudest after it: a gap between
// the early reflections and the tail, followed by a second onset, shows as a deep valley.
double deepestValleyDb(Response const& ir)
{
    int const window = static_cast<int>(0.02 * sampleRate);
    std::vector<float> summed(ir[0].size());
    for (std::size_t i = 0; i < summed.size(); ++i)
        summed[i] = std::sqrt(ir[0][i] * ir[0][i] + ir[1][i] * ir[1][i]);
    auto const envelope = duvo::test::windowEnergiesDb(summed, window);
    std::size_t const count = std::min<std::size_t>(envelope.size(), 20);
    double deepest = 0.0;
    for (std::size_t k = 1; k + 1 < count; ++k)
    {
        double const before =
            *std::max_element(envelope.begin(), envelope.begin() + static_cast<std::ptrdiff_t>(k));
        double const after = *std::max_element(envelope.begin() + static_cast<std::ptrdiff_t>(k + 1),
                                               envelope.begin() + static_cast<std::ptrdiff_t>(count));
        deepest = std::max(deepest, std::min(before, after) - envelope[k]);
    }
    return deepest;
}

// Pink weighting (-3 dB per octave from 10 Hz to 20 kHz within 0.5 dB), as a pink-noise source has it.
std::vector<float> pinkWeighted(std::vector<float> const& x)
{
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        double const w = x[i];
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        y[i] = static_cast<float>(b0 + b1 + b2 + w * 0.1848);
    }
    return y;
}

// Energy of the answer to a long pink-noise burst, in dB: the pink-weighted response's energy over both
// channels.
double pinkLoudnessDb(Response const& ir)
{
    double energy = 0.0;
    for (auto const& channel : ir)
        for (float v : pinkWeighted(channel))
            energy += static_cast<double>(v) * v;
    return 10.0 * std::log10(std::max(energy, 1e-30));
}

// Power spectrum of x[from, from + n) under a Hann window at the frequencies lo, lo + step, ... hi
// (Goertzel's recursion per frequency).
std::vector<double> powerSpectrum(std::vector<float> const& x, std::size_t from, std::size_t n, double lo,
                                  double hi, double step)
{
    std::vector<double> windowed(n);
    for (std::size_t i = 0; i < n; ++i)
        windowed[i] =
            (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n))) *
            x[from + i];
    std::vector<double> power;
    for (double f = lo; f <= hi + 1e-9; f += step)
    {
        double const coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * f / sampleRate);
        double s1 = 0.0, s2 = 0.0;
        for (double v : windowed)
        {
            double const s = v + coefficient * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        power.push_back(s1 * s1 + s2 * s2 - coefficient * s1 * s2);
    }
    return power;
}

// Power-weighted RMS deviation, in cents, of the spectrum around `tone` Hz (within 40 Hz), summed over
// the given channels.
double spreadCents(std::vector<std::vector<float>> const& channels, std::size_t from, std::size_t n,
                   double tone)
{
    double const step = sampleRate / static_cast<double>(n);
    double const lo = tone - 40.0;
    std::vector<double> total;
    for (auto const& channel : channels)
    {
        auto const p = powerSpectrum(channel, from, n, lo, tone + 40.0, step);
        total.resize(p.size(), 0.0);
        for (std::size_t k = 0; k < p.size(); ++k)
            total[k] += p[k];
    }
    double weight = 0.0, moment = 0.0;
    for (std::size_t k = 0; k < total.size(); ++k)
    {
        double const cents = 1200.0 * std::log2((lo + step * static_cast<double>(k)) / tone);
        weight += total[k];
        moment += total[k] * cents * cents;
    }
    return weight > 0.0 ? std::sqrt(moment / weight) : 0.0;
}

// The pitch spread a steady 440 Hz tone picks up in the wet signal, in cents: the output's spectral
// spread beyond that of the tone itself under the same analysis (2 s, after 1 s of build-up).
double pitchSpreadCents(LoadedEngine& engine, float preDelayMs)
{
    constexpr double tone = 440.0;
    double const settle = 1.0 + preDelayMs / 1000.0;
    std::size_t const from = static_cast<std::size_t>(settle * sampleRate);
    std::size_t const n = static_cast<std::size_t>(2.0 * sampleRate);
    std::vector<float> input(from + n);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = 0.25f * static_cast<float>(
                               std::sin(2.0 * std::numbers::pi * tone * static_cast<double>(i) / sampleRate));
    Response const output = engine.render(input, settle + 2.0);
    double const wet = spreadCents(output, from, n, tone);
    double const dry = spreadCents({input}, from, n, tone);
    return std::sqrt(std::max(wet * wet - dry * dry, 0.0));
}

class FactoryPresetSound : public ::testing::TestWithParam<FactoryPreset>
{
};

TEST_P(FactoryPresetSound, SoundsAsItsSettingsPromise)
{
    FactoryPreset const& preset = GetParam();
    float const reverbTime = preset.value(Id::reverbTime);
    float const preDelayMs = preset.value(Id::preDelay);
    ASSERT_GT(reverbTime, 0.0f);
    bool const measuresDecay = reverbTime <= 10.0f;
    bool const hallOrRoom = preset.folder == "Halls" || preset.folder == "Rooms";
    bool const keepsPitch = hallOrRoom || preset.name.find("Chamber") != std::string::npos;

    // Long enough for the mid band to fall well past -35 dB; a longer reverb only for its loudness, to
    // past -40 dB.
    double const seconds = preDelayMs / 1000.0 + (measuresDecay ? reverbTime + 0.5 : 0.7 * reverbTime);
    LoadedEngine engine(preset);
    std::vector<float> const impulse{1.0f};
    Response const ir = trimmedToFirstSound(engine.render(impulse, seconds));

    double const loudness = pinkLoudnessDb(ir);
    double dc = 0.0;
    for (auto const& channel : ir)
    {
        double sum = 0.0;
        for (float v : channel)
            sum += v;
        dc = std::max(dc, std::fabs(sum));
    }
    double const nan = std::nan("");
    double mid = nan, early = nan, high = nan, ratio = nan, valley = nan, spread = nan;
    if (measuresDecay)
    {
        mid = (t30(ir, 500.0) + t30(ir, 1000.0)) / 2.0;
        early = (edt(ir, 500.0) + edt(ir, 1000.0)) / 2.0;
        high = t30(ir, 4000.0);
        ratio = high / t30(ir, 1000.0);
        valley = deepestValleyDb(ir);
    }
    if (keepsPitch)
    {
        LoadedEngine toneEngine(preset);
        spread = pitchSpreadCents(toneEngine, preDelayMs);
    }
    std::printf("| %-15s | %5.2f | %5.2f | %5.2f | %4.2f | %5.1f | %.4f | %4.1f | %+5.1f |\n",
                preset.name.c_str(), static_cast<double>(reverbTime), mid, early, ratio, valley, dc, spread,
                loudness - referenceLoudnessDb);
    std::fflush(stdout);

    double const tolerance =
        preset.folder == "Special Effects" ? effectsLoudnessTolerance : loudnessTolerance;
    EXPECT_NEAR(loudness, referenceLoudnessDb, tolerance) << "wet loudness of a pink-noise burst";
    EXPECT_LT(dc, 0.02) << "DC gain (sum of the response) of the louder channel";
    if (measuresDecay)
    {
        auto const& decay = decayTolerances.at(static_cast<std::size_t>(preset.value(Id::algorithm)));
        EXPECT_NEAR(mid, reverbTime, decay.t30 * reverbTime) << "mid-band T30 (" << decay.algorithm << ")";
        EXPECT_NEAR(early, reverbTime, 0.3 * reverbTime) << "mid-band early decay time";
        EXPECT_LE(valley, 6.0) << "gap between the early reflections and the tail";
        if (hallOrRoom)
        {
            EXPECT_LT(ratio, 0.9) << "highs decay faster than mids (T30 at 4 kHz against 1 kHz)";
        }
    }
    if (keepsPitch)
    {
        // A held tone must not come back with a chorused halo. The delay network's pitch is moved only by
        // its input modulation, which these presets keep subtle. The spectral algorithm resynthesises every
        // 50 ms hop from fresh noise under the tone's envelope, which widens a tone by more the longer its
        // tail holds it: only its shortest rooms stay inside the bound, so the longer ones use the network.
        EXPECT_LE(spread, 4.0) << "pitch spread of a 440 Hz tone";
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

} // namespace factory_preset_sound_test
