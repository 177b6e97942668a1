// The German translation that ships in the bundle: it covers every text the editor and the host's parameter
// view show, and a user who chooses German sees German texts from the next start on.

#include "support/EditorRig.h"
#include "support/MessageLoop.h"

#include "core/EditingCore.h"
#include "core/File.h"
#include "core/Localization.h"
#include "presets/LocalizationStartUp.h"
#include "plugin/SettingsTestSupport.h"
#include "plugin/VidozevozOzuduzozaPlugIn.h"
#include "ui/ProcessorHeaderComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <string>

namespace german_texts_test
{

namespace
{

using duvo::LocalizationStartUp;
using duvo::audio::ProcessorUI;
using duvo::testing::EditorRig;

juce::File germanFile()
{
    return juce::File(DUVO_SOURCE_DIR).getChildFile("resources/Localization/VidozevozOzuduzoza2_de.loc");
}

// Texts a user reads: not empty, not a bare number or arrow, not a one- or two-letter abbreviation on a
// button (A, B, LC, HS ...), which reads the same in every language.
bool isReadableText(juce::String const& text)
{
    if (!text.containsAnyOf("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        return false;
    return !(text.length() <= 2 && text.toUpperCase() == text);
}

// Every text the components show: labels (not the value boxes of sliders), button texts, tooltips and the
// items of combo boxes.
void collectShownTexts(juce::Component& component, std::set<juce::String>& texts)
{
    if (auto* label = dynamic_cast<juce::Label*>(&component))
        if (dynamic_cast<juce::Slider*>(label->getParentComponent()) == nullptr)
            texts.insert(label->getText());
    // An icon button keeps its name as its text and shows its icon instead.
    if (auto* button = dynamic_cast<juce::Button*>(&component))
        if (button->getButtonText() != button->getName())
            texts.insert(button->getButtonText());
    if (auto* tooltip = dynamic_cast<juce::SettableTooltipClient*>(&component))
        texts.insert(tooltip->getTooltip());
    if (auto* combo = dynamic_cast<juce::ComboBox*>(&component))
    {
        for (int i = 0; i < combo->getNumItems(); ++i)
            texts.insert(combo->getItemText(i));
        texts.insert(combo->getTextWhenNoChoicesAvailable());
    }
    for (auto* child : component.getChildren())
        collectShownTexts(*child, texts);
}

// The menu's texts, sub-menus included, except the items that name a preset (their names are the user's and
// the product's own) and the About item (it carries the product name).
void collectMenuTexts(juce::PopupMenu const& menu, std::set<juce::String>& texts)
{
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
    {
        auto const& item = it.getItem();
        if (item.itemID >= ProcessorUI::firstPresetItemId ||
            item.itemID == duvo::audio::ProcessorHeaderComponent::aboutItemId)
            continue;
        texts.insert(item.text);
    }
}

// Literal texts handed to the translation in the code of the editor, its framework and the plug-in frame
// (alerts, file choosers, reports); texts put together from several pieces are found on screen instead.
void collectSourceTexts(std::set<juce::String>& texts)
{
    std::regex const call(R"re((?:translate|\btr)\("((?:[^"\\]|\\.)*)"\))re");
    for (char const* folder : {"ui", "editor", "plugin"})
        for (auto const& file : juce::File(DUVO_SOURCE_DIR)
                                    .getChildFile(folder)
                                    .findChildFiles(juce::File::findFiles, true, "*.cpp"))
        {
            std::string const code = file.loadFileAsString().toStdString();
            for (std::sregex_iterator it(code.begin(), code.end(), call), end; it != end; ++it)
            {
                juce::String const text = juce::String::fromUTF8((*it)[1].str().c_str())
                                              .replace("\\n", "\n")
                                              .replace("\\\"", "\"")
                                              .replace("\\\\", "\\");
                if (!text.startsWithChar('#')) // placeholders the code replaces before showing
                    texts.insert(text);
            }
        }
}

// Names, units and the step names of switches and choices, as a host's parameter view shows them.
void collectHostTexts(juce::AudioProcessor& plugin, std::set<juce::String>& texts)
{
    for (auto* parameter : plugin.getParameters())
    {
        texts.insert(parameter->getName(1024));
        texts.insert(parameter->getLabel());
        int const steps = parameter->getNumSteps();
        if (parameter->isDiscrete() && steps >= 2 && steps <= 64)
            for (int k = 0; k < steps; ++k)
                texts.insert(parameter->getText(static_cast<float>(k) / static_cast<float>(steps - 1), 1024));
    }
}

TEST(GermanTexts, EveryTextTheEditorAndTheHostViewShowHasAGermanEntry)
{
    duvo::settingstest::ScopedLanguageState language;
    juce::LocalisedStrings::setCurrentMappings(nullptr);
    duvo::localization::initTranslation({});

    std::set<juce::String> texts;
    {
        std::unique_ptr<juce::AudioProcessor> plugin(createPluginFilter());
        // The instance's start-up found no translation outside a bundle: the texts are the English keys.
        juce::LocalisedStrings::setCurrentMappings(nullptr);
        collectHostTexts(*plugin, texts);
    }
    {
        EditorRig rig;
        rig.useFactoryPresets();
        auto& ui = *rig.ui;
        ui.showPreferences(); // the inline page with its rows and buttons
        collectShownTexts(ui, texts);
        ui.updatePresetMenu();
        collectMenuTexts(ui.getPresetMenu(), texts);
        ui.getHeader().updatePlugInMenu();
        collectMenuTexts(ui.getHeader().getPlugInMenu(), texts);
    }
    collectSourceTexts(texts);

    auto const german = LocalizationStartUp::loadMappings(germanFile());
    ASSERT_NE(german, nullptr);
    juce::String const missingMark = "\x01";
    juce::StringArray missing;
    int checked = 0;
    for (auto const& text : texts)
    {
        if (!isReadableText(text))
            continue;
        ++checked;
        // A row of the preferences page puts a colon after its translated name.
        auto const has = [&](juce::String const& key)
        { return german->translate(key, missingMark) != missingMark; };
        if (!has(text) && !(text.endsWithChar(':') && has(text.dropLastCharacters(1))))
            missing.add(text.replace("\n", "\\n"));
    }
    EXPECT_GT(checked, 200) << "the walk found the editor's and the host view's texts";
    EXPECT_TRUE(missing.isEmpty()) << "no German entry for:\n" << missing.joinIntoString("\n");

    // Every line of the file is read: none is dropped for a quote that does not close.
    juce::StringArray lines;
    lines.addLines(germanFile().loadFileAsString());
    juce::StringArray read;
    read.addLines(LocalizationStartUp::readLocalizationText(germanFile()));
    EXPECT_EQ(read.size(), lines.size());
}

// The editor found inside the frame's editor window.
ProcessorUI* findEditor(juce::Component& component)
{
    if (auto* ui = dynamic_cast<ProcessorUI*>(&component))
        return ui;
    for (auto* child : component.getChildren())
        if (auto* ui = findEditor(*child))
            return ui;
    return nullptr;
}

juce::Component* findNamed(juce::Component& component, juce::String const& name)
{
    if (component.getName() == name)
        return &component;
    for (auto* child : component.getChildren())
        if (auto* found = findNamed(*child, name))
            return found;
    return nullptr;
}

// A bundle folder with the shipped translations where the plug-in looks for them.
struct BundleWithTranslations
{
    BundleWithTranslations()
    {
        auto const target = bundle.get().getChildFile("Dovidevar Immersive 2").getChildFile("Localization");
        target.createDirectory();
        germanFile().copyFileTo(target.getChildFile(germanFile().getFileName()));
        duvo::files::File::setSystemFolderOverride(duvo::files::File::BundleResources,
                                                   bundle.get().getFullPathName().toStdString());
    }
    ~BundleWithTranslations()
    {
        duvo::files::File::setSystemFolderOverride(duvo::files::File::BundleResources, "");
    }
    duvo::settingstest::TemporaryFolder bundle;
};

TEST(GermanTexts, ChoosingGermanShowsGermanTextsInTheEditorAndTheHostViewAtTheNextStart)
{
    duvo::settingstest::ScopedLanguageState language;
    duvo::settingstest::TemporaryHome home;
    home.environment.set("LANG", "en_US.UTF-8");
    BundleWithTranslations bundle;

    auto labelText = [](juce::AudioProcessorEditor& editor, char const* name)
    {
        auto* label = dynamic_cast<juce::Label*>(findNamed(editor, name));
        return label != nullptr ? label->getText() : juce::String("(no label " + juce::String(name) + ")");
    };
    {
        std::unique_ptr<juce::AudioProcessor> plugin(createPluginFilter());
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditor());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(labelText(*editor, "reverbTimeLabel"), "Reverb time (s)");
        auto* ui = findEditor(*editor);
        ASSERT_NE(ui, nullptr);

        // Chosen on the preferences page: the editor says the language changes at the next start and
        // stores the choice when the notice closes.
        ui->setProperty(ProcessorUI::languagePropertyId, duvo::editing::UILanguage::German, true);
        ASSERT_TRUE(duvo::testing::runMessageLoopUntil(
            [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        ASSERT_TRUE(duvo::testing::runMessageLoopUntil(
            [] { return duvo::editing::properties::getLanguageCode() == "de"; }));
        EXPECT_EQ(labelText(*editor, "reverbTimeLabel"), "Reverb time (s)")
            << "the running editor keeps its texts";
    }

    // The next start: the editor and the host view speak German.
    std::unique_ptr<juce::AudioProcessor> plugin(createPluginFilter());
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(labelText(*editor, "reverbTimeLabel"), juce::String::fromUTF8("Nachhallzeit (s)"));
    EXPECT_EQ(labelText(*editor, "lateReverbModeLabel"), "Algorithmus:");
    auto* inputEq = dynamic_cast<juce::Button*>(findNamed(*editor, "inputEqButton"));
    ASSERT_NE(inputEq, nullptr);
    EXPECT_EQ(inputEq->getButtonText(), "Eingangs-Equalizer");
    auto* header = dynamic_cast<duvo::audio::ProcessorHeaderComponent*>(findNamed(*editor, "header"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->getSearchPresetButton().getTooltip(), "Presets suchen");

    auto const& parameters = plugin->getParameters();
    EXPECT_EQ(parameters[8]->getName(1024), "Nachhallzeit");
    EXPECT_EQ(parameters[19]->getName(1024), "Abklingen Tiefensperre Frequenz");
    EXPECT_EQ(parameters[20]->getLabel(), "%/Okt.");
    EXPECT_EQ(parameters[9]->getText(1.0f, 1024), "Ein");
    EXPECT_EQ(parameters[7]->getText(parameters[7]->getValueForText("Saal (fern)"), 1024), "Saal (fern)");
    EXPECT_EQ(parameters[7]->getText(parameters[7]->getValueForText("Hall (far)"), 1024), "Saal (fern)")
        << "the English step names still read";
    editor.reset();
}

} // namespace

} // namespace german_texts_test
