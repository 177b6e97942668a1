// The audio thread's contract through the plug-in wrapper, as a host drives it: once warmed up, a host
// block allocates and frees nothing, for every factory preset and the settings table, with the level
// parameters automated through the host parameters, with the latency pipeline off and on, in stereo and
// at 7.1.4.

#include "support/AllocationCounter.h"
#include "reverb/RealTimeSettings.h"

#include "WrapperRig.h"
#include "plugin/ProcessorWrapper.h"
#include "plugin/VidozevozOzuduzozaProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace real_time_contract_wrapper_test
{

namespace
{

using duvo::audio::testing::AllocationCounter;
using duvo::audio::testing::Automation;
using duvo::audio::testing::NamedSettings;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr int blocksPerSecond = 375;

struct Road
{
    char const* name;
    juce::AudioChannelSet layout;
    int latency;
};

struct Heap
{
    long allocations = 0;
    long frees = 0;
};

class WrapperRun
{
public:
    WrapperRun(Road const& road, duvo::audio::testing::Settings const& settings)
        : rig(std::make_shared<duvo::audio::VidozevozOzuduzozaProcessor>(),
              duvo::test::busesOf(road.layout, road.layout)),
          buffer(road.layout.size(), blockSize)
    {
        processor->setLatency(road.latency);
        for (auto const& [id, value] : settings)
            processor->setParameterValue(id, value, nullptr, false);
        wrapper.prepareToPlay(sampleRate, blockSize);
        std::mt19937 random(20261214u);
        std::uniform_real_distribution<float> distribution(-0.25f, 0.25f);
        noise.resize(static_cast<std::size_t>(road.layout.size() * blockSize * 8));
        for (float& x : noise)
            x = distribution(random);
    }

    // Blocks with `automation` swept through its host parameter (when given); heap calls into `heap`.
    void run(int blocks, Automation const* automation, Heap* heap)
    {
        juce::MidiBuffer midi;
        auto const& parameters = wrapper.getParameters();
        for (int k = 0; k < blocks; ++k, ++blockIndex)
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.copyFrom(c, 0,
                                noise.data() + ((blockIndex % 8) * buffer.getNumChannels() + c) * blockSize,
                                blockSize);
            long allocations = 0;
            long frees = 0;
            {
                AllocationCounter::Scope scope;
                if (automation != nullptr)
                {
                    // As a VST3 host does: the parameter change arrives on the audio thread with the block.
                    float const phase = static_cast<float>(k % 64) / 63.0f;
                    float const position = phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase;
                    parameters[automation->id]->setValue(0.2f + 0.6f * position); // normalised
                }
                wrapper.processBlock(buffer, midi);
                allocations = scope.count();
                frees = scope.frees();
            }
            if (heap != nullptr)
            {
                heap->allocations += allocations;
                heap->frees += frees;
            }
        }
    }

    // Lets a rebuild that the settings asked for be built and taken over.
    void settle()
    {
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (processor->isRebuildPending() && std::chrono::steady_clock::now() < end)
        {
            run(1, nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int k = 0; k < 8; ++k)
        {
            run(1, nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    duvo::test::WrapperRig<duvo::audio::VidozevozOzuduzozaProcessor> rig;
    std::shared_ptr<duvo::audio::VidozevozOzuduzozaProcessor>& processor = rig.processor;
    duvo::ProcessorWrapper& wrapper = rig.wrapper;
    juce::AudioBuffer<float> buffer;
    std::vector<float> noise;
    int blockIndex = 0;
};

std::vector<Road> roads()
{
    return {{"Latency0Stereo", juce::AudioChannelSet::stereo(), 0},
            {"Latency1024Stereo", juce::AudioChannelSet::stereo(), 1024},
            {"Latency0Surround714", juce::AudioChannelSet::create7point1point4(), 0},
            {"Latency1024Surround714", juce::AudioChannelSet::create7point1point4(), 1024}};
}

class RealTimeContractWrapper : public ::testing::TestWithParam<int>
{
protected:
    void expectNoHeapCalls(std::vector<NamedSettings> const& table,
                           std::vector<Automation> const& automations = duvo::audio::testing::levelAutomations)
    {
        if (!AllocationCounter::isHooked())
            GTEST_SKIP() << "the sanitizer runtime owns operator new in this build";
        juce::ScopedJuceInitialiser_GUI const framework;
        Road const road = roads()[static_cast<std::size_t>(GetParam())];
        for (NamedSettings const& settings : table)
        {
            SCOPED_TRACE(settings.name);
            WrapperRun run(road, settings.values);
            run.run(blocksPerSecond, nullptr, nullptr);
            run.settle();
            for (Automation const& a : automations)
                run.run(blocksPerSecond / 5, &a, nullptr);
            run.settle();

            Heap heap;
            run.run(blocksPerSecond, nullptr, &heap);
            for (Automation const& a : automations)
                run.run(blocksPerSecond / 2, &a, &heap);
            EXPECT_EQ(heap.allocations, 0);
            EXPECT_EQ(heap.frees, 0);
        }
    }
};

TEST_P(RealTimeContractWrapper, NoHeapCallsForTheSettingsTable)
{
    expectNoHeapCalls(duvo::audio::testing::settingsTable());
}

TEST_P(RealTimeContractWrapper, NoHeapCallsForTheFactoryPresets)
{
    expectNoHeapCalls(duvo::audio::testing::factoryPresets());
}

TEST_P(RealTimeContractWrapper, NoHeapCallsWhileTheModulationDepthAndReverbPanningAreAutomated)
{
    // The named settings (both algorithms, pre-delay, spread, dispersion, modulation, freeze, swirl).
    std::vector<NamedSettings> table = duvo::audio::testing::settingsTable();
    table.resize(std::min<std::size_t>(table.size(), 15));
    expectNoHeapCalls(table, duvo::audio::testing::engineShapeAutomations);
}

// Every factory preset loaded one after the other while the host plays, as the preset browser does from
// the message thread (so the algorithm switches both ways): the first second after each load and the
// steady state after it.
TEST_P(RealTimeContractWrapper, NoHeapCallsAfterLoadingPresets)
{
    if (!AllocationCounter::isHooked())
        GTEST_SKIP() << "the sanitizer runtime owns operator new in this build";
    juce::ScopedJuceInitialiser_GUI const framework;
    Road const road = roads()[static_cast<std::size_t>(GetParam())];
    std::vector<NamedSettings> const presets = duvo::audio::testing::factoryPresets();
    ASSERT_GE(presets.size(), 3u);
    WrapperRun run(road, {{duvo::test::ParameterId::algorithm, 1.0f}});
    run.run(blocksPerSecond, nullptr, nullptr);
    run.settle();
    for (NamedSettings const& preset : presets)
    {
        SCOPED_TRACE(preset.name);
        for (auto const& [id, value] : preset.values)
            run.processor->setParameterValue(id, value, nullptr, false);
        Heap heap;
        run.run(blocksPerSecond, nullptr, &heap);
        run.settle();
        run.run(blocksPerSecond / 4, nullptr, &heap);
        EXPECT_EQ(heap.allocations, 0);
        EXPECT_EQ(heap.frees, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, RealTimeContractWrapper, ::testing::Values(0, 1, 2, 3),
                         [](auto const& info)
                         { return std::string(roads()[static_cast<std::size_t>(info.param)].name); });

} // namespace

} // namespace real_time_contract_wrapper_test
