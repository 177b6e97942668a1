#include "SettingsTestSupport.h"

#include "core/EditingCore.h"
#include "core/MultipleChoiceRepresentation.h"
#include "core/PropertyContainer.h"
#include "presets/PersistentSettings.h"
#include "plugin/VidozevozOzuduzozaPlugIn.h"
#include "plugin/VidozevozOzuduzozaProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace persistent_settings_test
{

namespace
{

using duvo::PersistentSettings;
using duvo::settingstest::TemporaryHome;

constexpr int latencyId = 8192;
constexpr int modeId = 8193;
constexpr int ratioId = 3;
constexpr int labelId = 4;
constexpr int switchId = 5;

// A property owner that records what it is told and refuses the mode 7 by throwing.
class Owner : public duvo::PropertyContainer
{
public:
    Owner()
    {
        setProperty(latencyId, 0, false);
        setProperty(modeId, 0, false);
        setProperty(ratioId, 0.5f, false);
        setProperty(labelId, std::string("none"), false);
        setProperty(switchId, false, false);
        changes.clear();
    }

    void onPropertyChanged(int id, Variant const& value) override
    {
        if (id == modeId && value.get<int>() == 7)
            throw std::invalid_argument("mode 7");
        changes.emplace_back(id, value.toString());
    }

    std::vector<std::pair<int, std::string>> changes;
};

PersistentSettings::PersistentList const persistent{
    {latencyId, "Latency"}, {modeId, "Mode"}, {ratioId, "Ratio"}, {labelId, "Label"}, {switchId, "Switch"}};

std::list<std::shared_ptr<duvo::BasePropertyRepresentation>> latencyChoices()
{
    return {std::make_shared<duvo::MultipleChoiceRepresentation<int>>(
        latencyId, "Latency",
        std::vector<std::tuple<int, std::string>>{{0, "0"}, {512, "512"}, {1024, "1024"}, {2048, "2048"}})};
}

// The file's stored element under key as a fresh properties file reads it from disk.
std::unique_ptr<juce::XmlElement> storedElement(juce::File const& file, juce::String const& key)
{
    juce::PropertiesFile reread(file, juce::PropertiesFile::Options());
    return reread.getXmlValue(key);
}

TEST(PersistentSettings, FileStemFollowsTheName)
{
    struct Case
    {
        char const* name;
        int majorVersion;
        char const* stem;
    };
    for (Case const& c : {Case{"Dovidevar Immersive 2", 2, "VidozevozOzuduzoza2"},
                          Case{"Echo Chamber", 4, "EchoChamber"}, Case{"Echo (beta)", 3, "Echo(beta)3"},
                          Case{"Tape: Delay", 1, "TapeDelay"}, Case{"Tape Delay:", 5, "TapeDelay5"}})
        EXPECT_EQ(PersistentSettings::getFileStem(c.name, c.majorVersion), juce::String(c.stem)) << c.name;
}

TEST(PersistentSettings, FileLivesInTheUserSettingsFolder)
{
    TemporaryHome home;
    juce::String const relative = "Duvo Digital/VidozevozOzuduzoza2.prop";

    // XDG_CONFIG_HOME when it is an absolute path, ~/.config otherwise.
    EXPECT_EQ(PersistentSettings::getPropertiesFileLocation("Dovidevar Immersive 2", 2),
              home.getConfigFolder().getChildFile(relative));
    home.environment.set("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(PersistentSettings::getPropertiesFileLocation("Dovidevar Immersive 2", 2),
              home.getHome().getChildFile(".config").getChildFile(relative));
    home.environment.set("XDG_CONFIG_HOME", std::nullopt);
    juce::File const expected = home.getHome().getChildFile(".config").getChildFile(relative);
    EXPECT_EQ(PersistentSettings::getPropertiesFileLocation("Dovidevar Immersive 2", 2), expected);

    {
        std::unique_ptr<juce::PropertiesFile> file(
            PersistentSettings::createPropertiesFile("Dovidevar Immersive 2", 2));
        EXPECT_EQ(file->getFile(), expected);
        file->setValue("Probe", 1);
    } // written when it goes
    ASSERT_TRUE(expected.existsAsFile());
    auto const xml = juce::parseXML(expected);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PROPERTIES");
}

TEST(PersistentSettings, GroupRoundTrip)
{
    TemporaryHome home;
    juce::File const location = PersistentSettings::getPropertiesFileLocation("Echo Chamber", 1);

    Owner saved;
    saved.setProperty(latencyId, 1024, false);
    saved.setProperty(ratioId, 0.25f, false);
    saved.setProperty(labelId, std::string("hall"), false);
    saved.setProperty(switchId, true, false);
    PersistentSettings::PersistentList listed = persistent;
    listed.emplace_back(99, "Missing"); // no value held: no child
    {
        std::unique_ptr<juce::PropertiesFile> file(
            PersistentSettings::createPropertiesFile("Echo Chamber", 1));
        PersistentSettings::saveGroup(*file, "Echo-Processor-Settings",
                                      PersistentSettings::processorElementTag, saved, listed, false);
    }

    auto const element = storedElement(location, "Echo-Processor-Settings");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->getTagName(), "PROCESSOR-SETTINGS");
    std::vector<std::pair<juce::String, juce::String>> children;
    for (auto* child : element->getChildIterator())
        children.emplace_back(child->getTagName(), child->getStringAttribute("val"));
    std::vector<std::pair<juce::String, juce::String>> const expected{
        {"Latency", "1024"}, {"Mode", "0"}, {"Ratio", "0.250000"}, {"Label", "hall"}, {"Switch", "1"}};
    EXPECT_EQ(children, expected);

    Owner loaded;
    std::unique_ptr<juce::PropertiesFile> file(PersistentSettings::createPropertiesFile("Echo Chamber", 1));
    PersistentSettings::loadGroup(*file, "Echo-Processor-Settings", loaded, listed);
    EXPECT_EQ(loaded.getProperty(latencyId, -1), 1024);
    EXPECT_EQ(loaded.getProperty(ratioId, -1.0f), 0.25f);
    EXPECT_EQ(loaded.getProperty(labelId, std::string()), "hall");
    EXPECT_TRUE(loaded.getProperty(switchId, false));
    // Every loaded child told its owner, in document order.
    std::vector<std::pair<int, std::string>> const told{
        {latencyId, "1024"}, {modeId, "0"}, {ratioId, "0.250000"}, {labelId, "hall"}, {switchId, "1"}};
    EXPECT_EQ(loaded.changes, told);
}

TEST(PersistentSettings, RefusedTextsKeepTheValue)
{
    struct Case
    {
        char const* text;
        int latency;
        bool told;
    };
    for (Case const& c :
         {Case{"2048", 2048, true}, Case{"512", 512, true}, Case{"fast", 0, false}, Case{"-1", 0, false},
          Case{"100000", 0, false}, Case{"", 0, false}, Case{"99999999999", 0, false}})
    {
        TemporaryHome home;
        std::unique_ptr<juce::PropertiesFile> file(
            PersistentSettings::createPropertiesFile("Echo Chamber", 1));
        juce::XmlElement element("PROCESSOR-SETTINGS");
        element.createNewChildElement("Latency")->setAttribute("val", c.text);
        element.createNewChildElement("Mode")->setAttribute("val", "7"); // the owner refuses it
        element.createNewChildElement("Label")->setAttribute("val", "after");
        file->setValue("Key", &element);

        Owner owner;
        owner.setProperty(modeId, 1, false);
        owner.changes.clear();
        PersistentSettings::loadGroup(*file, "Key", owner, persistent,
                                      PersistentSettings::acceptOfferedChoices(latencyChoices()));

        EXPECT_EQ(owner.getProperty(latencyId, -1), c.latency) << c.text;
        EXPECT_EQ(owner.getProperty(modeId, -1), 1) << c.text;
        EXPECT_EQ(owner.getProperty(labelId, std::string()), "after") << c.text; // later children still load
        std::vector<std::pair<int, std::string>> told;
        if (c.told)
            told.emplace_back(latencyId, c.text);
        told.emplace_back(labelId, "after");
        EXPECT_EQ(owner.changes, told) << c.text;

        // What goes back into the file is the kept value.
        auto const saved = PersistentSettings::createGroupElement("PROCESSOR-SETTINGS", owner, persistent);
        EXPECT_EQ(saved->getChildByName("Latency")->getStringAttribute("val"), juce::String(c.latency))
            << c.text;
    }
}

TEST(PersistentSettings, ForeignContentIsIgnored)
{
    TemporaryHome home;
    std::unique_ptr<juce::PropertiesFile> file(PersistentSettings::createPropertiesFile("Echo Chamber", 1));

    // A tag of another version is skipped on load and gone after the next save.
    juce::XmlElement element("PROCESSOR-SETTINGS");
    element.createNewChildElement("OldSwitch")->setAttribute("val", "1");
    element.createNewChildElement("Latency")->setAttribute("val", "512");
    file->setValue("Key", &element);
    Owner owner;
    PersistentSettings::loadGroup(*file, "Key", owner, persistent);
    EXPECT_EQ(owner.getProperty(latencyId, -1), 512);
    PersistentSettings::saveGroup(*file, "Key", "PROCESSOR-SETTINGS", owner, persistent, false);
    EXPECT_EQ(file->getXmlValue("Key")->getChildByName("OldSwitch"), nullptr);

    // Text that is no XML, or no element at all: nothing loads.
    file->setValue("Text", "Latency=2048");
    Owner untouched;
    PersistentSettings::loadGroup(*file, "Text", untouched, persistent);
    PersistentSettings::loadGroup(*file, "Absent", untouched, persistent);
    EXPECT_EQ(untouched.getProperty(latencyId, -1), 0);
    EXPECT_TRUE(untouched.changes.empty());

    // An empty list stores nothing for the processor but an empty element for the editor.
    PersistentSettings::saveGroup(*file, "Processor", "PROCESSOR-SETTINGS", owner, {}, false);
    PersistentSettings::saveGroup(*file, "Editor", "UI-SETTINGS", owner, {}, true);
    EXPECT_FALSE(file->containsKey("Processor"));
    ASSERT_NE(file->getXmlValue("Editor"), nullptr);
    EXPECT_EQ(file->getXmlValue("Editor")->getNumChildElements(), 0);
}

// ---- the product's settings file
// ------------------------------------------------------------------------------

juce::File productSettingsFile(TemporaryHome const& home)
{
    return home.getConfigFolder().getChildFile("Duvo Digital/VidozevozOzuduzoza2.prop");
}

std::unique_ptr<juce::AudioProcessor> createProduct()
{
    return std::unique_ptr<juce::AudioProcessor>(createPluginFilter());
}

int latencyProperty(juce::AudioProcessor& plugin)
{
    auto& wrapper = dynamic_cast<duvo::ProcessorWrapper&>(plugin);
    return wrapper.getBaseAudioProcessor()->getProperty(latencyId, -1);
}

TEST(PersistentSettingsProduct, FirstStartWritesTheDefaults)
{
    duvo::settingstest::ScopedLanguageState language;
    TemporaryHome home;
    home.environment.set("LANG", "de_DE.UTF-8");
    {
        auto const plugin = createProduct();
        EXPECT_EQ(latencyProperty(*plugin), 0);
    }

    juce::File const file = productSettingsFile(home);
    ASSERT_TRUE(file.existsAsFile());
    juce::PropertiesFile stored(file, juce::PropertiesFile::Options());
    EXPECT_EQ(stored.getValue("UI-Language"), "de");
    auto const element = stored.getXmlValue("Dovidevar-Immersive-2-Processor-Settings");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->getTagName(), "PROCESSOR-SETTINGS");
    ASSERT_EQ(element->getNumChildElements(), 2);
    EXPECT_EQ(element->getChildElement(0)->getTagName(), "Latency");
    EXPECT_EQ(element->getChildElement(0)->getStringAttribute("val"), "0");
    EXPECT_EQ(element->getChildElement(1)->getTagName(), "DryStereoPanningMode");
    EXPECT_EQ(element->getChildElement(1)->getStringAttribute("val"), "0");
}

TEST(PersistentSettingsProduct, StoredLatencyIsReportedAtTheFirstBlock)
{
    duvo::settingstest::ScopedLanguageState language;
    struct Case
    {
        char const* text;
        int latency;
    };
    for (Case const& c :
         {Case{"2048", 2048}, Case{"1024", 1024}, Case{"fast", 0}, Case{"-1", 0}, Case{"100000", 0}})
    {
        TemporaryHome home;
        {
            juce::PropertiesFile file(productSettingsFile(home), juce::PropertiesFile::Options());
            juce::XmlElement element("PROCESSOR-SETTINGS");
            element.createNewChildElement("Latency")->setAttribute("val", c.text);
            element.createNewChildElement("DryStereoPanningMode")->setAttribute("val", "1");
            file.setValue("Dovidevar-Immersive-2-Processor-Settings", &element);
        }
        {
            auto const plugin = createProduct();
            EXPECT_EQ(latencyProperty(*plugin), c.latency) << c.text;

            plugin->prepareToPlay(48000.0, 512);
            juce::AudioBuffer<float> buffer(2, 512);
            buffer.clear();
            juce::MidiBuffer midi;
            plugin->processBlock(buffer, midi);
            EXPECT_EQ(plugin->getLatencySamples(), c.latency) << c.text;
        }
        // The kept latency is what the next start finds.
        auto const element =
            storedElement(productSettingsFile(home), "Dovidevar-Immersive-2-Processor-Settings");
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->getChildByName("Latency")->getStringAttribute("val"), juce::String(c.latency))
            << c.text;
        EXPECT_EQ(element->getChildByName("DryStereoPanningMode")->getStringAttribute("val"), "1") << c.text;
    }
}

} // namespace

} // namespace persistent_settings_test
