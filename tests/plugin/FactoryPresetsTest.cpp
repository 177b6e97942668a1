// The factory presets shipped in the bundle: each one loads against the engine's parameter table, holds
// every parameter within its range, and together they cover every early-reflection model and both
// late-reverb algorithms.

#include "PresetTestSupport.h"

#include "core/BaseAudioProcessor.h"
#include "presets/ProcessorSettingsManager.h"
#include "reverb/ReverbParameterTable.h"
#include "reverb/ReverberationParameters.h"
#include "support/ParameterIds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace factory_presets_test
{

namespace
{

using duvo::presettest::TemporaryFolder;
namespace Id = duvo::test::ParameterId;

// The product identity reported by the processor below; the processor-id text expected in every
// preset file is this same value.
constexpr duvo::UUID productId{0x60823407, 0xdc6f, 0x4b06, {0x97, 0xcf, 0x5c, 0xd2, 0x6b, 0x41, 0xe7, 0x82}};

// The engine's parameter set (all 93 ids) with the product's identity and preset handling.
class EngineTableProcessor : public duvo::audio::BaseAudioProcessor, public duvo::ProcessorSettingsManager
{
public:
    EngineTableProcessor() : engineParameters(true)
    {
        // Every parameter the engine table registers is handed to the base processor's
        // addParameter under its own id, so the processor's parameter count is the table's count,
        // as the first test asserts.
        engineParameters.registerParameters([this](int id, duvo::audio::ProcessorParameter* p)
                                            { addParameter(id, p); });
    }
    std::string getName() const override { return "Dovidevar Immersive 2"; }
    duvo::UUID getUniqueIdentifier() const override { return productId; }

    duvo::audio::ReverberationParameters engineParameters;
};

// Presets are read from the resources folder of the source tree named by DUVO_SOURCE_DIR, not from
// an installed location.
juce::File factoryFolder()
{
    return juce::File(DUVO_SOURCE_DIR).getChildFile("resources/Presets");
}

class FactoryPresets : public ::testing::Test
{
protected:
    // HOME points into the scratch folder only while preset handling is initialised, so any
    // per-user path derived from it lands there; afterwards the old value is put back, or the
    // variable is removed if it was unset.
    void SetUp() override
    {
        char const* previous = std::getenv("HOME");
        // The value is copied into a string because setenv may invalidate the pointer getenv
        // returned.
        std::string const saved = previous != nullptr ? previous : "";
        ::setenv("HOME", home.folder.getFullPathName().toRawUTF8(), 1);
        p.initializePresetHandling(&p);
        previous != nullptr ? ::setenv("HOME", saved.c_str(), 1) : ::unsetenv("HOME");
        p.setPresetFolders(factoryFolder(), home.file("user"));
    }

    // Declared before p, so the scratch folder exists before the processor is built and is removed
    // only after it is destroyed.
    TemporaryFolder home;
    EngineTableProcessor p;
};

TEST_F(FactoryPresets, EveryPresetLoadsWithEveryParameterInRange)
{
    ASSERT_EQ(p.getNumOfParameters(), duvo::audio::ReverbParameterTable::numParameters);
    std::set<int> earlyReflections;
    std::set<int> algorithms;
    std::set<std::string> names;

    // Index 0 is skipped, so the final uniqueness check compares the names against
    // getNumOfPresets() - 1 entries.
    for (int index = 1; index < p.getNumOfPresets(); ++index)
    {
        std::vector<std::tuple<juce::String, juce::String>> found;
        p.searchForPresets(p.getPresetName(index), found);
        juce::File const file(std::get<1>(found.front()));
        SCOPED_TRACE(file.getFullPathName().toStdString());
        names.insert(p.getPresetName(index).toStdString());

        // The file text is parsed directly, so the checks below see the values as written, before
        // the processor can alter them.
        auto const xml = duvo::ProcessorSettingsManager::parsePresetText(file.loadFileAsString());
        ASSERT_NE(xml, nullptr);
        auto const* settings = xml->getChildByName("ParameterSettings");
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->getStringAttribute("processor-id"), "60823407-dc6f-4b06-97cf5cd26b41e782");

        // One element per id, named as in the table.
        std::map<int, double> values;
        for (auto* parameter : settings->getChildIterator())
        {
            int const id = parameter->getIntAttribute("id", -1);
            // emplace reports false for an id seen before, so a duplicate element fails here and
            // names the id; an element without an id attribute reads as -1.
            ASSERT_TRUE(values.emplace(id, parameter->getDoubleAttribute("value")).second) << id;
            ASSERT_TRUE(p.hasParameter(id)) << id;
            EXPECT_EQ(parameter->getStringAttribute("name").toStdString(),
                      p.getParameterDescription(id).name);
        }
        // With duplicates refused and every id known to the processor, a count of 93 means the
        // file holds each of the table's parameters exactly once.
        ASSERT_EQ(values.size(), 93u);

        // The preset is now loaded through the processor. Each value read from the file is
        // narrowed to float and compared exactly, so any clamping or quantising on load shows up
        // as a mismatch.
        ASSERT_TRUE(p.setCurrentPresetIndex(index));
        EXPECT_EQ(p.getCurrentPresetName(), p.getPresetName(index));
        for (auto const& [id, value] : values)
        {
            // Nothing was clamped or rounded away on the way in.
            EXPECT_EQ(p.getParameterValue(id), static_cast<float>(value))
                << p.getParameterDescription(id).name;
        }
        // Every preset is heard: the reverb is not muted and not frozen (a frozen reverb takes no input).
        EXPECT_EQ(p.getParameterValue(Id::reverbMute), 0.0f) << "Reverb Mute";
        EXPECT_EQ(p.getParameterValue(Id::freeze), 0.0f) << "Freeze";
        // The values are collected as integers across all presets for the coverage checks after
        // the loop.
        earlyReflections.insert(static_cast<int>(p.getParameterValue(Id::earlyReflectionsType)));
        algorithms.insert(static_cast<int>(p.getParameterValue(Id::algorithm)));
    }

    // There must be at least 20 presets. A set size equal to the entry count means no name
    // repeats.
    EXPECT_GE(names.size(), 20u);
    EXPECT_EQ(names.size(), static_cast<std::size_t>(p.getNumOfPresets() - 1)) << "names are unique";
    EXPECT_EQ(earlyReflections.size(), 15u);
    EXPECT_EQ(algorithms, (std::set<int>{0, 1}));
}

TEST_F(FactoryPresets, AreGroupedInFolders)
{
    // Child 0 of the preset tree is taken as the factory branch, and only its children of type
    // PresetFolder count as folders, in tree order.
    auto const factory = p.getPresetTree().getChild(0);
    std::vector<std::string> folders;
    for (int i = 0; i < factory.getNumChildren(); ++i)
        if (factory.getChild(i).hasType("PresetFolder"))
            folders.push_back(factory.getChild(i)["Name"].toString().toStdString());
    EXPECT_EQ(folders,
              (std::vector<std::string>{"Chambers and Plates", "Halls", "Rooms", "Special Effects"}));
    // Only the Reset entry sits beside the folders.
    EXPECT_EQ(factory.getNumChildren(), static_cast<int>(folders.size()) + 1);
}

} // namespace

} // namespace factory_presets_test
