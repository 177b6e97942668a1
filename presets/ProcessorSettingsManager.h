#pragma once

#include "core/BaseAudioProcessor.h"
#include "core/BasePropertyRepresentation.h"
#include "core/MemoryStream.h"
#include "core/UUID.h"
#include "presets/PresetDocumentCodec.h"
#include "presets/PresetLibrary.h"
#include "presets/SettingsHistory.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace duvo
{

// Preset handling for one processor: the current preset, its selection and loading, reset to defaults,
// the set of parameters that presets leave alone, file import and export. Its parts: the presets on disk
// and the host's program list (PresetLibrary), the preset XML format (PresetDocumentCodec) and the
// in-memory snapshots for A/B comparison and undo/redo (SettingsHistory).
//
// A processor owns its preset manager (or is one) and hands itself to it in initializePresetHandling; the
// plug-in frame and the editor are given the manager beside the processor.
//
// Preset documents: a document is refused before anything changes when it has no "ParameterSettings"
// element or when its "processor-id" is present but is not the identifier of a compatible processor.
// Text is refused before parsing when it is over maxPresetDocumentBytes, carries a DOCTYPE or nests deeper
// than XmlSafety::maxDepth.
//
// Threads: message thread (the host's program and state calls reach it on whatever non-audio thread
// the host uses for them). No locks; parameter values are atomics of the processor.
// Allocation: everything here allocates; nothing is meant for the audio thread.
class ProcessorSettingsManager
{
public:
    // One entry of the flat preset list: the name as shown and the full path of the preset file
    // (resetPresetPath for the Reset entry).
    using PresetData = PresetLibrary::PresetData;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetNameChanged(juce::String const& name) = 0;
    };

    // Written after the processor state in every snapshot.
    static constexpr std::uint64_t snapshotMarker = SettingsHistory::snapshotMarker;
    // Preset text above this size is refused unparsed.
    static constexpr std::int64_t maxPresetDocumentBytes = PresetDocumentCodec::maxDocumentBytes;
    // The path of the Reset entry, which is no file.
    static constexpr char const* resetPresetPath = PresetLibrary::resetPresetPath;

    ProcessorSettingsManager();
    virtual ~ProcessorSettingsManager();

    ProcessorSettingsManager(ProcessorSettingsManager const&) = delete;
    ProcessorSettingsManager& operator=(ProcessorSettingsManager const&) = delete;

    // Rows for the editor's preferences page; none here.
    virtual void getPreferencesProperties(std::list<std::shared_ptr<duvo::BasePropertyRepresentation>>& list);
    // (property id, key) of the processor properties kept in the properties file; none here.
    virtual void getPersistentProperties(std::list<std::tuple<int, std::string>>& list);
    // Converts a preset of an older product when it recognises one and returns true; false here. Called
    // only for documents of a compatible processor, after the parameters were reset. A std::exception from
    // it refuses the document: the load puts everything back and returns false.
    virtual bool checkForLegacyPreset(juce::XmlElement const* preset);

    // ---- set-up -------------------------------------------------------------------------------------------
    // Binds the processor, records the initial settings as the A/B alternate, finds (and creates) the
    // preset folders, builds the tree and makes the Reset entry current without loading anything.
    void initializePresetHandling(duvo::audio::BaseAudioProcessor* processor);
    void addPresetCompatibleProcessorId(duvo::UUID const& id);

    // Uses these folders from now on and rebuilds the tree (tools and tests; set-up finds the real ones).
    void setPresetFolders(juce::File const& factoryFolder, juce::File const& userFolder);

    // <bundle>/Contents/Resources/Presets/<product>/Presets/ when that folder exists, else
    // <bundle>/Contents/Resources/Presets/. The bundle is the nearest of applicationFile and its parents
    // whose name ends in ".vst3" (on Linux the application file is the binary inside the bundle);
    // without one, applicationFile itself.
    static juce::File findFactoryPresetFolder(juce::File const& applicationFile,
                                              juce::String const& productFolderName);
    // <applicationData>/<vendor>/<product>/Presets/.
    static juce::File findUserPresetFolder(juce::File const& applicationDataFolder,
                                           juce::String const& vendorFolderName,
                                           juce::String const& productFolderName);

    // ---- preset tree and selection ------------------------------------------------------------------------

    // Rebuilds the tree and the flat list from the two folders. The current preset keeps its entry when its
    // file is still listed (its index follows the new numbering).
    void updatePresetTree();
    juce::ValueTree getPresetTree() const;
    int getNumOfPresets() const;
    // Empty outside the list.
    juce::String getPresetName(int index) const;
    // Renames a flat entry (and the current name when it is the current entry); nothing outside the list.
    void setPresetName(int index, juce::String const& name);
    int getCurrentPresetIndex() const;
    // Loads the entry (the Reset entry resets to defaults) and makes it current. When it applies, the
    // settings before it are stored for undo; an index outside the list or an entry that does not load
    // changes nothing and returns false.
    bool setCurrentPresetIndex(int index);
    // The neighbouring entry, wrapping around.
    void selectNextPreset();
    void selectPreviousPreset();
    juce::String getCurrentPresetName() const;
    // Stores the name and tells every listener.
    void setCurrentPresetName(juce::String const& name);
    // A name restored with settings (a host state, a snapshot): stores it, makes the preset entry (and so
    // the host program) of that name current, or none when no entry has it, and tells every listener.
    void restoreCurrentPresetName(juce::String const& name);
    // Every parameter outside the ignore set goes to its default as a one-value gesture; custom data is
    // emptied. Sends no settingsChanged (callers do).
    void resetToDefaultSettings();
    // (name, path) of every entry whose name contains text (plain text, not a pattern), ignoring the case of
    // Latin, Greek and Cyrillic letters whatever the locale, in index order.
    void searchForPresets(juce::String const& text,
                          std::vector<std::tuple<juce::String, juce::String>>& results) const;
    // Parameter ids that preset loading and resetting leave untouched.
    void setPresetParametersToIgnore(std::set<int> const& ids);
    std::set<int> const& getPresetParametersToIgnore() const { return ignoredParameters; }
    juce::File getUserPresetDirectory() const;
    juce::File getFactoryPresetDirectory() const;
    // Appends (no duplicate check); removes every entry equal to it.
    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    // ---- host programs ------------------------------------------------------------------------------------

    // The host reads the program list once, so the list is fixed the first time one of these calls is made
    // and keeps its numbering while the preset tree is rebuilt and renumbered. A program number always
    // selects the preset the host shows under it (found again by its file); a number outside the list
    // changes nothing.
    int getNumOfHostPrograms();
    juce::String getHostProgramName(int index);
    // Renames the program and the preset entry of the same file.
    void setHostProgramName(int index, juce::String const& name);
    // The program of the current preset's file; 0 when the current preset is not among the programs.
    int getCurrentHostProgram();
    // Like setCurrentPresetIndex, for the program's preset.
    bool selectHostProgram(int index);

    // ---- preset documents and files -----------------------------------------------------------------------

    // The "Preset" document of the current settings; presetName is stored when not empty.
    std::unique_ptr<juce::XmlElement> createPresetXml(juce::String const& presetName);
    // The "CustomData" element (empty unless the processor carries custom data).
    std::unique_ptr<juce::XmlElement> createCustomDataElements();
    // Applies a preset document; false (and nothing changed) when it is refused. Values that are not
    // finite numbers are skipped. A load that fails halfway with an exception (a legacy preset that cannot be
    // converted, a throwing listener) puts the values, custom data and name back and returns false.
    bool loadPresetXml(juce::XmlElement const* preset);
    // Whether loadPresetXml would take the document (it has parameter settings of a compatible processor);
    // changes nothing.
    bool canLoadPresetXml(juce::XmlElement const* preset) const;
    void loadCustomDataElements(juce::XmlElement const* customData);
    // The document element of preset text; null for text over the size limit, text with a DOCTYPE, text
    // nested too deep or text that is not well-formed XML. External entities are never read.
    static std::unique_ptr<juce::XmlElement> parsePresetText(juce::String const& text);
    // parsePresetText, then loadPresetXml (the clipboard's paste).
    bool loadPresetText(juce::String const& text);
    // Writes the current settings (with the current name when withName); on success the file name without
    // extension becomes the current name, without telling the listeners.
    bool exportToPresetFile(juce::File const& file, bool withName);
    // Reads and applies a preset file; with takeName, on success the current name becomes presetName, or
    // the file name without extension when presetName is empty, and the listeners are told.
    bool importFromPresetFile(juce::File const& file, juce::String const& presetName, bool takeName);

    // ---- snapshots: A/B and undo/redo ---------------------------------------------------------------------

    // Writes the processor state, the marker and the current name into stream from position 0.
    bool getState(std::shared_ptr<duvo::files::MemoryStream> stream);
    // Restores values and, when the snapshot carries one, the name (telling the listeners). Every value that
    // changes is announced to the processor's listeners as a one-value gesture, so the host's view follows
    // undo, redo and A/B. False for streams under 16 bytes, which change nothing.
    bool setState(std::shared_ptr<duvo::files::MemoryStream> stream);
    void copyToAlternate();
    void switchToAlternateSettings();
    // Records the current settings for undo and empties the redo list.
    void storeUndoState();
    void undo();
    void redo();
    std::size_t getNumOfUndoSteps() const { return history.getNumOfUndoSteps(); }
    std::size_t getNumOfRedoSteps() const { return history.getNumOfRedoSteps(); }

private:
    std::shared_ptr<duvo::files::MemoryStream> makeSnapshot();
    // The processor's current values, index = id (0 where an id has no parameter).
    std::vector<float> currentValues() const;
    // Tells the processor's listeners of every value that differs from before, as a one-value gesture.
    void announceChangedValues(std::vector<float> const& before);
    bool selectPreset(PresetData const& entry, int index);
    // Reset, legacy conversion or the document's values, custom data, settingsChanged.
    void applyPresetXml(juce::XmlElement const& preset, juce::XmlElement const& settings);
    void notifyPresetNameChanged();
    void notifySettingsChanged();

    duvo::audio::BaseAudioProcessor* processor = nullptr;
    std::list<Listener*> listeners;
    PresetLibrary library;
    SettingsHistory history;
    std::list<duvo::UUID> compatibleProcessorIds;
    juce::String vendorFolderName{"Duvo Digital"};
    int currentPresetIndex = 0;
    juce::String currentPresetName;
    std::set<int> ignoredParameters;

    // The file of the current preset (resetPresetPath for Reset; empty when unknown).
    juce::String currentPresetPath;
};

} // namespace duvo
