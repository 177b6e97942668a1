#include "SettingsTestSupport.h"

#include "presets/PersistentSettings.h"
#include "presets/ProcessorSettingsManager.h"
#include "presets/XmlSafety.h"

#include <gtest/gtest.h>

#include <memory>

namespace xml_safety_test
{

namespace
{

using duvo::XmlSafety;

juce::String nested(int levels)
{
    juce::String text;
    text.preallocateBytes(static_cast<std::size_t>(levels) * 7 + 32);
    text << "<Preset>";
    for (int i = 0; i < levels; ++i)
        text << "<a>";
    for (int i = 0; i < levels; ++i)
        text << "</a>";
    return text << "</Preset>";
}

TEST(XmlSafety, NestingIsCountedAsTheReaderNests)
{
    struct Case
    {
        char const* text;
        int depth;
    };
    Case const cases[] = {
        {"<a/>", 1},
        {"<a><b/><c></c></a>", 2},
        {"<a><b><c/></b></a>", 3},
        {"<?xml version=\"1.0\"?><a><b x=\"/>\" y='>'><c/></b></a>", 3},
        {"<a><!-- <b><c><d> --><b/></a>", 2},
        {"<a><![CDATA[<b><c><d>]]><b/></a>", 2},
        {"<a>text > more <b attr=\"a'b\"/></a>", 2},
        // An unterminated tag counts as opened.
        {"<a><b", 2},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(XmlSafety::nestsDeeperThan(c.text, c.depth - 1));
        EXPECT_FALSE(XmlSafety::nestsDeeperThan(c.text, c.depth));
    }
}

// Deep nesting used to exhaust the stack of the framework's recursive reader (a crash of the host on a
// pasted or imported preset); such text is now refused before it is read.
TEST(XmlSafety, DeeplyNestedPresetTextIsRefusedWithoutReadingIt)
{
    EXPECT_NE(duvo::ProcessorSettingsManager::parsePresetText(nested(XmlSafety::maxDepth - 1)), nullptr);
    EXPECT_EQ(duvo::ProcessorSettingsManager::parsePresetText(nested(XmlSafety::maxDepth)), nullptr);
    EXPECT_EQ(duvo::ProcessorSettingsManager::parsePresetText(nested(140000)), nullptr);
    EXPECT_EQ(duvo::ProcessorSettingsManager::parsePresetText(
                  "<!DOCTYPE p [<!ENTITY a \"aaaa\">]><Preset><ParameterSettings/></Preset>"),
              nullptr);
}

// The framework's reader never finished on text with a processing instruction inside the document (a hang
// of the host on a pasted preset or at the plug-in's construction with a damaged properties file).
TEST(XmlSafety, InstructionsInsideTheDocumentAreRefused)
{
    EXPECT_NE(duvo::ProcessorSettingsManager::parsePresetText(
                  "<?xml version=\"1.0\"?>\n<!-- note --><?app x?><Preset><ParameterSettings/></Preset>"),
              nullptr);
    for (char const* text : {"<Preset>\n<?xml version=\"1.0\"?>\ntext</Preset>",
                             "<Preset><ParameterSettings a=\"<?x?>\"/></Preset>", "<Preset><?x"})
    {
        SCOPED_TRACE(text);
        EXPECT_TRUE(XmlSafety::hasInstructionInContent(text));
        EXPECT_EQ(duvo::ProcessorSettingsManager::parsePresetText(text), nullptr);
    }
}

// The framework reads the properties file as the object is made and trusts the counts of its binary form and
// the nesting of its XML: a damaged file hung or crashed the plug-in's construction. Such a file is moved
// aside and the settings start from their defaults.
TEST(XmlSafety, DamagedPropertiesFileIsMovedAsideAndGivesNoValues)
{
    juce::MemoryOutputStream binary;
    binary.writeInt(juce::ByteOrder::littleEndianInt("PROP"));
    binary.writeInt(0x7fffffff); // number of values
    juce::MemoryOutputStream deep;
    deep << "<?xml version=\"1.0\"?>\n<PROPERTIES>" << nested(140000) << "</PROPERTIES>";
    juce::MemoryOutputStream large;
    large << "<?xml version=\"1.0\"?>\n<PROPERTIES>" << juce::String::repeatedString(" ", 1 << 20)
          << "<VALUE name=\"UI-Language\" val=\"de\"/></PROPERTIES>";

    for (auto const* content : {&binary, &deep, &large})
    {
        duvo::settingstest::TemporaryHome home;
        juce::File const location =
            duvo::PersistentSettings::getPropertiesFileLocation("Dovidevar Immersive 2", 2);
        location.getParentDirectory().createDirectory();
        location.replaceWithData(content->getData(), content->getDataSize());

        std::unique_ptr<juce::PropertiesFile> file(
            duvo::PersistentSettings::createPropertiesFile("Dovidevar Immersive 2", 2));
        EXPECT_TRUE(file->getAllProperties().size() == 0);
        juce::File const aside = location.withFileExtension("prop.damaged");
        ASSERT_TRUE(aside.existsAsFile());
        EXPECT_EQ(aside.getSize(), static_cast<juce::int64>(content->getDataSize()));
    }
}

} // namespace

} // namespace xml_safety_test
