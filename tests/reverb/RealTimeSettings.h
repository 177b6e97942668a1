#pragma once

// The settings the real-time contract tests run through the engine and through the plug-in wrapper: a
// table that reaches every processing path, every shipped factory preset, and the parameters automated
// while blocks are counted.

#include "reverb/EqualizerParameters.h"
#include "reverb/PanningParameters.h"
#include "reverb/ReverbParameterTable.h"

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
        {"spectral defaults", {{ReverbParameterId::algorithm, 0.0f}}},
        {"network defaults", {{ReverbParameterId::algorithm, 1.0f}}},
        {"spectral pre-delay 500 ms",
         {{ReverbParameterId::algorithm, 0.0f}, {ReverbParameterId::preDelay, 500.0f}}},
        {"network pre-delay 20 ms",
         {{ReverbParameterId::algorithm, 1.0f}, {ReverbParameterId::preDelay, 20.0f}}},
        {"spread 40 %", {{ReverbParameterId::algorithm, 0.0f}, {ReverbParameterId::spread, 40.0f}}},
        {"spread 150 %", {{ReverbParameterId::algorithm, 1.0f}, {ReverbParameterId::spread, 150.0f}}},
        {"spectral dispersion 60 %",
         {{ReverbParameterId::algorithm, 0.0f}, {ReverbParameterId::dispersion, 60.0f}}},
        {"network dispersion 100 %",
         {{ReverbParameterId::algorithm, 1.0f}, {ReverbParameterId::dispersion, 100.0f}}},
        {"network modulation",
         {{ReverbParameterId::algorithm, 1.0f},
          {ReverbParameterId::modulationRate, 3.0f},
          {ReverbParameterId::modulationDepth, 40.0f}}},
        {"spectral modulation",
         {{ReverbParameterId::algorithm, 0.0f}, {ReverbParameterId::modulationDepth, 40.0f}}},
        {"spectral freeze", {{ReverbParameterId::algorithm, 0.0f}, {ReverbParameterId::freeze, 1.0f}}},
        {"network freeze", {{ReverbParameterId::algorithm, 1.0f}, {ReverbParameterId::freeze, 1.0f}}},
        {"swirl 80 %", {{ReverbParameterId::algorithm, 0.0f}, {ReverbParameterId::swirl, 80.0f}}},
        {"swirl -80 %", {{ReverbParameterId::algorithm, 0.0f}, {ReverbParameterId::swirl, -80.0f}}},
        {"long network tail",
         {{ReverbParameterId::algorithm, 1.0f},
          {ReverbParameterId::reverbTime, 32.0f},
          {ReverbParameterId::roomSize, 100.0f}}},
    };
    for (int model = 0; model < 15; ++model)
        table.push_back(
            {"early-reflection model " + std::to_string(model) + ", algorithm " + std::to_string(model % 2),
             {{ReverbParameterId::algorithm, static_cast<float>(model % 2)},
              {ReverbParameterId::earlyReflectionsType, static_cast<float>(model)}}});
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
inline std::vector<Automation> const levelAutomations{{ReverbParameterId::reverbLevel, -12.0f, 6.0f},
                                                      {ReverbParameterId::dryLevel, -20.0f, 0.0f}};

// The shapes: rebuilds of the early reflections, the delay, spread, dispersion and modulation, the decay,
// output and input equalisers, the panning and freeze.
inline std::vector<Automation> const shapeAutomations{
    {ReverbParameterId::reverbTime, 1.0f, 6.0f},
    {ReverbParameterId::preDelay, 0.0f, 120.0f},
    {ReverbParameterId::spread, 60.0f, 140.0f},
    {ReverbParameterId::dispersion, 10.0f, 80.0f},
    {ReverbParameterId::swirl, -50.0f, 50.0f},
    {ReverbParameterId::bloom, 50.0f, 150.0f},
    {ReverbParameterId::modulationDepth, 5.0f, 60.0f},
    {ReverbParameterId::roomSize, 20.0f, 80.0f},
    {ReverbParameterTable::decayEqualizerBase + EqualizerParameters::lowCutFrequencySlot, 40.0f, 400.0f},
    {ReverbParameterTable::decayEqualizerBase + EqualizerParameters::peakFrequencySlot, 500.0f, 4000.0f},
    {ReverbParameterTable::decayEqualizerBase + EqualizerParameters::highShelfGainSlot, 60.0f, 150.0f},
    {ReverbParameterTable::outputEqualizerBase + EqualizerParameters::lowShelfEnableSlot, 200.0f, 2000.0f},
    {ReverbParameterTable::inputEqualizerBase + EqualizerParameters::lowShelfEnableSlot, 200.0f, 2000.0f},
    {ReverbParameterTable::reverbPanningBase + PanningParameters::panXOffset, -50.0f, 50.0f},
    {ReverbParameterTable::dryPanningBase + PanningParameters::panXOffset, -50.0f, 50.0f},
    {ReverbParameterId::freeze, 0.0f, 1.0f},
};

} // namespace duvo::audio::testing
