/*
 * Tests LocalizationStartUp: choosing the system language from environment variables, mapping
 * display languages and checking language codes, finding .loc files in a bundle folder, and
 * initialize with its fallbacks. It also covers the language saved when the product instance is
 * destroyed and the dropping of damaged translation lines. The environment is passed in as a
 * callable built by environmentOf, so no test reads the real process environment. The
 * LocalizationFiles fixture redirects the bundle resources folder to a temporary folder filled by
 * addFile.
 */
#include "SettingsTestSupport.h"

#include "core/EditingCore.h"
#include "core/File.h"
#include "core/Localization.h"
#include "core/PropertyContainer.h"
#include "presets/LocalizationStartUp.h"
#include "presets/PersistentSettings.h"
#include "plugin/VidozevozOzuduzozaPlugIn.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace localization_start_up_test
{

namespace
{

using duvo::LocalizationStartUp;
using duvo::settingstest::TemporaryFolder;
using duvo::settingstest::TemporaryHome;

// Used both as the bundle folder name and as the product name of the settings file.
constexpr char const* product = "Dovidevar Immersive 2";

// An unknown variable yields an empty string, the same as an empty value, which the ordering cases
// treat as not set.
LocalizationStartUp::Environment environmentOf(std::map<std::string, std::string> const& variables)
{
    return [variables](char const* name)
    {
        auto const it = variables.find(name);
        return it != variables.end() ? juce::String(it->second) : juce::String();
    };
}

TEST(LocalizationStartUp, SystemLanguageFromTheEnvironment)
{
    struct Case
    {
        std::map<std::string, std::string> environment;
        char const* language;
    };
    // Region, encoding and modifier parts are dropped (sr_RS@latin gives sr). For Chinese, TW, HK
    // and MO give zh-hant while CN, SG and bare zh give zh-hans. C, POSIX, no variables and
    // non-locale text give en.
    std::vector<Case> const cases{
        {{{"LANG", "de_DE.UTF-8"}}, "de"},
        {{{"LANG", "fr_CA"}}, "fr"},
        {{{"LANG", "ja_JP.eucJP"}}, "ja"},
        {{{"LANG", "sr_RS@latin"}}, "sr"},
        {{{"LANG", "zh_TW.UTF-8"}}, "zh-hant"},
        {{{"LANG", "zh_HK"}}, "zh-hant"},
        {{{"LANG", "zh_MO"}}, "zh-hant"},
        {{{"LANG", "zh_CN.GB2312"}}, "zh-hans"},
        {{{"LANG", "zh_SG"}}, "zh-hans"},
        {{{"LANG", "zh"}}, "zh-hans"},
        {{{"LANG", "C"}}, "en"},
        {{{"LANG", "C.UTF-8"}}, "en"},
        {{{"LANG", "POSIX"}}, "en"},
        {{}, "en"},
        {{{"LANG", "../../../etc/passwd"}}, "en"}, // never a path
        // Order: LANGUAGE (its first entry), LC_ALL, LC_MESSAGES, LANG; empty values do not count.
        {{{"LANGUAGE", "es:de"}, {"LC_ALL", "it_IT"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "de_DE"}}, "es"},
        {{{"LANGUAGE", ":pt_BR"}, {"LANG", "de_DE"}}, "pt"},
        {{{"LANGUAGE", ""}, {"LC_ALL", "it_IT"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "de_DE"}}, "it"},
        {{{"LC_MESSAGES", "fr_FR"}, {"LANG", "de_DE"}}, "fr"},
        {{{"LC_ALL", "C"}, {"LANG", "de_DE"}}, "en"},
    };
    for (Case const& c : cases)
    {
        juce::String description;
        for (auto const& [name, value] : c.environment)
            description << name << "=" << value << " ";
        EXPECT_EQ(LocalizationStartUp::getSystemLanguage(environmentOf(c.environment)),
                  juce::String(c.language))
            << description;
    }
}

TEST(LocalizationStartUp, DisplayLanguageToCode)
{
    // A script part is not read: zh-Hant-TW gives zh-hans. The language part keeps its case, as
    // ZH-MO gives ZH-hant.
    std::vector<std::pair<char const*, char const*>> const cases{
        {"de-DE", "de"},           {"zh-HK", "zh-hant"}, {"zh-tw", "zh-hant"},
        {"ZH-MO", "ZH-hant"},      {"zh-CN", "zh-hans"}, {"zh", "zh-hans"},
        {"zh-Hant-TW", "zh-hans"}, {"ja-JP", "ja"},      {"en", "en"}};
    for (auto const& [display, code] : cases)
        EXPECT_EQ(LocalizationStartUp::languageFromDisplayLanguage(display), juce::String(code)) << display;
}

TEST(LocalizationStartUp, OnlyPlainLanguageCodesAreTaken)
{
    // Accepted are non-empty codes of letters and hyphens up to 16 characters; 17 characters,
    // underscores, slashes, dots, digits, blanks and a non-ASCII byte sequence are refused.
    std::vector<std::pair<char const*, bool>> const cases{{"de", true},
                                                          {"zh-hant", true},
                                                          {"sixteen-letters-", true},
                                                          {"", false},
                                                          {"seventeen-letters", false},
                                                          {"de_DE", false},
                                                          {"../../etc", false},
                                                          {"fr/../../x", false},
                                                          {"de1", false},
                                                          {"d e", false},
                                                          {"\xc3\xa9n", false}};
    for (auto const& [code, taken] : cases)
        EXPECT_EQ(LocalizationStartUp::isLanguageCode(juce::String::fromUTF8(code)), taken) << code;
}

// A bundle folder holding localisation files, each translating "Processing Settings" to a text that names the
// file, so a test can tell which one was installed.
class LocalizationFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Points the BundleResources lookup at the temporary folder for this test; TearDown clears
        // the override with an empty path so later tests see the normal folder.
        duvo::files::File::setSystemFolderOverride(duvo::files::File::BundleResources,
                                                   bundle.get().getFullPathName().toStdString());
    }

    void TearDown() override
    {
        duvo::files::File::setSystemFolderOverride(duvo::files::File::BundleResources, "");
    }

    // <bundle>/<folder>/Localization/<stem>_<language>.loc
    void addFile(juce::String const& folder, juce::String const& stem, juce::String const& language)
    {
        // Each file maps "Processing Settings" to "<stem> <language>", so the translated text
        // shows which file was installed.
        juce::File const file = bundle.get()
                                    .getChildFile(folder)
                                    .getChildFile("Localization")
                                    .getChildFile(stem + "_" + language + ".loc");
        file.getParentDirectory().createDirectory();
        file.replaceWithText("language: Test\ncountries: xx\n\n\"Processing Settings\" = \"" + stem + " " +
                             language + "\"\n");
    }

    TemporaryFolder bundle;
    duvo::settingstest::ScopedLanguageState language;
};

TEST_F(LocalizationFiles, PlaceOfTheFile)
{
    juce::File const root = bundle.get();
    // The product name maps to a folder of the same name and to the stem shown here.
    EXPECT_EQ(LocalizationStartUp::getLocalizationFile(product, "de"),
              root.getChildFile("Dovidevar Immersive 2/Localization/VidozevozOzuduzoza2_de.loc"));
    // A colon is a blank in the folder name and nothing in the file stem.
    EXPECT_EQ(LocalizationStartUp::getLocalizationFile("Echo: Hall", "zh-hant"),
              root.getChildFile("Echo  Hall/Localization/EchoHall_zh-hant.loc"));
    EXPECT_EQ(LocalizationStartUp::getLocalizationFile("Calvenor", "fr"),
              root.getChildFile("Calvenor/Localization/Calvenor_fr.loc"));
}

TEST_F(LocalizationFiles, LanguageAndFileWithTheirFallbacks)
{
    struct Case
    {
        char const* name;
        std::optional<std::string> stored; // "UI-Language" in the settings file
        std::map<std::string, std::string> environment;
        char const* language;    // chosen
        char const* editingCode; // the global editing language afterwards
        char const* translation; // of "Processing Settings"
    };
    // "stored language wins" shows a stored code beats LANG. The es case finds EchoHall under the
    // plug-in name's folder although a Calvenor es file also exists, so the plug-in name's file
    // comes first. "no file: English" keeps nl as the choice but leaves the editing code en and
    // the text untranslated. Invalid stored values fall back to the system language.
    std::vector<Case> const cases{
        {"system language", std::nullopt, {{"LANG", "de_DE.UTF-8"}}, "de", "de", "VidozevozOzuduzoza2 de"},
        {"stored language wins", "fr", {{"LANG", "de_DE.UTF-8"}}, "fr", "fr", "VidozevozOzuduzoza2 fr"},
        {"traditional Chinese",
         std::nullopt,
         {{"LANG", "zh_TW.UTF-8"}},
         "zh-hant",
         "zh-hant",
         "VidozevozOzuduzoza2 zh-hant"},
        {"code without editing language",
         std::nullopt,
         {{"LANG", "ja_JP.UTF-8"}},
         "ja",
         "en",
         "VidozevozOzuduzoza2 ja"},
        {"plug-in name's file", std::nullopt, {{"LANG", "es_ES"}}, "es", "es", "EchoHall es"},
        {"vendor editor's file", "it", {}, "it", "it", "Calvenor it"},
        {"no file: English", std::nullopt, {{"LANG", "nl_NL"}}, "nl", "en", "Processing Settings"},
        {"stored path refused", "../../de", {{"LANG", "fr_FR"}}, "fr", "fr", "VidozevozOzuduzoza2 fr"},
        {"stored locale refused", "de_DE", {{"LANG", "fr_FR"}}, "fr", "fr", "VidozevozOzuduzoza2 fr"},
        {"stored empty refused", "", {{"LANG", "de_DE"}}, "de", "de", "VidozevozOzuduzoza2 de"},
    };
    for (char const* language : {"de", "fr", "zh-hant", "ja"})
        addFile(product, "VidozevozOzuduzoza2", language);
    addFile("Echo  Hall", "EchoHall", "es");
    addFile("Calvenor", "Calvenor", "it");
    addFile("Calvenor", "Calvenor", "es");

    for (Case const& c : cases)
    {
        // A fresh home per case so the settings file starts without a stored language.
        TemporaryHome home;
        std::unique_ptr<juce::PropertiesFile> settings(
            duvo::PersistentSettings::createPropertiesFile(product, 2));
        if (c.stored)
            settings->setValue("UI-Language", juce::String(*c.stored));
        // A bare PropertyContainer that only carries the plug-in name property initialize reads.
        duvo::PropertyContainer processor;
        processor.setProperty(LocalizationStartUp::pluginNameProperty, std::string("Echo: Hall"), false);
        // Clears any translation installed by the previous case before initialize runs.
        duvo::localization::initTranslation({});

        juce::String const chosen =
            LocalizationStartUp::initialize(settings.get(), product, processor, environmentOf(c.environment));

        EXPECT_EQ(chosen, juce::String(c.language)) << c.name;
        EXPECT_EQ(duvo::editing::properties::getLanguageCode(), c.editingCode) << c.name;
        EXPECT_EQ(juce::translate("Processing Settings"), juce::String(c.translation)) << c.name;
        // The core's texts go through the same translation.
        EXPECT_EQ(duvo::localization::translate("Processing Settings"), c.translation) << c.name;
        EXPECT_EQ(duvo::localization::translate("Untranslated"), "Untranslated") << c.name;
    }
}

TEST_F(LocalizationFiles, PluginNameMustBeText)
{
    duvo::PropertyContainer processor;
    // The property holds an int instead of text, which findLocalizationFile refuses with
    // std::runtime_error.
    processor.setProperty(LocalizationStartUp::pluginNameProperty, 42, false);
    EXPECT_THROW(LocalizationStartUp::findLocalizationFile("Missing", processor, "de"), std::runtime_error);
}

// The product instance: the language chosen at construction goes back under "UI-Language" when it goes.
TEST_F(LocalizationFiles, ProductSavesTheChosenLanguage)
{
    struct Case
    {
        char const* lang;
        char const* saved;
    };
    // ja saves en, matching the editing code seen for ja in the case table rather than the chosen
    // language, while zh_HK saves zh-hant.
    for (Case const& c : {Case{"ja_JP.UTF-8", "en"}, Case{"zh_HK.UTF-8", "zh-hant"}, Case{"fr_FR", "fr"}})
    {
        TemporaryHome home;
        home.environment.set("LANG", c.lang);
        {
            // The inner scope destroys the plug-in before the file is read, because the language
            // is written back on destruction.
            std::unique_ptr<juce::AudioProcessor> plugin(createPluginFilter());
        }
        juce::PropertiesFile stored(
            home.getConfigFolder().getChildFile("Duvo Digital/VidozevozOzuduzoza2.prop"),
            juce::PropertiesFile::Options());
        EXPECT_EQ(stored.getValue("UI-Language"), juce::String(c.saved)) << c.lang;
    }
}

// The framework's reader runs past the end of a translation line whose quotes do not close; such lines are
// dropped before it reads the file, and the others still translate.
TEST(LocalizationStartUp, TranslationLinesWhoseQuotesDoNotCloseAreDropped)
{
    TemporaryFolder folder;
    juce::File const file = folder.get().getChildFile("Damaged_de.loc");
    // Besides the header and two good mappings, the text holds a line with one unclosed quote, a
    // line with a key but no value, and a line whose only closing quote is escaped.
    file.replaceWithText("language: German\n\n\"Off\" = \"Aus\"\n\"unterminated\n\"Reset\" = \n"
                         "\"escaped \\\" quote\n\"On\" = \"Ein\"\n");
    // readLocalizationText returns the filtered text; none of the three damaged lines may remain.
    juce::String const text = LocalizationStartUp::readLocalizationText(file);
    EXPECT_FALSE(text.contains("unterminated"));
    EXPECT_FALSE(text.contains("Reset"));
    EXPECT_FALSE(text.contains("escaped"));
    // The filtered text must still yield the good mappings and the language name from the header.
    auto const mappings = LocalizationStartUp::loadMappings(file);
    EXPECT_EQ(mappings->translate("Off"), "Aus");
    EXPECT_EQ(mappings->translate("On"), "Ein");
    EXPECT_EQ(mappings->getLanguageName(), "German");
}

} // namespace

} // namespace localization_start_up_test
