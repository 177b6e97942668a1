#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <tuple>
#include <vector>

namespace duvo
{

// The presets on disk: the factory and user folders, the preset tree for menus, the flat list for
// selection by index (entry 0 is the Reset entry, which is no file), and the host's program list, which
// is fixed at the host's first question and keeps its numbering while the tree is rebuilt.
//
// Threads: message thread. Allocation: everything here allocates.
class PresetLibrary
{
public:
    // One entry of the flat list: the name as shown and the full path of the preset file
    // (resetPresetPath for the Reset entry).
    struct PresetData
    {
        juce::String name;
        juce::String path;
    };

    // The path of the Reset entry, which is no file.
    static constexpr char const* resetPresetPath = "#RESET#";

    // Uses these folders from the next rebuild on.
    void setFolders(juce::File const& factoryFolder, juce::File const& userFolder);
    juce::File getFactoryFolder() const { return factoryFolder; }
    juce::File getUserFolder() const { return userFolder; }

    // Rebuilds the tree and the flat list from the two folders: the Reset entry, then the factory
    // presets (names translated), then the user presets, each folder's files before its sub-folders, in
    // case-insensitive path order; ".xml" files only, the extension in any case.
    void rebuild();
    juce::ValueTree getTree() const { return tree; }

    int size() const { return entries.size(); }
    // A copy of the entry; an empty entry outside the list.
    PresetData getEntry(int index) const { return entries[index]; }
    // Renames an entry; false (nothing changed) outside the list.
    bool rename(int index, juce::String const& name);
    int getResetIndex() const { return resetIndex; }
    // The first entry of the path or name; -1 when none has it.
    int findByPath(juce::String const& path) const;
    int findByName(juce::String const& name) const;
    // (name, path) of every entry whose name contains text (plain text, not a pattern), ignoring the case
    // of Latin, Greek and Cyrillic letters whatever the locale, in index order.
    void search(juce::String const& text, std::vector<std::tuple<juce::String, juce::String>>& results) const;

    // The host programs; the first of these calls fixes the list.
    int getNumOfHostPrograms();
    // A copy of the program; an empty entry outside the list.
    PresetData getHostProgram(int index);
    // Renames a program; false (nothing changed) outside the list.
    bool renameHostProgram(int index, juce::String const& name);
    // The first program of the path; -1 when none has it.
    int findHostProgramByPath(juce::String const& path);
    // The first program of the name, null when none has it. Does not fix the list: before the host's
    // first question there are no programs.
    PresetData const* findHostProgramByName(juce::String const& name) const;

private:
    void scanFolder(juce::File const& folder, juce::ValueTree& node, int& counter, bool translateNames);
    void addPresetFiles(juce::File const& folder, juce::ValueTree& node, int& counter, bool translateNames);
    void fixHostPrograms();

    juce::File factoryFolder;
    juce::File userFolder;
    juce::ValueTree tree;
    juce::Array<PresetData> entries;
    int resetIndex = 0;
    juce::Array<PresetData> hostPrograms;
    bool hostProgramsFixed = false;
};

} // namespace duvo
