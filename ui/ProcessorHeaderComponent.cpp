#include "ui/ProcessorHeaderComponent.h"

#include "core/BaseAudioProcessor.h"
#include "core/EditingCore.h"
#include "presets/LocalizationStartUp.h"
#include "ui/AboutDialog.h"
#include "ui/BaseTheme.h"
#include "ui/EmbeddedResources.h"
#include "ui/FontAwesome.h"
#include "ui/GuardedCall.h"
#include "ui/ProcessorUI.h"

#include <algorithm>
#include <functional>

#include <algorithm>
#include <list>
#include <string>

namespace duvo::audio
{

namespace
{

constexpr int trackNameProperty = BaseAudioProcessor::trackNamePropertyId;
constexpr int trackColourProperty = BaseAudioProcessor::trackColourPropertyId;
constexpr juce::uint32 shadowArgb = 0x32000000;

std::unique_ptr<juce::Drawable> loadDrawable(char const* data, int size)
{
    return juce::Drawable::createFromImageData(data, static_cast<std::size_t>(size));
}

std::unique_ptr<IconButton> makeIconButton(char const* name, juce::String const& tooltip, int edges)
{
    auto button = std::make_unique<IconButton>(name, juce::String());
    button->setTooltip(tooltip);
    button->setConnectedEdges(edges);
    return button;
}

// The first executable of that name on the PATH; an empty file when there is none.
juce::File findOnPath(juce::String const& program)
{
    auto const path = juce::SystemStats::getEnvironmentVariable("PATH", "/usr/local/bin:/usr/bin:/bin");
    for (auto const& folder : juce::StringArray::fromTokens(path, ":", ""))
    {
        if (folder.isEmpty() || !juce::File::isAbsolutePath(folder))
            continue;
        auto const candidate = juce::File(folder).getChildFile(program);
        if (candidate.existsAsFile())
            return candidate;
    }
    return {};
}

// The search text field: the keys that work the result list reach the header before the field's own caret
// and editing keys.
class SearchField : public juce::TextEditor
{
public:
    SearchField(std::function<bool(juce::KeyPress const&)> searchKeys)
        : juce::TextEditor("presetSearchField"), onSearchKey(std::move(searchKeys))
    {
    }
    bool keyPressed(juce::KeyPress const& key) override
    {
        if (onSearchKey && onSearchKey(key))
            return true;
        return juce::TextEditor::keyPressed(key);
    }

private:
    std::function<bool(juce::KeyPress const&)> onSearchKey;
};

} // namespace

char const* const ProcessorHeaderComponent::duvoDigital_svg = DuvoBinaryData::duvoDigital_svg;
int const ProcessorHeaderComponent::duvoDigital_svgSize = DuvoBinaryData::duvoDigital_svgSize;

ProcessorHeaderComponent::ProcessorHeaderComponent()
{
    using juce::Button;
    logoButton = std::make_unique<juce::DrawableButton>(juce::String(), juce::DrawableButton::ImageFitted);
    logoButton->setTooltip(juce::translate("Duvo Digital"));
    logoButton->addListener(this);
    if (auto logo = loadDrawable(duvoDigital_svg, duvoDigital_svgSize))
        logoButton->setImages(logo.get());
    logoButton->setWantsKeyboardFocus(false);
    addAndMakeVisible(*logoButton);

    undoButton = makeIconButton("undoButton", juce::translate("Undo last changes"), Button::ConnectedOnRight);
    undoButton->setIcon(loadDrawable(IconSet::Undo_svg, IconSet::Undo_svgSize));
    undoButton->setButtonText(juce::translate("<-"));
    redoButton = makeIconButton("redoButton", juce::translate("Redo changes"), Button::ConnectedOnLeft);
    redoButton->setIcon(loadDrawable(IconSet::Redo_svg, IconSet::Redo_svgSize));
    redoButton->setButtonText(juce::translate("->"));

    aSettingsButton =
        std::make_unique<juce::TextButton>("aSettingsButton", juce::translate("Load A settings"));
    aSettingsButton->setButtonText("A");
    aSettingsButton->setConnectedEdges(Button::ConnectedOnRight);
    aSettingsButton->setToggleState(true, juce::dontSendNotification);
    bSettingsButton =
        std::make_unique<juce::TextButton>("bSettingsButton", juce::translate("Load B settings"));
    bSettingsButton->setButtonText("B");
    bSettingsButton->setConnectedEdges(Button::ConnectedOnLeft);

    copyButton = makeIconButton("copyButton", juce::translate("Copy settings"),
                                Button::ConnectedOnLeft | Button::ConnectedOnRight);
    copyButton->setIconFromFontAwesome(FontAwesomeIcons::ARROW_RIGHT);
    menuButton = makeIconButton("menuButton", juce::translate("Display menu"), 0);
    menuButton->setIcon(loadDrawable(IconSet::Menu_svg, IconSet::Menu_svgSize));

    nextPresetButton =
        makeIconButton("nextPresetButton", juce::translate("Load next preset"), Button::ConnectedOnLeft);
    nextPresetButton->setIconFromFontAwesome(FontAwesomeIcons::CHEVRON_RIGHT);
    previousPresetButton = makeIconButton("previousPresetButton", juce::translate("Load previous preset"),
                                          Button::ConnectedOnRight);
    previousPresetButton->setIconFromFontAwesome(FontAwesomeIcons::CHEVRON_LEFT);
    searchPresetButton = makeIconButton("searchPresetButton", juce::translate("Search for presets"),
                                        Button::ConnectedOnLeft | Button::ConnectedOnRight);
    searchPresetButton->setIconFromFontAwesome(FontAwesomeIcons::SEARCH);

    currentPresetButton =
        std::make_unique<juce::TextButton>("currentPresetButton", juce::translate("Show available presets"));
    currentPresetButton->setButtonText(juce::translate("Reset"));
    currentPresetButton->setConnectedEdges(Button::ConnectedOnLeft | Button::ConnectedOnRight);

    juce::Button* const buttons[] = {undoButton.get(),         redoButton.get(),
                                     aSettingsButton.get(),    bSettingsButton.get(),
                                     copyButton.get(),         menuButton.get(),
                                     nextPresetButton.get(),   previousPresetButton.get(),
                                     searchPresetButton.get(), currentPresetButton.get()};
    for (juce::Button* button : buttons)
    {
        addAndMakeVisible(*button);
        button->addListener(this);
    }

    presetSearchField =
        std::make_unique<SearchField>([this](juce::KeyPress const& key) { return searchKeyPressed(key); });
    presetSearchField->setPasswordCharacter(0);
    addChildComponent(*presetSearchField);

    presetBoxIndent = 0;
    setSize(800, 200);
    presetsEnabled = true;
    setInterceptsMouseClicks(false, true);
}

ProcessorHeaderComponent::~ProcessorHeaderComponent()
{
    if (settingsManager != nullptr)
        settingsManager->removeListener(this);
    presetSearchField->removeListener(this);
    presetSearchResults.reset();
    if (viewerProcess != nullptr)
        viewerProcess->isRunning(); // collects a viewer launcher that has finished
}

void ProcessorHeaderComponent::attach(ProcessorUI* editor)
{
    if (settingsManager != nullptr)
        settingsManager->removeListener(this);
    ui = editor;
    processor = editor != nullptr ? editor->getProcessor() : nullptr;
    settingsManager = editor != nullptr ? editor->getSettingsManager() : nullptr;
    productName = processor != nullptr ? juce::translate(juce::String::fromUTF8(processor->getName().c_str()))
                                       : juce::String();
    if (settingsManager != nullptr)
    {
        currentPresetButton->setButtonText(settingsManager->getCurrentPresetName());
        settingsManager->addListener(this);
    }
    updateLayout();
}

void ProcessorHeaderComponent::enablePresets(bool enabled, int indent)
{
    presetsEnabled = enabled;
    presetBoxIndent = indent;
    juce::Button* const presetControls[] = {previousPresetButton.get(), nextPresetButton.get(),
                                            currentPresetButton.get(), searchPresetButton.get()};
    for (juce::Button* control : presetControls)
        control->setVisible(enabled);
}

int ProcessorHeaderComponent::getPresetBoxIndent() const
{
    return previousPresetButton->getX();
}

void ProcessorHeaderComponent::resized()
{
    int const w = getWidth();
    logoButton->setBounds(8, 0, 80, barHeight);
    undoButton->setBounds(w - 176, 8, 24, 24);
    redoButton->setBounds(w - 152, 8, 24, 24);
    aSettingsButton->setBounds(w - 120, 8, 24, 24);
    copyButton->setBounds(w - 96, 8, 24, 24);
    bSettingsButton->setBounds(w - 72, 8, 24, 24);
    menuButton->setBounds(w - 40, 8, 32, 24);
    searchPresetButton->setBounds(w - 240, 8, 24, 24);
    nextPresetButton->setBounds(w - 216, 8, 24, 24);
    updateLayout();
}

void ProcessorHeaderComponent::updateLayout()
{
    int const w = getWidth();
    int titleWidth = defaultTitleWidth;
    if (auto* theme = dynamic_cast<duvo::BaseTheme*>(&getLookAndFeel());
        theme != nullptr && processor != nullptr)
        titleWidth = static_cast<int>(theme->getTitleWidth(productName));
    int const left = std::max(presetBoxIndent + titleWidth, (w - 520) / 2);
    previousPresetButton->setBounds(left + 152, 8, 24, 24);
    currentPresetButton->setBounds(left + 176, 8, w - left - 416, 24);
    presetSearchField->setBounds(currentPresetButton->getBounds());
    if (presetSearchResults != nullptr)
    {
        auto const area = currentPresetButton->getBounds();
        auto const origin = getParentComponent() != nullptr ? getPosition() : juce::Point<int>();
        presetSearchResults->setBounds(origin.x + area.getX(), origin.y + 32, area.getWidth(), 240);
    }
}

// ---- painting ---------------------------------------------------------------------------------------------

void ProcessorHeaderComponent::paint(juce::Graphics& g)
{
    int const w = getWidth();
    float const middle = static_cast<float>(w / 2);
    g.setGradientFill(juce::ColourGradient(juce::Colour(shadowArgb), middle, static_cast<float>(barHeight),
                                           juce::Colours::transparentBlack, middle,
                                           static_cast<float>(barHeight + shadowHeight), false));
    g.fillRect(0, barHeight, w, shadowHeight);

    if (auto* theme = dynamic_cast<duvo::BaseTheme*>(&getLookAndFeel()))
    {
        // Typed reads with defaults: a value of another type under either id draws as no track information.
        juce::Colour trackColour = juce::Colours::transparentBlack;
        juce::String trackName;
        if (processor != nullptr)
        {
            trackColour = juce::Colour(processor->getProperty<unsigned int>(trackColourProperty, 0u));
            trackName =
                juce::String::fromUTF8(processor->getProperty<std::string>(trackNameProperty, {}).c_str());
        }
        theme->paintHeaderBackground(g, w, barHeight, previousPresetButton->getX() - 16, productName,
                                     trackName, trackColour);
    }
    else
    {
        g.setColour(juce::Colours::white);
        g.fillRect(0, 0, w, barHeight);
    }
}

// ---- buttons ----------------------------------------------------------------------------------------------

void ProcessorHeaderComponent::showSlot(bool aActive)
{
    aSettingsButton->setToggleState(aActive, juce::dontSendNotification);
    bSettingsButton->setToggleState(!aActive, juce::dontSendNotification);
    copyButton->setIconFromFontAwesome(aActive ? FontAwesomeIcons::ARROW_RIGHT
                                               : FontAwesomeIcons::ARROW_LEFT);
    copyButton->repaint();
}

void ProcessorHeaderComponent::buttonClicked(juce::Button* button)
{
    guardedCall("Header command",
                [this, button]
                {
                    if (button == logoButton.get())
                    {
                        openWithSystemViewer(vendorHomePage);
                        return;
                    }
                    if (button == menuButton.get())
                    {
                        showPlugInMenu();
                        return;
                    }
                    if (button == searchPresetButton.get())
                    {
                        toggleSearch();
                        return;
                    }
                    if (button == currentPresetButton.get())
                    {
                        if (ui != nullptr)
                            ui->showPresetMenu(currentPresetButton.get());
                        return;
                    }
                    if (settingsManager == nullptr)
                        return;
                    if (button == undoButton.get())
                        settingsManager->undo();
                    else if (button == redoButton.get())
                        settingsManager->redo();
                    else if (button == aSettingsButton.get() && bSettingsButton->getToggleState())
                    {
                        settingsManager->switchToAlternateSettings();
                        showSlot(true);
                    }
                    else if (button == bSettingsButton.get() && aSettingsButton->getToggleState())
                    {
                        settingsManager->switchToAlternateSettings();
                        showSlot(false);
                    }
                    else if (button == copyButton.get())
                        settingsManager->copyToAlternate();
                    else if (button == nextPresetButton.get())
                        settingsManager->selectNextPreset();
                    else if (button == previousPresetButton.get())
                        settingsManager->selectPreviousPreset();
                });
}

void ProcessorHeaderComponent::presetNameChanged(juce::String const& name)
{
    currentPresetButton->setButtonText(name);
}

void ProcessorHeaderComponent::onMenuCommand(int) {}

void ProcessorHeaderComponent::customMenuCommand(int) {}

// ---- preset search ----------------------------------------------------------------------------------------

juce::String ProcessorHeaderComponent::getNoMatchText()
{
    return juce::translate("No matching presets");
}

juce::Colour ProcessorHeaderComponent::listColour(int colourId) const
{
    // Dark defaults under a look-and-feel that defines neither colour: the rows write in white.
    auto const fallback =
        colourId == duvo::BaseTheme::highlightColourId ? juce::Colour(0xFFB0B0B0) : juce::Colour(0xFF303030);
    return duvo::BaseTheme::findColourOr(*this, colourId, fallback);
}

void ProcessorHeaderComponent::toggleSearch()
{
    if (isSearchOpen())
        closeSearch();
    else
        openSearch();
}

void ProcessorHeaderComponent::openSearch()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return; // the list hangs below the bar inside the editor; without one there is nowhere to show it
    presetSearchResults = std::make_unique<juce::ListBox>("presetSearchResults", this);
    presetSearchResults->setColour(juce::ListBox::backgroundColourId,
                                   listColour(duvo::BaseTheme::backgroundColourId));
    presetSearchResults->setMouseMoveSelectsRows(true);
    parent->addAndMakeVisible(*presetSearchResults);
    searchPresetButton->setToggleState(true, juce::dontSendNotification);
    presetSearchField->clear();
    presetSearchField->setVisible(true);
    presetSearchField->addListener(this);
    currentPresetButton->setVisible(false);
    updateLayout();
    // The list shows what the (empty) field finds rather than the results of an earlier search.
    refillSearchResults();
    if (presetSearchField->isShowing())
        presetSearchField->grabKeyboardFocus();
}

void ProcessorHeaderComponent::closeSearch()
{
    presetSearchResults.reset();
    searchPresetButton->setToggleState(false, juce::dontSendNotification);
    presetSearchField->setVisible(false);
    presetSearchField->removeListener(this);
    currentPresetButton->setVisible(presetsEnabled);
}

bool ProcessorHeaderComponent::searchKeyPressed(juce::KeyPress const& key)
{
    if (!isSearchOpen())
        return false;
    if (key == juce::KeyPress::escapeKey)
    {
        closeSearch();
        return true;
    }
    int const numResults = static_cast<int>(searchResults.size());
    int const selected = presetSearchResults != nullptr ? presetSearchResults->getSelectedRow() : -1;
    if (key == juce::KeyPress::returnKey)
    {
        // The highlighted result, else the first one; with no result the search stays open.
        int const row = selected >= 0 && selected < numResults ? selected : 0;
        if (numResults > 0)
            guardedCall("Preset search result", [this, row] { chooseSearchResult(row); });
        return true;
    }
    bool const down = key == juce::KeyPress::downKey;
    if (down || key == juce::KeyPress::upKey)
    {
        if (presetSearchResults != nullptr && numResults > 0)
        {
            int const row = selected < 0 ? (down ? 0 : numResults - 1)
                                         : std::clamp(selected + (down ? 1 : -1), 0, numResults - 1);
            presetSearchResults->selectRow(row);
        }
        return true;
    }
    return false;
}

void ProcessorHeaderComponent::refillSearchResults()
{
    searchResults.clear();
    if (settingsManager != nullptr)
        settingsManager->searchForPresets(presetSearchField->getText(), searchResults);
    if (presetSearchResults != nullptr)
    {
        presetSearchResults->updateContent();
        presetSearchResults->repaint();
    }
}

void ProcessorHeaderComponent::textEditorTextChanged(juce::TextEditor&)
{
    guardedCall("Preset search", [this] { refillSearchResults(); });
}

int ProcessorHeaderComponent::getNumRows()
{
    // A search without results shows one inert row that says so.
    if (searchResults.empty() && presetSearchField->getText().isNotEmpty())
        return 1;
    return static_cast<int>(searchResults.size());
}

void ProcessorHeaderComponent::paintListBoxItem(int row, juce::Graphics& g, int width, int height,
                                                bool selected)
{
    bool const isResult = row >= 0 && row < static_cast<int>(searchResults.size());
    bool const highlighted = selected && isResult;
    g.setColour(
        listColour(highlighted ? duvo::BaseTheme::highlightColourId : duvo::BaseTheme::backgroundColourId));
    g.fillRect(0, 0, width, height);
    juce::String text;
    if (isResult)
        text = std::get<0>(searchResults[static_cast<std::size_t>(row)]);
    else if (row == 0 && searchResults.empty())
        text = getNoMatchText();
    if (text.isEmpty())
        return;
    g.setColour(highlighted ? juce::Colours::black : juce::Colours::white.withAlpha(isResult ? 1.0f : 0.8f));
    g.setFont(juce::Font(static_cast<float>(height) * 0.7f));
    g.drawText(text, juce::Rectangle<int>(4, 0, std::max(0, width - 8), std::max(0, height)),
               juce::Justification::centredLeft, true);
}

void ProcessorHeaderComponent::listBoxItemClicked(int row, juce::MouseEvent const&)
{
    guardedCall("Preset search result", [this, row] { chooseSearchResult(row); });
}

void ProcessorHeaderComponent::chooseSearchResult(int row)
{
    if (row < 0 || row >= static_cast<int>(searchResults.size()))
        return; // the "no match" row and clicks below the rows load nothing
    auto const path = std::get<1>(searchResults[static_cast<std::size_t>(row)]);
    if (settingsManager != nullptr)
    {
        // A failed load leaves the settings as the load left them; the search closes all the same.
        if (path == duvo::ProcessorSettingsManager::resetPresetPath)
        {
            for (int index = 0; index < settingsManager->getNumOfPresets(); ++index)
                if (settingsManager->getPresetName(index) ==
                    std::get<0>(searchResults[static_cast<std::size_t>(row)]))
                {
                    settingsManager->setCurrentPresetIndex(index);
                    break;
                }
        }
        else if (juce::File::isAbsolutePath(path))
        {
            // Like a pick from the preset menu, the settings it replaces can be brought back with undo.
            settingsManager->storeUndoState();
            settingsManager->importFromPresetFile(juce::File(path), {}, true);
        }
    }
    closeSearch();
}

// ---- plug-in menu -----------------------------------------------------------------------------------------

void ProcessorHeaderComponent::updatePlugInMenu()
{
    plugInMenu.clear();
    plugInMenu.addItem(helpItemId, juce::translate("Help..."));
    std::list<std::shared_ptr<duvo::BasePropertyRepresentation>> editorRows;
    std::list<std::shared_ptr<duvo::BasePropertyRepresentation>> processorRows;
    if (ui != nullptr)
        ui->getPreferencesProperties(editorRows);
    if (settingsManager != nullptr)
        settingsManager->getPreferencesProperties(processorRows);
    if (!editorRows.empty() || !processorRows.empty())
        plugInMenu.addItem(preferencesItemId, juce::translate("Show Preferences..."));
    plugInMenu.addSeparator();
    plugInMenu.addItem(aboutItemId, juce::translate("About") + " " + productName + "...");
}

void ProcessorHeaderComponent::showPlugInMenu()
{
    updatePlugInMenu();
    juce::Component::SafePointer<ProcessorHeaderComponent> safeThis(this);
    plugInMenu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(menuButton.get()),
                             [safeThis](int result)
                             {
                                 if (auto* header = safeThis.getComponent())
                                     header->handlePlugInMenuResult(result);
                             });
}

void ProcessorHeaderComponent::handlePlugInMenuResult(int itemId)
{
    guardedCall("Plug-in menu command",
                [this, itemId]
                {
                    switch (itemId)
                    {
                    case aboutItemId:
                        showAboutDialog();
                        break;
                    case helpItemId:
                        showHelp();
                        break;
                    case preferencesItemId:
                        if (ui != nullptr)
                            ui->showPreferences();
                        break;
                    default:
                        customMenuCommand(itemId);
                        break;
                    }
                });
}

void ProcessorHeaderComponent::showAboutDialog()
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = juce::translate("About") + " " + productName;
    options.dialogBackgroundColour = juce::Colours::white;
    auto content = std::make_unique<duvo::AboutDialog>();
    content->setPlugInName(productName);
    options.content.setOwned(content.release());
    options.componentToCentreAround = getParentComponent() != nullptr ? getParentComponent() : this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    if (auto* window = options.launchAsync())
        window->setAlwaysOnTop(true);
}

// ---- help -------------------------------------------------------------------------------------------------

juce::File ProcessorHeaderComponent::getResourcesFolder() const
{
    return resourcesFolder != juce::File() ? resourcesFolder : duvo::LocalizationStartUp::getVendorFolder();
}

juce::File ProcessorHeaderComponent::getBundleHelpFile(juce::File const& folder,
                                                       juce::String const& languageCode)
{
    if (folder == juce::File())
        return {};
    return folder.getChildFile("Help").getChildFile(languageCode).getChildFile("index.html");
}

juce::File ProcessorHeaderComponent::getHelpFile(juce::String const& languageCode) const
{
    return getBundleHelpFile(getResourcesFolder(), languageCode);
}

juce::File ProcessorHeaderComponent::getProductHelpPage(juce::File const& indexFile,
                                                        juce::String const& processorName)
{
    auto const pageName = processorName.toLowerCase().removeCharacters(" :") + ".html";
    return indexFile.getSiblingFile(pageName);
}

bool ProcessorHeaderComponent::showHelp()
{
    auto const code = juce::String::fromUTF8(duvo::editing::properties::getLanguageCode().c_str());
    auto index = getHelpFile(code);
    if (!index.exists())
        index = getHelpFile("en");
    juce::String const name =
        processor != nullptr ? juce::String::fromUTF8(processor->getName().c_str()) : productName;
    auto const page = getProductHelpPage(index, name);
    if (index == juce::File() || !page.existsAsFile())
    {
        reportProblem(juce::translate("The help page is missing: ") +
                      (index == juce::File() ? juce::translate("the plug-in's folder is unknown")
                                             : page.getFullPathName()));
        return false;
    }
    return openWithSystemViewer(page.getFullPathName());
}

bool ProcessorHeaderComponent::openWithSystemViewer(juce::String const& target)
{
    auto const viewer = findOnPath("xdg-open");
    if (viewer == juce::File())
    {
        reportProblem(juce::translate("No program to open it was found (xdg-open is not installed): ") +
                      target);
        return false;
    }
    if (viewerProcess != nullptr)
        viewerProcess->isRunning(); // collects the previous launcher when it has finished
    viewerProcess = std::make_unique<juce::ChildProcess>();
    if (!viewerProcess->start(juce::StringArray{viewer.getFullPathName(), target}, 0))
    {
        reportProblem(juce::translate("The viewer could not be started for: ") + target);
        return false;
    }
    return true;
}

void ProcessorHeaderComponent::reportProblem(juce::String const& message)
{
    auto const options = juce::MessageBoxOptions()
                             .withIconType(juce::MessageBoxIconType::WarningIcon)
                             .withTitle(productName.isNotEmpty() ? productName : juce::translate("Help"))
                             .withMessage(message)
                             .withButton(juce::translate("OK"))
                             .withAssociatedComponent(this);
    juce::AlertWindow::showAsync(options, nullptr);
}

} // namespace duvo::audio
