// One preset, one sound: a program sounds the same however and whenever it arrives. Through the built
// bundle in the test host, which does only what a host does: the program call (no waiting for values,
// no state fetch, no reset afterwards), state restores, layout changes, live or offline renders, and two
// kinds of host: a command-line renderer that calls everything on its one thread and runs no message loop,
// and a workstation that processes on an audio thread of its own while its message thread runs the
// message loop and makes the program calls.

#include "ResponseMeasures.h"
#include "tests/support/MessageLoop.h"
#include "tools/BuiltBundle.h"
#include "tools/PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace program_change_test
{
namespace
{

using duvo::host::PluginHost;
namespace measures = duvo::host::measures;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// Past the engine's update interval (0.1 s of audio): a change is in force from there on.
constexpr double hitAfterChange = 0.15;
// Live, the change is heard this long after the program call. Live the engine never waits for a rebuild;
// built with the address sanitizer it runs several times slower, and on a busy machine a 7.1.4 rebuild
// there can take longer than 2 s, so that build plays longer before the hit (the release build holds 2 s).
#if defined(__SANITIZE_ADDRESS__)
constexpr double liveSettle = 8.0;
#else
constexpr double liveSettle = 2.0;
#endif
// The response compared: the first half second after the hit.
constexpr double responseSeconds = 0.5;
// The program playing before the change.
constexpr char const* previousProgram = "Concert Hall";

enum class Layout
{
    stereo,
    surround51,
    immersive714,
};

juce::AudioChannelSet channelSetOf(Layout layout)
{
    switch (layout)
    {
    case Layout::surround51:
        return juce::AudioChannelSet::create5point1();
    case Layout::immersive714:
        return juce::AudioChannelSet::create7point1point4();
    default:
        return juce::AudioChannelSet::stereo();
    }
}

char const* nameOf(Layout layout)
{
    switch (layout)
    {
    case Layout::surround51:
        return "Surround51";
    case Layout::immersive714:
        return "Immersive714";
    default:
        return "Stereo";
    }
}

enum class HostKind
{
    // Everything on the test's thread, no message loop.
    renderer,
    // Blocks on an audio thread of its own; the test's thread runs the message loop and makes the calls.
    workstation,
};

std::unique_ptr<PluginHost> loadPlugin(Layout layout, bool offline)
{
    auto host = std::make_unique<PluginHost>();
    juce::String error;
    EXPECT_TRUE(host->load(juce::File(DUVO_BUILT_BUNDLE), sampleRate, blockSize, error)) << error;
    if (host->getInstance() == nullptr)
        return nullptr;
    host->setOffline(offline);
    EXPECT_TRUE(host->setLayout(channelSetOf(layout), error)) << error;
    return host;
}

void setProgram(PluginHost& host, char const* program)
{
    juce::String error;
    EXPECT_TRUE(host.setProgram(program, error)) << error;
}

// The blocks a host plays: silence, and a hit on every input channel whose response it records. Live, each
// block waits for its time on the clock, as an audio callback does; offline, blocks follow at once.
class Playback
{
public:
    Playback(PluginHost& hostToPlay, bool live) : host(hostToPlay), paced(live) {}

    void silence(double seconds)
    {
        int const blocks = static_cast<int>(std::lround(seconds * sampleRate / blockSize));
        for (int k = 0; k < blocks; ++k)
            play(false);
    }

    juce::AudioBuffer<float> hit()
    {
        int const wanted = static_cast<int>(responseSeconds * sampleRate);
        int const blocks = (wanted + blockSize - 1) / blockSize;
        juce::AudioBuffer<float> response(host.getInstance()->getTotalNumOutputChannels(),
                                          blocks * blockSize);
        for (int k = 0; k < blocks; ++k)
        {
            auto const& out = play(k == 0);
            for (int c = 0; c < response.getNumChannels(); ++c)
                response.copyFrom(c, k * blockSize, out, c, 0, blockSize);
        }
        response.setSize(response.getNumChannels(), wanted, true);
        return response;
    }

    // Live: the clock starts again here (after a pause of the host's own).
    void restartClock() { started = false; }

private:
    juce::AudioBuffer<float> const& play(bool withHit)
    {
        if (!started)
        {
            start = std::chrono::steady_clock::now();
            played = 0;
            started = true;
        }
        int const inputs = host.getInstance()->getTotalNumInputChannels();
        block.setSize(std::max(inputs, host.getInstance()->getTotalNumOutputChannels()), blockSize, false,
                      false, true);
        block.clear();
        if (withHit)
            for (int c = 0; c < inputs; ++c)
                block.setSample(c, 0, 0.5f);
        host.processBlock(block);
        ++played;
        if (paced)
            std::this_thread::sleep_until(start +
                                          std::chrono::duration<double>(played * blockSize / sampleRate));
        return block;
    }

    PluginHost& host;
    bool paced;
    bool started = false;
    std::chrono::steady_clock::time_point start;
    long long played = 0;
    juce::AudioBuffer<float> block;
};

// A workstation: `audio` runs on an audio thread of its own while this thread runs the message loop; when
// the audio thread asks (callHost), `call` runs here, on the message thread.
class Workstation
{
public:
    void run(std::function<void(Workstation&)> const& audio, std::function<void()> const& call)
    {
        std::thread audioThread(
            [&]
            {
                audio(*this);
                std::lock_guard<std::mutex> lock(mutex);
                finished = true;
                changed.notify_all();
            });
        bool called = false;
        duvo::testing::runMessageLoopUntil(
            [&]
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (callWanted && !called)
                {
                    lock.unlock();
                    call();
                    lock.lock();
                    called = true;
                    callDone = true;
                    changed.notify_all();
                }
                return finished;
            },
            60000);
        audioThread.join();
    }

    // From the audio thread: asks the message thread for its call. `wait`: until it is made (an offline
    // render puts the change at a defined place); otherwise the audio thread plays on meanwhile.
    void callHost(bool wait)
    {
        std::unique_lock<std::mutex> lock(mutex);
        callWanted = true;
        if (wait)
            changed.wait(lock, [this] { return callDone; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool callWanted = false;
    bool callDone = false;
    bool finished = false;
};

// The preset loaded before playback, as a reopened project loads it; played live, the hit shortly after
// the start.
juce::AudioBuffer<float> loadedBeforePlayback(char const* program, Layout layout)
{
    auto host = loadPlugin(layout, false);
    if (host == nullptr)
        return {};
    setProgram(*host, program);
    host->prepare();
    Playback playback(*host, true);
    playback.silence(hitAfterChange);
    return playback.hit();
}

// Another program plays a while, then `program` is chosen and the hit follows: live 2 s later, offline
// 0.15 s later.
juce::AudioBuffer<float> chosenWhilePlaying(char const* program, Layout layout, HostKind kind, bool offline)
{
    auto host = loadPlugin(layout, offline);
    if (host == nullptr)
        return {};
    setProgram(*host, previousProgram);
    host->prepare();
    Playback playback(*host, !offline);
    double const afterChange = offline ? hitAfterChange : liveSettle;
    if (kind == HostKind::renderer)
    {
        playback.silence(0.5);
        setProgram(*host, program);
        playback.silence(afterChange);
        return playback.hit();
    }
    juce::AudioBuffer<float> response;
    Workstation station;
    station.run(
        [&](Workstation& s)
        {
            playback.silence(0.5);
            // Live, a workstation plays on while its message thread changes the program.
            s.callHost(offline);
            playback.silence(afterChange);
            response = playback.hit();
        },
        [&] { setProgram(*host, program); });
    return response;
}

struct Arrival
{
    char const* name;
    HostKind kind;
    bool offline;
};

constexpr Arrival arrivals[] = {
    {"LiveInAWorkstation", HostKind::workstation, false},
    {"OfflineInARenderer", HostKind::renderer, true},
    {"OfflineInAWorkstation", HostKind::workstation, true},
};

struct ProgramCase
{
    char const* program;
    Layout layout;
    // A delay network without modulation: the same sample for sample, up to the rounding of a crossfade
    // between equal filters.
    bool sampleExact = false;
};

std::string caseName(ProgramCase const& c)
{
    std::string name = std::string(c.program) + "_" + nameOf(c.layout);
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
}

void PrintTo(ProgramCase const& c, std::ostream* os)
{
    *os << caseName(c);
}

int countDifferingSamples(juce::AudioBuffer<float> const& a, juce::AudioBuffer<float> const& b)
{
    int differing = 0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            differing += a.getSample(ch, i) != b.getSample(ch, i) ? 1 : 0;
    return differing;
}

// The largest difference of any sample, relative to the expected peak.
double largestDifference(juce::AudioBuffer<float> const& heard, juce::AudioBuffer<float> const& expected)
{
    double worst = 0.0;
    for (int ch = 0; ch < expected.getNumChannels(); ++ch)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            worst = std::max(
                worst, static_cast<double>(std::abs(heard.getSample(ch, i) - expected.getSample(ch, i))));
    return worst / measures::peakOf(expected);
}

// The same preset: first arrival within 1 ms and every octave 125 Hz - 8 kHz of the first 0.5 s within
// `toleranceDb`; with `sampleExact` also every sample within 1e-5 of the peak.
void expectSameResponse(juce::AudioBuffer<float> const& heard, juce::AudioBuffer<float> const& expected,
                        double toleranceDb, std::string const& what, bool sampleExact = false)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(heard.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ(heard.getNumSamples(), expected.getNumSamples());
    ASSERT_GT(measures::peakOf(expected), 1.0e-3);
    if (sampleExact)
    {
        EXPECT_LE(largestDifference(heard, expected), 1.0e-5);
    }
    EXPECT_NEAR(measures::firstArrival(heard), measures::firstArrival(expected), sampleRate / 1000.0);
    auto const a = measures::octaveEnergiesDb(heard, sampleRate);
    auto const b = measures::octaveEnergiesDb(expected, sampleRate);
    for (int band = 0; band < measures::numOctaves; ++band)
        EXPECT_NEAR(a[static_cast<std::size_t>(band)], b[static_cast<std::size_t>(band)], toleranceDb)
            << "octave at " << measures::octaveCentre(band) << " Hz";
}

class ProgramChange : public ::testing::TestWithParam<ProgramCase>
{
};

// The findings: a program chosen while playing sounded duller at 5.1 and 7.1.4 than the same program
// loaded before playback ("Cathedral": the 4 kHz octave 4.4 dB lower), and offline the change was not in
// force when the hit came (the previous program's reflections for seconds), varying from render to render.
TEST_P(ProgramChange, SoundsAsTheSamePresetLoadedBeforePlayback)
{
    ProgramCase const c = GetParam();
    juce::AudioBuffer<float> const reference = loadedBeforePlayback(c.program, c.layout);
    ASSERT_GT(reference.getNumSamples(), 0);
    for (Arrival const& arrival : arrivals)
        expectSameResponse(chosenWhilePlaying(c.program, c.layout, arrival.kind, arrival.offline), reference,
                           0.5, arrival.name, c.sampleExact);
}

INSTANTIATE_TEST_SUITE_P(Presets, ProgramChange,
                         ::testing::Values(ProgramCase{"Cathedral", Layout::stereo},
                                           ProgramCase{"Cathedral", Layout::surround51},
                                           ProgramCase{"Cathedral", Layout::immersive714},
                                           ProgramCase{"Large Hall", Layout::stereo},
                                           ProgramCase{"Large Hall", Layout::surround51},
                                           ProgramCase{"Large Hall", Layout::immersive714},
                                           // The spectral algorithm.
                                           ProgramCase{"Small Room", Layout::stereo},
                                           ProgramCase{"Small Room", Layout::surround51},
                                           ProgramCase{"Small Room", Layout::immersive714},
                                           ProgramCase{"Echo Chamber", Layout::immersive714, true}),
                         [](::testing::TestParamInfo<ProgramCase> const& info)
                         { return caseName(info.param); });

// A workstation exports the same session ten times with the same instance: the previous program at the
// start, the change, the hit 0.15 s later. The exports agree: a delay network without modulation sample
// for sample, and every preset within 0.1 dB per octave.
class OfflineRenders : public ::testing::TestWithParam<ProgramCase>
{
};

TEST_P(OfflineRenders, TenInARowAgree)
{
    ProgramCase const c = GetParam();
    auto host = loadPlugin(c.layout, true);
    ASSERT_NE(host, nullptr);
    std::vector<juce::AudioBuffer<float>> renders;
    for (int render = 0; render < 10; ++render)
    {
        // Each export starts from the session's start: its program, then the host activates the plug-in
        // afresh (the framework's host skips a prepare while the plug-in is active).
        setProgram(*host, previousProgram);
        host->getInstance()->releaseResources();
        host->prepare();
        Playback playback(*host, false);
        playback.silence(0.5);
        setProgram(*host, c.program);
        playback.silence(hitAfterChange);
        renders.push_back(playback.hit());
    }
    for (std::size_t k = 1; k < renders.size(); ++k)
    {
        SCOPED_TRACE("render " + std::to_string(k + 1));
        if (c.sampleExact)
        {
            EXPECT_EQ(countDifferingSamples(renders[k], renders[0]), 0);
        }
        expectSameResponse(renders[k], renders[0], 0.1, "against the first render");
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, OfflineRenders,
                         ::testing::Values(ProgramCase{"Echo Chamber", Layout::stereo, true},
                                           ProgramCase{"Cathedral", Layout::immersive714},
                                           ProgramCase{"Large Hall", Layout::surround51},
                                           ProgramCase{"Small Room", Layout::immersive714}),
                         [](::testing::TestParamInfo<ProgramCase> const& info)
                         { return caseName(info.param); });

// The same setting arriving other ways, each against the preset loaded before playback at 7.1.4.
class OtherArrivals : public ::testing::Test
{
protected:
    static constexpr char const* program = "Cathedral";

    // The host's project data for the preset: a host that loaded it saved its state.
    static juce::MemoryBlock savedState()
    {
        auto host = loadPlugin(Layout::immersive714, false);
        juce::MemoryBlock state;
        if (host == nullptr)
            return state;
        setProgram(*host, program);
        host->getInstance()->getStateInformation(state);
        return state;
    }
};

TEST_F(OtherArrivals, StateRestoredBeforeOrAfterPrepare)
{
    juce::AudioBuffer<float> const reference = loadedBeforePlayback(program, Layout::immersive714);
    juce::MemoryBlock const state = savedState();
    ASSERT_GT(state.getSize(), 0u);

    // A project opened: the state restored, then the host prepares and plays.
    {
        auto host = loadPlugin(Layout::immersive714, false);
        ASSERT_NE(host, nullptr);
        host->getInstance()->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        host->prepare();
        Playback playback(*host, true);
        playback.silence(hitAfterChange);
        expectSameResponse(playback.hit(), reference, 0.5, "restored before prepare");
    }
    // A state restored while another program plays (an offline render of a project that recalls it).
    {
        auto host = loadPlugin(Layout::immersive714, true);
        ASSERT_NE(host, nullptr);
        setProgram(*host, previousProgram);
        host->prepare();
        Playback playback(*host, false);
        playback.silence(0.5);
        host->getInstance()->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        playback.silence(hitAfterChange);
        expectSameResponse(playback.hit(), reference, 0.5, "restored while playing");
    }
}

TEST_F(OtherArrivals, LayoutChangedAfterTheProgram)
{
    juce::AudioBuffer<float> const reference = loadedBeforePlayback(program, Layout::immersive714);
    // Chosen while playing stereo; then the host switches the track to 7.1.4 and prepares again.
    auto host = loadPlugin(Layout::stereo, true);
    ASSERT_NE(host, nullptr);
    setProgram(*host, previousProgram);
    host->prepare();
    Playback playback(*host, false);
    playback.silence(0.5);
    setProgram(*host, program);
    playback.silence(hitAfterChange);
    host->getInstance()->releaseResources();
    juce::String error;
    ASSERT_TRUE(host->setLayout(channelSetOf(Layout::immersive714), error)) << error;
    host->prepare();
    playback.silence(hitAfterChange);
    expectSameResponse(playback.hit(), reference, 0.5, "after the layout change");
}

// Threads that keep every core busy while they live.
class BusyMachine
{
public:
    BusyMachine()
    {
        unsigned const count = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            threads.emplace_back(
                [this]
                {
                    volatile double sink = 0.0;
                    while (!stop.load(std::memory_order_relaxed))
                        for (int k = 0; k < 10000; ++k)
                            sink = sink + std::sqrt(static_cast<double>(k));
                });
    }
    ~BusyMachine()
    {
        stop.store(true);
        for (auto& t : threads)
            t.join();
    }

private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

// An export does not depend on how busy the machine is: the same render with every core kept busy from
// the change on is the same to the last bit (rebuilds made on update threads used to arrive as many blocks
// late as the machine rendered meanwhile).
TEST(OfflineRender, DoesNotChangeWhenTheMachineIsLoaded)
{
    auto const render = [](bool loaded)
    {
        auto host = loadPlugin(Layout::immersive714, true);
        if (host == nullptr)
            return juce::AudioBuffer<float>();
        setProgram(*host, "Vocal Hall");
        host->prepare();
        Playback playback(*host, false);
        playback.silence(0.5);
        setProgram(*host, "Echo Chamber");
        std::optional<BusyMachine> busy;
        if (loaded)
            busy.emplace();
        playback.silence(hitAfterChange);
        return playback.hit();
    };
    juce::AudioBuffer<float> const quiet = render(false);
    juce::AudioBuffer<float> const loaded = render(true);
    ASSERT_GT(quiet.getNumSamples(), 0);
    ASSERT_EQ(quiet.getNumSamples(), loaded.getNumSamples());
    ASSERT_EQ(quiet.getNumChannels(), loaded.getNumChannels());
    ASSERT_GT(measures::peakOf(quiet), 1.0e-3);
    EXPECT_EQ(countDifferingSamples(loaded, quiet), 0);
}

} // namespace
} // namespace program_change_test
