// The built bundle, loaded through the host's side of VST3 the way a digital audio workstation loads it.

#include "OwnHomeTestRun.h"
#include "support/MessageLoop.h"
#include "support/ThreadStartHold.h"
#include "tools/BuiltBundle.h"
#include "tools/PluginHost.h"
#include "tools/ProcessorSettingsOverride.h"
#include "reverb/ReverbParameterTable.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace host_integration_test
{
namespace
{

using duvo::host::PluginHost;
using duvo::host::ProcessorSettingsOverride;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

juce::File builtBundle()
{
    return juce::File(DUVO_BUILT_BUNDLE);
}

juce::File factoryPresetFolder()
{
    return builtBundle().getChildFile("Contents/Resources/Presets");
}

std::unique_ptr<PluginHost> loadPlugin(juce::AudioChannelSet const& layout = juce::AudioChannelSet::stereo())
{
    auto host = std::make_unique<PluginHost>();
    juce::String error;
    EXPECT_TRUE(host->load(builtBundle(), sampleRate, blockSize, error)) << error;
    if (host->getInstance() == nullptr)
        return nullptr;
    EXPECT_TRUE(host->setLayout(layout, error)) << error;
    host->prepare();
    return host;
}

juce::MemoryBlock stateOf(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation(block);
    return block;
}

// The plug-in's own state chunk as its component hands it to the host (the framework's private data for
// its bypass parameter follows it).
juce::MemoryBlock componentChunk(juce::AudioPluginInstance& plugin)
{
    auto const xml = juce::AudioProcessor::getXmlFromBinary(stateOf(plugin).getData(),
                                                            static_cast<int>(stateOf(plugin).getSize()));
    juce::MemoryBlock chunk;
    if (xml != nullptr)
        if (auto const* component = xml->getChildByName("IComponent"))
            chunk.fromBase64Encoding(component->getAllSubText().trim());
    return chunk;
}

// The values and preset name a chunk carries.
struct ChunkContents
{
    std::map<int, float> values;
    juce::String presetName;
    bool valid = false;
};

ChunkContents readChunk(juce::MemoryBlock const& chunk)
{
    ChunkContents contents;
    juce::MemoryInputStream in(chunk, false);
    if (in.readInt() != 0x5645534B || static_cast<juce::uint32>(in.readInt()) != 0x51524E5A ||
        in.readInt() != 0x00020201)
        return contents;
    int const count = in.readInt();
    for (int i = 0; i < count; ++i)
    {
        int const id = in.readInt();
        contents.values[id] = in.readFloat();
    }
    if (static_cast<juce::uint64>(in.readInt64()) != 0x8704AF4A0943473FULL)
        return contents;
    int const length = in.readInt();
    juce::MemoryBlock name;
    in.readIntoMemoryBlock(name, length);
    contents.presetName =
        juce::String::fromUTF8(static_cast<char const*>(name.getData()), static_cast<int>(name.getSize()));
    contents.valid = count == 93;
    return contents;
}

TEST(HostIntegration, BundleIsFoundAndInstantiated)
{
    ASSERT_TRUE(builtBundle().isDirectory()) << builtBundle().getFullPathName();
    auto host = loadPlugin();
    ASSERT_NE(host, nullptr);

    auto const& d = host->getDescription();
    EXPECT_EQ(d.pluginFormatName, "VST3");
    EXPECT_EQ(d.name, "Duvo Digital Dovidevar Immersive 2");
    EXPECT_EQ(d.manufacturerName, "Duvo Digital");
    EXPECT_EQ(d.version, "2.2.1");
    EXPECT_EQ(d.category, "Fx|Reverb");
    EXPECT_FALSE(d.isInstrument);

    // Factory presets ship inside the bundle.
    EXPECT_GT(factoryPresetFolder().findChildFiles(juce::File::findFiles, true, "*.xml").size(), 10);

    // So do the help pages the plug-in menu opens: an index and the product's page per language.
    for (auto const* language : {"en", "de"})
        for (auto const* page : {"index.html", "dovidevarimmersive2.html"})
            EXPECT_TRUE(builtBundle()
                            .getChildFile("Contents/Resources/Help")
                            .getChildFile(language)
                            .getChildFile(page)
                            .existsAsFile())
                << language << "/" << page;
}

TEST(HostIntegration, ParametersAreListedWithTheirNames)
{
    auto host = loadPlugin();
    ASSERT_NE(host, nullptr);
    auto const& parameters = host->getInstance()->getParameters();

    // 93 engine parameters with the engine's names (12 is "Spread" in the product), then the framework's
    // bypass and program parameters.
    using duvo::audio::ReverbParameterTable;
    int const bypassPosition = ReverbParameterTable::numParameters;
    int const programPosition = bypassPosition + 1;
    ASSERT_EQ(parameters.size(), programPosition + 1);
    for (int i = 0; i < ReverbParameterTable::numParameters; ++i)
    {
        std::string_view const name = ReverbParameterTable::getDeclaration(i).name;
        EXPECT_EQ(parameters[i]->getName(1024), juce::String(std::string(name))) << i;
    }
    EXPECT_EQ(parameters[duvo::audio::ReverbParameterId::spread]->getName(1024), "Spread");
    EXPECT_EQ(parameters[bypassPosition]->getName(1024), "Bypass");
    EXPECT_EQ(parameters[programPosition]->getName(1024), "Program");
    EXPECT_EQ(host->getInstance()->getBypassParameter(), parameters[bypassPosition]);
}

class HostLatency : public ::testing::TestWithParam<int>
{
};

// The dry path alone (reverb and early reflections muted) carries an impulse through unchanged, so the
// output's peak sits exactly the reported latency after the input's.
TEST_P(HostLatency, ReportedLatencyIsTheMeasuredDelayOfAnImpulse)
{
    int const latency = GetParam();
    ProcessorSettingsOverride const settings(latency, 0);
    auto host = loadPlugin();
    ASSERT_NE(host, nullptr);
    juce::String error;
    for (auto const& [name, value] : {std::pair{"Dry Mute", "Off"}, std::pair{"Dry Level", "0"},
                                      std::pair{"Reverb Mute", "On"}, std::pair{"ER Mute", "On"}})
        ASSERT_TRUE(host->setParameter(name, value, error)) << error;

    int const impulseAt = 9600; // after the first parameter update and gain ramps
    juce::AudioBuffer<float> input(2, impulseAt + 1);
    input.clear();
    input.setSample(0, impulseAt, 1.0f);
    input.setSample(1, impulseAt, 1.0f);
    juce::AudioBuffer<float> const output = host->render(input, 2 * 2048 + 1000, false);

    int const reported = host->getInstance()->getLatencySamples();
    EXPECT_EQ(reported, latency);
    for (int c = 0; c < 2; ++c)
    {
        int peakAt = 0;
        for (int i = 0; i < output.getNumSamples(); ++i)
            if (std::abs(output.getSample(c, i)) > std::abs(output.getSample(c, peakAt)))
                peakAt = i;
        EXPECT_EQ(peakAt - impulseAt, reported) << "channel " << c;
        EXPECT_NEAR(output.getSample(c, peakAt), 1.0f, 0.05f);
    }
}

INSTANTIATE_TEST_SUITE_P(ProcessingLatency, HostLatency, ::testing::Values(0, 512, 1024, 2048));

// Hosts that honour tails keep processing after the input ends for as long as the plug-in reports: the
// reverb's whole decay (4 x Reverb Time + 1 s + Pre-Delay), for ever while frozen.
TEST(HostIntegration, ReportedTailFollowsReverbTimePreDelayAndFreeze)
{
    auto host = loadPlugin();
    ASSERT_NE(host, nullptr);
    struct Case
    {
        char const* reverbTime;
        char const* preDelay;
        char const* freeze;
        double seconds;
    };
    for (Case const c :
         {Case{"2", "0", "Off", 9.0}, Case{"0.5", "250", "Off", 3.25}, Case{"32", "500", "Off", 129.5},
          Case{"1.5", "20", "On", std::numeric_limits<double>::infinity()}, Case{"1.5", "20", "Off", 7.02}})
    {
        SCOPED_TRACE(std::string(c.reverbTime) + " s, " + c.preDelay + " ms, freeze " + c.freeze);
        juce::String error;
        ASSERT_TRUE(host->setParameter("Reverb Time", c.reverbTime, error)) << error;
        ASSERT_TRUE(host->setParameter("Pre-Delay", c.preDelay, error)) << error;
        ASSERT_TRUE(host->setParameter("Freeze", c.freeze, error)) << error;
        double const tail = host->getInstance()->getTailLengthSeconds();
        if (std::isinf(c.seconds))
            EXPECT_TRUE(std::isinf(tail)) << tail;
        else
            EXPECT_NEAR(tail, c.seconds, 1.0 / sampleRate) << "the host reads whole samples";
    }
}

TEST(HostIntegration, SavedStateRestoresBitExactlyIntoAFreshInstance)
{
    auto source = loadPlugin();
    ASSERT_NE(source, nullptr);
    juce::String error;
    ASSERT_TRUE(source->selectProgram("Concert Hall", error)) << error;
    for (auto const& [name, value] : {std::pair{"Reverb Time", "3.7"}, std::pair{"Pre-Delay", "42"},
                                      std::pair{"Algorithm", "Zozaro Zozi"}, std::pair{"Freeze", "On"}})
        ASSERT_TRUE(source->setParameter(name, value, error)) << error;
    // Host parameter changes reach the processor with the next block.
    juce::AudioBuffer<float> silence(2, blockSize);
    silence.clear();
    source->processBlock(silence);
    juce::MemoryBlock const saved = stateOf(*source->getInstance());
    ChunkContents const sourceContents = readChunk(componentChunk(*source->getInstance()));
    ASSERT_TRUE(sourceContents.valid);
    EXPECT_EQ(sourceContents.presetName, "Concert Hall");
    EXPECT_FLOAT_EQ(sourceContents.values.at(8), 3.7f);
    EXPECT_FLOAT_EQ(sourceContents.values.at(11), 42.0f);
    EXPECT_EQ(sourceContents.values.at(6), 1.0f);
    EXPECT_EQ(sourceContents.values.at(9), 1.0f);

    auto target = loadPlugin();
    ASSERT_NE(target, nullptr);
    ASSERT_FALSE(componentChunk(*target->getInstance()) == componentChunk(*source->getInstance()));
    target->getInstance()->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));

    EXPECT_TRUE(componentChunk(*target->getInstance()) == componentChunk(*source->getInstance()));
    EXPECT_TRUE(stateOf(*target->getInstance()) == saved);
}

// Every host value of one instance, in host order.
std::vector<float> hostValues(juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* p : plugin.getParameters())
        values.push_back(p->getValue());
    return values;
}

// The host parameters whose values differ, by name.
std::vector<std::string> differingParameters(juce::AudioPluginInstance& a, juce::AudioPluginInstance& b)
{
    std::vector<std::string> names;
    auto const& pa = a.getParameters();
    auto const& pb = b.getParameters();
    for (int i = 0; i < std::min(pa.size(), pb.size()); ++i)
        if (pa[i]->getValue() != pb[i]->getValue())
            names.push_back(pa[i]->getName(100).toStdString() + " " +
                            pa[i]->getCurrentValueAsText().toStdString() + " instead of " +
                            pb[i]->getCurrentValueAsText().toStdString());
    return names;
}

// The plug-in tells the host of the values a program brought from its own message thread; a host sees
// them within a few of its display refreshes, while its message loop runs.
constexpr int hostSeesValuesWithinMs = 3000;

// After the host selects a program, its view of every parameter is what the plug-in then holds: the
// same values a fresh instance shows once the plug-in's saved state is restored into it, and the restored
// instance names the same program.
TEST(HostIntegration, HostValuesFollowAProgramChange)
{
    auto host = loadPlugin();
    ASSERT_NE(host, nullptr);
    auto& plugin = *host->getInstance();
    auto const before = hostValues(plugin);
    juce::String error;
    ASSERT_TRUE(host->selectProgram("Concert Hall", error)) << error;
    juce::AudioBuffer<float> silence(2, blockSize);
    silence.clear();
    host->processBlock(silence);

    auto const saved = stateOf(plugin);
    auto fresh = loadPlugin();
    ASSERT_NE(fresh, nullptr);
    fresh->getInstance()->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    auto& restored = *fresh->getInstance();
    EXPECT_NE(hostValues(restored), before); // the program changed something to follow

    duvo::testing::runMessageLoopUntil([&] { return differingParameters(plugin, restored).empty(); },
                                       hostSeesValuesWithinMs);
    for (auto const& name : differingParameters(plugin, restored))
        ADD_FAILURE() << name;
    EXPECT_EQ(plugin.getProgramName(plugin.getCurrentProgram()), "Concert Hall");
    EXPECT_EQ(restored.getProgramName(restored.getCurrentProgram()), "Concert Hall");
    EXPECT_EQ(readChunk(componentChunk(restored)).presetName, "Concert Hall");
}

// A host that creates the plug-in and selects a program at once (as it may while it opens a project), on a
// machine that schedules the plug-in's message doorbell late: the doorbell's thread is held as it starts,
// until the program call has returned (the scan, which makes and drops an instance, comes before the hold).
// The host makes only its program call and runs its message loop; afterwards its view of every parameter is
// the program's (that of another instance that chose it in its own time), and the state the plug-in saves,
// restored into a fresh instance, shows the same values.
TEST(HostIntegration, HostValuesFollowAProgramChosenBeforeTheDoorbellsThreadRuns)
{
    constexpr char const* program = "Concert Hall";
    PluginHost reference;
    juce::String error;
    ASSERT_TRUE(reference.load(builtBundle(), sampleRate, blockSize, error)) << error;
    ASSERT_TRUE(reference.selectProgram(program, error)) << error;

    PluginHost host;
    ASSERT_TRUE(host.scan(builtBundle(), error)) << error;
    // Declared after the host, so that a failed assertion lets the thread go before the host unloads.
    duvo::testing::ThreadStartHold hold("duvo messages");
    ASSERT_TRUE(host.instantiate(sampleRate, blockSize, error)) << error;
    ASSERT_TRUE(hold.waitUntilHeld(1, std::chrono::seconds(10)))
        << "the doorbell's thread was not held as it started";
    auto& plugin = *host.getInstance();
    auto const before = hostValues(plugin);
    ASSERT_TRUE(host.setProgram(program, error)) << error;
    hold.release();

    auto& expected = *reference.getInstance();
    ASSERT_NE(hostValues(expected), before); // the program changed something to follow
    duvo::testing::runMessageLoopUntil([&] { return differingParameters(plugin, expected).empty(); },
                                       hostSeesValuesWithinMs);
    for (auto const& name : differingParameters(plugin, expected))
        ADD_FAILURE() << name;

    auto const saved = stateOf(plugin);
    auto fresh = loadPlugin();
    ASSERT_NE(fresh, nullptr);
    fresh->getInstance()->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    for (auto const& name : differingParameters(plugin, *fresh->getInstance()))
        ADD_FAILURE() << "saved: " << name;
    EXPECT_EQ(readChunk(componentChunk(plugin)).presetName, program);
}

// A host that lets the user type values, or keeps automation as text: through the bundle, the text
// shown for a value parses back to a value with the same text, for every parameter.
TEST(HostIntegration, ShownTextsParseBackThroughTheBundle)
{
    auto host = loadPlugin();
    ASSERT_NE(host, nullptr);
    int checked = 0;
    for (auto* p : host->getInstance()->getParameters())
    {
        if (p->getName(100) == "Program")
            continue;
        int const points = p->isDiscrete() ? p->getNumSteps() : 17;
        for (int k = 0; k < points; ++k)
        {
            float const value = static_cast<float>(k) / static_cast<float>(points - 1);
            juce::String const shown = p->getText(value, 1024);
            EXPECT_EQ(p->getText(p->getValueForText(shown), 1024), shown)
                << p->getName(100) << " at " << value;
            ++checked;
        }
    }
    EXPECT_GT(checked, 93 * 2);
    // The names from the field reports.
    for (auto const& [name, text] :
         {std::pair{"Dry Mute", "Off"}, std::pair{"Reverb Mute", "On"}, std::pair{"ER Mute", "On"},
          std::pair{"Algorithm", "Zozaro Zozi"}, std::pair{"Algorithm", "Vized Iviz"}})
    {
        auto* p = host->findParameter(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->getText(p->getValueForText(text), 1024), text) << name;
    }
}

// The install step puts the bundle into ~/.vst3 of the user who runs it (HOME as it is now: this program
// runs under a home folder of its own), which is where the host looks.
TEST(HostIntegration, InstallStepFollowsTheUserWhoRunsItAndTheHostFindsTheBundle)
{
    juce::File const home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    juce::File const installed = home.getChildFile(".vst3/Dovidevar Immersive 2.vst3");
    ASSERT_FALSE(installed.exists());

    juce::ChildProcess install;
    ASSERT_TRUE(install.start(juce::StringArray{
        DUVO_CMAKE_COMMAND, "-DBUNDLE=" + builtBundle().getFullPathName(), "-P", DUVO_INSTALL_SCRIPT}));
    juce::String const output = install.readAllProcessOutput();
    EXPECT_EQ(install.getExitCode(), 0u) << output;

    EXPECT_TRUE(installed.getChildFile("Contents/x86_64-linux/Dovidevar Immersive 2.so").existsAsFile());
    EXPECT_TRUE(installed.getChildFile("Contents/Resources/Presets").isDirectory());
    EXPECT_EQ(PluginHost::findInstalledBundle("Dovidevar Immersive 2.vst3"), installed);
    PluginHost host;
    juce::String error;
    EXPECT_TRUE(host.load(installed, sampleRate, blockSize, error)) << error;
    host.unload();
    installed.deleteRecursively();
}

TEST(HostIntegration, ProgramsSelectFactoryPresets)
{
    auto host = loadPlugin();
    ASSERT_NE(host, nullptr);
    auto& plugin = *host->getInstance();

    auto const presetFiles = factoryPresetFolder().findChildFiles(juce::File::findFiles, true, "*.xml");
    ASSERT_FALSE(presetFiles.isEmpty());
    EXPECT_EQ(plugin.getNumPrograms(), presetFiles.size() + 1); // and the Reset entry
    EXPECT_EQ(plugin.getProgramName(0), "Reset");

    for (auto const& file : presetFiles)
    {
        juce::String const name = file.getFileNameWithoutExtension();
        SCOPED_TRACE(name.toStdString());
        juce::String error;
        ASSERT_TRUE(host->selectProgram(name, error)) << error;

        // The plug-in now holds every value of the preset file and its name.
        ChunkContents const contents = readChunk(componentChunk(plugin));
        ASSERT_TRUE(contents.valid);
        EXPECT_EQ(contents.presetName, name);
        auto const xml = juce::XmlDocument::parse(file);
        ASSERT_NE(xml, nullptr);
        auto const* settings = xml->getChildByName("ParameterSettings");
        ASSERT_NE(settings, nullptr);
        int checked = 0;
        for (auto* p : settings->getChildWithTagNameIterator("Parameter"))
        {
            int const id = p->getIntAttribute("id");
            float const expected = static_cast<float>(p->getDoubleAttribute("value"));
            EXPECT_NEAR(contents.values.at(id), expected, 1e-4f * std::max(1.0f, std::abs(expected)))
                << "id " << id;
            ++checked;
        }
        EXPECT_EQ(checked, 93);
    }

    juce::String error;
    EXPECT_FALSE(host->selectProgram("No Such Preset", error));
    EXPECT_EQ(error, "Unknown preset \"No Such Preset\"");
}

// Energy of all output channels over [from, to) seconds.
double energyBetween(juce::AudioBuffer<float> const& output, double from, double to)
{
    int const first = static_cast<int>(from * sampleRate);
    int const last = std::min(static_cast<int>(to * sampleRate), output.getNumSamples());
    double energy = 0.0;
    for (int c = 0; c < output.getNumChannels(); ++c)
        for (int i = first; i < last; ++i)
        {
            double const v = output.getSample(c, i);
            energy += v * v;
        }
    return energy;
}

class HostLateReverb : public ::testing::TestWithParam<char const*>
{
};

// An impulse at the very first sample, right after the algorithm was chosen, rings out in the chosen late
// reverb: still sounding half a second later and decaying from there (2 s reverb time: about 12 dB less
// 0.4 s on).
TEST_P(HostLateReverb, ImpulseAtTheStartDecaysThroughTheBundle)
{
    auto host = loadPlugin();
    ASSERT_NE(host, nullptr);
    juce::String error;
    for (auto const& [name, value] : {std::pair{"Algorithm", GetParam()}, std::pair{"Reverb Time", "2"},
                                      std::pair{"Dry Mute", "On"}, std::pair{"ER Mute", "On"}})
        ASSERT_TRUE(host->setParameter(name, value, error)) << error;
    ASSERT_EQ(host->findParameter("Algorithm")->getCurrentValueAsText(), juce::String(GetParam()));

    juce::AudioBuffer<float> input(2, 1);
    input.setSample(0, 0, 1.0f);
    input.setSample(1, 0, 1.0f);
    juce::AudioBuffer<float> const output = host->render(input, static_cast<int>(1.5 * sampleRate), false);

    double const early = energyBetween(output, 0.5, 0.6);
    double const later = energyBetween(output, 0.9, 1.0);
    double const late = energyBetween(output, 1.3, 1.4);
    EXPECT_GT(early, 1e-4);
    EXPECT_GT(later, 0.0);
    EXPECT_LT(later, early * 0.3);
    EXPECT_LT(late, later * 0.3);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, HostLateReverb, ::testing::Values("Zozaro Zozi", "Vized Iviz"),
                         [](::testing::TestParamInfo<char const*> const& info)
                         { return juce::String(info.param).removeCharacters(" ").toStdString(); });

// The host's state for a component chunk, as the framework's VST3 hosting stores it.
juce::MemoryBlock hostStateFor(juce::MemoryBlock const& component)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(component.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(state, block);
    return block;
}

// The framework's VST3 client ends the component chunk with its private data (the bypass state): eight zero
// bytes, a value tree, the tree's size as a 64-bit integer and the identifier "JUCEPrivateData". A damaged
// section must neither crash nor hang the host: it is ignored and the plug-in's own state still loads.
TEST(HostIntegration, DamagedPrivateDataOfTheChunkIsIgnoredAndTheStateStillLoads)
{
    constexpr std::size_t identifierSize = 15;
    struct Damage
    {
        char const* what;
        std::function<void(juce::MemoryBlock&, std::size_t sizeField, std::size_t treeStart)> apply;
    };
    auto const writeSize = [](juce::MemoryBlock& chunk, std::size_t at, juce::uint64 size)
    { chunk.copyFrom(&size, static_cast<int>(at), sizeof(size)); };
    std::vector<Damage> const damages{
        {"size far beyond the chunk",
         [&](juce::MemoryBlock& c, std::size_t at, std::size_t) { writeSize(c, at, 0xFFFFFFFFFFFFFFF0ULL); }},
        {"size one byte beyond the chunk",
         [&](juce::MemoryBlock& c, std::size_t at, std::size_t) { writeSize(c, at, at - 8 + 1); }},
        {"size of half the address space",
         [&](juce::MemoryBlock& c, std::size_t at, std::size_t) { writeSize(c, at, 0x8000000000000000ULL); }},
        // The tree's property count turned into a four-byte count that the section cannot hold.
        {"property count beyond the section",
         [](juce::MemoryBlock& c, std::size_t, std::size_t tree) { c[tree + identifierSize + 1] = 4; }},
    };

    auto source = loadPlugin();
    ASSERT_NE(source, nullptr);
    juce::String error;
    ASSERT_TRUE(source->selectProgram("Concert Hall", error)) << error;
    juce::MemoryBlock const original = componentChunk(*source->getInstance());
    ChunkContents const expected = readChunk(original);
    ASSERT_TRUE(expected.valid);

    std::size_t const sizeField = original.getSize() - identifierSize - 8;
    juce::uint64 treeSize = 0;
    std::memcpy(&treeSize, static_cast<char const*>(original.getData()) + sizeField, sizeof(treeSize));
    ASSERT_EQ(juce::String(static_cast<char const*>(original.getData()) + sizeField + 8, identifierSize),
              "JUCEPrivateData");
    ASSERT_GT(treeSize, 0u);
    ASSERT_LT(treeSize, sizeField);
    std::size_t const treeStart = sizeField - static_cast<std::size_t>(treeSize);

    for (auto const& damage : damages)
    {
        SCOPED_TRACE(damage.what);
        juce::MemoryBlock chunk = original;
        damage.apply(chunk, sizeField, treeStart);

        auto target = loadPlugin();
        ASSERT_NE(target, nullptr);
        ASSERT_NE(readChunk(componentChunk(*target->getInstance())).presetName, expected.presetName);
        juce::MemoryBlock const state = hostStateFor(chunk);
        target->getInstance()->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

        ChunkContents const loaded = readChunk(componentChunk(*target->getInstance()));
        ASSERT_TRUE(loaded.valid);
        EXPECT_EQ(loaded.values, expected.values);
        EXPECT_EQ(loaded.presetName, expected.presetName);
        // The host session goes on.
        juce::AudioBuffer<float> block(2, blockSize);
        block.clear();
        target->processBlock(block);
    }
}

} // namespace
} // namespace host_integration_test

int main(int argc, char** argv)
{
    return duvo::host::runTestsInOwnHome(argc, argv, "duvo-host-tests-home-");
}
