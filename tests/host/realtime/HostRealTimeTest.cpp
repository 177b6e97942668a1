// The real-time promise as a host meets it: the built bundle loaded through VST3 in the test host, with a
// heap-call counter preloaded into this process (HeapCallCounter, LD_PRELOAD) that counts every malloc,
// free and operator new or delete made on the host's audio thread - by the host's VST3 code, the
// framework's client inside the bundle, the wrapper and the engine alike. A host audio thread plays
// blocks while the host's message thread loads every factory preset through its program change, the audio
// thread automates every parameter of the engine and toggles the host's bypass: after warm-up no block may
// make a heap call.

#include "HeapCallCounterClient.h"
#include "host/OwnHomeTestRun.h"
#include "support/MessageLoop.h"
#include "tools/BuiltBundle.h"
#include "tools/PluginHost.h"
#include "tools/ProcessorSettingsOverride.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace
{

using duvo::host::PluginHost;
using duvo::host::ProcessorSettingsOverride;
using duvo::host::testing::Counter;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr int blocksPerSecond = static_cast<int>(sampleRate) / blockSize;

// What one stretch of the run did on the audio thread.
struct Tally
{
    std::atomic<long> blocks{0};
    std::atomic<long> blocksWithHeapCalls{0};
    std::atomic<long> allocations{0};
    std::atomic<long> frees{0};
};

enum Stretch
{
    warmUp,
    defaults,
    presets,
    automation,
    bypass,
    bypassWithAutomation,
    restAndSound,
    numStretches
};

char const* const stretchNames[numStretches] = {"warm-up (not checked)", "defaults",
                                                "every factory preset",  "every parameter automated",
                                                "bypass toggled",        "bypass toggled while automating",
                                                "rest and sound in turn"};

// The host's audio thread: plays blocks of noise through the instance as fast as it goes, with a short
// pause per block so that the plug-in's own threads (message, rebuild, worker) get time as in real
// playback. What it does besides playing is set by the message thread through atomics.
class AudioThread
{
public:
    AudioThread(PluginHost& hostToPlay, Counter const& heapCounter) : host(hostToPlay), counter(heapCounter)
    {
        auto& instance = *host.getInstance();
        for (auto* parameter : instance.getParameters())
            if (parameter != instance.getBypassParameter() && parameter->getName(64) != "Program")
                automatable.push_back(parameter);
        bypassParameter = instance.getBypassParameter();
        channels = std::max(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        thread = std::thread([this] { run(); });
    }

    ~AudioThread()
    {
        stop.store(true);
        thread.join();
    }

    // Blocks played so far.
    long getBlocks() const { return blocks.load(); }
    // Plays until `count` more blocks have been played (the message loop runs meanwhile).
    bool play(long count)
    {
        long const target = blocks.load() + count;
        return duvo::testing::runMessageLoopUntil([&] { return blocks.load() >= target; }, 120000);
    }

    void setStretch(Stretch s) { stretch.store(s); }
    // The parameter (index into the automatable ones) swept from 0 to 1 and back, or -1 for none; the one
    // swept before goes back to its default.
    void automate(int index) { automated.store(index); }
    void toggleBypassEvery(int numBlocks) { bypassPeriod.store(numBlocks); }
    // Plays silence instead of noise from the next block on.
    void setSilent(bool silence) { silent.store(silence); }
    // Holds the host's bypass on or off (while no toggling is set).
    void setBypassed(bool on) { bypassHeld.store(on); }
    // Stops playing after the block under way and returns once the audio thread has (a host stops its audio
    // before it prepares the plug-in again); resume() plays on.
    bool pause()
    {
        paused.store(true);
        return duvo::testing::runMessageLoopUntil([&] { return parked.load(); }, 120000);
    }
    void resume()
    {
        parked.store(false);
        paused.store(false);
    }
    // The length of the blocks from the next one on (at most twice blockSize), as a host plays once it has
    // prepared for it.
    void setBlockLength(int length) { blockLength.store(length); }
    int getNumAutomatable() const { return static_cast<int>(automatable.size()); }
    // The index of the automatable parameter with that name, or -1.
    int findAutomatable(juce::String const& name) const
    {
        for (std::size_t p = 0; p < automatable.size(); ++p)
            if (automatable[p]->getName(1024) == name)
                return static_cast<int>(p);
        return -1;
    }

    Tally const& getTally(Stretch s) const { return tallies[s]; }

private:
    void run()
    {
        juce::AudioBuffer<float> storage(channels, 2 * blockSize);
        juce::Random random(7);
        std::vector<float> noise(static_cast<std::size_t>(blockSize) * 64);
        for (float& x : noise)
            x = 0.25f * (2.0f * random.nextFloat() - 1.0f);
        counter.watchThisThread();

        int sweptBefore = -1;
        long blockInSweep = 0;
        bool bypassed = false;
        while (!stop.load())
        {
            if (paused.load())
            {
                parked.store(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            long const n = blocks.load();
            // Host automation reaches the plug-in with the next block, as a host's automation lane does.
            int const swept = automated.load();
            if (swept != sweptBefore)
            {
                if (sweptBefore >= 0)
                {
                    auto* previous = automatable[static_cast<std::size_t>(sweptBefore)];
                    previous->setValue(previous->getDefaultValue());
                }
                sweptBefore = swept;
                blockInSweep = 0;
            }
            if (swept >= 0)
            {
                long const phase = blockInSweep++ % 64;
                float const value = static_cast<float>(phase < 32 ? phase : 64 - phase) / 32.0f;
                automatable[static_cast<std::size_t>(swept)]->setValue(value);
            }
            int const period = bypassPeriod.load();
            if (period > 0 && n % period == 0)
            {
                bypassed = !bypassed;
                bypassParameter->setValue(bypassed ? 1.0f : 0.0f);
            }
            else if (period == 0 && bypassed != bypassHeld.load())
            {
                bypassed = !bypassed;
                bypassParameter->setValue(bypassed ? 1.0f : 0.0f);
            }

            int const length = blockLength.load();
            juce::AudioBuffer<float> buffer(storage.getArrayOfWritePointers(), channels, length);
            std::size_t const offset = static_cast<std::size_t>((n % 62) * blockSize);
            for (int c = 0; c < channels; ++c)
                if (silent.load())
                    buffer.clear(c, 0, length);
                else
                    buffer.copyFrom(c, 0, noise.data() + offset, length);

            DuvoHeapCallCounts const before = counter.read();
            host.processBlock(buffer);
            DuvoHeapCallCounts const after = counter.read();

            Tally& tally = tallies[stretch.load()];
            tally.blocks.fetch_add(1);
            auto const allocations = static_cast<long>(after.allocations - before.allocations);
            auto const frees = static_cast<long>(after.frees - before.frees);
            if (allocations + frees > 0)
            {
                tally.blocksWithHeapCalls.fetch_add(1);
                tally.allocations.fetch_add(allocations);
                tally.frees.fetch_add(frees);
            }
            blocks.store(n + 1);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        counter.watchNoThread();
    }

    PluginHost& host;
    Counter const& counter;
    std::vector<juce::AudioProcessorParameter*> automatable;
    juce::AudioProcessorParameter* bypassParameter = nullptr;
    int channels = 2;
    std::array<Tally, numStretches> tallies;
    std::atomic<Stretch> stretch{warmUp};
    std::atomic<int> automated{-1};
    std::atomic<int> bypassPeriod{0};
    std::atomic<bool> bypassHeld{false};
    std::atomic<bool> silent{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> parked{false};
    std::atomic<int> blockLength{blockSize};
    std::atomic<long> blocks{0};
    std::atomic<bool> stop{false};
    std::thread thread;
};

struct Road
{
    char const* name;
    juce::AudioChannelSet layout;
    int latency;
};

std::vector<Road> roads()
{
    return {{"Stereo", juce::AudioChannelSet::stereo(), 0},
            {"StereoLatency1024", juce::AudioChannelSet::stereo(), 1024},
            {"Surround714", juce::AudioChannelSet::create7point1point4(), 0},
            {"Surround714Latency1024", juce::AudioChannelSet::create7point1point4(), 1024}};
}

// An instance of the built bundle loaded, laid out and prepared for the road, at the road's latency (a
// per-user setting, put back afterwards).
class HostRealTime : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(counter.isLoaded()) << "the heap-call counter is not preloaded";
        settings.emplace(road.latency, 0);
        juce::String error;
        ASSERT_TRUE(host.load(juce::File(DUVO_BUILT_BUNDLE), sampleRate, blockSize, error)) << error;
        ASSERT_TRUE(host.setLayout(road.layout, error)) << error;
        host.prepare();
    }

    // The stretch played, and none of its blocks made a heap call.
    void expectNoHeapCalls(AudioThread const& audio, Stretch s)
    {
        Tally const& tally = audio.getTally(s);
        EXPECT_GT(tally.blocks.load(), 0) << stretchNames[s];
        EXPECT_EQ(tally.blocksWithHeapCalls.load(), 0)
            << stretchNames[s] << ": " << tally.allocations.load() << " allocations and "
            << tally.frees.load() << " frees in " << tally.blocksWithHeapCalls.load() << " of "
            << tally.blocks.load() << " blocks";
    }

    // Where the first heap calls came from, once something failed.
    void reportTraces()
    {
        if (HasFailure())
            ADD_FAILURE() << "The first heap calls on the audio thread after warm-up:\n"
                          << counter.describeTraces();
    }

    Counter const& counter = Counter::get();
    Road const road = roads()[static_cast<std::size_t>(GetParam())];
    std::optional<ProcessorSettingsOverride> settings;
    PluginHost host;
};

// The counter sees what the audio thread allocates (so that a clean result below means something).
TEST(HostRealTimeCounter, CountsTheWatchedThreadOnly)
{
    Counter const& counter = Counter::get();
    ASSERT_TRUE(counter.isLoaded()) << "the heap-call counter is not preloaded";
    DuvoHeapCallCounts before{};
    DuvoHeapCallCounts after{};
    std::thread(
        [&]
        {
            counter.watchThisThread();
            before = counter.read();
            auto* volatile p = new std::vector<int>(100);
            delete p;
            void* volatile q = std::malloc(64);
            std::free(q);
            after = counter.read();
            counter.watchNoThread();
        })
        .join();
    EXPECT_EQ(after.allocations - before.allocations, 3u);
    EXPECT_EQ(after.frees - before.frees, 3u);
    DuvoHeapCallCounts const unwatched = counter.read();
    delete new int(1);
    EXPECT_EQ(counter.read().allocations, unwatched.allocations);
}

TEST_P(HostRealTime, NoHeapCallOnTheAudioThreadAfterWarmUp)
{
    auto& instance = *host.getInstance();
    ASSERT_EQ(instance.getLatencySamples(), road.latency);
    ASSERT_NE(instance.getBypassParameter(), nullptr);
    int const numPrograms = instance.getNumPrograms();
    ASSERT_GT(numPrograms, 10);

    {
        AudioThread audio(host, counter);
        // Warm-up: both algorithms, bypass on and off, a preset and back.
        ASSERT_TRUE(audio.play(blocksPerSecond));
        for (int program : {numPrograms - 1, 0})
        {
            instance.setCurrentProgram(program);
            ASSERT_TRUE(audio.play(blocksPerSecond));
        }
        audio.toggleBypassEvery(4);
        ASSERT_TRUE(audio.play(blocksPerSecond / 2));
        audio.toggleBypassEvery(0);
        ASSERT_TRUE(audio.play(blocksPerSecond / 2));
        counter.clearTraces();

        audio.setStretch(defaults);
        ASSERT_TRUE(audio.play(blocksPerSecond));

        // Every factory preset, loaded while playing through the host's program change (on the host's
        // message thread), each played for half a second.
        audio.setStretch(presets);
        for (int program = 0; program < numPrograms; ++program)
        {
            instance.setCurrentProgram(program);
            ASSERT_TRUE(audio.play(blocksPerSecond / 2)) << instance.getProgramName(program);
        }
        instance.setCurrentProgram(0);
        ASSERT_TRUE(audio.play(blocksPerSecond / 2));

        // Every parameter of the engine swept up and down by host automation, a quarter second each.
        audio.setStretch(automation);
        for (int p = 0; p < audio.getNumAutomatable(); ++p)
        {
            audio.automate(p);
            ASSERT_TRUE(audio.play(blocksPerSecond / 4));
        }
        audio.automate(-1);
        ASSERT_TRUE(audio.play(blocksPerSecond / 4));

        // The host's bypass toggled every few blocks, alone and while a shaping parameter moves.
        audio.setStretch(bypass);
        for (int period : {1, 3, 8})
        {
            audio.toggleBypassEvery(period);
            ASSERT_TRUE(audio.play(blocksPerSecond / 2));
        }
        audio.setStretch(bypassWithAutomation);
        audio.toggleBypassEvery(5);
        for (char const* name : {"Reverb Time", "Room Size", "EarlyReflectionsType", "Algorithm"})
        {
            int const p = audio.findAutomatable(name);
            ASSERT_GE(p, 0) << name;
            audio.automate(p);
            ASSERT_TRUE(audio.play(blocksPerSecond / 2)) << name;
        }
        audio.automate(-1);
        audio.toggleBypassEvery(0);
        audio.setStretch(warmUp);
        ASSERT_TRUE(audio.play(4));

        for (int s = defaults; s < restAndSound; ++s)
            expectNoHeapCalls(audio, static_cast<Stretch>(s));
        reportTraces();
    }
}

// Rest and sound in turn, as a session goes: noise and silence played long enough for the silence gate to
// close and open again, twice, then the host's bypass and a program change while the engines rest, sound
// again, and the host's prepares with its audio stopped. A short reverb time, so that the gate closes
// 4 x 0.3 s + 1 s after the input stops.
TEST_P(HostRealTime, NoHeapCallOnTheAudioThreadAcrossRestAndSound)
{
    juce::String error;
    ASSERT_TRUE(host.setParameter("Reverb Time", "0.3", error)) << error;

    {
        AudioThread audio(host, counter);
        auto const seconds = [](double s) { return static_cast<long>(s * blocksPerSecond); };
        // Warm-up: sound only, the gate never closes.
        ASSERT_TRUE(audio.play(seconds(1.0)));
        counter.clearTraces();

        audio.setStretch(restAndSound);
        for (int round = 0; round < 2; ++round)
        {
            audio.setSilent(true);
            ASSERT_TRUE(audio.play(seconds(3.5))); // the gate closes after 2.2 s
            audio.setSilent(false);
            ASSERT_TRUE(audio.play(seconds(0.5)));
        }
        audio.setSilent(true);
        ASSERT_TRUE(audio.play(seconds(3.5)));
        audio.setBypassed(true);
        ASSERT_TRUE(audio.play(seconds(0.3)));
        audio.setBypassed(false);
        ASSERT_TRUE(audio.play(seconds(0.3)));
        // A program change at rest, through the host's program call on its message thread; its rebuild is
        // taken in while the engines rest.
        ASSERT_TRUE(host.setProgram("Small Room", error)) << error;
        ASSERT_TRUE(audio.play(seconds(1.0)));
        audio.setSilent(false);
        ASSERT_TRUE(audio.play(seconds(0.5)));
        // The host prepares again with its audio stopped, once at the same settings and once for blocks twice
        // as long, which it then plays; every block from the first one after the prepare counts.
        for (int maximumBlock : {blockSize, 2 * blockSize})
        {
            ASSERT_TRUE(audio.pause());
            host.prepareAgain(maximumBlock);
            audio.setBlockLength(maximumBlock);
            audio.resume();
            ASSERT_TRUE(audio.play(seconds(0.5)));
        }
        audio.setStretch(warmUp);
        ASSERT_TRUE(audio.play(4));

        expectNoHeapCalls(audio, restAndSound);
        reportTraces();
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, HostRealTime, ::testing::Values(0, 1, 2, 3),
                         [](auto const& info)
                         { return std::string(roads()[static_cast<std::size_t>(info.param)].name); });

} // namespace

// The counter must be in the process before anything else allocates: without it, the program starts itself
// again with the counter preloaded (so the test runs the same from CTest and by hand). Each run gets its own
// home folder, so the plug-in's per-user files never touch the real ones and runs side by side do not meet.
int main(int argc, char** argv)
{
    if (::dlsym(RTLD_DEFAULT, "duvo_heap_counter_read") == nullptr &&
        std::getenv("DUVO_HEAP_COUNTER") == nullptr)
    {
        std::string preload = DUVO_HEAP_COUNTER_LIBRARY;
        if (char const* other = std::getenv("LD_PRELOAD"))
            preload += std::string(":") + other;
        ::setenv("LD_PRELOAD", preload.c_str(), 1);
        ::setenv("DUVO_HEAP_COUNTER", "1", 1);
        ::execv("/proc/self/exe", argv);
        std::perror("could not start the test again with the heap-call counter");
        return 1;
    }

    return duvo::host::runTestsInOwnHome(argc, argv, "duvo-host-realtime-home-");
}
