// Offline renders through the built bundle, as a workstation exports or bounces: the host tells the plug-in
// it renders offline (VST3's offline process mode) and runs blocks as fast as they are done. A program
// change heard in an export must sound as it does at playback once the change has landed, and an export
// must not depend on how busy the machine is.

#include "tools/BuiltBundle.h"
#include "tools/PluginHost.h"
#include "core/FourierTransform.h"
#include "core/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace offline_render_test
{
namespace
{

using duvo::host::PluginHost;

constexpr double sampleRate = 48000.0;
// The engine applies stored changes at most every 0.1 s of processed audio, counted from its last reset.
constexpr double updateInterval = 0.1;
// What is compared after the hit.
constexpr double comparedSeconds = 0.5;

enum class Algorithm
{
    // Delay network without modulation: sample for sample. (The modulation's random motion depends on
    // everything played before, live as offline, so a modulated network is not compared with another
    // history here.)
    network,
    // Its noise differs from instance to instance: octave energies and the first arrival.
    spectral,
};

struct ChangeCase
{
    char const* from;
    char const* to;
    Algorithm algorithm;
    bool immersive; // 7.1.4, else stereo
    int blockSize;
};

std::string caseName(ChangeCase const& c)
{
    std::string name = std::string(c.from) + "_to_" + c.to + (c.immersive ? "_714_" : "_Stereo_") +
                       std::to_string(c.blockSize);
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
}

void PrintTo(ChangeCase const& c, std::ostream* os)
{
    *os << caseName(c);
}

juce::AudioChannelSet layoutOf(ChangeCase const& c)
{
    return c.immersive ? juce::AudioChannelSet::create7point1point4() : juce::AudioChannelSet::stereo();
}

// A host with the program selected, prepared live or offline.
std::unique_ptr<PluginHost> loadWith(ChangeCase const& c, char const* program, bool offline)
{
    // The spectral reverb draws its noise seed from the C library's rand() at every set-up, so two
    // instances in one process hear different noise; both renders start the sequence at the same point
    // and differ only in what the test compares.
    std::srand(1);
    auto host = std::make_unique<PluginHost>();
    juce::String error;
    EXPECT_TRUE(host->load(juce::File(DUVO_BUILT_BUNDLE), sampleRate, c.blockSize, error)) << error;
    if (host->getInstance() == nullptr)
        return nullptr;
    host->setOffline(offline);
    EXPECT_TRUE(host->setLayout(layoutOf(c), error)) << error;
    EXPECT_TRUE(host->selectProgram(program, error)) << error;
    host->prepare();
    return host;
}

int channelsOf(PluginHost const& host)
{
    return std::max(host.getInstance()->getTotalNumInputChannels(),
                    host.getInstance()->getTotalNumOutputChannels());
}

// The index of the block, counted from a reset, in which the engine's first state update runs.
int firstUpdateBlock(int blockSize)
{
    return static_cast<int>(updateInterval * sampleRate) / blockSize + 1;
}

// Runs blocks of silence, then one block starting with a hit on every input channel, then silence, and
// returns the output from the hit on for comparedSeconds. With `pace`, every block waits for its time on
// the host's clock, as a live host's audio callback does.
juce::AudioBuffer<float> hitAfterSilence(PluginHost& host, int silentBlocks, bool pace)
{
    int const blockSize = host.getBlockSize();
    int const channels = channelsOf(host);
    int const wanted = static_cast<int>(comparedSeconds * sampleRate);
    int const hitBlocks = (wanted + blockSize - 1) / blockSize;
    juce::AudioBuffer<float> output(host.getInstance()->getTotalNumOutputChannels(), hitBlocks * blockSize);
    juce::AudioBuffer<float> block(channels, blockSize);
    auto const start = std::chrono::steady_clock::now();
    for (int k = 0; k < silentBlocks + hitBlocks; ++k)
    {
        block.clear();
        if (k == silentBlocks)
            for (int c = 0; c < host.getInstance()->getTotalNumInputChannels(); ++c)
                block.setSample(c, 0, 0.5f);
        host.processBlock(block);
        if (k >= silentBlocks)
            for (int c = 0; c < output.getNumChannels(); ++c)
                output.copyFrom(c, (k - silentBlocks) * blockSize, block, c, 0, blockSize);
        if (pace)
            std::this_thread::sleep_until(start +
                                          std::chrono::duration<double>((k + 1) * blockSize / sampleRate));
    }
    output.setSize(output.getNumChannels(), wanted, true);
    return output;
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

// The offline export: the old program plays a while, the new one is chosen, and the hit follows as soon
// as the engine's next state update has put it in force (the first block after that update).
// With `loaded`, every core is kept busy from the change on.
juce::AudioBuffer<float> renderChangeOffline(ChangeCase const& c, bool loaded = false)
{
    auto host = loadWith(c, c.from, true);
    if (host == nullptr)
        return {};
    juce::AudioBuffer<float> silence(channelsOf(*host), c.blockSize);
    for (int k = 0; k < static_cast<int>(0.25 * sampleRate) / c.blockSize; ++k)
    {
        silence.clear();
        host->processBlock(silence);
    }
    juce::String error;
    // The host's program change; it ends with a reset of the instance (see PluginHost::selectProgram), so
    // the engine's update clock starts again here.
    EXPECT_TRUE(host->selectProgram(c.to, error)) << error;
    std::optional<BusyMachine> busy;
    if (loaded)
        busy.emplace();
    return hitAfterSilence(*host, firstUpdateBlock(c.blockSize) + 1, false);
}

// Playback with the change landed: the new program was in force before playback started, and the hit
// comes at the same place after the reset, at playback pace.
juce::AudioBuffer<float> renderLandedAtPlayback(ChangeCase const& c)
{
    auto host = loadWith(c, c.to, false);
    if (host == nullptr)
        return {};
    return hitAfterSilence(*host, firstUpdateBlock(c.blockSize) + 1, true);
}

double peakOf(juce::AudioBuffer<float> const& b)
{
    float peak = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        peak = std::max(peak, b.getMagnitude(c, 0, b.getNumSamples()));
    return peak;
}

// The first sample of any channel above 1e-4 (-80 dB below the hit), or -1.
int firstArrival(juce::AudioBuffer<float> const& b)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int c = 0; c < b.getNumChannels(); ++c)
            if (std::abs(b.getSample(c, i)) > 1.0e-4f)
                return i;
    return -1;
}

// Energy (all channels) of each octave band 125 Hz ... 8 kHz, in dB.
std::vector<double> octaveEnergiesDb(juce::AudioBuffer<float> const& b)
{
    int const n = 32768;
    duvo::audio::FourierTransform transform(n);
    std::vector<double> energies(7, 0.0);
    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        duvo::audio::Signal32 x(1, n, 0.0f);
        std::copy_n(b.getReadPointer(c), std::min(n, b.getNumSamples()), x.getWriteChannelPtr(0));
        auto const spectrum = transform.forwardReal(x);
        auto const* bins = spectrum.getReadChannelPtr(0);
        for (std::size_t band = 0; band < energies.size(); ++band)
        {
            double const centre = 125.0 * std::pow(2.0, static_cast<double>(band));
            int const low = static_cast<int>(centre / std::sqrt(2.0) * n / sampleRate);
            int const high = static_cast<int>(centre * std::sqrt(2.0) * n / sampleRate);
            for (int k = low; k < high; ++k)
                energies[band] += std::norm(bins[k]);
        }
    }
    for (double& e : energies)
        e = 10.0 * std::log10(e + 1e-30);
    return energies;
}

class OfflineProgramChange : public ::testing::TestWithParam<ChangeCase>
{
};

// The findings: an export that changes the program right before a hit kept the previous program's early
// reflections and equalisers for seconds (first arrival 8 ms instead of 35 ms, the 125 Hz octave 13 dB
// louder), because rebuilds made on update threads arrived as many blocks late as the machine rendered
// meanwhile. Offline, the block whose update asks for them now waits, so the hit sounds as it does at
// playback once the change has landed.
TEST_P(OfflineProgramChange, HitRightAfterTheChangeSoundsAsAtPlaybackOnceLanded)
{
    ChangeCase const c = GetParam();
    juce::AudioBuffer<float> const exported = renderChangeOffline(c);
    juce::AudioBuffer<float> const played = renderLandedAtPlayback(c);
    ASSERT_GT(exported.getNumSamples(), 0);
    ASSERT_EQ(exported.getNumChannels(), played.getNumChannels());
    ASSERT_EQ(exported.getNumSamples(), played.getNumSamples());
    double const peak = peakOf(played);
    ASSERT_GT(peak, 1.0e-3);

    EXPECT_EQ(firstArrival(exported), firstArrival(played));
    if (c.algorithm == Algorithm::network)
    {
        // The same sample for sample, up to the rounding of a crossfade between equal filters.
        double worst = 0.0;
        int worstAt = 0;
        for (int ch = 0; ch < played.getNumChannels(); ++ch)
            for (int i = 0; i < played.getNumSamples(); ++i)
            {
                double const d = std::abs(exported.getSample(ch, i) - played.getSample(ch, i));
                if (d > worst)
                {
                    worst = d;
                    worstAt = i;
                }
            }
        EXPECT_LE(worst, 1.0e-5 * peak) << "at sample " << worstAt << " of the response, peak " << peak;
    }
    else
    {
        std::vector<double> const a = octaveEnergiesDb(exported);
        std::vector<double> const b = octaveEnergiesDb(played);
        for (std::size_t band = 0; band < a.size(); ++band)
            EXPECT_NEAR(a[band], b[band], 0.5) << "octave at " << 125 * (1 << band) << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Presets, OfflineProgramChange,
    ::testing::Values(ChangeCase{"Vocal Hall", "Echo Chamber", Algorithm::network, false, 512},
                      ChangeCase{"Vocal Hall", "Echo Chamber", Algorithm::network, true, 64},
                      ChangeCase{"Cathedral", "Canyon", Algorithm::network, false, 64},
                      ChangeCase{"Cathedral", "Canyon", Algorithm::network, true, 512},
                      ChangeCase{"Vocal Hall", "Small Room", Algorithm::spectral, false, 512},
                      ChangeCase{"Vocal Hall", "Small Room", Algorithm::spectral, true, 64},
                      // A spectral target with a short tail: in a long one (a special effect) the
                      // random noise alone moves the low octaves of the first 0.5 s by about 0.5 dB from
                      // instance to instance.
                      ChangeCase{"Small Room", "Vocal Booth", Algorithm::spectral, true, 512}),
    [](::testing::TestParamInfo<ChangeCase> const& info) { return caseName(info.param); });

// The same export twice, once with every core kept busy beside it: the renders are the same to the last
// bit (several renders side by side used to differ in when early reflections and equalisers arrived).
TEST(OfflineRender, DoesNotChangeWhenTheMachineIsLoaded)
{
    ChangeCase const c{"Vocal Hall", "Echo Chamber", Algorithm::network, true, 64};
    juce::AudioBuffer<float> const quiet = renderChangeOffline(c);
    juce::AudioBuffer<float> const loaded = renderChangeOffline(c, true);
    ASSERT_GT(quiet.getNumSamples(), 0);
    ASSERT_EQ(quiet.getNumSamples(), loaded.getNumSamples());
    ASSERT_EQ(quiet.getNumChannels(), loaded.getNumChannels());
    ASSERT_GT(peakOf(quiet), 1.0e-3);
    int differing = 0;
    for (int ch = 0; ch < quiet.getNumChannels(); ++ch)
        for (int i = 0; i < quiet.getNumSamples(); ++i)
            if (quiet.getSample(ch, i) != loaded.getSample(ch, i))
                ++differing;
    EXPECT_EQ(differing, 0);
}

} // namespace
} // namespace offline_render_test
