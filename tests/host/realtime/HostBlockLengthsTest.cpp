// Block lengths as hosts play them: a VST3 host announces the longest block and then plays any length up
// to it, in any order (shorter blocks, lengths that are not powers of two, split cycles at loop ends,
// irregular lengths). Through the built bundle in the test host, with the heap-call counter preloaded,
// no block on the host's audio thread may make a heap call, whatever it plays, while one parameter of each
// kind moves (early reflections, reverb time, an equaliser band, dispersion: each a rebuild or a design
// landing every update) or none does, at stereo and 7.1.4, with both algorithms, at latency 0 and 1024.

#include "HeapCallCounterClient.h"
#include "support/MessageLoop.h"
#include "tools/BuiltBundle.h"
#include "tools/PluginHost.h"
#include "tools/ProcessorSettingsOverride.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

using duvo::host::PluginHost;
using duvo::host::ProcessorSettingsOverride;
using duvo::host::testing::Counter;

constexpr double sampleRate = 48000.0;
constexpr int announced = 512;

struct Pattern
{
    char const* name;
    std::vector<int> lengths; // cycled; empty: irregular lengths from 1 to the announced one
};

struct Moving
{
    char const* name;      // for the test's name
    char const* parameter; // the host parameter swept, or null
};

struct Row
{
    std::string name;
    Pattern pattern;
    Moving moving;
    bool surround;
    bool network;
    int latency;
};

void PrintTo(Row const& row, std::ostream* os)
{
    *os << row.name;
}

// Every way of playing with every kind of moving parameter; the layouts and algorithms take turns so that
// each way of playing and each parameter meets both layouts and both algorithms, and each way of playing
// runs once with a latency set.
std::vector<Row> rows()
{
    std::vector<Pattern> const patterns{
        {"Shorter128", {128}}, {"Steady500", {500}}, {"Split64And448", {64, 448}}, {"Irregular", {}}};
    std::vector<Moving> const movings{{"RoomSize", "Room Size"},
                                      {"ReverbTime", "Reverb Time"},
                                      {"EqPeak", "EQ Peak Frequency"},
                                      {"Dispersion", "Dispersion"},
                                      {"Nothing", nullptr}};
    std::vector<Row> table;
    for (std::size_t i = 0; i < patterns.size(); ++i)
        for (std::size_t j = 0; j < movings.size(); ++j)
        {
            std::size_t const turn = (i + j) % 4;
            Row row{"", patterns[i], movings[j], turn >= 2, turn % 2 == 1, i == j ? 1024 : 0};
            row.name = std::string(row.pattern.name) + "_" + row.moving.name + "_" +
                       (row.surround ? "Surround714" : "Stereo") + (row.network ? "Network" : "Spectral") +
                       (row.latency > 0 ? "Latency1024" : "");
            table.push_back(row);
        }
    return table;
}

class HostBlockLengths : public ::testing::TestWithParam<Row>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(counter.isLoaded()) << "the heap-call counter is not preloaded";
        settings.emplace(row.latency, 0);
        juce::String error;
        ASSERT_TRUE(host.load(juce::File(DUVO_BUILT_BUNDLE), sampleRate, announced, error)) << error;
        ASSERT_TRUE(host.setLayout(row.surround ? juce::AudioChannelSet::create7point1point4()
                                                : juce::AudioChannelSet::stereo(),
                                   error))
            << error;
        ASSERT_TRUE(host.setParameter("Algorithm", row.network ? "Zozaro Zozi" : "Vized Iviz", error))
            << error;
        ASSERT_TRUE(host.setParameter("EQ Peak Enable", "On", error)) << error;
        host.prepare();
    }

    Counter const& counter = Counter::get();
    Row const row = GetParam();
    std::optional<ProcessorSettingsOverride> settings;
    PluginHost host;
};

TEST_P(HostBlockLengths, NoHeapCallAtAnyLengthTheHostPlays)
{
    auto& instance = *host.getInstance();
    ASSERT_EQ(instance.getLatencySamples(), row.latency);
    juce::AudioProcessorParameter* swept = nullptr;
    if (row.moving.parameter != nullptr)
    {
        swept = host.findParameter(row.moving.parameter);
        ASSERT_NE(swept, nullptr) << row.moving.parameter;
    }
    int const channels = std::max(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());

    std::atomic<bool> done{false};
    long heapBlocks = 0;
    long allocations = 0;
    long frees = 0;
    long counted = 0;
    // The host's audio thread: a second of the announced length to warm up, then four seconds of the
    // pattern, every block of it counted from the first. Host automation reaches the plug-in with the next
    // block; a short pause per block gives the plug-in's own threads time, as real playback does.
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> storage(channels, announced);
            juce::Random random(1216);
            std::vector<float> noise(static_cast<std::size_t>(announced));
            for (float& x : noise)
                x = 0.25f * (2.0f * random.nextFloat() - 1.0f);
            std::mt19937 rng(20261216u);
            std::uniform_int_distribution<int> irregular(1, announced);
            counter.watchThisThread();
            long played = 0;
            for (long k = 0; played < static_cast<long>(5 * sampleRate); ++k)
            {
                bool const warm = played >= static_cast<long>(sampleRate);
                std::vector<int> const& lengths = row.pattern.lengths;
                int const n = !warm             ? announced
                              : lengths.empty() ? irregular(rng)
                                                : lengths[static_cast<std::size_t>(k) % lengths.size()];
                if (swept != nullptr)
                {
                    long const phase = k % 64;
                    swept->setValue(0.2f +
                                    0.6f * static_cast<float>(phase < 32 ? phase : 64 - phase) / 32.0f);
                }
                juce::AudioBuffer<float> buffer(storage.getArrayOfWritePointers(), channels, n);
                for (int c = 0; c < channels; ++c)
                    buffer.copyFrom(c, 0, noise.data(), n);
                DuvoHeapCallCounts const before = counter.read();
                host.processBlock(buffer);
                DuvoHeapCallCounts const after = counter.read();
                if (warm)
                {
                    ++counted;
                    auto const a = static_cast<long>(after.allocations - before.allocations);
                    auto const f = static_cast<long>(after.frees - before.frees);
                    heapBlocks += a + f > 0 ? 1 : 0;
                    allocations += a;
                    frees += f;
                }
                else if (played + n >= static_cast<long>(sampleRate))
                {
                    counter.clearTraces();
                }
                played += n;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            counter.watchNoThread();
            done.store(true);
        });
    bool const finished = duvo::testing::runMessageLoopUntil([&] { return done.load(); }, 600000);
    audio.join();
    ASSERT_TRUE(finished);
    EXPECT_GT(counted, 0);
    EXPECT_EQ(heapBlocks, 0) << allocations << " allocations and " << frees << " frees in " << heapBlocks
                             << " of " << counted << " blocks; the first:\n"
                             << counter.describeTraces();
}

INSTANTIATE_TEST_SUITE_P(Rows, HostBlockLengths, ::testing::ValuesIn(rows()),
                         [](auto const& info) { return info.param.name; });

} // namespace
