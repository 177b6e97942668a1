// The audio thread's contract: once warmed up, a block allocates nothing and frees nothing, whatever the
// settings (a table that reaches every processing path, and every factory preset), while parameters are
// automated, with the latency pipeline off and on, in stereo and at 7.1.4.

#include "AllocationCounter.h"
#include "ReverberationTestSupport.h"

#include "core/AudioFormat.h"
#include "core/Signal.h"
#include "reverb/Reverberation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace duvo::audio::testing
{
namespace
{

using Settings = std::vector<std::pair<int, float>>;

struct NamedSettings
{
    std::string name;
    Settings values;
};

// Settings that reach every processing path: both algorithms, each early-reflection model, pre-delay,
// spread both ways, dispersion, input modulation, freeze, swirl both ways, the equalisers.
std::vector<NamedSettings> settingsTable()
{
    std::vector<NamedSettings> table{
        {"spectral defaults", {{6, 0.0f}}},
        {"network defaults", {{6, 1.0f}}},
        {"spectral pre-delay 500 ms", {{6, 0.0f}, {11, 500.0f}}},
        {"network pre-delay 20 ms", {{6, 1.0f}, {11, 20.0f}}},
        {"spread 40 %", {{6, 0.0f}, {12, 40.0f}}},
        {"spread 150 %", {{6, 1.0f}, {12, 150.0f}}},
        {"spectral dispersion 60 %", {{6, 0.0f}, {13, 60.0f}}},
        {"network dispersion 100 %", {{6, 1.0f}, {13, 100.0f}}},
        {"network modulation", {{6, 1.0f}, {16, 3.0f}, {17, 40.0f}}},
        {"spectral modulation", {{6, 0.0f}, {17, 40.0f}}},
        {"spectral freeze", {{6, 0.0f}, {9, 1.0f}}},
        {"network freeze", {{6, 1.0f}, {9, 1.0f}}},
        {"swirl 80 %", {{6, 0.0f}, {14, 80.0f}}},
        {"swirl -80 %", {{6, 0.0f}, {14, -80.0f}}},
        {"long network tail", {{6, 1.0f}, {8, 32.0f}, {10, 100.0f}}},
    };
    for (int model = 0; model < 15; ++model)
        table.push_back({"early-reflection model " + std::to_string(model) + ", algorithm " +
                             std::to_string(model % 2),
                         {{6, static_cast<float>(model % 2)}, {7, static_cast<float>(model)}}});
    return table;
}

std::filesystem::path factoryPresetFolder()
{
    return std::filesystem::path(DUVO_SOURCE_DIR) / "resources" / "Presets";
}

// Every factory preset as (name, parameter values), read from the shipped preset files.
std::vector<NamedSettings> factoryPresets()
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

// Parameters automated while the blocks are counted, each swept between two values block by block: the
// levels, the shapes that rebuild the early reflections, the delay, spread, dispersion and modulation,
// the decay, output and input equalisers, and the panning.
struct Automation
{
    int id;
    float from;
    float to;
};

std::vector<Automation> const automations{
    {2, -12.0f, 6.0f},     {0, -20.0f, 0.0f},     {8, 1.0f, 6.0f},       {11, 0.0f, 120.0f},
    {12, 60.0f, 140.0f},   {13, 10.0f, 80.0f},    {14, -50.0f, 50.0f},   {15, 50.0f, 150.0f},
    {17, 5.0f, 60.0f},     {10, 20.0f, 80.0f},    {19, 40.0f, 400.0f},   {26, 500.0f, 4000.0f},
    {32, 60.0f, 150.0f},   {40, 200.0f, 2000.0f}, {59, 200.0f, 2000.0f}, {81, -50.0f, 50.0f},
    {75, -50.0f, 50.0f},   {9, 0.0f, 1.0f},
};

struct Count
{
    long allocations = 0;
    long frees = 0;
    long worstBlock = 0;
    // Heap calls per automated id (-1: the steady stretch), for the failure message.
    std::map<int, long> byAutomation;

    std::string describe() const
    {
        std::string text = "worst block: " + std::to_string(worstBlock) + " heap calls; by automated id:";
        for (auto const& [id, calls] : byAutomation)
            if (calls > 0)
                text += " " + std::to_string(id) + "=" + std::to_string(calls);
        return text;
    }
};

class ContractRun
{
public:
    ContractRun(std::vector<SpeakerId> const& layout, int latency, Settings const& settings)
        : engine(true), format(makeFormat(layout))
    {
        for (auto const& [id, value] : settings)
            engine.setParameterValue(id, value, nullptr, false);
        engine.setEstimatedBlockSize(blockSize);
        EXPECT_TRUE(engine.setFormat(format, format));
        engine.setLatency(latency);
        input = noiseSignal(format.getNumChannels(), blockSize, 20261214u, 0.25f);
    }

    void run(int blocks) { runAutomated(blocks, nullptr, nullptr); }

    // Blocks with `automation` swept (when given); counted into `count` (when given).
    void runAutomated(int blocks, Automation const* automation, Count* count)
    {
        for (int k = 0; k < blocks; ++k)
        {
            if (automation != nullptr)
            {
                float const phase = static_cast<float>(k % 64) / 63.0f;
                float const position = phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase;
                engine.setParameterValue(automation->id,
                                         automation->from + (automation->to - automation->from) * position,
                                         nullptr, false);
            }
            AllocationCounter::Scope scope;
            { Signal32 const out = engine.process(input, false); }
            if (count != nullptr)
            {
                count->allocations += scope.count();
                count->frees += scope.frees();
                count->worstBlock = std::max(count->worstBlock, scope.count() + scope.frees());
                count->byAutomation[automation != nullptr ? automation->id : -1] += scope.count() + scope.frees();
            }
        }
    }

    // Runs until no rebuild is waiting to run (the sequencer's thread has taken it), then a little more.
    void settle()
    {
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (engine.isRebuildPending() && std::chrono::steady_clock::now() < end)
        {
            run(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int k = 0; k < 8; ++k)
        {
            run(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    static constexpr int blockSize = 128;
    static constexpr int blocksPerSecond = 375;

    Reverberation engine;
    AudioFormat format;
    Signal32 input;
};

// Warm-up: the settings for 2 s, then one pass of every automation; counted: 1 s steady, then 0.3 s of each
// automation in turn.
Count measure(std::vector<SpeakerId> const& layout, int latency, Settings const& settings)
{
    ContractRun run(layout, latency, settings);
    run.run(ContractRun::blocksPerSecond);
    run.settle();
    run.run(ContractRun::blocksPerSecond);
    for (Automation const& a : automations)
    {
        run.runAutomated(ContractRun::blocksPerSecond / 5, &a, nullptr);
        run.engine.setParameterValue(a.id, a.from, nullptr, false);
        run.settle();
    }
    for (auto const& [id, value] : settings)
        run.engine.setParameterValue(id, value, nullptr, false);
    run.settle();
    run.run(ContractRun::blocksPerSecond / 2);

    Count count;
    run.runAutomated(ContractRun::blocksPerSecond, nullptr, &count);
    for (Automation const& a : automations)
        run.runAutomated(ContractRun::blocksPerSecond * 3 / 10, &a, &count);
    return count;
}

struct Road
{
    char const* name;
    std::vector<SpeakerId> layout;
    int latency;
};

std::vector<Road> roads()
{
    return {{"stereo, latency 0", stereoLayout(), 0},
            {"stereo, latency 1024", stereoLayout(), 1024},
            {"7.1.4, latency 0", surround714Layout(), 0},
            {"7.1.4, latency 1024", surround714Layout(), 1024}};
}

void expectNoHeapCalls(std::vector<NamedSettings> const& table)
{
    if (!AllocationCounter::isHooked())
        GTEST_SKIP() << "the sanitizer runtime owns operator new in this build";
    for (Road const& road : roads())
        for (NamedSettings const& settings : table)
        {
            if (char const* only = std::getenv("CONTRACT_ONLY"); only && (std::string(road.name) + " " + settings.name).find(only) == std::string::npos) continue; // TEMP
            SCOPED_TRACE(road.name);
            SCOPED_TRACE(settings.name);
            Count const count = measure(road.layout, road.latency, settings.values);
            EXPECT_EQ(count.allocations, 0) << count.describe();
            EXPECT_EQ(count.frees, 0);
        }
}

TEST(RealTimeContract, NoHeapCallsForTheSettingsTable)
{
    expectNoHeapCalls(settingsTable());
}

TEST(RealTimeContract, NoHeapCallsForTheFactoryPresets)
{
    std::vector<NamedSettings> const presets = factoryPresets();
    ASSERT_GE(presets.size(), 20u);
    expectNoHeapCalls(presets);
}

} // namespace
} // namespace duvo::audio::testing
