#pragma once

#include "presets/ProcessorSettingsManager.h"
#include "ui/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <tuple>
#include <vector>

namespace duvo::audio
{

class BaseAudioProcessor;
class ProcessorUI;

// The bar across the top of every product editor: a 40-px bar with a 6-px shadow below it (give it a height
// of 48). Left: the vendor logo and, painted by the theme, the product title with the host track's name and
// colour. Middle: the preset box (previous, current preset name, search, next). Right: undo and redo, A/B
// with the copy button, and the plug-in menu (help, preferences, About).
//
// Every action is delegated: presets, undo/redo and A/B to the processor's preset manager, the preset menu
// and the preferences page to the editor. The search swaps the preset name for a text field and hangs a
// result list below the bar, as a child of the header's parent (the editor), so the header must be a child
// of the editor before the search opens.
//
// Help pages live in the bundle's resources: <resources>/Help/<language>/index.html with the product's page
// beside it (the processor name in lower case without blanks and colons, ".html").
//
// Message thread only. Menus and dialogs are asynchronous.
class ProcessorHeaderComponent : public juce::Component,
                                 public juce::Button::Listener,
                                 public juce::TextEditor::Listener,
                                 public juce::ListBoxModel,
                                 public duvo::ProcessorSettingsManager::Listener
{
public:
    // Plug-in menu item ids.
    static constexpr int aboutItemId = 8193;
    static constexpr int helpItemId = 8194;
    static constexpr int preferencesItemId = 8196;

    static constexpr int barHeight = 40;
    static constexpr int shadowHeight = 6;
    // Title width used while no theme or no processor can measure the title.
    static constexpr int defaultTitleWidth = 120;
    static constexpr char const* vendorHomePage = "https://www.duvodigital.com";
    // The embedded vendor logo (an SVG document).
    static char const* const duvoDigital_svg;
    static int const duvoDigital_svgSize;

    ProcessorHeaderComponent();
    ~ProcessorHeaderComponent() override;
    ProcessorHeaderComponent(ProcessorHeaderComponent const&) = delete;
    ProcessorHeaderComponent& operator=(ProcessorHeaderComponent const&) = delete;

    // Binds the header to an editor and its preset manager (none: no preset box); may be called again.
    void attach(ProcessorUI* editor);
    // Shows or hides the preset box; the next resized() places it at least indent from the left.
    void enablePresets(bool enabled, int indent);
    // Left edge of the preset box (x of the previous-preset button).
    int getPresetBoxIndent() const;
    // Places the preset box (and the open search list).
    void updateLayout();

    // Empty hook for subclasses.
    virtual void onMenuCommand(int commandId);
    // Plug-in menu results the header does not handle (0 for a dismissed menu); no effect here.
    virtual void customMenuCommand(int commandId);

    void presetNameChanged(juce::String const& name) override;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked(int row, juce::MouseEvent const& event) override;
    void buttonClicked(juce::Button* button) override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // ---- preset search --------------------------------------------------------------------------------
    bool isSearchOpen() const { return searchPresetButton->getToggleState(); }
    // Opens the search when closed, closes it when open.
    void toggleSearch();
    // Loads the result of the row (as a click on it does) and closes the search.
    void chooseSearchResult(int row);
    // The keys of the open search, typed into its field: Return loads the highlighted result (else the
    // first), Escape closes the search, the up and down arrows move the highlight. Returns whether the key
    // was used.
    bool searchKeyPressed(juce::KeyPress const& key);
    std::vector<std::tuple<juce::String, juce::String>> const& getSearchResults() const
    {
        return searchResults;
    }
    // The text a search without results shows in its list.
    static juce::String getNoMatchText();

    // ---- plug-in menu, help, About ----------------------------------------------------------------------
    void updatePlugInMenu();
    juce::PopupMenu& getPlugInMenu() { return plugInMenu; }
    // Shows the plug-in menu at the menu button (asynchronously) and carries out the chosen item.
    void showPlugInMenu();
    // What the plug-in menu does with a chosen item id (0: dismissed).
    void handlePlugInMenuResult(int itemId);
    // Opens the About window (asynchronously; it stays on top and blocks the editor until closed).
    void showAboutDialog();
    // Opens the product's help page in the language of the editor, English when that language has none.
    // Return: whether a viewer was started; a missing page or viewer is reported to the user.
    bool showHelp();
    // The index page of the language (whether it exists is not checked).
    juce::File getHelpFile(juce::String const& languageCode) const;
    // <resources>/Help/<language>/index.html.
    static juce::File getBundleHelpFile(juce::File const& resourcesFolder, juce::String const& languageCode);
    // The product page next to an index page: the processor name in lower case without blanks and colons.
    static juce::File getProductHelpPage(juce::File const& indexFile, juce::String const& processorName);
    // The bundle resources the help pages are looked up in; the bundle's own unless set (tools, tests).
    void setResourcesFolder(juce::File const& folder) { resourcesFolder = folder; }
    juce::File getResourcesFolder() const;

    // ---- access for the editor and tests ----------------------------------------------------------------
    juce::String const& getProductName() const { return productName; }
    juce::DrawableButton& getLogoButton() { return *logoButton; }
    IconButton& getUndoButton() { return *undoButton; }
    IconButton& getRedoButton() { return *redoButton; }
    juce::TextButton& getASettingsButton() { return *aSettingsButton; }
    juce::TextButton& getBSettingsButton() { return *bSettingsButton; }
    IconButton& getCopyButton() { return *copyButton; }
    IconButton& getMenuButton() { return *menuButton; }
    IconButton& getNextPresetButton() { return *nextPresetButton; }
    IconButton& getPreviousPresetButton() { return *previousPresetButton; }
    IconButton& getSearchPresetButton() { return *searchPresetButton; }
    juce::TextButton& getCurrentPresetButton() { return *currentPresetButton; }
    juce::TextEditor& getPresetSearchField() { return *presetSearchField; }
    // The result list while the search is open, else null.
    juce::ListBox* getPresetSearchResults() const { return presetSearchResults.get(); }

protected:
    // Tells the user why a command failed (an asynchronous message box); tests replace it.
    virtual void reportProblem(juce::String const& message);
    // Hands a file path or web address to the desktop's default viewer (xdg-open as a child process, the
    // target as its own argument, no shell). False, after reporting why, when no viewer could be started.
    virtual bool openWithSystemViewer(juce::String const& target);

private:
    void openSearch();
    void closeSearch();
    void refillSearchResults();
    // A colour of the result list: the theme's, else a dark default.
    juce::Colour listColour(int colourId) const;
    void showSlot(bool aActive);

    ProcessorUI* ui = nullptr;
    BaseAudioProcessor* processor = nullptr;
    duvo::ProcessorSettingsManager* settingsManager = nullptr;
    juce::String productName;
    std::unique_ptr<juce::DrawableButton> logoButton;
    std::unique_ptr<IconButton> undoButton;
    std::unique_ptr<IconButton> redoButton;
    std::unique_ptr<juce::TextButton> aSettingsButton;
    std::unique_ptr<juce::TextButton> bSettingsButton;
    std::unique_ptr<IconButton> copyButton;
    std::unique_ptr<IconButton> menuButton;
    std::unique_ptr<IconButton> nextPresetButton;
    std::unique_ptr<IconButton> previousPresetButton;
    std::unique_ptr<IconButton> searchPresetButton;
    std::unique_ptr<juce::TextButton> currentPresetButton;
    std::unique_ptr<juce::TextEditor> presetSearchField;
    std::unique_ptr<juce::ListBox> presetSearchResults;
    std::vector<std::tuple<juce::String, juce::String>> searchResults;
    bool presetsEnabled = true;
    int presetBoxIndent = 0;
    juce::PopupMenu plugInMenu;

    juce::File resourcesFolder;
    std::unique_ptr<juce::ChildProcess> viewerProcess;
};

} // namespace duvo::audio
