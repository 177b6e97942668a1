// Rest and sound in turn, as a session goes, while a host plays in real time: the built bundle in the test
// host, blocks paced at the block rate on an audio thread of the host's own while its message thread runs
// the message loop and makes the program call and the prepares. The silence gate closes and opens twice,
// the host's bypass goes on and off at rest, a program that switches the algorithm arrives at rest, the
// host prepares again at rest and while the tail sounds, and sound comes back each time. The block that
// brings sound back after rest may wake one sleeping worker (the resume); no other block makes the system
// call that wakes a thread, counted around each block and the host's bypass change before it.

#include "tests/support/MessageLoop.h"
#include "tests/support/WakeCounter.h"
#include "tools/BuiltBundle.h"
#include "tools/PluginHost.h"
#include "tools/ProcessorSettingsOverride.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace rest_and_sound_host_test
{
namespace
{

using duvo::host::PluginHost;
using duvo::host::ProcessorSettingsOverride;
using duvo::testing::WakeCounter;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;

// What the host's message thread does as a stretch begins: nothing, the program call that loads "Small
// Room" while the blocks go on, or a prepare with the blocks stopped meanwhile (after releasing the
// instance's resources, as a stop and start does), for the same block size or for blocks twice as long,
// which it then plays.
enum class HostCall
{
    none,
    program,
    prepareAgain,
    prepareForLongerBlocks,
};

// One stretch of the session: what the host does and plays, and the wake-ups its blocks may make (a
// negative number: not counted).
struct Stretch
{
    char const* name;
    double seconds;
    bool sound;
    bool bypassed;
    HostCall call;
    long wakesAllowed;
};

// The delay network with a short reverb time, so that the gate closes 4 x 0.3 s + 1 s after the input
// stops (4 x 0.6 s + 1 s with "Small Room"); each silent stretch outlasts that and the workers' last look
// for work.
std::vector<Stretch> const session{
    {"sound before (not counted)", 1.5, true, false, HostCall::none, -1},
    {"the tail rings out and the gate closes", 3.5, false, false, HostCall::none, 0},
    {"sound again", 0.5, true, false, HostCall::none, 1},
    {"the gate closes again", 3.5, false, false, HostCall::none, 0},
    {"bypass on at rest", 0.3, false, true, HostCall::none, 0},
    {"bypass off at rest", 0.3, false, false, HostCall::none, 0},
    {"a program of the spectral algorithm, at rest", 1.5, false, false, HostCall::program, 0},
    {"sound after the program", 0.5, true, false, HostCall::none, 1},
    {"playing on", 0.5, true, false, HostCall::none, 0},
    {"the gate closes after the program", 4.0, false, false, HostCall::none, 0},
    {"prepared again at rest, then sound", 0.5, true, false, HostCall::prepareAgain, 1},
    {"playing on after the prepare", 0.5, true, false, HostCall::none, 0},
    {"prepared for longer blocks while the tail sounds", 0.5, true, false, HostCall::prepareForLongerBlocks,
     1},
    {"playing longer blocks on", 0.5, true, false, HostCall::none, 0},
};

struct Road
{
    char const* name;
    juce::AudioChannelSet layout;
    int latency;
};

void PrintTo(Road const& road, std::ostream* out)
{
    *out << road.name;
}

class RestAndSoundHost : public ::testing::TestWithParam<Road>
{
};

TEST_P(RestAndSoundHost, OnlyAResumeWakesAWorker)
{
    if (!WakeCounter::isHooked())
        GTEST_SKIP() << "this build's system calls do not pass through the counter";
    Road const road = GetParam();
    ProcessorSettingsOverride const settings(road.latency, 0);
    PluginHost host;
    juce::String error;
    ASSERT_TRUE(host.load(juce::File(DUVO_BUILT_BUNDLE), sampleRate, blockSize, error)) << error;
    ASSERT_TRUE(host.setLayout(road.layout, error)) << error;
    ASSERT_TRUE(host.setParameter("Algorithm", "Zozaro Zozi", error)) << error;
    ASSERT_TRUE(host.setParameter("Reverb Time", "0.3", error)) << error;
    host.prepare();
    auto& instance = *host.getInstance();
    ASSERT_EQ(instance.getLatencySamples(), road.latency);
    juce::AudioProcessorParameter* const bypass = instance.getBypassParameter();
    ASSERT_NE(bypass, nullptr);

    std::vector<long> wakes(session.size(), 0);
    // The stretch whose host call the audio thread asked for last, and the one whose call was made last.
    std::atomic<int> callAsked{-1};
    std::atomic<int> callMade{-1};
    std::atomic<bool> finished{false};
    std::thread audioThread(
        [&]
        {
            int const channels = instance.getTotalNumOutputChannels();
            juce::AudioBuffer<float> storage(channels, 2 * blockSize);
            juce::Random random(20261216);
            int length = blockSize;
            auto next = std::chrono::steady_clock::now();
            bool bypassed = false;
            for (std::size_t s = 0; s < session.size(); ++s)
            {
                Stretch const& stretch = session[s];
                if (stretch.call != HostCall::none)
                    callAsked.store(static_cast<int>(s));
                if (stretch.call == HostCall::prepareAgain ||
                    stretch.call == HostCall::prepareForLongerBlocks)
                {
                    // No blocks while the host prepares.
                    while (callMade.load() != static_cast<int>(s))
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    next = std::chrono::steady_clock::now();
                }
                // Once prepared for them, the host plays blocks twice as long.
                if (stretch.call == HostCall::prepareForLongerBlocks)
                    length = 2 * blockSize;
                juce::AudioBuffer<float> buffer(storage.getArrayOfWritePointers(), channels, length);
                auto const period = std::chrono::duration<double>(length / sampleRate);
                for (int k = 0; k < static_cast<int>(stretch.seconds / period.count()); ++k)
                {
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < length; ++i)
                            buffer.setSample(
                                c, i, stretch.sound ? 0.25f * (2.0f * random.nextFloat() - 1.0f) : 0.0f);
                    {
                        WakeCounter::Scope scope;
                        if (bypassed != stretch.bypassed)
                        {
                            bypassed = stretch.bypassed;
                            bypass->setValue(bypassed ? 1.0f : 0.0f);
                        }
                        host.processBlock(buffer);
                        wakes[s] += scope.count();
                    }
                    next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
                    std::this_thread::sleep_until(next);
                }
            }
            finished.store(true);
        });
    bool programFound = true;
    auto const makeCall = [&](HostCall call)
    {
        if (call == HostCall::program)
            programFound = host.setProgram("Small Room", error);
        else
            host.prepareAgain(call == HostCall::prepareForLongerBlocks ? 2 * blockSize : blockSize);
    };
    bool const played = duvo::testing::runMessageLoopUntil(
        [&]
        {
            int const asked = callAsked.load();
            if (asked > callMade.load())
            {
                makeCall(session[static_cast<std::size_t>(asked)].call);
                callMade.store(asked);
            }
            return finished.load();
        },
        120000);
    audioThread.join();
    ASSERT_TRUE(played);
    ASSERT_TRUE(programFound) << error;
    EXPECT_EQ(instance.getProgramName(instance.getCurrentProgram()), "Small Room");

    for (std::size_t s = 0; s < session.size(); ++s)
    {
        if (session[s].wakesAllowed < 0)
            continue;
        EXPECT_LE(wakes[s], session[s].wakesAllowed) << session[s].name;
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, RestAndSoundHost,
                         ::testing::Values(Road{"Stereo", juce::AudioChannelSet::stereo(), 0},
                                           Road{"Surround714Latency1024",
                                                juce::AudioChannelSet::create7point1point4(), 1024}),
                         [](auto const& info) { return std::string(info.param.name); });

} // namespace
} // namespace rest_and_sound_host_test
