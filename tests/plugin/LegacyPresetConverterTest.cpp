/*
 * Tests the conversion of a predecessor product's preset XML into this engine's parameter
 * settings. Documents come from a fixture file or are built in memory by presetOf. They go to
 * LegacyPresetConverter's isLegacyPreset, readValues, convertValues and convert, or through the
 * settings manager's import and load paths. The checks cover the final value of every parameter,
 * listener traffic without host gestures, the early-reflections type table, the recognition rule,
 * and that a failing conversion throws and leaves the processor untouched. Tests that build the
 * full processor create a TemporaryHome first.
 */
#include "SettingsTestSupport.h"
#include "TestProcessor.h"

#include "presets/LegacyPresetConverter.h"
#include "plugin/VidozevozOzuduzozaProcessor.h"
#include "support/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace legacy_preset_converter_test
{

namespace
{

using duvo::LegacyPresetConverter;
using duvo::audio::VidozevozOzuduzozaProcessor;
using duvo::settingstest::TemporaryHome;
using Setting = LegacyPresetConverter::Setting;
namespace Id = duvo::test::ParameterId;

// Builds the path from the DUVO_SOURCE_DIR macro set at build time, so finding the fixture does
// not depend on the directory the tests run from.
juce::File fixture(char const* name)
{
    return juce::File(DUVO_SOURCE_DIR).getChildFile("tests/plugin/fixtures").getChildFile(name);
}

// A "Preset" document whose settings hold (id, name, value) elements.
std::unique_ptr<juce::XmlElement>
presetOf(std::vector<std::tuple<int, juce::String, juce::String>> const& elements)
{
    // Elements are appended in the given order and duplicates are kept, so a test can give one id
    // twice; an empty list leaves ParameterSettings without children.
    auto preset = std::make_unique<juce::XmlElement>("Preset");
    auto* settings = preset->createNewChildElement("ParameterSettings");
    for (auto const& [id, name, value] : elements)
    {
        auto* parameter = settings->createNewChildElement("Parameter");
        parameter->setAttribute("id", id);
        parameter->setAttribute("value", value);
        parameter->setAttribute("name", name);
    }
    return preset;
}

// Returns the first setting with the id. If there is none it records a non-fatal failure and
// returns NaN, so a later EXPECT_EQ against the result fails as well instead of matching by
// chance.
float valueOf(std::vector<Setting> const& settings, int id)
{
    for (Setting const& setting : settings)
        if (setting.id == id)
            return setting.value;
    ADD_FAILURE() << "no setting for id " << id;
    return NAN;
}

// Unlike valueOf, a missing id is not a failure here, which lets a test assert that an id is
// absent.
bool sets(std::vector<Setting> const& settings, int id)
{
    for (Setting const& setting : settings)
        if (setting.id == id)
            return true;
    return false;
}

// Counts value notifications and gesture starts separately, so a test can tell listener updates
// from host gestures.
class GestureCounter : public duvo::audio::BaseAudioProcessor::Listener
{
public:
    void parameterChanged(int, float, void*) override { ++changes; }
    void parameterStartGesture(int) override { ++gestures; }
    int changes = 0;
    int gestures = 0;
};

TEST(LegacyPresetConverter, FullPresetConvertedOntoTheEngine)
{
    TemporaryHome home;
    VidozevozOzuduzozaProcessor processor;
    // Values the reset before the conversion must undo.
    processor.setParameterValue(Id::dispersion, 50.0f, nullptr, false);
    // Each of these values differs from its default, so finding the default after the import
    // proves the reset ran before the converted values were applied.
    processor.setParameterValue(Id::dryMute, 0.0f, nullptr, false);
    processor.setParameterValue(Id::dryPanning(Id::Pan::panXOffset), 30.0f, nullptr, false);
    processor.setParameterValue(Id::earlyReflectionsType, 14.0f, nullptr, false);

    ASSERT_TRUE(processor.getSettingsManager().importFromPresetFile(fixture("LegacyPreset.xml"), "", false));

    std::map<int, float> const expected{
        {Id::algorithm, 1.0f},
        {Id::dryLevel, -6.5f},
        {Id::reverbLevel, -3.0f},
        {Id::reverbTime, 2.4f},
        {Id::decayEqualizer(Id::Eq::lowShelfEnableSlot), 1.0f},
        {Id::decayEqualizer(Id::Eq::lowShelfGainSlot), 150.0f},
        {Id::decayEqualizer(Id::Eq::lowShelfFrequencySlot), 250.0f},
        {Id::decayEqualizer(Id::Eq::highShelfEnableSlot), 1.0f},
        {Id::decayEqualizer(Id::Eq::highShelfGainSlot), 50.0f},
        {Id::decayEqualizer(Id::Eq::highShelfFrequencySlot), 5600.0f}, // 8000 Hz times 0.7
        {Id::preDelay, 12.0f},
        {Id::roomSize, 65.0f},
        {Id::spread, 150.0f}, // 180 % clamped by the parameter
        {Id::modulationRate, 0.8f},
        {Id::modulationDepth, 20.0f},
        {Id::earlyReflectionsBoost, -2.0f},
        {Id::earlyReflectionsType, 2.0f}, // type 2.5 rounds to 2: "Hall (middle)"
        {Id::outputEqualizer(Id::Eq::lowCutEnableSlot), 1.0f},
        {Id::outputEqualizer(Id::Eq::lowCutFrequencySlot), 40.0f},
        {Id::outputEqualizer(Id::Eq::lowCutSlopeSlot), 12.0f},
        {Id::outputEqualizer(Id::Eq::lowShelfEnableSlot), 1.0f},
        {Id::outputEqualizer(Id::Eq::lowShelfFrequencySlot), 150.0f},
        {Id::outputEqualizer(Id::Eq::lowShelfGainSlot), 3.0f},
        {Id::outputEqualizer(Id::Eq::lowShelfSlopeSlot), 6.0f},
        {Id::outputEqualizer(Id::Eq::highShelfEnableSlot), 0.0f},
        {Id::outputEqualizer(Id::Eq::highShelfFrequencySlot), 6000.0f},
        {Id::outputEqualizer(Id::Eq::highShelfGainSlot), 0.0f},
        {Id::outputEqualizer(Id::Eq::highShelfSlopeSlot), 12.0f},
        {Id::outputEqualizer(Id::Eq::highCutEnableSlot), 1.0f},
        {Id::outputEqualizer(Id::Eq::highCutFrequencySlot), 16000.0f},
        {Id::outputEqualizer(Id::Eq::highCutSlopeSlot), 24.0f}};
    // Guards the table: 31 entries, the same count convertValues returns in
    // SwitchesAndMissingValues.
    ASSERT_EQ(expected.size(), 31u);
    // Every parameter outside the table must sit at its default; hasParameter skips ids with no
    // parameter behind them.
    for (int id = 0; id < processor.getNumOfParameters(); ++id)
    {
        if (!processor.hasParameter(id))
            continue;
        auto const it = expected.find(id);
        float const want =
            it != expected.end() ? it->second : processor.getParameterDescription(id).defaultValue;
        EXPECT_FLOAT_EQ(processor.getParameterValue(id), want) << "id " << id;
    }
    // The legacy preset's name is not taken.
    EXPECT_NE(processor.getSettingsManager().getCurrentPresetName(), "Warm Hall");
}

TEST(LegacyPresetConverter, ValuesReachTheEditorButNoHostGesture)
{
    TemporaryHome home;
    VidozevozOzuduzozaProcessor processor;
    GestureCounter counter;
    // The qualified call registers on BaseAudioProcessor's own listener list, the interface
    // GestureCounter implements.
    processor.duvo::audio::BaseAudioProcessor::addListener(&counter);
    auto const preset = juce::parseXML(fixture("LegacyPreset.xml"));
    ASSERT_NE(preset, nullptr);
    EXPECT_TRUE(LegacyPresetConverter::convert(preset.get(), processor));
    processor.duvo::audio::BaseAudioProcessor::removeListener(&counter);
    // More than 20 changes shows most converted settings reached the listeners, while zero gesture
    // starts shows no host gesture was opened.
    EXPECT_GT(counter.changes, 20);
    EXPECT_EQ(counter.gestures, 0);
}

TEST(LegacyPresetConverter, EarlyReflectionsTypeRoundsHalvesToEven)
{
    struct Case
    {
        float old;
        // std::nullopt means the old value has no row and the setting is left out.
        std::optional<int> type;
    };
    for (Case const& c : {Case{0.0f, 0},
                          Case{0.5f, 0},
                          Case{1.0f, 0},
                          Case{1.5f, 2},
                          Case{2.5f, 2},
                          Case{3.0f, 2},
                          Case{3.49f, 2},
                          Case{3.5f, 4},
                          Case{4.5f, 4},
                          Case{5.0f, 5},
                          Case{5.5f, 6},
                          Case{6.5f, 6},
                          Case{7.0f, 7},
                          Case{8.0f, 8},
                          Case{9.0f, 9},
                          Case{9.5f, 10},
                          Case{10.5f, 10},
                          Case{-0.5f, 0},
                          Case{10.51f, std::nullopt},
                          Case{11.0f, std::nullopt},
                          Case{-0.51f, std::nullopt},
                          Case{-1.0f, std::nullopt},
                          Case{1e30f, std::nullopt},
                          Case{NAN, std::nullopt}})
        EXPECT_EQ(LegacyPresetConverter::convertEarlyReflectionsType(c.old), c.type) << c.old;
}

// Only an element with id 1 and the exact name "ReverbLevel" marks a document; a lower-case name
// or another id does not.
TEST(LegacyPresetConverter, RecognisedByTheReverbLevelOfId1)
{
    struct Case
    {
        char const* description;
        std::vector<std::tuple<int, juce::String, juce::String>> elements;
        bool legacy;
    };
    std::vector<Case> const cases{
        {"legacy", {{0, "DryLevel", "0"}, {1, "ReverbLevel", "-3"}}, true},
        {"current preset", {{0, "Dry Level", "0"}, {1, "Dry Mute", "1"}}, false},
        {"case matters", {{1, "reverblevel", "-3"}}, false},
        {"another id", {{2, "ReverbLevel", "-3"}}, false},
        {"marked once is enough", {{1, "ReverbLevel", "-3"}, {1, "Dry Mute", "-9"}}, true},
        {"empty settings", {}, false},
    };
    TemporaryHome home;
    for (Case const& c : cases)
    {
        auto const preset = presetOf(c.elements);
        EXPECT_EQ(LegacyPresetConverter::isLegacyPreset(preset.get()), c.legacy) << c.description;

        // A fresh processor per case. A recognised document throws Error on it, while an
        // unrecognised one makes convert return false.
        duvo::test::TestProcessor unrelated; // converting anything onto it fails: it lacks the engine's ids
        if (c.legacy)
            EXPECT_THROW(LegacyPresetConverter::convert(preset.get(), unrelated),
                         LegacyPresetConverter::Error);
        else
            EXPECT_FALSE(LegacyPresetConverter::convert(preset.get(), unrelated)) << c.description;
    }
    // A Preset without a ParameterSettings child and a null pointer are both reported as not
    // legacy, without a crash.
    juce::XmlElement noSettings("Preset");
    EXPECT_FALSE(LegacyPresetConverter::isLegacyPreset(&noSettings));
    EXPECT_FALSE(LegacyPresetConverter::isLegacyPreset(nullptr));
}

TEST(LegacyPresetConverter, SwitchesAndMissingValues)
{
    // A later element with the same id wins, also over the one that marked the document.
    auto const preset = presetOf({{1, "ReverbLevel", "-3"},
                                  {1, "Other", "-9"},
                                  {3, "LowFrequencyTime", "100"},
                                  {16, "LowShelfGain", "0"},
                                  {19, "HighShelfGain", "-1.5"}});
    // Runs the two pure steps without any processor, so the settings list itself can be inspected.
    auto const settings = LegacyPresetConverter::convertValues(
        LegacyPresetConverter::readValues(*preset->getChildByName("ParameterSettings")));

    // Five elements still give 31 settings, because old ids that are absent read as 0 and are
    // converted like any other value.
    ASSERT_EQ(settings.size(), 31u);
    EXPECT_EQ(settings.front(), (Setting{Id::algorithm, 1.0f})); // the algorithm first
    // -9 comes from the second id-1 element, named "Other", even though the first one marked the
    // document.
    EXPECT_EQ(valueOf(settings, Id::reverbLevel), -9.0f);
    EXPECT_EQ(valueOf(settings, Id::decayEqualizer(Id::Eq::lowShelfEnableSlot)),
              0.0f); // 100 % switches the decay low shelf off ...
    EXPECT_EQ(valueOf(settings, Id::decayEqualizer(Id::Eq::lowShelfGainSlot)),
              100.0f); // ... and still copies its time
    // A gain of 0 switches the output low shelf off, while a non-zero gain such as -1.5 switches
    // the high shelf on and is copied.
    EXPECT_EQ(valueOf(settings, Id::outputEqualizer(Id::Eq::lowShelfEnableSlot)), 0.0f);
    EXPECT_EQ(valueOf(settings, Id::outputEqualizer(Id::Eq::lowShelfGainSlot)), 0.0f);
    EXPECT_EQ(valueOf(settings, Id::outputEqualizer(Id::Eq::highShelfEnableSlot)), 1.0f);
    EXPECT_EQ(valueOf(settings, Id::outputEqualizer(Id::Eq::highShelfGainSlot)), -1.5f);
    EXPECT_EQ(valueOf(settings, Id::decayEqualizer(Id::Eq::highShelfFrequencySlot)),
              0.0f);                                              // old id 5 missing reads as 0
    EXPECT_EQ(valueOf(settings, Id::earlyReflectionsType), 0.0f); // old id 12 missing: 0 gives "Room"

    // A type without a row is not set at all.
    auto const noType = LegacyPresetConverter::convertValues({{12, 11.0f}});
    EXPECT_EQ(noType.size(), 30u);
    EXPECT_FALSE(sets(noType, Id::earlyReflectionsType));
}

TEST(LegacyPresetConverter, FailedConversionStopsTheLoad)
{
    TemporaryHome home;
    // Each non-finite text is written into the fixture's element at child index 12, and the
    // conversion must refuse it.
    for (char const* broken : {"nan", "inf", "-inf"})
    {
        VidozevozOzuduzozaProcessor processor;
        processor.setParameterValue(Id::dispersion, 50.0f, nullptr, false);
        processor.setParameterValue(Id::reverbLevel, -10.0f, nullptr, false);
        processor.getSettingsManager().setCurrentPresetName("Before");
        // Snapshot of every parameter before the failed load, including the non-default dispersion
        // and reverb level set just above.
        std::vector<float> before;
        for (int id = 0; id < processor.getNumOfParameters(); ++id)
            before.push_back(processor.getParameterValue(id));

        auto const preset = juce::parseXML(fixture("LegacyPreset.xml"));
        ASSERT_NE(preset, nullptr);
        preset->getChildByName("ParameterSettings")->getChildElement(12)->setAttribute("value", broken);
        // Calling convert directly shows the failure surfaces as Error before the reader is
        // involved.
        EXPECT_THROW(LegacyPresetConverter::convert(preset.get(), processor), LegacyPresetConverter::Error);

        // Through the preset reader: refused, and nothing changed, neither by the reset nor by the
        // predecessor's ids read as the product's own.
        EXPECT_FALSE(processor.getSettingsManager().loadPresetXml(preset.get())) << broken;
        for (int id = 0; id < processor.getNumOfParameters(); ++id)
            EXPECT_EQ(processor.getParameterValue(id), before[static_cast<std::size_t>(id)])
                << broken << " id " << id;
        // The preset name set before the load must survive the refused load too.
        EXPECT_EQ(processor.getSettingsManager().getCurrentPresetName(), "Before");
    }
}

} // namespace

} // namespace legacy_preset_converter_test
