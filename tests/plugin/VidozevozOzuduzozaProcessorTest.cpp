#include "PresetTestSupport.h"

#include "core/AudioFormat.h"
#include "core/HeaderRepresentation.h"
#include "core/MultipleChoiceRepresentation.h"
#include "plugin/DovidevarProcessor.h"
#include "plugin/VidozevozOzuduzozaPlugIn.h"
#include "plugin/VidozevozOzuduzozaProcessor.h"
#include "support/ParameterIds.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vidozevoz_ozuduzoza_processor_test
{

namespace
{

using duvo::audio::VidozevozOzuduzozaProcessor;
using duvo::presettest::TemporaryFolder;
namespace Id = duvo::test::ParameterId;

// The product processor with a look at the engine's worker and the input waiting for it.
class ProductProbe : public VidozevozOzuduzozaProcessor
{
public:
    duvo::ThreadPool const* pool() const { return threadPool.get(); }
    std::int64_t queuedInput() const { return getNumOfQueuedLatencyInput(); }
};

int threadsInProcess()
{
    int n = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

duvo::audio::AudioFormat stereoFormat()
{
    duvo::audio::AudioFormat format;
    format.createDefaultChannelMapping(2);
    format.updateSpeakerDescriptions();
    format.sampleRate = 48000.0;
    return format;
}

// Preset folders and per-user files go to a scratch home folder for every test here.
class ProductTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        environment.set("HOME", home.folder.getFullPathName().toStdString());
        environment.set("XDG_CONFIG_HOME", std::nullopt);
    }

    TemporaryFolder home;
    duvo::test::ScopedEnvironment environment;
};

TEST_F(ProductTest, FreshProcessorIdentityAndProperties)
{
    ProductProbe p;
    EXPECT_EQ(p.getName(), "Dovidevar Immersive 2");
    EXPECT_TRUE(p.hasUserInterface());
    EXPECT_EQ(p.getUniqueIdentifier().to_string(), "60823407-dc6f-4b06-97cf5cd26b41e782");
    EXPECT_EQ(duvo::audio::DovidevarProcessor::m_uuid.to_string(), "f7b6dc38-01f9-4cf9-90d43e47b3913e80");
    EXPECT_EQ(p.getNumOfParameters(), 93);
    EXPECT_EQ(p.getParameterDescription(Id::spread).name, "Spread");
    EXPECT_TRUE(p.hasParameter(Id::inputEqualizer(Id::Eq::lowCutEnableSlot))); // the input equaliser exists
    EXPECT_EQ(p.getProcessingInfo().latency, 0);
    EXPECT_EQ(p.getProperty(VidozevozOzuduzozaProcessor::latencyPropertyId, -1), 0);
    EXPECT_EQ(p.getProperty(VidozevozOzuduzozaProcessor::dryPanningPropertyId, -1), 0);
    EXPECT_EQ(p.pool(), nullptr);
    EXPECT_FALSE(p.isLegacyDryPanning());
}

TEST_F(ProductTest, LatencyPropertyCreatesOneWorkerAndAnEqualSetClearsNothing)
{
    ProductProbe p;
    p.setFormat(stereoFormat(), stereoFormat());

    int const before = threadsInProcess();
    p.setProperty(VidozevozOzuduzozaProcessor::latencyPropertyId, 512, true);
    EXPECT_EQ(p.getProcessingInfo().latency, 512);
    ASSERT_NE(p.pool(), nullptr);
    EXPECT_EQ(threadsInProcess(), before + 1);
    auto const* pool = p.pool();

    // Less than one chunk (256 frames) waits for the worker.
    p.process(duvo::audio::Signal32(2, 100, 0.1f), false);
    EXPECT_EQ(p.queuedInput(), 100);

    p.setProperty(VidozevozOzuduzozaProcessor::latencyPropertyId, 512, true);
    EXPECT_EQ(p.queuedInput(), 100);
    EXPECT_EQ(p.pool(), pool);
    EXPECT_EQ(threadsInProcess(), before + 1);

    // A change of latency empties the waiting input; back to 0 keeps the worker.
    p.setProperty(VidozevozOzuduzozaProcessor::latencyPropertyId, 1024, true);
    EXPECT_EQ(p.queuedInput(), 0);
    p.setProperty(VidozevozOzuduzozaProcessor::latencyPropertyId, 0, true);
    EXPECT_EQ(p.getProcessingInfo().latency, 0);
    EXPECT_EQ(p.pool(), pool);
    EXPECT_EQ(threadsInProcess(), before + 1);
}

TEST_F(ProductTest, LatencyBeforeAnyFormatStillSwitches)
{
    ProductProbe p;
    p.setProperty(VidozevozOzuduzozaProcessor::latencyPropertyId, 2048, true);
    EXPECT_EQ(p.getProcessingInfo().latency, 2048);
    EXPECT_NE(p.pool(), nullptr);
}

TEST_F(ProductTest, DryPanningModeAndWrongTypes)
{
    ProductProbe p;
    struct Case
    {
        int mode;
        bool legacy;
    };
    for (Case const c : {Case{1, true}, Case{2, false}, Case{1, true}, Case{0, false}})
    {
        p.setProperty(VidozevozOzuduzozaProcessor::dryPanningPropertyId, c.mode, true);
        EXPECT_EQ(p.isLegacyDryPanning(), c.legacy) << c.mode;
    }

    EXPECT_THROW(p.setProperty(VidozevozOzuduzozaProcessor::latencyPropertyId, std::string("512"), true),
                 std::runtime_error);
    EXPECT_THROW(p.setProperty(VidozevozOzuduzozaProcessor::dryPanningPropertyId, std::string("1"), true),
                 std::runtime_error);
    EXPECT_EQ(p.getProcessingInfo().latency, 0);
    p.setProperty(4711, std::string("other ids are ignored"), true);
}

TEST_F(ProductTest, PreferencesAndPersistentLists)
{
    ProductProbe p;
    std::list<std::shared_ptr<duvo::BasePropertyRepresentation>> rows;
    p.getPreferencesProperties(rows);
    ASSERT_EQ(rows.size(), 3u);
    auto it = rows.begin();
    EXPECT_EQ((*it)->getType(), 4);
    EXPECT_EQ((*it)->label, "Processing Settings");
    ++it;
    auto const* latency = dynamic_cast<duvo::MultipleChoiceRepresentation<int> const*>(it->get());
    ASSERT_NE(latency, nullptr);
    EXPECT_EQ(latency->propertyId, 8192);
    EXPECT_EQ(latency->label, "Processing latency (samples)");
    std::vector<std::tuple<int, std::string>> const latencyChoices{
        {0, "No latency"}, {512, "512"}, {1024, "1024"}, {2048, "2048"}};
    EXPECT_EQ(latency->choices, latencyChoices);
    ++it;
    auto const* panning = dynamic_cast<duvo::MultipleChoiceRepresentation<int> const*>(it->get());
    ASSERT_NE(panning, nullptr);
    EXPECT_EQ(panning->propertyId, 8193);
    EXPECT_EQ(panning->label, "Dry stereo panning mode");
    std::vector<std::tuple<int, std::string>> const panningChoices{
        {0, "Use all channels with full frequency range"}, {1, "Use only quad channels (legacy mode)"}};
    EXPECT_EQ(panning->choices, panningChoices);

    std::list<std::tuple<int, std::string>> persistent;
    p.getPersistentProperties(persistent);
    std::list<std::tuple<int, std::string>> const expected{{8192, "Latency"}, {8193, "DryStereoPanningMode"}};
    EXPECT_EQ(persistent, expected);
}

TEST_F(ProductTest, PluginEntryWrapsTheProductWithItsNamesAndBuses)
{
    std::unique_ptr<juce::AudioProcessor> plugin(createPluginFilter());
    auto* wrapper = dynamic_cast<VidozevozOzuduzozaWrapper*>(plugin.get());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_NE(dynamic_cast<VidozevozOzuduzozaProcessor*>(wrapper->getBaseAudioProcessor().get()), nullptr);
    // Held by the wrapper, its 93 host parameters and the copy just returned; the entry keeps none.
    EXPECT_EQ(wrapper->getBaseAudioProcessor().use_count(), 1 + 93 + 1);
    EXPECT_EQ(wrapper->getName(), "Duvo Digital Dovidevar Immersive 2");
    EXPECT_EQ(wrapper->getShortName(), "Dovidevar Immersive 2");
    EXPECT_EQ(wrapper->getPluginCode(), 0x51524E5Au);
    EXPECT_EQ(wrapper->getVersionString(), "2.2.1");
    EXPECT_EQ(wrapper->getMajorVersion(), 2);
    EXPECT_EQ(wrapper->getVersionCode(), 0x00020201u);
    ASSERT_EQ(wrapper->getBusCount(true), 1);
    ASSERT_EQ(wrapper->getBusCount(false), 1);
    EXPECT_EQ(wrapper->getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(wrapper->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(wrapper->getBus(true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ(wrapper->getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(wrapper->getBus(true, 0)->isEnabled());
}

TEST_F(ProductTest, ChunkOfTheProductIs782BytesWithATenByteName)
{
    auto processor = std::make_shared<VidozevozOzuduzozaProcessor>();
    VidozevozOzuduzozaWrapper wrapper(processor);
    processor->getSettingsManager().setCurrentPresetName("Large Hall"); // ten bytes
    juce::MemoryBlock chunk;
    wrapper.getStateInformation(chunk);

    ASSERT_EQ(chunk.getSize(), 782u);
    auto const* bytes = static_cast<unsigned char const*>(chunk.getData());
    std::vector<unsigned char> const start(bytes, bytes + 16);
    std::vector<unsigned char> const expectedStart{0x4B, 0x53, 0x45, 0x56, 0x5A, 0x4E, 0x52, 0x51,
                                                   0x01, 0x02, 0x02, 0x00, 93,   0,    0,    0};
    EXPECT_EQ(start, expectedStart);
    std::vector<unsigned char> const marker(bytes + 760, bytes + 772);
    std::vector<unsigned char> const expectedMarker{0x3F, 0x47, 0x43, 0x09, 0x4A, 0xAF,
                                                    0x04, 0x87, 10,   0,    0,    0};
    EXPECT_EQ(marker, expectedMarker);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(bytes) + 772, 10), "Large Hall");

    // And it comes back into a fresh product unchanged.
    auto fresh = std::make_shared<VidozevozOzuduzozaProcessor>();
    VidozevozOzuduzozaWrapper freshWrapper(fresh);
    processor->setParameterValue(Id::reverbTime, 7.5f, nullptr, false);
    wrapper.getStateInformation(chunk);
    freshWrapper.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
    EXPECT_EQ(fresh->getParameterValue(Id::reverbTime), 7.5f);
    EXPECT_EQ(fresh->getSettingsManager().getCurrentPresetName(), "Large Hall");
    juce::MemoryBlock again;
    freshWrapper.getStateInformation(again);
    EXPECT_TRUE(again == chunk);
}

// The fault: a preset chosen while the engine played was taken in parts. Loading one first puts every
// value back to its default ("Algorithm" 0, the spectral reverb), then sets the preset's; a state update
// in between switched between two network presets through the spectral engine, emptying the tail. Here
// presets load on this thread while another plays blocks as fast as it can.
TEST_F(ProductTest, APresetLoadedWhilePlayingArrivesWhole)
{
    VidozevozOzuduzozaProcessor product;
    auto& presets = product.getSettingsManager();
    presets.setPresetFolders(juce::File(DUVO_SOURCE_DIR).getChildFile("resources/Presets"),
                             home.file("user"));
    std::vector<int> networkPresets;
    for (int i = 0; i < presets.getNumOfPresets(); ++i)
        if (presets.getPresetName(i) == "Cathedral" || presets.getPresetName(i) == "Concert Hall")
            networkPresets.push_back(i);
    ASSERT_EQ(networkPresets.size(), 2u);
    ASSERT_TRUE(presets.setCurrentPresetIndex(networkPresets[0]));
    ASSERT_TRUE(product.setFormat(stereoFormat(), stereoFormat()));
    product.setEstimatedBlockSize(64);
    duvo::audio::BaseLateReverb* const network = product.getLateReverb();

    std::atomic<bool> stop{false};
    std::atomic<int> otherEngineBlocks{0};
    std::thread audio(
        [&]
        {
            duvo::audio::Signal32 const silence(2, 64, 0.0f);
            while (!stop.load())
            {
                product.process(silence, false);
                otherEngineBlocks += product.getLateReverb() != network ? 1 : 0;
            }
        });
    int loaded = 0;
    for (int load = 0; load < 1000; ++load)
        loaded += presets.setCurrentPresetIndex(networkPresets[static_cast<std::size_t>(load % 2)]) ? 1 : 0;
    stop.store(true);
    audio.join();
    EXPECT_EQ(loaded, 1000);
    EXPECT_EQ(otherEngineBlocks.load(), 0);
}

} // namespace

} // namespace vidozevoz_ozuduzoza_processor_test
