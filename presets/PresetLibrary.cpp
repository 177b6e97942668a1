#include "presets/PresetLibrary.h"

#include <algorithm>

namespace duvo
{

namespace
{

juce::String const presetTreeRootType{"Root"};
juce::String const presetFolderType{"PresetFolder"};
juce::String const presetType{"Preset"};
juce::Identifier const nameProperty{"Name"};
juce::Identifier const indexProperty{"Index"};

// Case-insensitive path order (both characters folded to upper case), as on the file system the preset
// folders are designed for; names differing only in case keep a fixed order.
void sortByPathIgnoringCase(juce::Array<juce::File>& files)
{
    std::sort(files.begin(), files.end(),
              [](juce::File const& a, juce::File const& b)
              {
                  int const folded = a.getFullPathName().compareIgnoreCase(b.getFullPathName());
                  if (folded != 0)
                      return folded < 0;
                  return a.getFullPathName().compare(b.getFullPathName()) < 0;
              });
}

// Lower case for matching names, the same whatever the process's locale (the framework's lower-casing follows
// the C library's locale, which leaves every letter beyond ASCII alone in the "C" locale most hosts run in):
// ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic capitals map to their small letters; other characters
// stay as they are.
juce::juce_wchar foldCase(juce::juce_wchar c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    if (c < 0xC0)
        return c;
    if (c <= 0xDE)
        return c == 0xD7 ? c : c + 0x20;
    if (c >= 0x100 && c <= 0x137)
        return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) != 0 ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177)
        return c | 1;
    if (c == 0x178)
        return 0xFF;
    if ((c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

juce::String foldCase(juce::String const& text)
{
    juce::String folded;
    folded.preallocateBytes(text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        folded += juce::String::charToString(foldCase(p.getAndAdvance()));
    return folded;
}

// The first entry of the list whose field matches; -1 when none does.
template <typename Matches> int findEntry(juce::Array<PresetLibrary::PresetData> const& list, Matches matches)
{
    for (int i = 0; i < list.size(); ++i)
        if (matches(list.getReference(i)))
            return i;
    return -1;
}

} // namespace

void PresetLibrary::setFolders(juce::File const& factory, juce::File const& user)
{
    factoryFolder = factory;
    userFolder = user;
}

void PresetLibrary::rebuild()
{
    if (!tree.isValid())
        tree = juce::ValueTree(presetTreeRootType);

    tree.removeAllChildren(nullptr);
    entries.clearQuick();
    entries.minimiseStorageOverheads();

    juce::ValueTree factoryNode(presetFolderType);
    factoryNode.setProperty(nameProperty, juce::translate("Factory presets"), nullptr);
    tree.addChild(factoryNode, 0, nullptr);
    juce::ValueTree userNode(presetFolderType);
    userNode.setProperty(nameProperty, juce::translate("User presets"), nullptr);
    tree.addChild(userNode, 1, nullptr);

    juce::String const resetName = juce::translate("Reset");
    juce::ValueTree resetNode(presetType);
    resetNode.setProperty(nameProperty, resetName, nullptr);
    resetNode.setProperty(indexProperty, 0, nullptr);
    factoryNode.addChild(resetNode, 0, nullptr);
    entries.add({resetName, resetPresetPath});
    resetIndex = 0;

    int counter = 1;
    scanFolder(factoryFolder, factoryNode, counter, true);
    scanFolder(userFolder, userNode, counter, false);
}

void PresetLibrary::scanFolder(juce::File const& folder, juce::ValueTree& node, int& counter,
                               bool translateNames)
{
    if (!folder.isDirectory())
        return;

    juce::Array<juce::File> subFolders = folder.findChildFiles(juce::File::findDirectories, false, "*");
    sortByPathIgnoringCase(subFolders);

    addPresetFiles(folder, node, counter, translateNames);

    for (int k = 0; k < subFolders.size(); ++k)
    {
        juce::ValueTree subNode(presetFolderType);
        addPresetFiles(subFolders[k], subNode, counter, translateNames);
        juce::String const name = subFolders[k].getFileNameWithoutExtension();
        subNode.setProperty(nameProperty, translateNames ? juce::translate(name) : name, nullptr);
        node.addChild(subNode, k, nullptr);
    }
}

void PresetLibrary::addPresetFiles(juce::File const& folder, juce::ValueTree& node, int& counter,
                                   bool translateNames)
{
    // The extension is matched without regard to case on every platform.
    juce::Array<juce::File> files;
    for (juce::File const& f : folder.findChildFiles(juce::File::findFiles, false, "*"))
        if (f.getFileExtension().equalsIgnoreCase(".xml"))
            files.add(f);
    sortByPathIgnoringCase(files);

    for (int k = 0; k < files.size(); ++k)
    {
        juce::String const fileName = files[k].getFileNameWithoutExtension();
        juce::String const name = translateNames ? juce::translate(fileName) : fileName;
        juce::ValueTree presetNode(presetType);
        presetNode.setProperty(nameProperty, name, nullptr);
        presetNode.setProperty(indexProperty, counter, nullptr);
        node.addChild(presetNode, k, nullptr);
        entries.add({name, files[k].getFullPathName()});
        ++counter;
    }
}

bool PresetLibrary::rename(int index, juce::String const& name)
{
    if (index < 0 || index >= entries.size())
        return false;
    entries.getReference(index).name = name;
    return true;
}

int PresetLibrary::findByPath(juce::String const& path) const
{
    return findEntry(entries, [&path](PresetData const& entry) { return entry.path == path; });
}

int PresetLibrary::findByName(juce::String const& name) const
{
    return findEntry(entries, [&name](PresetData const& entry) { return entry.name == name; });
}

void PresetLibrary::search(juce::String const& text,
                           std::vector<std::tuple<juce::String, juce::String>>& results) const
{
    results.clear();
    // Plain text, not a pattern; letters beyond ASCII match in either case too.
    juce::String const wanted = foldCase(text);
    for (PresetData const& entry : entries)
        if (foldCase(entry.name).contains(wanted))
            results.emplace_back(entry.name, entry.path);
}

void PresetLibrary::fixHostPrograms()
{
    if (hostProgramsFixed)
        return;
    hostPrograms = entries;
    hostProgramsFixed = true;
}

int PresetLibrary::getNumOfHostPrograms()
{
    fixHostPrograms();
    return hostPrograms.size();
}

PresetLibrary::PresetData PresetLibrary::getHostProgram(int index)
{
    fixHostPrograms();
    return hostPrograms[index];
}

bool PresetLibrary::renameHostProgram(int index, juce::String const& name)
{
    fixHostPrograms();
    if (index < 0 || index >= hostPrograms.size())
        return false;
    hostPrograms.getReference(index).name = name;
    return true;
}

int PresetLibrary::findHostProgramByPath(juce::String const& path)
{
    fixHostPrograms();
    return findEntry(hostPrograms, [&path](PresetData const& entry) { return entry.path == path; });
}

PresetLibrary::PresetData const* PresetLibrary::findHostProgramByName(juce::String const& name) const
{
    int const index =
        findEntry(hostPrograms, [&name](PresetData const& entry) { return entry.name == name; });
    return index >= 0 ? &hostPrograms.getReference(index) : nullptr;
}

} // namespace duvo
