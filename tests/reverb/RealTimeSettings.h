#pragma once

// The settings the real-time contract tests run through the engine and through the plug-in wrapper: a
// table that reaches every processing path, every shipped factory preset, and the parameters automated
// while blocks are counted.

#include "support/ParameterIds.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace duvo::audio::testing
{

namespace Id = duvo::test::ParameterId;

using Settings = std::vector<std::pair<int, float>>;

struct NamedSettings
{
    std::string name;
    Settings values;
};

// Settings that reach every processing path: both algorithms, each early-reflection model, pre-delay,
// spread both ways, dispersion, input modulation, freeze, swirl both ways, the equalisers.
inline std::vector<NamedSettings> settingsTable()
{
    std::vector<NamedSettings> table{
        {"spectral defaults", {{Id::algorithm, 0.0f}}},
        {"network defaults", {{Id::algorithm, 1.0f}}},
        {"spectral pre-delay 500 ms", {{Id::algorithm, 0.0f}, {Id::preDelay, 500.0f}}},
        {"network pre-delay 20 ms", {{Id::algorithm, 1.0f}, {Id::preDelay, 20.0f}}},
        {"spread 40 %", {{Id::algorithm, 0.0f}, {Id::spread, 40.0f}}},
        {"spread 150 %", {{Id::algorithm, 1.0f}, {Id::spread, 150.0f}}},
        {"spectral dispersion 60 %", {{Id::algorithm, 0.0f}, {Id::dispersion, 60.0f}}},
        {"network dispersion 100 %", {{Id::algorithm, 1.0f}, {Id::dispersion, 100.0f}}},
        {"network modulation",
         {{Id::algorithm, 1.0f}, {Id::modulationRate, 3.0f}, {Id::modulationDepth, 40.0f}}},
        {"spectral modulation", {{Id::algorithm, 0.0f}, {Id::modulationDepth, 40.0f}}},
        {"spectral freeze", {{Id::algorithm, 0.0f}, {Id::freeze, 1.0f}}},
        {"network freeze", {{Id::algorithm, 1.0f}, {Id::freeze, 1.0f}}},
        {"swirl 80 %", {{Id::algorithm, 0.0f}, {Id::swirl, 80.0f}}},
        {"swirl -80 %", {{Id::algorithm, 0.0f}, {Id::swirl, -80.0f}}},
        {"long network tail", {{Id::algorithm, 1.0f}, {Id::reverbTime, 32.0f}, {Id::roomSize, 100.0f}}},
    };
    for (int model = 0; model < 15; ++model)
        table.push_back(
            {"early-reflection model " + std::to_string(model) + ", algorithm " + std::to_string(model % 2),
             {{Id::algorithm, static_cast<float>(model % 2)},
              {Id::earlyReflectionsType, static_cast<float>(model)}}});
    return table;
}

inline std::filesystem::path factoryPresetFolder()
{
    return std::filesystem::path(DUVO_SOURCE_DIR) / "resources" / "Presets";
}

// Every factory preset as (name, parameter values), read from the shipped preset files.
inline std::vector<NamedSettings> factoryPresets()
{
    std::vector<NamedSettings> presets;
    std::regex const parameter(R"re(<Parameter id="(\d+)"[^>]*value="([^"]*)")re");
    for (auto const& entry : std::filesystem::recursive_directory_iterator(factoryPresetFolder()))
    {
        if (entry.path().extension() != ".xml")
            continue;
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        std::string const xml = text.str();
        NamedSettings preset{entry.path().stem().string(), {}};
        for (std::sregex_iterator it(xml.begin(), xml.end(), parameter), end; it != end; ++it)
            preset.values.emplace_back(std::stoi((*it)[1].str()), std::stof((*it)[2].str()));
        presets.push_back(std::move(preset));
    }
    std::sort(presets.begin(), presets.end(), [](auto const& a, auto const& b) { return a.name < b.name; });
    return presets;
}

// Parameters automated while the blocks are counted, each swept between two values block by block.
struct Automation
{
    int id;
    float from;
    float to;
};

// The levels: their gains are recomputed in place on the audio thread.
inline std::vector<Automation> const levelAutomations{{Id::reverbLevel, -12.0f, 6.0f},
                                                      {Id::dryLevel, -20.0f, 0.0f}};

// The shapes: rebuilds of the early reflections, the delay, spread, dispersion and modulation, the decay,
// output and input equalisers, the panning and freeze.
inline std::vector<Automation> const shapeAutomations{
    {Id::reverbTime, 1.0f, 6.0f},
    {Id::preDelay, 0.0f, 120.0f},
    {Id::spread, 60.0f, 140.0f},
    {Id::dispersion, 10.0f, 80.0f},
    {Id::swirl, -50.0f, 50.0f},
    {Id::bloom, 50.0f, 150.0f},
    {Id::modulationDepth, 5.0f, 60.0f},
    {Id::roomSize, 20.0f, 80.0f},
    {Id::decayEqualizer(Id::Eq::lowCutFrequencySlot), 40.0f, 400.0f},
    {Id::decayEqualizer(Id::Eq::peakFrequencySlot), 500.0f, 4000.0f},
    {Id::decayEqualizer(Id::Eq::highShelfGainSlot), 60.0f, 150.0f},
    {Id::outputEqualizer(Id::Eq::highCutFrequencySlot), 2000.0f, 8000.0f},
    {Id::inputEqualizer(Id::Eq::lowShelfEnableSlot), 0.0f, 1.0f},
    {Id::reverbPanning(Id::Pan::panXOffset), -50.0f, 50.0f},
    {Id::dryPanning(Id::Pan::panXOffset), -50.0f, 50.0f},
    {Id::freeze, 0.0f, 1.0f},
};

// The engine's own shaping outside the late reverbs: the input modulation's depth and the reverb panning
// (the reverb and early-reflection gains, and early-reflection rebuilds).
inline std::vector<Automation> const engineShapeAutomations{
    {Id::modulationDepth, 5.0f, 60.0f},
    {Id::reverbPanning(Id::Pan::panXOffset), -50.0f, 50.0f},
    {Id::reverbPanning(Id::Pan::panYOffset), -50.0f, 50.0f},
    {Id::reverbPanning(Id::Pan::panZOffset), -50.0f, 50.0f},
    {Id::reverbPanning(Id::Pan::divergenceXOffset), 20.0f, 100.0f},
    {Id::reverbPanning(Id::Pan::divergenceYOffset), 20.0f, 100.0f},
    {Id::reverbPanning(Id::Pan::divergenceZOffset), 20.0f, 100.0f},
};

// The entries of a table that select the delay network ("Algorithm" = 1), or the spectral reverb.
inline std::vector<NamedSettings> withAlgorithm(std::vector<NamedSettings> const& table, bool network)
{
    std::vector<NamedSettings> chosen;
    for (NamedSettings const& entry : table)
    {
        bool usesNetwork = false;
        for (auto const& [id, value] : entry.values)
            if (id == Id::algorithm)
                usesNetwork = value >= 0.5f;
        if (usesNetwork == network)
            chosen.push_back(entry);
    }
    return chosen;
}

// The settings a preset load starts from: the defaults of both algorithms.
inline std::vector<NamedSettings> presetLoadStarts()
{
    return {{"from spectral defaults", {{Id::algorithm, 0.0f}}},
            {"from network defaults", {{Id::algorithm, 1.0f}}}};
}

// The spectral reverb's own shapes: reverb time, swirl across zero, bloom, room size, spread, the decay,
// output and input equalisers and freeze, on the spectral algorithm.
inline std::vector<Automation> const spectralShapeAutomations{
    {Id::reverbTime, 1.0f, 6.0f},
    {Id::swirl, -50.0f, 50.0f},
    {Id::bloom, 50.0f, 150.0f},
    {Id::roomSize, 20.0f, 80.0f},
    {Id::spread, 60.0f, 140.0f},
    {Id::decayEqualizer(Id::Eq::lowCutFrequencySlot), 40.0f, 400.0f},
    {Id::decayEqualizer(Id::Eq::peakFrequencySlot), 500.0f, 4000.0f},
    {Id::decayEqualizer(Id::Eq::highShelfGainSlot), 60.0f, 150.0f},
    {Id::outputEqualizer(Id::Eq::highCutFrequencySlot), 2000.0f, 8000.0f},
    {Id::inputEqualizer(Id::Eq::lowShelfEnableSlot), 0.0f, 1.0f},
    {Id::freeze, 0.0f, 1.0f},
};

} // namespace duvo::audio::testing
