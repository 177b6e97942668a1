#include "presets/PersistentSettings.h"

#include "core/EditingCore.h"
#include "core/File.h"
#include "core/MultipleChoiceBase.h"
#include "presets/XmlSafety.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <vector>

namespace duvo
{

namespace
{

// The product's name and the code name its files are named after.
constexpr char const* productName = "Dovidevar Immersive 2";
constexpr char const* productCodeName = "VidozevozOzuduzoza2";

juce::String fromUtf8(std::string const& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

} // namespace

juce::String PersistentSettings::compactName(juce::String const& name)
{
    if (name == productName)
        return productCodeName;
    return name.removeCharacters(" :");
}

juce::String PersistentSettings::getFileStem(juce::String const& name, int majorVersion)
{
    juce::String stem = name;
    if (stem.isNotEmpty() && !juce::CharacterFunctions::isLetterOrDigit(stem.getLastCharacter()))
        stem << majorVersion;
    return compactName(stem);
}

juce::File PersistentSettings::getUserSettingsFolder()
{
    std::string const folder =
        duvo::files::File::getSystemFolder(duvo::files::File::UserApplicationSupport).getFullPath();
    if (!folder.empty())
        return juce::File(fromUtf8(folder));
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}

juce::File PersistentSettings::getPropertiesFileLocation(juce::String const& name, int majorVersion)
{
    return getUserSettingsFolder()
        .getChildFile(vendorFolderName)
        .getChildFile(getFileStem(name, majorVersion) + "." + fileSuffix);
}

juce::PropertiesFile::Options PersistentSettings::createOptions(juce::String const& name, int majorVersion)
{
    juce::PropertiesFile::Options options;
    options.applicationName = getFileStem(name, majorVersion);
    options.filenameSuffix = fileSuffix;
    options.folderName = vendorFolderName;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    return options;
}

juce::PropertiesFile* PersistentSettings::createPropertiesFile(juce::String const& name, int majorVersion)
{
    // The file is given explicitly: the framework's own choice on Linux would be a visible folder in the
    // home folder.
    juce::File const location = getPropertiesFileLocation(name, majorVersion);
    // The framework reads the file as it creates the object, and trusts it: the counts of its binary form
    // and the nesting of its XML. A file that is not XML text we could have written is moved aside (kept for
    // the user as <stem>.prop.damaged) and the settings start from their defaults.
    if (location.existsAsFile() && !XmlSafety::isSafeFile(location, maxFileBytes))
        location.moveFileTo(location.withFileExtension(juce::String(fileSuffix) + ".damaged"));
    return new juce::PropertiesFile(location, createOptions(name, majorVersion));
}

juce::String PersistentSettings::getProcessorSettingsKey(std::string const& processorName)
{
    return fromUtf8(processorName).replace(" ", "-") + "-Processor-Settings";
}

juce::String PersistentSettings::getUiSettingsKey(std::string const& processorName)
{
    return fromUtf8(processorName).replace(" ", "-") + "-Settings";
}

std::unique_ptr<juce::XmlElement> PersistentSettings::createGroupElement(juce::String const& tag,
                                                                         PropertyContainer const& container,
                                                                         PersistentList const& persistent)
{
    auto element = std::make_unique<juce::XmlElement>(tag);
    for (auto const& [id, persistentName] : persistent)
    {
        Variant const value = container.getVariant(id);
        if (value.isEmpty())
            continue;
        element->createNewChildElement(fromUtf8(persistentName))
            ->setAttribute(valueAttribute, fromUtf8(value.toString()));
    }
    return element;
}

void PersistentSettings::saveGroup(juce::PropertiesFile& file, juce::String const& key,
                                   juce::String const& tag, PropertyContainer const& container,
                                   PersistentList const& persistent, bool writeWhenEmpty)
{
    if (persistent.empty() && !writeWhenEmpty)
        return;
    auto const element = createGroupElement(tag, container, persistent);
    file.setValue(key, element.get());
}

void PersistentSettings::loadGroup(juce::PropertiesFile const& file, juce::String const& key,
                                   PropertyContainer& container, PersistentList const& persistent,
                                   Acceptance const& accept)
{
    std::map<juce::String, int> idsByName;
    for (auto const& [id, persistentName] : persistent)
        idsByName[fromUtf8(persistentName)] = id;

    auto const element = file.getXmlValue(key);
    if (element == nullptr)
        return;

    for (auto* child : element->getChildIterator())
    {
        auto const it = idsByName.find(child->getTagName());
        if (it == idsByName.end())
            continue; // a property of another version: dropped at the next save
        int const id = it->second;
        Variant const held = container.getVariant(id);
        if (held.isEmpty())
            continue;

        // The value goes back exactly as it was when the text is refused.
        std::vector<unsigned char> const previous = held.toBinary();
        try
        {
            held.fromString(child->getStringAttribute(valueAttribute).toStdString());
        }
        catch (std::exception const&)
        {
            continue; // a text that does not parse leaves the held value as it was
        }

        if (accept && !accept(container, id))
        {
            held.fromBinary(previous);
            continue;
        }
        try
        {
            container.notifyPropertyChange(id);
        }
        catch (std::exception const&)
        {
            held.fromBinary(previous);
        }
    }
}

PersistentSettings::Acceptance
PersistentSettings::acceptOfferedChoices(std::list<std::shared_ptr<BasePropertyRepresentation>> const& rows)
{
    // Shared by value: the check outlives the rows.
    std::map<int, std::pair<std::shared_ptr<MultipleChoiceBase const>, std::set<int>>> offered;
    for (auto const& row : rows)
    {
        auto const choice = std::dynamic_pointer_cast<MultipleChoiceBase const>(row);
        if (choice == nullptr)
            continue;
        std::set<int> ids;
        for (auto const& entry : choice->choices)
            ids.insert(std::get<0>(entry));
        offered[choice->propertyId] = {choice, std::move(ids)};
    }

    return [offered](PropertyContainer& container, int id)
    {
        auto const it = offered.find(id);
        if (it == offered.end())
            return true;
        auto const& [choice, ids] = it->second;
        return ids.count(choice->getChoiceId(&container)) != 0;
    };
}

void PersistentSettings::saveLanguage(juce::PropertiesFile& file)
{
    file.setValue(languageKey, fromUtf8(duvo::editing::properties::getLanguageCode()));
}

} // namespace duvo
