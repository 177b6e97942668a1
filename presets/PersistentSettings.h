#pragma once

#include "core/BasePropertyRepresentation.h"
#include "core/PropertyContainer.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <tuple>

namespace duvo
{

// The per-user properties file of a plug-in and the property groups kept in it.
//
// The file is "<settings folder>/Duvo Digital/<stem>.prop", where the settings folder is $XDG_CONFIG_HOME
// (when set to an absolute path) or ~/.config, and the stem is the plug-in name without blanks and colons.
// It holds the user-interface language under "UI-Language" and one XML element per property group (the
// processor's "PROCESSOR-SETTINGS", the editor's "UI-SETTINGS"): one child per persistent property, its tag
// the property's persistent name, its attribute "val" the value's text.
//
// Threads: message thread only (file system, the framework's timer-driven saving, property containers).
// Allocation: every call allocates.
class PersistentSettings
{
public:
    // (property id, persistent name) in the order the owner lists them.
    using PersistentList = std::list<std::tuple<int, std::string>>;
    // Asked after a stored text was parsed into the held value of the id (the container holds the new value
    // while it is asked): false puts the previous value back and tells nobody.
    using Acceptance = std::function<bool(PropertyContainer& container, int id)>;

    static constexpr char const* vendorFolderName = "Duvo Digital";
    static constexpr char const* fileSuffix = "prop";
    static constexpr char const* languageKey = "UI-Language";
    static constexpr char const* processorElementTag = "PROCESSOR-SETTINGS";
    static constexpr char const* uiElementTag = "UI-SETTINGS";
    static constexpr char const* valueAttribute = "val";
    // Far above any file of ours: a larger file is not read.
    static constexpr std::int64_t maxFileBytes = 1 << 20;

    // The name without blanks and colons; the product's own name gives its code name "VidozevozOzuduzoza2",
    // which its settings and translation files carry.
    static juce::String compactName(juce::String const& name);
    // The file stem: a name whose last character is not a letter or digit gets the major version appended,
    // then it is compacted ("Dovidevar Immersive 2" gives "VidozevozOzuduzoza2", "Echo (beta)" with major
    // version 3 gives "Echo(beta)3").
    static juce::String getFileStem(juce::String const& name, int majorVersion);

    // $XDG_CONFIG_HOME when it is an absolute path, otherwise ~/.config.
    static juce::File getUserSettingsFolder();
    // <settings folder>/Duvo Digital/<stem>.prop.
    static juce::File getPropertiesFileLocation(juce::String const& name, int majorVersion);
    // XML storage, saved 3000 ms after a change, case-sensitive keys, no inter-process lock.
    static juce::PropertiesFile::Options createOptions(juce::String const& name, int majorVersion);
    // A new properties file (owned by the caller) at getPropertiesFileLocation; reads it when it exists. A
    // file that is not safe XML text (XmlSafety::isSafeFile, at most maxFileBytes) is first renamed to
    // <stem>.prop.damaged, so the settings start from their defaults.
    static juce::PropertiesFile* createPropertiesFile(juce::String const& name, int majorVersion);

    // "<processor name with - for every blank>-Processor-Settings" and "...-Settings".
    static juce::String getProcessorSettingsKey(std::string const& processorName);
    static juce::String getUiSettingsKey(std::string const& processorName);

    // The group element: one child per listed id the container holds a value for, in list order.
    static std::unique_ptr<juce::XmlElement> createGroupElement(juce::String const& tag,
                                                                PropertyContainer const& container,
                                                                PersistentList const& persistent);
    // Stores the group element under the key (the framework writes the file later). With an empty list
    // nothing is stored unless writeWhenEmpty.
    static void saveGroup(juce::PropertiesFile& file, juce::String const& key, juce::String const& tag,
                          PropertyContainer const& container, PersistentList const& persistent,
                          bool writeWhenEmpty);
    // Reads the element stored under the key (none, or not XML: nothing happens). Each child whose tag is a
    // listed name (a name listed twice: the later id) and whose id the container holds gets its "val" text
    // parsed into the held value in place, and the container tells its owner and listeners. A text that
    // does not parse, a value the acceptance refuses and a value the owner refuses by throwing keep the
    // previous value; the other children still load.
    static void loadGroup(juce::PropertiesFile const& file, juce::String const& key,
                          PropertyContainer& container, PersistentList const& persistent,
                          Acceptance const& accept = {});

    // Accepts for an id that one of the rows offers as a drop-down list only a value that is one of its
    // choices; values of other ids are all accepted.
    static Acceptance
    acceptOfferedChoices(std::list<std::shared_ptr<BasePropertyRepresentation>> const& rows);

    // "UI-Language" := the code of the global editing language.
    static void saveLanguage(juce::PropertiesFile& file);
};

} // namespace duvo
