#pragma once

#include "core/AudioFormat.h"
#include "core/BaseAudioProcessor.h"
#include "core/BasePropertyRepresentation.h"
#include "core/PropertyContainer.h"
#include "core/UILanguage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

namespace duvo
{
class ProcessorSettingsManager;
class PropertyEditor;
} // namespace duvo

namespace duvo::audio
{

// Base of every product editor: binds one editor component to one processor. It hears the processor on
// whatever thread the processor reports from and refreshes the subclass's controls on the message thread;
// it holds the editor's own settings (window size, tooltips, language) as a property container and
// forwards the processor's preference properties (ids from 8192 up) to the processor. It owns the resize
// corner, the preset menu with the preset file and clipboard commands, the inline preferences page, the
// tooltip window and the automation highlight.
//
// Threads: the Listener callbacks (parameterChanged, settingsChanged, formatChanged) may run on any thread,
// the host's audio thread included: they only set preallocated flags (no allocation, no lock) and, on the
// message thread, ask for an asynchronous update. Everything else runs on the message thread. Changes are
// coalesced: however many changes of one parameter arrive between two message-loop turns, its control is
// refreshed once, with the parameter's value at that moment.
class ProcessorUI : public juce::Component,
                    public duvo::PropertyContainer,
                    private juce::AsyncUpdater,
                    private juce::Timer
{
public:
    // Editor property ids (ids from 8192 up mirror the processor's preference properties).
    static constexpr int widthPropertyId = 4096;
    static constexpr int heightPropertyId = 4097;
    static constexpr int enableTooltipsPropertyId = 4098;
    static constexpr int languagePropertyId = 4099;
    static constexpr int firstProcessorPropertyId = 8192;

    // Preset menu item ids.
    static constexpr int savePresetFileItemId = 8208;
    static constexpr int loadPresetFileItemId = 8209;
    static constexpr int copyToClipboardItemId = 8210;
    static constexpr int pasteFromClipboardItemId = 8211;
    static constexpr int firstPresetItemId = 8448;

    static constexpr int headerHeight = 40;
    static constexpr int tooltipDelayMs = 700;

    // settingsManager: the processor's preset manager, null for a processor without preset handling; both
    // must outlive the editor.
    explicit ProcessorUI(BaseAudioProcessor* processor,
                         duvo::ProcessorSettingsManager* settingsManager = nullptr);
    ~ProcessorUI() override;

    ProcessorUI(ProcessorUI const&) = delete;
    ProcessorUI& operator=(ProcessorUI const&) = delete;

    // Switches into plug-in mode (called once by the editor bridge): tooltip window when enabled, then a
    // refresh of all controls. Rendering stays in software.
    void setupAsPlugIn();
    bool isPlugIn() const { return plugInMode; }

    BaseAudioProcessor* getProcessor() const { return processor; }
    // The processor's preset manager, or null.
    duvo::ProcessorSettingsManager* getSettingsManager() const { return settingsManager; }
    // The input sample rate of the latest format the processor reported, 48000 while it has none.
    double getCurrentSampleRate() const;
    // The latest formats the processor reported (message thread).
    void getCurrentFormats(AudioFormat& input, AudioFormat& output) const;

    // ---- what the processor reports (any thread) ---------------------------------------------------------
    // The processor reaches these through a listener member of the editor (see below), never through the
    // editor's own vtable, which changes while a subclass is being constructed or destroyed.
    void parameterChanged(int parameterIndex, float value, void* sender);
    void settingsChanged();
    void formatChanged(AudioFormat const& input, AudioFormat const& output);

    // ---- subclass interface (message thread) -----------------------------------------------------------
    // Refreshes every control from the processor.
    virtual void updateParameterControls() = 0;
    // Refreshes the control of one parameter; by default all controls.
    virtual void updateParameterControl(int parameterIndex, float value);
    // Called on the message thread after the processor reported a new format (read it with
    // getCurrentFormats); by default refreshes all controls.
    virtual void updateFormat();
    virtual void getPreferencesProperties(std::list<std::shared_ptr<duvo::BasePropertyRepresentation>>& rows);
    virtual void getPersistentProperties(std::list<std::tuple<int, std::string>>& properties);
    virtual int getControlParameterIndex(juce::Component* control);
    virtual void setAutomationHighlight(int parameterIndex, bool on, juce::Colour const& colour);
    virtual void paintBackground(juce::Graphics& g, int width, int height);

    // Runs every refresh that notifications have asked for so far (the asynchronous update does this;
    // tests and the bridge may call it to flush).
    void handlePendingUpdates();

    // ---- preferences page
    // ----------------------------------------------------------------------------------
    void showPreferences();
    // The preferences page once it was shown, else null.
    duvo::PropertyEditor* getPreferencesPage() const { return preferencesPage.get(); }

    // ---- preset menu and preset file commands ------------------------------------------------------------
    // Shows the preset menu at the target (asynchronously) and carries out the chosen item.
    void showPresetMenu(juce::Component* target);
    void updatePresetMenu();
    juce::PopupMenu& getPresetMenu() { return presetMenu; }
    void loadPresetEntries(juce::PopupMenu& menu, juce::ValueTree const& node);
    // What the menu does with a chosen item id (0: dismissed).
    void handlePresetMenuResult(int itemId);
    // Empty path: asks for a file (asynchronously). Return: whether a file was applied (false while a
    // chooser is open).
    bool loadPresetFile(juce::String const& path);
    bool savePresetFile(juce::String const& path);
    bool copyPresetToClipboard();
    bool pastePresetFromClipboard();
    // Applies preset text (from a file or the clipboard): checked as a whole first; only a document that
    // will load stores an undo snapshot and changes the settings. A refused one is reported and changes
    // nothing. fileName: the file the text came from, empty for the clipboard.
    bool applyPresetText(juce::String const& text, juce::File const& file);

    // ---- automation highlight ---------------------------------------------------------------------------
    void refreshAutomationHighlighting();
    std::map<int, juce::Colour> const& getHighlightColours() const { return highlightColours; }

    void resized() override;
    void paint(juce::Graphics& g) override;

    // Languages the preferences page offers.
    std::set<duvo::editing::UILanguage> availableLanguages;

protected:
    void onPropertyChanged(int id, Variant const& value) override;
    // Tells the user why a preset command failed (an asynchronous message box); tests replace it.
    virtual void reportPresetProblem(juce::String const& message);
    // Called once after every batch of updateParameterControl calls of one message-loop turn (before a
    // full refresh that the batch may be followed by); an editor that gathers single changes into one
    // refresh runs it here.
    virtual void parameterUpdatesFinished() {}

    bool persistSize = true;
    bool showTooltipOption = true;

private:
    // The processor listener of the editor: forwards to the editor's flag setters, which touch only atomics
    // (and the format copy under its own lock).
    class ProcessorListener : public BaseAudioProcessor::Listener
    {
    public:
        explicit ProcessorListener(ProcessorUI& owner) : ui(owner) {}
        void parameterChanged(int id, float value, void* sender) override
        {
            ui.parameterChanged(id, value, sender);
        }
        void settingsChanged() override { ui.settingsChanged(); }
        void formatChanged(AudioFormat const& input, AudioFormat const& output) override
        {
            ui.formatChanged(input, output);
        }

    private:
        ProcessorUI& ui;
    };

    void handleAsyncUpdate() override;
    void timerCallback() override;
    void requestUpdate();
    void setWindowSizeFromProperty(int id);
    void languageChosen(duvo::editing::UILanguage language);
    juce::String describeRefusal(juce::String const& text) const;

    bool initialSizeTaken = false;
    bool plugInMode = false;
    BaseAudioProcessor* processor;
    duvo::ProcessorSettingsManager* settingsManager;
    std::map<int, juce::Colour> highlightColours;
    juce::ComponentBoundsConstrainer sizeConstrainer;
    std::unique_ptr<juce::ResizableCornerComponent> resizeCorner;
    juce::PopupMenu presetMenu;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<duvo::PropertyEditor> preferencesPage;
    std::unique_ptr<juce::FileChooser> fileChooser;

    // Notification flags, one per parameter, set from any thread and taken on the message thread.
    int numFlaggedParameters = 0;
    std::unique_ptr<std::atomic<bool>[]> parameterPending;
    std::atomic<bool> anyParameterPending{false};
    std::atomic<bool> allPending{false};
    std::atomic<bool> formatPending{false};

    // The formats of the latest format report, copied on the reporting thread.
    mutable std::mutex formatMutex;
    AudioFormat reportedInput;
    AudioFormat reportedOutput;

    ProcessorListener processorListener{*this};
};

} // namespace duvo::audio
