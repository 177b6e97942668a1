#include "PresetTestSupport.h"

#include "core/MemoryStream.h"
#include "presets/SettingsHistory.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace processor_settings_manager_test
{

namespace
{

using duvo::ProcessorSettingsManager;
using duvo::presettest::CallbackLog;
using duvo::presettest::NameLog;
using duvo::presettest::PresetTestProcessor;
using duvo::presettest::presetText;
using duvo::presettest::TemporaryFolder;
using duvo::presettest::testIdText;
using Id = PresetTestProcessor::Id;

// Runs the manager's set-up with HOME pointing at a scratch folder, so the user preset folder it creates
// never lands in the real home folder.
void initializeWithHome(PresetTestProcessor& p, juce::File const& home)
{
    char const* previous = std::getenv("HOME");
    std::string const saved = previous != nullptr ? previous : "";
    ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    p.initializePresetHandling(&p);
    if (previous != nullptr)
        ::setenv("HOME", saved.c_str(), 1);
    else
        ::unsetenv("HOME");
}

// "Name#index" for presets, "Name[children]" for folders, top folders joined by " | ".
std::string describe(juce::ValueTree const& node)
{
    std::string text;
    if (node.hasType("Preset"))
        return node["Name"].toString().toStdString() + "#" + node["Index"].toString().toStdString();
    bool const root = node.hasType("Root");
    if (!root)
        text = node["Name"].toString().toStdString() + "[";
    for (int i = 0; i < node.getNumChildren(); ++i)
        text += (i > 0 ? (root ? " | " : " ") : "") + describe(node.getChild(i));
    return root ? text : text + "]";
}

std::string mixPreset(char const* mix)
{
    return presetText(testIdText(), {{Id::Mix, mix}}).toStdString();
}

class PresetManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initializeWithHome(p, home.folder);
        p.addListener(&names);
        p.BaseAudioProcessor::addListener(&callbacks);
    }
    void TearDown() override { p.BaseAudioProcessor::removeListener(&callbacks); }

    // The fixture folders: files in mixed case, an upper-case extension, a text file, nested folders (the
    // second level is not read) and a folder name with an extension.
    void useFixtureFolders()
    {
        presets.write("factory/a.xml", mixPreset("0.1"));
        presets.write("factory/B.xml", mixPreset("0.2"));
        presets.write("factory/c.XML", mixPreset("0.3"));
        presets.write("factory/notes.txt", mixPreset("0.9"));
        presets.write("factory/chambers/x.xml", mixPreset("0.4"));
        presets.write("factory/chambers/deep/y.xml", mixPreset("0.9"));
        presets.write("factory/Halls.old/h.xml", mixPreset("0.45"));
        presets.write("user/u.xml", mixPreset("0.6"));
        presets.write("user/Mine/m.xml", mixPreset("0.7"));
        p.setPresetFolders(presets.file("factory"), presets.file("user"));
    }

    TemporaryFolder home;
    TemporaryFolder presets;
    PresetTestProcessor p;
    NameLog names;
    CallbackLog callbacks;
};

// Mix of the fixture's preset at each flat index (index 0 is Reset: the default).
std::vector<float> const fixtureMix{0.5f, 0.1f, 0.2f, 0.3f, 0.4f, 0.45f, 0.6f, 0.7f};

// ---- folders ---------------------------------------------------------------------------------------------

TEST(PresetFolders, FactoryFolderIsFoundFromTheBinaryInsideTheBundle)
{
    TemporaryFolder root;
    juce::File const binary = root.write("Reverb.vst3/Contents/x86_64-linux/Reverb.so", "");
    juce::File const resources = root.file("Reverb.vst3/Contents/Resources/Presets");

    EXPECT_EQ(ProcessorSettingsManager::findFactoryPresetFolder(binary, "Reverb"), resources);

    // A product folder inside the resources wins when it exists.
    root.write("Reverb.vst3/Contents/Resources/Presets/Reverb/Presets/p.xml", "");
    EXPECT_EQ(ProcessorSettingsManager::findFactoryPresetFolder(binary, "Reverb"),
              resources.getChildFile("Reverb/Presets"));

    // Without a bundle the application file itself stands in for it.
    juce::File const program = root.write("bin/tool", "");
    EXPECT_EQ(ProcessorSettingsManager::findFactoryPresetFolder(program, "Reverb"),
              program.getChildFile("Contents/Resources/Presets"));
}

TEST(PresetFolders, UserFolderLivesUnderTheApplicationDataFolderAndIsCreated)
{
    EXPECT_EQ(ProcessorSettingsManager::findUserPresetFolder(juce::File("/home/u/.config"), "Duvo Digital",
                                                             "Rev 2"),
              juce::File("/home/u/.config/Duvo Digital/Rev 2/Presets"));

    TemporaryFolder home;
    PresetTestProcessor p;
    initializeWithHome(p, home.folder);
    juce::File const expected = home.file(".config/Duvo Digital/Preset Test/Presets");
    EXPECT_EQ(p.getUserPresetDirectory(), expected);
    EXPECT_TRUE(expected.isDirectory());
    // Set-up selects the Reset entry by index and name without loading anything.
    EXPECT_EQ(p.getCurrentPresetIndex(), 0);
    EXPECT_EQ(p.getCurrentPresetName(), "Reset");
    EXPECT_EQ(p.getNumOfUndoSteps(), 0u);
}

// ---- tree, list and search -------------------------------------------------------------------------------

TEST_F(PresetManagerTest, TreeAndFlatListFollowTheFoldersCaseInsensitively)
{
    useFixtureFolders();

    EXPECT_EQ(describe(p.getPresetTree()),
              "Factory presets[chambers[x#4] Halls[h#5] a#1 B#2 c#3 Reset#0] | User presets[Mine[m#7] u#6]");

    std::vector<std::string> const expectedPaths{
        "#RESET#",       "factory/a.xml",          "factory/B.xml",
        "factory/c.XML", "factory/chambers/x.xml", "factory/Halls.old/h.xml",
        "user/u.xml",    "user/Mine/m.xml"};
    ASSERT_EQ(p.getNumOfPresets(), static_cast<int>(expectedPaths.size()));
    std::vector<std::tuple<juce::String, juce::String>> all;
    p.searchForPresets("", all);
    ASSERT_EQ(all.size(), expectedPaths.size());
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        juce::String const expected =
            i == 0 ? juce::String("#RESET#") : presets.file(expectedPaths[i]).getFullPathName();
        EXPECT_EQ(std::get<1>(all[i]), expected) << i;
        EXPECT_EQ(std::get<0>(all[i]), p.getPresetName(static_cast<int>(i)));
    }
    EXPECT_EQ(p.getPresetName(-1), "");
    EXPECT_EQ(p.getPresetName(8), "");
}

TEST_F(PresetManagerTest, FactoryNamesAreTranslatedAndUserNamesNever)
{
    // The same names stand in both folders; only the factory side and the fixed texts are translated.
    juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(
        "language: Test\n"
        "\"Factory presets\" = \"Works\"\n\"User presets\" = \"Own\"\n\"Reset\" = \"Back\"\n"
        "\"a\" = \"a-t\"\n\"Halls\" = \"Halls-t\"\n\"u\" = \"u-t\"\n\"Mine\" = \"Mine-t\"\n"
        "\"chambers\" = \"chambers-t\"\n",
        false));
    useFixtureFolders();
    presets.write("user/a.xml", mixPreset("0.8"));
    presets.write("factory/Mine/u.xml", mixPreset("0.8"));
    p.updatePresetTree();
    juce::LocalisedStrings::setCurrentMappings(nullptr);

    EXPECT_EQ(describe(p.getPresetTree()),
              "Works[chambers-t[x#4] Halls-t[h#5] Mine-t[u-t#6] a-t#1 B#2 c#3 Back#0]"
              " | Own[Mine[m#9] a#7 u#8]");
    std::vector<std::string> flat;
    for (int i = 0; i < p.getNumOfPresets(); ++i)
        flat.push_back(p.getPresetName(i).toStdString());
    EXPECT_EQ(flat, (std::vector<std::string>{"Back", "a-t", "B", "c", "x", "h", "u-t", "a", "u", "m"}));
}

TEST_F(PresetManagerTest, EmptyFoldersLeaveOnlyTheResetEntry)
{
    p.setPresetFolders(presets.file("none"), presets.file("nothing"));
    EXPECT_EQ(describe(p.getPresetTree()), "Factory presets[Reset#0] | User presets[]");
    EXPECT_EQ(p.getNumOfPresets(), 1);

    p.mix.setFromFloatValue(0.9f);
    p.selectNextPreset();
    EXPECT_EQ(p.getCurrentPresetIndex(), 0);
    EXPECT_FLOAT_EQ(p.getParameterValue(Id::Mix), 0.5f);
    p.selectPreviousPreset();
    EXPECT_EQ(p.getNumOfUndoSteps(), 2u);
}

TEST_F(PresetManagerTest, SearchIgnoresCase)
{
    useFixtureFolders();
    struct Case
    {
        char const* text;
        std::vector<std::string> names;
    };
    for (Case const& c :
         std::vector<Case>{{"re", {"Reset"}}, {"RE", {"Reset"}}, {"b", {"B"}}, {"m", {"m"}}, {"zz", {}}})
    {
        std::vector<std::tuple<juce::String, juce::String>> results{{"stale", "stale"}};
        p.searchForPresets(c.text, results);
        std::vector<std::string> found;
        for (auto const& r : results)
            found.push_back(std::get<0>(r).toStdString());
        EXPECT_EQ(found, c.names) << c.text;
    }
}

TEST_F(PresetManagerTest, SearchIgnoresTheCaseOfLettersBeyondAsciiAndTakesTextAsItStands)
{
    useFixtureFolders();
    for (char const* name : {"Église", "ŁÓDŹ Hall", "Большой зал", "ΩMEGA", "Straße", "[a-z]+"})
        presets.write(juce::String("user/") + juce::String::fromUTF8(name) + ".xml", mixPreset("0.8"));
    p.updatePresetTree();
    struct Case
    {
        char const* text;
        std::vector<std::string> names;
    };
    for (Case const& c : std::vector<Case>{{"église", {"Église"}},
                                           {"łódź", {"ŁÓDŹ Hall"}},
                                           {"БОЛЬШОЙ", {"Большой зал"}},
                                           {"ωmega", {"ΩMEGA"}},
                                           {"STRASSE", {}},
                                           {"straße", {"Straße"}},
                                           {"[a-z]", {"[a-z]+"}},
                                           {"a.*", {}}})
    {
        std::vector<std::tuple<juce::String, juce::String>> results;
        p.searchForPresets(juce::String::fromUTF8(c.text), results);
        std::vector<std::string> found;
        for (auto const& r : results)
            found.push_back(std::get<0>(r).toStdString());
        EXPECT_EQ(found, c.names) << c.text;
    }
}

TEST_F(PresetManagerTest, RenamingChangesTheEntryAndTheCurrentNameSilently)
{
    useFixtureFolders();
    ASSERT_TRUE(p.setCurrentPresetIndex(2));
    names.names.clear();

    p.setPresetName(3, "Other");
    EXPECT_EQ(p.getPresetName(3), "Other");
    EXPECT_EQ(p.getCurrentPresetName(), "B");
    p.setPresetName(2, "Mine");
    EXPECT_EQ(p.getCurrentPresetName(), "Mine");
    p.setPresetName(99, "Nobody");
    EXPECT_TRUE(names.names.empty());
}

TEST_F(PresetManagerTest, ListenerAddedTwiceIsToldTwiceAndRemovedAtOnce)
{
    NameLog twice;
    p.addListener(&twice);
    p.addListener(&twice);
    p.setCurrentPresetName("One");
    EXPECT_EQ(twice.names, (std::vector<std::string>{"One", "One"}));
    p.removeListener(&twice);
    p.setCurrentPresetName("Two");
    EXPECT_EQ(twice.names.size(), 2u);
    EXPECT_EQ(names.names, (std::vector<std::string>{"One", "Two"}));
}

// ---- selection
// ---------------------------------------------------------------------------------------------

TEST_F(PresetManagerTest, NextAndPreviousWrapAndEachSelectionStoresAnUndoStep)
{
    useFixtureFolders();
    struct Step
    {
        bool next;
        int index;
        char const* name;
    };
    // From Reset: back wraps to the last user preset, forward wraps to Reset.
    std::vector<Step> const steps{{false, 7, "m"},    {false, 6, "u"}, {true, 7, "m"},
                                  {true, 0, "Reset"}, {true, 1, "a"},  {false, 0, "Reset"}};
    std::size_t undoSteps = 0;
    for (Step const& s : steps)
    {
        if (s.next)
            p.selectNextPreset();
        else
            p.selectPreviousPreset();
        EXPECT_EQ(p.getCurrentPresetIndex(), s.index);
        EXPECT_EQ(p.getCurrentPresetName(), s.name);
        EXPECT_EQ(names.names.back(), s.name);
        EXPECT_FLOAT_EQ(p.getParameterValue(Id::Mix), fixtureMix[static_cast<std::size_t>(s.index)]);
        EXPECT_EQ(p.getNumOfUndoSteps(), ++undoSteps);
    }

    // Each step can be undone, back to the settings before the first selection.
    for (std::size_t k = steps.size(); k-- > 1;)
    {
        p.undo();
        EXPECT_FLOAT_EQ(p.getParameterValue(Id::Mix),
                        fixtureMix[static_cast<std::size_t>(steps[k - 1].index)]);
        EXPECT_EQ(p.getCurrentPresetName(), steps[k - 1].name);
    }
}

TEST_F(PresetManagerTest, ResetEntryResetsNamesAndTellsTheProcessorListeners)
{
    useFixtureFolders();
    ASSERT_TRUE(p.setCurrentPresetIndex(7));
    p.level.setFromFloatValue(-6.0f);
    callbacks.lines.clear();

    ASSERT_TRUE(p.setCurrentPresetIndex(0));
    EXPECT_EQ(p.getCurrentPresetName(), "Reset");
    EXPECT_EQ(p.values(), PresetTestProcessor().values());
    EXPECT_EQ(callbacks.lines.back(), "settings");
    // Each reset value is a gesture of its own.
    EXPECT_EQ(callbacks.count("start"), callbacks.count("end"));
    EXPECT_GE(callbacks.count("start"), 2);
}

TEST_F(PresetManagerTest, OutOfRangeOrUnloadableSelectionChangesNothing)
{
    useFixtureFolders();
    presets.write("user/foreign.xml", presetText("01020304-0506-0708-090a0b0c0d0e0f10", {{Id::Mix, "0.9"}}));
    p.updatePresetTree();
    ASSERT_TRUE(p.setCurrentPresetIndex(3));
    p.taps.setFromFloatValue(8.0f);
    auto const before = p.values();
    names.names.clear();
    callbacks.lines.clear();

    std::vector<std::tuple<juce::String, juce::String>> found;
    p.searchForPresets("foreign", found);
    ASSERT_EQ(found.size(), 1u);
    int foreign = 0;
    while (p.getPresetName(foreign) != "foreign")
        ++foreign;
    for (int index : {-1, p.getNumOfPresets(), 1000, foreign})
    {
        EXPECT_FALSE(p.setCurrentPresetIndex(index)) << index;
        EXPECT_EQ(p.values(), before) << index;
        EXPECT_EQ(p.getCurrentPresetIndex(), 3) << index;
        EXPECT_EQ(p.getCurrentPresetName(), "c") << index;
        EXPECT_EQ(p.getNumOfUndoSteps(), 1u) << index;
    }
    EXPECT_TRUE(names.names.empty());
    EXPECT_TRUE(callbacks.lines.empty());
}

TEST_F(PresetManagerTest, CurrentPresetKeepsItsEntryWhenTheTreeIsRenumbered)
{
    useFixtureFolders();
    ASSERT_TRUE(p.setCurrentPresetIndex(2)); // B
    presets.write("factory/0first.xml", mixPreset("0.05"));
    p.updatePresetTree();
    EXPECT_EQ(p.getCurrentPresetIndex(), 3);
    p.selectNextPreset();
    EXPECT_EQ(p.getCurrentPresetName(), "c");
}

// ---- host programs ---------------------------------------------------------------------------------------

TEST_F(PresetManagerTest, HostProgramNumbersKeepTheirPresetsAcrossRebuilds)
{
    useFixtureFolders();
    ASSERT_EQ(p.getNumOfHostPrograms(), 8);
    std::vector<juce::String> shown;
    for (int i = 0; i < 8; ++i)
        shown.push_back(p.getHostProgramName(i));

    // New files sort in front of listed ones and one listed file disappears: the tree is renumbered.
    presets.write("factory/0first.xml", mixPreset("0.05"));
    presets.write("factory/chambers/0new.xml", mixPreset("0.06"));
    presets.file("factory/a.xml").deleteFile();
    p.updatePresetTree();
    ASSERT_NE(p.getPresetName(4), shown[4]);

    EXPECT_EQ(p.getNumOfHostPrograms(), 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(p.getHostProgramName(i), shown[static_cast<std::size_t>(i)]);
        if (i == 1)
            continue; // a.xml is gone
        ASSERT_TRUE(p.selectHostProgram(i)) << i;
        EXPECT_EQ(p.getCurrentPresetName(), shown[static_cast<std::size_t>(i)]);
        EXPECT_FLOAT_EQ(p.getParameterValue(Id::Mix), fixtureMix[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(p.getCurrentHostProgram(), i);
        EXPECT_EQ(p.getPresetName(p.getCurrentPresetIndex()), shown[static_cast<std::size_t>(i)]);
    }

    // The program of a vanished file and numbers outside the list change nothing.
    auto const before = p.values();
    std::size_t const undoSteps = p.getNumOfUndoSteps();
    for (int index : {1, -1, 8, 50})
    {
        EXPECT_FALSE(p.selectHostProgram(index)) << index;
        EXPECT_EQ(p.values(), before);
        EXPECT_EQ(p.getNumOfUndoSteps(), undoSteps);
        EXPECT_EQ(p.getCurrentHostProgram(), 7);
    }
    EXPECT_EQ(p.getHostProgramName(8), "");
}

TEST_F(PresetManagerTest, HostRenameFollowsThePresetFile)
{
    useFixtureFolders();
    ASSERT_EQ(p.getNumOfHostPrograms(), 8);
    presets.write("factory/0first.xml", mixPreset("0.05"));
    p.updatePresetTree();

    p.setHostProgramName(3, "Clear");
    EXPECT_EQ(p.getHostProgramName(3), "Clear");
    EXPECT_EQ(p.getPresetName(4), "Clear"); // c.XML moved from 3 to 4
    ASSERT_TRUE(p.selectHostProgram(3));
    EXPECT_EQ(p.getCurrentPresetName(), "Clear");
}

// ---- ignore set
// ---------------------------------------------------------------------------------------------

TEST_F(PresetManagerTest, IgnoredParametersSurviveResetAndLoad)
{
    useFixtureFolders();
    p.setPresetParametersToIgnore({Id::Mix, Id::Level});
    p.mix.setFromFloatValue(0.875f);
    p.level.setFromFloatValue(-12.0f);
    p.taps.setFromFloatValue(9.0f);

    p.resetToDefaultSettings();
    EXPECT_FLOAT_EQ(p.getParameterValue(Id::Mix), 0.875f);
    EXPECT_FLOAT_EQ(p.getParameterValue(Id::Level), -12.0f);
    EXPECT_FLOAT_EQ(p.getParameterValue(Id::Taps), 3.0f);

    ASSERT_TRUE(
        p.loadPresetText(presetText(testIdText(), {{Id::Mix, "0.25"}, {Id::Level, "3"}, {Id::Taps, "7"}})));
    EXPECT_FLOAT_EQ(p.getParameterValue(Id::Mix), 0.875f);
    EXPECT_FLOAT_EQ(p.getParameterValue(Id::Level), -12.0f);
    EXPECT_FLOAT_EQ(p.getParameterValue(Id::Taps), 7.0f);

    ASSERT_TRUE(p.setCurrentPresetIndex(0));
    EXPECT_FLOAT_EQ(p.getParameterValue(Id::Mix), 0.875f);

    p.setPresetParametersToIgnore({});
    p.resetToDefaultSettings();
    EXPECT_FLOAT_EQ(p.getParameterValue(Id::Mix), 0.5f);
}

// ---- preset documents
// ----------------------------------------------------------------------------------------

// Values no short decimal text holds exactly.
void setAwkwardValues(PresetTestProcessor& p)
{
    p.setParameterValue(Id::Mix, 1.0f / 3.0f, nullptr, false);
    p.setParameterValue(Id::Taps, 7.0f, nullptr, false);
    p.setParameterValue(Id::Freeze, 1.0f, nullptr, false);
    p.setParameterValue(Id::Level, -0.1f * 137.0f, nullptr, false);
    p.setParameterValue(Id::Time, 0.1f + 1.0f / 7.0f, nullptr, false);
}

TEST_F(PresetManagerTest, PresetFileRoundTripIsExact)
{
    TemporaryFolder folder;
    juce::File const file = folder.file("Exact.xml");
    setAwkwardValues(p);
    auto const written = p.values();
    p.setCurrentPresetName("Written Name");
    ASSERT_TRUE(p.exportToPresetFile(file, true));
    EXPECT_EQ(p.getCurrentPresetName(), "Exact");

    p.resetToDefaultSettings();
    ASSERT_NE(p.values(), written);
    names.names.clear();
    juce::File const before = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE(p.importFromPresetFile(file, "", true));
    EXPECT_EQ(juce::File::getCurrentWorkingDirectory(), before);
    EXPECT_EQ(p.values(), written); // bit for bit
    // The stored name is heard first, then the file's name takes over.
    EXPECT_EQ(names.names, (std::vector<std::string>{"Written Name", "Exact"}));

    // Without takeName the stored name stays current.
    ASSERT_TRUE(p.importFromPresetFile(file, "ignored", false));
    EXPECT_EQ(p.getCurrentPresetName(), "Written Name");
}

TEST_F(PresetManagerTest, PresetRoundTripIsExactUnderADecimalCommaLocale)
{
    std::locale comma;
    bool found = false;
    for (char const* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"})
    {
        try
        {
            comma = std::locale(name);
            found = true;
            break;
        }
        catch (std::runtime_error const&)
        {
        }
    }
    if (!found)
        GTEST_SKIP() << "no locale with a decimal comma is installed";

    std::locale const previous = std::locale::global(comma);
    setAwkwardValues(p);
    auto const written = p.values();
    auto const xml = p.createPresetXml("");
    juce::String const text = xml->toString();
    p.resetToDefaultSettings();
    bool const loaded = p.loadPresetText(text);
    std::locale::global(previous);

    ASSERT_TRUE(loaded);
    EXPECT_EQ(p.values(), written);
}

TEST_F(PresetManagerTest, DocumentLayout)
{
    p.setParameterValue(Id::Level, -3.5f, nullptr, false);
    auto const xml = p.createPresetXml("Warm");
    ASSERT_TRUE(xml->hasTagName("Preset"));
    ASSERT_EQ(xml->getNumChildElements(), 2);
    auto const* settings = xml->getChildElement(0);
    EXPECT_TRUE(settings->hasTagName("ParameterSettings"));
    EXPECT_EQ(settings->getAttributeName(0), "processor-id");
    EXPECT_EQ(settings->getStringAttribute("processor-id"), "11223344-5566-7788-99aabbccddeeff01");
    EXPECT_EQ(settings->getStringAttribute("preset-name"), "Warm");
    EXPECT_TRUE(xml->getChildElement(1)->hasTagName("CustomData"));
    EXPECT_EQ(xml->getChildElement(1)->getNumChildElements(), 0);

    // One element per existing id, in id order, attributes id, unit, value, name.
    std::vector<int> ids;
    for (auto* parameter : settings->getChildIterator())
        ids.push_back(parameter->getIntAttribute("id"));
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 3, 4, 5}));
    auto const* level = settings->getChildElement(3);
    EXPECT_EQ(level->getAttributeName(0), "id");
    EXPECT_EQ(level->getAttributeName(1), "unit");
    EXPECT_EQ(level->getAttributeName(2), "value");
    EXPECT_EQ(level->getAttributeName(3), "name");
    EXPECT_EQ(level->getStringAttribute("unit"), "dB");
    EXPECT_EQ(level->getStringAttribute("name"), "Level");
    EXPECT_DOUBLE_EQ(level->getDoubleAttribute("value"), -3.5);

    EXPECT_FALSE(p.createPresetXml("")->getChildElement(0)->hasAttribute("preset-name"));
}

// Refused documents, through the text reader and through a file: the settings, the name, the priming
// flag, the listeners and the undo list are untouched.
TEST_F(PresetManagerTest, RefusedDocumentsChangeNothing)
{
    juce::String const valid = presetText(testIdText(), {{Id::Mix, "0.25"}, {Id::Taps, "9"}});
    juce::String const doctype =
        valid.replace("0.25", "&a;")
            .replace("<Preset>", "<!DOCTYPE Preset [<!ENTITY a \"0.25\">]>\n<Preset>");
    juce::String const oversize = valid.replace(
        "<CustomData/>", "<!--" + juce::String::repeatedString("x", 1 << 20) + "--><CustomData/>");

    struct Case
    {
        char const* what;
        juce::String text;
    };
    std::vector<Case> const cases{
        {"no settings element", "<Preset><Settings processor-id=\"" + testIdText() + "\"/></Preset>"},
        {"foreign processor", presetText("01020304-0506-0708-090a0b0c0d0e0f10", {{Id::Mix, "0.25"}})},
        {"malformed id", presetText("not-an-identifier", {{Id::Mix, "0.25"}})},
        {"short id", presetText("11223344-5566", {{Id::Mix, "0.25"}})},
        {"id with trailing text", presetText(testIdText() + "ff", {{Id::Mix, "0.25"}})},
        {"doctype", doctype},
        {"doctype in lower case", doctype.replace("DOCTYPE", "doctype")},
        {"truncated", valid.substring(0, valid.indexOf("<CustomData"))},
        {"cut in a tag", valid.substring(0, valid.indexOf("value=") + 8)},
        {"over the size limit", oversize},
        {"not xml", "Mix = 0.25"},
        {"empty", ""},
    };

    TemporaryFolder folder;
    useFixtureFolders();
    ASSERT_TRUE(p.setCurrentPresetIndex(1));
    p.level.setFromFloatValue(-9.0f);
    auto const before = p.values();
    names.names.clear();
    callbacks.lines.clear();

    for (Case const& c : cases)
    {
        juce::File const file = folder.write(juce::String(c.what) + ".xml", c.text);
        EXPECT_FALSE(p.loadPresetText(c.text)) << c.what;
        EXPECT_FALSE(p.importFromPresetFile(file, "", true)) << c.what;
        std::unique_ptr<juce::XmlElement> const parsed = ProcessorSettingsManager::parsePresetText(c.text);
        if (parsed != nullptr)
        {
            EXPECT_FALSE(p.loadPresetXml(parsed.get())) << c.what;
        }

        EXPECT_EQ(p.values(), before) << c.what;
        EXPECT_TRUE(p.primeNewFilters.load()) << c.what;
        EXPECT_EQ(p.getCurrentPresetName(), "a") << c.what;
    }
    EXPECT_FALSE(p.importFromPresetFile(folder.file("missing.xml"), "", true));
    EXPECT_TRUE(names.names.empty());
    EXPECT_TRUE(callbacks.lines.empty());
    EXPECT_EQ(p.getNumOfUndoSteps(), 1u);

    // The same document without its flaw loads, and the flag is back on afterwards.
    EXPECT_TRUE(p.loadPresetText(valid));
    EXPECT_TRUE(p.primeNewFilters.load());
    EXPECT_FLOAT_EQ(p.getParameterValue(Id::Taps), 9.0f);
}

TEST_F(PresetManagerTest, AcceptedDocumentVariants)
{
    p.addPresetCompatibleProcessorId(duvo::presettest::siblingProcessorId);
    struct Case
    {
        char const* what;
        juce::String text;
    };
    std::vector<Case> const cases{
        {"own id", presetText(testIdText(), {{Id::Taps, "9"}})},
        {"own id in upper case", presetText(testIdText().toUpperCase(), {{Id::Taps, "9"}})},
        {"sibling id", presetText("f7b6dc38-01f9-4cf9-90d43e47b3913e80", {{Id::Taps, "9"}})},
        {"no id", presetText("", {{Id::Taps, "9"}})},
        {"other root", presetText("", {{Id::Taps, "9"}}).replace("Preset>", "Settings>")},
        {"exactly at the size limit", ""},
    };
    for (Case const& c : cases)
    {
        juce::String text = c.text;
        if (text.isEmpty())
        {
            juce::String const base = presetText(testIdText(), {{Id::Taps, "9"}});
            int const padding = static_cast<int>(ProcessorSettingsManager::maxPresetDocumentBytes) -
                                static_cast<int>(base.getNumBytesAsUTF8()) - 7;
            text = base.replace("<CustomData/>",
                                "<!--" + juce::String::repeatedString("x", padding) + "--><CustomData/>");
            ASSERT_EQ(static_cast<std::int64_t>(text.getNumBytesAsUTF8()),
                      ProcessorSettingsManager::maxPresetDocumentBytes);
        }
        p.taps.setFromFloatValue(1.0f);
        p.level.setFromFloatValue(-20.0f);
        EXPECT_TRUE(p.loadPresetText(text)) << c.what;
        EXPECT_FLOAT_EQ(p.getParameterValue(Id::Taps), 9.0f) << c.what;
        // Parameters the preset does not hold go to their defaults.
        EXPECT_FLOAT_EQ(p.getParameterValue(Id::Level), 0.0f) << c.what;
    }
}

TEST_F(PresetManagerTest, ValuesThatAreNotFiniteNumbersAreSkipped)
{
    p.mix.setFromFloatValue(0.9f);
    p.time.setFromFloatValue(10.0f);
    p.freeze.setFromFloatValue(1.0f);
    callbacks.lines.clear();
    juce::String const text = presetText(testIdText(), {{Id::Mix, "nan"},
                                                        {Id::Taps, "7"},
                                                        {Id::Level, "-inf"},
                                                        {Id::Time, "1e999"},
                                                        {Id::Freeze, "on"},
                                                        {Id::Level, " -6.5 "},
                                                        {Id::Unused, "1"},
                                                        {42, "1"},
                                                        {-3, "1"}})
                                  .replace("<Parameter id=\"-3\"", "<Parameter id=\"x\"");
    ASSERT_TRUE(p.loadPresetText(text));

    EXPECT_FLOAT_EQ(p.getParameterValue(Id::Mix), 0.5f);    // default after the reset
    EXPECT_FLOAT_EQ(p.getParameterValue(Id::Time), 2.0f);   // default after the reset
    EXPECT_FLOAT_EQ(p.getParameterValue(Id::Freeze), 0.0f); // default after the reset
    EXPECT_FLOAT_EQ(p.getParameterValue(Id::Taps), 7.0f);
    EXPECT_FLOAT_EQ(p.getParameterValue(Id::Level), -6.5f); // a later element overrides an earlier one
    // Loaded values are gestures the host hears; the skipped ones are not heard at all.
    EXPECT_EQ(callbacks.lines.back(), "settings");
}

// Sees the priming flag while values arrive; can fail on demand.
class PrimingProbe : public duvo::audio::BaseAudioProcessor::Listener
{
public:
    explicit PrimingProbe(PresetTestProcessor& processor) : p(processor) {}
    void parameterChanged(int id, float, void*) override
    {
        flags.push_back(p.primeNewFilters.load());
        if (id == failOn)
            throw std::runtime_error("listener failure");
    }
    PresetTestProcessor& p;
    std::vector<bool> flags;
    int failOn = -1;
};

TEST_F(PresetManagerTest, PrimingIsPausedWhileAPresetAppliesAndComesBackOnEveryExit)
{
    TemporaryFolder folder;
    juce::File const file =
        folder.write("p.xml", presetText(testIdText(), {{Id::Taps, "9"}, {Id::Level, "-5"}}));
    PrimingProbe probe(p);
    p.BaseAudioProcessor::addListener(&probe);

    ASSERT_TRUE(p.importFromPresetFile(file, "", true));
    ASSERT_FALSE(probe.flags.empty());
    EXPECT_EQ(probe.flags, std::vector<bool>(probe.flags.size(), false));
    EXPECT_TRUE(p.primeNewFilters.load());

    // A failure halfway puts back what the load had changed.
    p.mix.setFromFloatValue(0.75f);
    p.setCurrentPresetName("Before");
    auto const before = p.values();
    probe.failOn = Id::Level;
    EXPECT_FALSE(p.importFromPresetFile(file, "", true));
    EXPECT_TRUE(p.primeNewFilters.load());
    probe.failOn = -1;
    EXPECT_EQ(p.values(), before);
    EXPECT_EQ(p.getCurrentPresetName(), "Before");
    p.BaseAudioProcessor::removeListener(&probe);
}

TEST_F(PresetManagerTest, ValueAttributeMissingSetsZeroAndOutOfRangeValuesClamp)
{
    juce::String const text =
        presetText(testIdText(), {{Id::Level, "5e30"}, {Id::Taps, "-4"}})
            .replace("</ParameterSettings>", "<Parameter id=\"0\"/></ParameterSettings>");
    ASSERT_TRUE(p.loadPresetText(text));
    EXPECT_FLOAT_EQ(p.getParameterValue(Id::Level), 12.0f);
    EXPECT_FLOAT_EQ(p.getParameterValue(Id::Taps), 0.0f);
    EXPECT_FLOAT_EQ(p.getParameterValue(Id::Mix), 0.0f);
}

TEST_F(PresetManagerTest, ExportToAnUnwritablePlaceFailsAndKeepsTheName)
{
    TemporaryFolder folder;
    juce::File const blocker = folder.write("plain-file", "x");
    p.setCurrentPresetName("Kept");
    EXPECT_FALSE(p.exportToPresetFile(blocker.getChildFile("preset.xml"), true));
    EXPECT_EQ(p.getCurrentPresetName(), "Kept");
}

// A legacy converter sees only documents of compatible processors, after the reset.
class LegacyProcessor : public PresetTestProcessor
{
public:
    bool checkForLegacyPreset(juce::XmlElement const* preset) override
    {
        ++calls;
        auto const* settings = preset->getChildByName("ParameterSettings");
        if (settings == nullptr || settings->getChildByAttribute("name", "ReverbLevel") == nullptr)
            return false;
        valuesSeen = values();
        setParameterValue(Taps, 10.0f, nullptr, true);
        if (settings->getChildByAttribute("value", "nan") != nullptr)
            throw std::runtime_error("cannot convert");
        return true;
    }
    int calls = 0;
    std::vector<float> valuesSeen;
};

TEST(PresetLegacy, ConverterRunsAfterTheResetForCompatibleDocumentsOnly)
{
    TemporaryFolder home;
    LegacyProcessor p;
    initializeWithHome(p, home.folder);
    p.addPresetCompatibleProcessorId(duvo::presettest::siblingProcessorId);
    p.level.setFromFloatValue(-30.0f);

    juce::String const legacy =
        presetText("f7b6dc38-01f9-4cf9-90d43e47b3913e80", {{1, "-3"}})
            .replace("<Parameter id=\"1\"", "<Parameter name=\"ReverbLevel\" id=\"1\"");
    EXPECT_FALSE(p.loadPresetText(legacy.replace("f7b6dc38", "f7b6dc39")));
    EXPECT_EQ(p.calls, 0);
    EXPECT_FLOAT_EQ(p.getParameterValue(PresetTestProcessor::Level), -30.0f);

    // A legacy preset the converter cannot take is refused, with the reset and the converter's own
    // changes undone.
    EXPECT_FALSE(p.loadPresetText(legacy.replace("\"-3\"", "\"nan\"")));
    EXPECT_EQ(p.calls, 1);
    EXPECT_FLOAT_EQ(p.getParameterValue(PresetTestProcessor::Level), -30.0f);
    EXPECT_FLOAT_EQ(p.getParameterValue(PresetTestProcessor::Taps), 3.0f);
    EXPECT_TRUE(p.primeNewFilters.load());

    ASSERT_TRUE(p.loadPresetText(legacy));
    EXPECT_EQ(p.calls, 2);
    EXPECT_EQ(p.valuesSeen, PresetTestProcessor().values());
    EXPECT_FLOAT_EQ(p.getParameterValue(PresetTestProcessor::Taps), 10.0f);
    EXPECT_TRUE(p.primeNewFilters.load());
}

// Custom data travels through preset documents and snapshots; a reset empties it.
class CustomDataProcessor : public PresetTestProcessor, public duvo::audio::BaseCustomData
{
public:
    bool getCustomData(std::vector<duvo::audio::ProcessorDataElement>& out) override
    {
        out.insert(out.end(), elements.begin(), elements.end());
        return true;
    }
    void setCustomData(std::vector<duvo::audio::ProcessorDataElement> const& in) override { elements = in; }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> t;
        for (auto const& e : elements)
            t.push_back(e.name + "=" +
                        std::string(reinterpret_cast<char const*>(e.data->getDataPtr()),
                                    static_cast<std::size_t>(e.data->getLength())));
        return t;
    }
    std::vector<duvo::audio::ProcessorDataElement> elements;
};

TEST(PresetCustomData, ElementsRoundTripThroughTheDocument)
{
    TemporaryFolder home;
    CustomDataProcessor p;
    initializeWithHome(p, home.folder);
    std::string const blob("\x01\x02zz\xff", 5);
    p.elements = {{"Curve", blob.data(), 5}, {"Empty", "", 0}};
    auto const xml = p.createPresetXml("");

    p.resetToDefaultSettings();
    EXPECT_TRUE(p.elements.empty());
    ASSERT_TRUE(p.loadPresetXml(xml.get()));
    EXPECT_EQ(p.texts(), (std::vector<std::string>{"Curve=" + blob, "Empty="}));
}

// ---- snapshots: A/B and undo/redo
// ----------------------------------------------------------------------------

TEST_F(PresetManagerTest, UndoRedoAndABSequences)
{
    enum class Op
    {
        Set,
        Store,
        Undo,
        Redo,
        Copy,
        Switch
    };
    struct Step
    {
        Op op;
        float mix; // the value to set (Set) or the value expected afterwards
        char const* name;
        std::size_t undo;
        std::size_t redo;
    };
    // The initial alternate holds the start-up settings with an empty name.
    std::vector<Step> const steps{
        {Op::Undo, 0.5f, "Reset", 0, 0}, // nothing to undo: nothing stored
        {Op::Redo, 0.5f, "Reset", 0, 0},
        {Op::Store, 0.5f, "Reset", 1, 0},
        {Op::Set, 0.1f, "One", 1, 0},
        {Op::Store, 0.1f, "One", 2, 0},
        {Op::Set, 0.2f, "Two", 2, 0},
        {Op::Undo, 0.1f, "One", 1, 1},
        {Op::Undo, 0.5f, "Reset", 0, 2},
        {Op::Redo, 0.1f, "One", 1, 1},
        {Op::Redo, 0.2f, "Two", 2, 0},
        {Op::Undo, 0.1f, "One", 1, 1},
        {Op::Undo, 0.5f, "Reset", 0, 2},
        {Op::Store, 0.5f, "Reset", 1, 0},  // a new action empties the redo list
        {Op::Switch, 0.5f, "", 1, 0},      // B: the start-up settings
        {Op::Switch, 0.5f, "Reset", 1, 0}, // back to A
        {Op::Set, 0.3f, "A longer name", 1, 0},
        {Op::Copy, 0.3f, "A longer name", 1, 0},
        {Op::Set, 0.4f, "Short", 1, 0},
        {Op::Switch, 0.3f, "A longer name", 1, 0},
        {Op::Switch, 0.4f, "Short", 1, 0},
        {Op::Set, 0.6f, "Mid", 1, 0},
        {Op::Copy, 0.6f, "Mid", 1, 0}, // over the longer alternate: the shorter name comes back exactly
        {Op::Set, 0.7f, "Else", 1, 0},
        {Op::Switch, 0.6f, "Mid", 1, 0},
    };

    float mixBefore = p.getParameterValue(Id::Mix);
    for (std::size_t k = 0; k < steps.size(); ++k)
    {
        Step const& s = steps[k];
        callbacks.lines.clear();
        switch (s.op)
        {
        case Op::Set:
            p.setParameterValue(Id::Mix, s.mix, nullptr, true);
            p.setCurrentPresetName(s.name);
            break;
        case Op::Store:
            p.storeUndoState();
            break;
        case Op::Undo:
            p.undo();
            break;
        case Op::Redo:
            p.redo();
            break;
        case Op::Copy:
            p.copyToAlternate();
            break;
        case Op::Switch:
            p.switchToAlternateSettings();
            break;
        }
        EXPECT_FLOAT_EQ(p.getParameterValue(Id::Mix), s.mix) << "step " << k;
        EXPECT_EQ(p.getCurrentPresetName(), s.name) << "step " << k;
        EXPECT_EQ(p.getNumOfUndoSteps(), s.undo) << "step " << k;
        EXPECT_EQ(p.getNumOfRedoSteps(), s.redo) << "step " << k;
        if (s.op == Op::Undo || s.op == Op::Redo || s.op == Op::Switch)
        {
            // A restore that changes a value announces it as a one-value gesture, so the host follows; one
            // that changes nothing stays silent.
            int const expected = s.mix != mixBefore ? 1 : 0;
            EXPECT_EQ(callbacks.count("start"), expected) << "step " << k;
            EXPECT_EQ(callbacks.count("change"), expected) << "step " << k;
            EXPECT_EQ(callbacks.count("end"), expected) << "step " << k;
        }
        else if (s.op != Op::Set)
        {
            // Stores and copies change no value and tell no one.
            EXPECT_EQ(callbacks.count("change"), 0) << "step " << k;
            EXPECT_EQ(callbacks.count("start"), 0) << "step " << k;
        }
        mixBefore = p.getParameterValue(Id::Mix);
    }
}

TEST_F(PresetManagerTest, SnapshotRestoreTellsThePresetListenersTheName)
{
    p.setCurrentPresetName("First");
    p.copyToAlternate();
    p.setCurrentPresetName("Second");
    names.names.clear();
    p.switchToAlternateSettings();
    EXPECT_EQ(names.names, (std::vector<std::string>{"First"}));
}

TEST_F(PresetManagerTest, SnapshotStreamsThatAreShortOrUnmarked)
{
    p.setParameterValue(Id::Taps, 6.0f, nullptr, false);
    p.setCurrentPresetName("Current");
    auto const before = p.values();

    // Under 16 bytes: refused, nothing changes.
    for (int length : {0, 4, 15})
    {
        auto stream = std::make_shared<duvo::files::MemoryStream>(1024);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(length), 0);
        if (length >= 4)
            bytes[0] = 1; // one record announced
        stream->write(bytes.data(), length);
        EXPECT_FALSE(p.setState(stream)) << length;
        EXPECT_EQ(p.values(), before) << length;
    }

    // A processor state without the trailer restores the values and keeps the name.
    PresetTestProcessor other;
    other.setParameterValue(Id::Taps, 2.0f, nullptr, false);
    auto state = std::make_shared<duvo::files::MemoryStream>(1024);
    other.saveState(state);
    EXPECT_TRUE(p.setState(state));
    EXPECT_FLOAT_EQ(p.getParameterValue(Id::Taps), 2.0f);
    EXPECT_EQ(p.getCurrentPresetName(), "Current");

    // The same with 12 bytes of something else behind it.
    p.setParameterValue(Id::Taps, 6.0f, nullptr, false);
    std::vector<unsigned char> const junk(12, 0x5a);
    state->write(junk.data(), 12);
    EXPECT_TRUE(p.setState(state));
    EXPECT_FLOAT_EQ(p.getParameterValue(Id::Taps), 2.0f);
    EXPECT_EQ(p.getCurrentPresetName(), "Current");
}

TEST_F(PresetManagerTest, SnapshotBytes)
{
    p.setCurrentPresetName("AB");
    auto stream = std::make_shared<duvo::files::MemoryStream>(1024);
    ASSERT_TRUE(p.getState(stream));
    // count, 6 records of 8 bytes, the marker, the name with its length.
    ASSERT_EQ(stream->getLength(), 4 + 6 * 8 + 8 + 4 + 2);
    unsigned char const* bytes = stream->getDataPtr() + 4 + 6 * 8;
    std::vector<unsigned char> const trailer(bytes, bytes + 14);
    EXPECT_EQ(trailer, (std::vector<unsigned char>{0x3e, 0x47, 0x43, 0x09, 0x4a, 0xaf, 0x04, 0x87, 2, 0, 0, 0,
                                                   'A', 'B'}));
}

} // namespace

} // namespace processor_settings_manager_test
