#include "ui/ProcessorUI.h"

#include "core/EditingCore.h"
#include "core/HeaderRepresentation.h"
#include "core/Localization.h"
#include "core/MultipleChoiceRepresentation.h"
#include "presets/ProcessorSettingsManager.h"
#include "ui/BaseTheme.h"
#include "ui/PropertyEditor.h"

#include <algorithm>

namespace duvo::audio
{

namespace
{

using duvo::editing::UILanguage;

UILanguage currentGlobalLanguage()
{
    return duvo::editing::properties::getContainer()->getProperty<UILanguage>(
        duvo::editing::properties::kLanguageProperty, UILanguage::English);
}

// The preferences page's language list, in the order it is shown.
struct LanguageEntry
{
    UILanguage language;
    char const* text;
};
constexpr LanguageEntry languageEntries[] = {
    {UILanguage::English, "English (US)"},
    {UILanguage::German, "German (DE)"},
    {UILanguage::French, "French (FR)"},
    {UILanguage::Spanish, "Spanish (ES)"},
    {UILanguage::Italian, "Italian (IT)"},
    {UILanguage::Japanese, "Japanese (JP)"},
    {UILanguage::ChineseSimplified, "Simplified Chinese (ZH-HANS)"},
    {UILanguage::ChineseTraditional, "Traditional Chinese (ZH-HANT)"},
};

// Preset documents larger than this are refused before they are read (the preset manager's own limit).
constexpr juce::int64 maxPresetFileBytes = 1 << 20;

} // namespace

ProcessorUI::ProcessorUI(BaseAudioProcessor* processorToEdit, duvo::ProcessorSettingsManager* presets)
    : processor(processorToEdit), settingsManager(presets)
{
    setName(juce::String(processor->getName()));

    resizeCorner = std::make_unique<juce::ResizableCornerComponent>(this, &sizeConstrainer);
    addAndMakeVisible(*resizeCorner);
    // A click on a control that takes no keyboard focus (a panner, a curve editor, the background) leaves
    // the focus with the editor itself; otherwise the framework hands it to the first control that takes
    // it (a header button), where Return or Space would press it.
    setWantsKeyboardFocus(true);

    if (!hasProperty(widthPropertyId))
        setProperty(widthPropertyId, 0, true);
    if (!hasProperty(heightPropertyId))
        setProperty(heightPropertyId, 0, true);
    if (!hasProperty(enableTooltipsPropertyId))
        setProperty(enableTooltipsPropertyId, true, true);
    setProperty(languagePropertyId, currentGlobalLanguage(), true);

    // Flags before registration, so a report arriving at once finds them.
    numFlaggedParameters = std::max(0, processor->getNumOfParameters());
    parameterPending = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(numFlaggedParameters));
    for (int i = 0; i < numFlaggedParameters; ++i)
        parameterPending[i].store(false, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> const lock(formatMutex);
        reportedInput = processor->inputFormat;
        reportedOutput = processor->outputFormat;
    }
    processor->addListener(&processorListener);

    availableLanguages.insert(UILanguage::English);
    availableLanguages.insert(UILanguage::German);

    // Reports from threads other than the message thread are picked up by this timer; the message thread's
    // own reports ask for an asynchronous update at once.
    startTimerHz(30);
}

ProcessorUI::~ProcessorUI()
{
    stopTimer();
    cancelPendingUpdate();
    preferencesPage.reset();
    // Returns only when no other thread is still inside one of our callbacks.
    processor->removeListener(&processorListener);
    fileChooser.reset();
    tooltipWindow.reset();
}

void ProcessorUI::setupAsPlugIn()
{
    plugInMode = true;
    if (getProperty<bool>(enableTooltipsPropertyId, true))
        tooltipWindow = std::make_unique<juce::TooltipWindow>(this, tooltipDelayMs);
    updateParameterControls();
}

double ProcessorUI::getCurrentSampleRate() const
{
    std::lock_guard<std::mutex> const lock(formatMutex);
    return reportedInput.sampleRate > 0.0 ? reportedInput.sampleRate : 48000.0;
}

void ProcessorUI::getCurrentFormats(AudioFormat& input, AudioFormat& output) const
{
    std::lock_guard<std::mutex> const lock(formatMutex);
    input = reportedInput;
    output = reportedOutput;
}

// ---- notifications ---------------------------------------------------------------------------------------

void ProcessorUI::parameterChanged(int parameterIndex, float, void* sender)
{
    // A change the editor made as sender needs no refresh: the control already shows it.
    if (sender == static_cast<void*>(this))
        return;
    if (parameterIndex >= 0 && parameterIndex < numFlaggedParameters)
        parameterPending[parameterIndex].store(true, std::memory_order_release);
    else
        allPending.store(true, std::memory_order_release);
    anyParameterPending.store(true, std::memory_order_release);
    requestUpdate();
}

void ProcessorUI::settingsChanged()
{
    allPending.store(true, std::memory_order_release);
    requestUpdate();
}

void ProcessorUI::formatChanged(AudioFormat const& input, AudioFormat const& output)
{
    {
        // setFormat runs off the audio thread; copying the formats there is fine.
        std::lock_guard<std::mutex> const lock(formatMutex);
        reportedInput = input;
        reportedOutput = output;
    }
    formatPending.store(true, std::memory_order_release);
    requestUpdate();
}

void ProcessorUI::requestUpdate()
{
    // Only the message thread posts; elsewhere (the audio thread among them) the timer finds the flags, so
    // a report there never allocates or locks.
    if (juce::MessageManager::existsAndIsCurrentThread())
        triggerAsyncUpdate();
}

void ProcessorUI::handleAsyncUpdate()
{
    handlePendingUpdates();
}

void ProcessorUI::timerCallback()
{
    handlePendingUpdates();
}

void ProcessorUI::handlePendingUpdates()
{
    bool const format = formatPending.exchange(false, std::memory_order_acq_rel);
    bool all = allPending.exchange(false, std::memory_order_acq_rel);
    if (anyParameterPending.exchange(false, std::memory_order_acq_rel))
    {
        for (int i = 0; i < numFlaggedParameters; ++i)
        {
            if (!parameterPending[i].exchange(false, std::memory_order_acq_rel) || all || format)
                continue;
            updateParameterControl(i, processor->getParameterValue(i));
        }
        parameterUpdatesFinished();
    }
    if (format)
        updateFormat();
    else if (all)
        updateParameterControls();
}

void ProcessorUI::updateParameterControl(int, float)
{
    updateParameterControls();
}

void ProcessorUI::updateFormat()
{
    updateParameterControls();
}

// ---- properties ------------------------------------------------------------------------------------------

void ProcessorUI::getPersistentProperties(std::list<std::tuple<int, std::string>>& properties)
{
    if (persistSize)
    {
        properties.emplace_back(widthPropertyId, "Width");
        properties.emplace_back(heightPropertyId, "Height");
    }
    properties.emplace_back(enableTooltipsPropertyId, "EnableTooltips");
}

void ProcessorUI::setWindowSizeFromProperty(int id)
{
    if (id == widthPropertyId)
        setSize(std::max(sizeConstrainer.getMinimumWidth(), getProperty<int>(id, getWidth())), getHeight());
    else
        setSize(getWidth(), std::max(sizeConstrainer.getMinimumHeight(), getProperty<int>(id, getHeight())));
}

void ProcessorUI::onPropertyChanged(int id, Variant const& value)
{
    if (id == widthPropertyId || id == heightPropertyId)
    {
        if (persistSize)
            setWindowSizeFromProperty(id);
        return;
    }
    if (id == enableTooltipsPropertyId)
    {
        if (!plugInMode)
            return;
        if (value.get<bool>())
            tooltipWindow = std::make_unique<juce::TooltipWindow>(this, tooltipDelayMs);
        else
            tooltipWindow.reset();
        return;
    }
    if (id == languagePropertyId)
    {
        auto const language = value.get<UILanguage>();
        if (language != currentGlobalLanguage())
            languageChosen(language);
        return;
    }
    if (id >= firstProcessorPropertyId)
        processor->setProperty(id, value, true);
}

void ProcessorUI::languageChosen(UILanguage language)
{
    juce::String text = juce::translate("The language will be changed when you restart #PLUGINNAME#.");
    text = text.replace("#PLUGINNAME#", getName());
    auto const options = juce::MessageBoxOptions()
                             .withIconType(juce::MessageBoxIconType::InfoIcon)
                             .withTitle(juce::translate("Language changed"))
                             .withMessage(text)
                             .withButton(juce::translate("OK"))
                             .withAssociatedComponent(this);
    // The running editor keeps its language; the choice is stored once the notice is closed.
    juce::AlertWindow::showAsync(options,
                                 [language](int)
                                 {
                                     duvo::editing::properties::getContainer()->setProperty(
                                         duvo::editing::properties::kLanguageProperty, language, true);
                                 });
}

// ---- layout and painting ---------------------------------------------------------------------------------

void ProcessorUI::resized()
{
    if (!initialSizeTaken)
    {
        sizeConstrainer.setMinimumSize(getWidth(), getHeight());
        initialSizeTaken = true;
    }
    if (preferencesPage != nullptr)
        preferencesPage->setBounds(0, headerHeight, getWidth(), std::max(0, getHeight() - headerHeight));
    setProperty(widthPropertyId, getWidth(), true);
    setProperty(heightPropertyId, getHeight(), true);
    resizeCorner->setBounds(getWidth() - 16, getHeight() - 16, 16, 16);
    // Subclasses add their panels after the corner; it stays on top of them so that all of it answers.
    resizeCorner->toFront(false);
}

void ProcessorUI::paint(juce::Graphics& g)
{
    paintBackground(g, getWidth(), getHeight());
}

void ProcessorUI::paintBackground(juce::Graphics& g, int width, int height)
{
    if (auto* theme = dynamic_cast<duvo::BaseTheme*>(&getLookAndFeel()))
        theme->paintBackground(g, width, height);
}

// ---- preferences page ----------------------------------------------------------------------------------

void ProcessorUI::getPreferencesProperties(std::list<std::shared_ptr<duvo::BasePropertyRepresentation>>& rows)
{
    if (!plugInMode)
        return;
    rows.push_back(std::make_shared<duvo::HeaderRepresentation>(
        juce::translate("User Interface Settings").toStdString()));

    std::vector<std::tuple<UILanguage, std::string>> languages;
    for (auto const& entry : languageEntries)
        if (availableLanguages.count(entry.language) != 0)
            languages.emplace_back(entry.language, duvo::localization::translate(entry.text));
    rows.push_back(std::make_shared<duvo::MultipleChoiceRepresentation<UILanguage>>(
        languagePropertyId, juce::translate("UI language").toStdString(), languages));

    if (showTooltipOption)
        rows.push_back(std::make_shared<duvo::MultipleChoiceRepresentation<bool>>(
            enableTooltipsPropertyId, juce::translate("Show tooltips").toStdString(),
            std::vector<std::tuple<bool, std::string>>{{false, duvo::localization::translate("No")},
                                                       {true, duvo::localization::translate("Yes")}}));
}

void ProcessorUI::showPreferences()
{
    auto* manager = getSettingsManager();
    if (manager == nullptr)
        return;

    std::list<std::shared_ptr<duvo::BasePropertyRepresentation>> rows;
    getPreferencesProperties(rows);
    manager->getPreferencesProperties(rows);

    // The page edits the editor's own container: the processor's values are mirrored into it first.
    std::list<std::tuple<int, std::string>> mirrored;
    manager->getPersistentProperties(mirrored);
    for (auto const& [id, key] : mirrored)
        if (processor->hasProperty(id))
            setProperty(id, processor->getVariant(id), true);

    if (rows.empty())
        return;

    if (preferencesPage == nullptr)
    {
        preferencesPage = std::make_unique<duvo::PropertyEditor>(juce::translate("Preferences"), this,
                                                                 duvo::PropertyEditor::Inline);
        addChildComponent(*preferencesPage);
        preferencesPage->setAutoResize(false);
        preferencesPage->setBounds(0, headerHeight, getWidth(), std::max(0, getHeight() - headerHeight));
    }
    else
    {
        preferencesPage->clearRepresentations();
    }
    preferencesPage->addRepresentations(rows);
    preferencesPage->setVisible(true);
    preferencesPage->toFront(false);
}

// ---- preset menu
// ---------------------------------------------------------------------------------------------

void ProcessorUI::updatePresetMenu()
{
    auto* manager = getSettingsManager();
    presetMenu.clear();
    if (manager == nullptr)
        return;
    manager->updatePresetTree();
    juce::ValueTree const tree = manager->getPresetTree();
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        juce::ValueTree const folder = tree.getChild(i);
        presetMenu.addSectionHeader(juce::translate(folder.getProperty("Name").toString()));
        loadPresetEntries(presetMenu, folder);
    }
    presetMenu.addSectionHeader(juce::translate("Import & export"));
    presetMenu.addItem(savePresetFileItemId, juce::translate("Save user preset file..."));
    presetMenu.addItem(loadPresetFileItemId, juce::translate("Load user preset file..."));
    presetMenu.addSeparator();
    presetMenu.addItem(copyToClipboardItemId, juce::translate("Copy to clipboard"));
    presetMenu.addItem(pasteFromClipboardItemId, juce::translate("Paste from clipboard"),
                       juce::SystemClipboard::getTextFromClipboard().isNotEmpty());
}

namespace
{

// Whether the preset of the flat-list index lies in the folder node or below it.
bool holdsPreset(juce::ValueTree const& node, int index)
{
    for (int i = 0; i < node.getNumChildren(); ++i)
    {
        juce::ValueTree const child = node.getChild(i);
        if (child.hasType("Preset") && static_cast<int>(child.getProperty("Index")) == index)
            return true;
        if (child.hasType("PresetFolder") && holdsPreset(child, index))
            return true;
    }
    return false;
}

} // namespace

void ProcessorUI::loadPresetEntries(juce::PopupMenu& menu, juce::ValueTree const& node)
{
    // The current preset is ticked, and so is every folder on the way to it.
    auto const* manager = getSettingsManager();
    int const current = manager != nullptr ? manager->getCurrentPresetIndex() : -1;
    for (int i = 0; i < node.getNumChildren(); ++i)
    {
        juce::ValueTree const child = node.getChild(i);
        if (child.hasType("PresetFolder"))
        {
            juce::PopupMenu subMenu;
            loadPresetEntries(subMenu, child);
            menu.addSubMenu(child.getProperty("Name").toString(), subMenu, true, nullptr,
                            current >= 0 && holdsPreset(child, current));
        }
        else if (child.hasType("Preset"))
        {
            int const index = child.getProperty("Index");
            menu.addItem(firstPresetItemId + index, child.getProperty("Name").toString(), true,
                         current >= 0 && index == current);
        }
    }
}

void ProcessorUI::showPresetMenu(juce::Component* target)
{
    updatePresetMenu();
    juce::Component::SafePointer<ProcessorUI> safeThis(this);
    auto options = juce::PopupMenu::Options();
    if (target != nullptr)
        options = options.withTargetComponent(target);
    presetMenu.showMenuAsync(options,
                             [safeThis](int result)
                             {
                                 if (auto* ui = safeThis.getComponent())
                                     ui->handlePresetMenuResult(result);
                             });
}

void ProcessorUI::handlePresetMenuResult(int itemId)
{
    switch (itemId)
    {
    case savePresetFileItemId:
        savePresetFile({});
        return;
    case loadPresetFileItemId:
        loadPresetFile({});
        return;
    case copyToClipboardItemId:
        copyPresetToClipboard();
        return;
    case pasteFromClipboardItemId:
        pastePresetFromClipboard();
        return;
    default:
        break;
    }
    if (itemId >= firstPresetItemId)
        if (auto* manager = getSettingsManager())
            manager->setCurrentPresetIndex(itemId - firstPresetItemId);
}

juce::String ProcessorUI::describeRefusal(juce::String const& text) const
{
    auto* manager = getSettingsManager();
    if (text.trim().isEmpty())
        return juce::translate("There is no preset text.");
    auto const root = duvo::ProcessorSettingsManager::parsePresetText(text);
    if (root == nullptr)
        return juce::translate("The text is not a preset: it is not well-formed XML, too large or carries a "
                               "document type declaration.");
    if (manager == nullptr || !manager->canLoadPresetXml(root.get()))
        return juce::translate("The preset does not belong to this plug-in.");
    return {};
}

bool ProcessorUI::applyPresetText(juce::String const& text, juce::File const& file)
{
    auto* manager = getSettingsManager();
    if (manager == nullptr)
        return false;
    juce::String const refusal = describeRefusal(text);
    if (refusal.isNotEmpty())
    {
        reportPresetProblem(refusal);
        return false;
    }
    auto const root = duvo::ProcessorSettingsManager::parsePresetText(text);
    // Checked as a whole above, so the snapshot is only taken for a load that goes through.
    manager->storeUndoState();
    if (!manager->loadPresetXml(root.get()))
    {
        reportPresetProblem(juce::translate("The preset could not be loaded; the settings are unchanged."));
        return false;
    }
    if (file != juce::File())
        manager->setCurrentPresetName(file.getFileNameWithoutExtension());
    updateParameterControls();
    return true;
}

bool ProcessorUI::loadPresetFile(juce::String const& path)
{
    auto* manager = getSettingsManager();
    if (manager == nullptr)
        return false;
    if (path.isEmpty())
    {
        fileChooser = std::make_unique<juce::FileChooser>(
            juce::translate("Please select the preset file you want to import..."),
            manager->getUserPresetDirectory(), "*.xml");
        juce::Component::SafePointer<ProcessorUI> safeThis(this);
        fileChooser->launchAsync(juce::FileBrowserComponent::openMode |
                                     juce::FileBrowserComponent::canSelectFiles,
                                 [safeThis](juce::FileChooser const& chooser)
                                 {
                                     auto* ui = safeThis.getComponent();
                                     juce::File const chosen = chooser.getResult();
                                     if (ui != nullptr && chosen != juce::File())
                                         ui->loadPresetFile(chosen.getFullPathName());
                                 });
        return false;
    }
    juce::File const file(path);
    if (!file.existsAsFile())
    {
        reportPresetProblem(juce::translate("The file does not exist: ") + path);
        return false;
    }
    if (file.getSize() > maxPresetFileBytes)
    {
        reportPresetProblem(juce::translate("The file is too large to be a preset: ") + path);
        return false;
    }
    return applyPresetText(file.loadFileAsString(), file);
}

bool ProcessorUI::savePresetFile(juce::String const& path)
{
    auto* manager = getSettingsManager();
    if (manager == nullptr)
        return false;
    if (path.isEmpty())
    {
        fileChooser = std::make_unique<juce::FileChooser>(
            juce::translate("Please choose a file name for the preset file you want to export..."),
            manager->getUserPresetDirectory(), "*.xml");
        juce::Component::SafePointer<ProcessorUI> safeThis(this);
        fileChooser->launchAsync(juce::FileBrowserComponent::saveMode |
                                     juce::FileBrowserComponent::canSelectFiles |
                                     juce::FileBrowserComponent::warnAboutOverwriting,
                                 [safeThis](juce::FileChooser const& chooser)
                                 {
                                     auto* ui = safeThis.getComponent();
                                     juce::File const chosen = chooser.getResult();
                                     if (ui != nullptr && chosen != juce::File())
                                         ui->savePresetFile(chosen.getFullPathName());
                                 });
        return false;
    }
    juce::File const file(path);
    if (!manager->exportToPresetFile(file, false))
    {
        reportPresetProblem(juce::translate("The preset file could not be written: ") + path);
        return false;
    }
    manager->setCurrentPresetName(file.getFileNameWithoutExtension());
    updateParameterControls();
    updatePresetMenu();
    return true;
}

bool ProcessorUI::copyPresetToClipboard()
{
    auto* manager = getSettingsManager();
    if (manager == nullptr)
        return false;
    auto const preset = manager->createPresetXml(manager->getCurrentPresetName());
    if (preset == nullptr)
        return false;
    juce::SystemClipboard::copyTextToClipboard(preset->toString(juce::XmlElement::TextFormat()));
    return true;
}

bool ProcessorUI::pastePresetFromClipboard()
{
    try
    {
        return applyPresetText(juce::SystemClipboard::getTextFromClipboard(), juce::File());
    }
    catch (std::exception const&)
    {
        reportPresetProblem(juce::translate("The preset could not be loaded; the settings are unchanged."));
        return false;
    }
}

void ProcessorUI::reportPresetProblem(juce::String const& message)
{
    auto const options = juce::MessageBoxOptions()
                             .withIconType(juce::MessageBoxIconType::WarningIcon)
                             .withTitle(juce::translate("Preset"))
                             .withMessage(message)
                             .withButton(juce::translate("OK"))
                             .withAssociatedComponent(this);
    juce::AlertWindow::showAsync(options, nullptr);
}

// ---- automation highlight ---------------------------------------------------------------------------------

int ProcessorUI::getControlParameterIndex(juce::Component* control)
{
    if (control == nullptr)
        return -1;
    int const count = processor->getNumOfParameters();
    juce::String const name = control->getName();
    for (int i = 0; i < count; ++i)
    {
        // An id without parameter has an empty name, which would claim every control.
        juce::String const parameterName(processor->getParameterDescription(i).name);
        if (parameterName.isNotEmpty() && name.startsWith(parameterName))
            return i;
    }
    return -1;
}

void ProcessorUI::setAutomationHighlight(int parameterIndex, bool on, juce::Colour const& colour)
{
    if (on)
        highlightColours[parameterIndex] = colour;
    else
        highlightColours.erase(parameterIndex);

    juce::String const parameterName(processor->getParameterDescription(parameterIndex).name);
    if (parameterName.isEmpty())
        return;
    auto& lookAndFeel = getLookAndFeel();
    auto colourFor = [&](int id) { return on ? colour : lookAndFeel.findColour(id); };
    for (auto* child : getChildren())
    {
        if (!child->getName().startsWith(parameterName))
            continue;
        if (auto* slider = dynamic_cast<juce::Slider*>(child))
        {
            slider->setColour(juce::Slider::rotarySliderFillColourId,
                              colourFor(juce::Slider::rotarySliderFillColourId));
        }
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*>(child))
        {
            toggle->setColour(juce::ToggleButton::textColourId, colourFor(juce::ToggleButton::textColourId));
        }
        else if (auto* button = dynamic_cast<juce::TextButton*>(child))
        {
            button->setColour(juce::TextButton::textColourOnId, colourFor(juce::TextButton::textColourOnId));
            button->setColour(juce::TextButton::textColourOffId,
                              colourFor(juce::TextButton::textColourOffId));
        }
    }
}

void ProcessorUI::refreshAutomationHighlighting()
{
    for (int i = 0; i < processor->getNumOfParameters(); ++i)
    {
        if (!processor->hasParameter(i))
            continue;
        auto const it = highlightColours.find(i);
        if (it != highlightColours.end())
            setAutomationHighlight(i, true, juce::Colour(it->second));
        else
            setAutomationHighlight(i, false, juce::Colour());
    }
}

} // namespace duvo::audio
