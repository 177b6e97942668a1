#include "plugin/ProcessorSettingsManager.h"

#include "core/BaseCustomData.h"
#include "core/ProcessorDataElement.h"
#include "core/Utf8Text.h"
#include "plugin/XmlSafety.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace duvo
{

namespace
{

juce::String const presetTreeRootType{"Root"};
juce::String const presetFolderType{"PresetFolder"};
juce::String const presetType{"Preset"};
juce::Identifier const nameProperty{"Name"};
juce::Identifier const indexProperty{"Index"};

// Clears the processor's history-priming flag while a preset is applied and puts the previous value
// back on every way out, exceptions included.
class PrimingPause
{
public:
    explicit PrimingPause(duvo::audio::BaseAudioProcessor& p)
        : processor(p), previous(p.primeNewFilters.load())
    {
        processor.primeNewFilters = false;
    }
    ~PrimingPause() { processor.primeNewFilters = previous; }

    PrimingPause(PrimingPause const&) = delete;
    PrimingPause& operator=(PrimingPause const&) = delete;

private:
    duvo::audio::BaseAudioProcessor& processor;
    bool previous;
};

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

std::string_view trimmed(std::string_view text)
{
    auto const isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A whole decimal integer; nothing for any other text. Independent of the C locale.
std::optional<int> parseInteger(juce::String const& text)
{
    std::string const utf8 = text.toStdString();
    std::string_view const digits = trimmed(utf8);
    int value = 0;
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
        return std::nullopt;
    return value;
}

// A whole decimal number that is finite as a double; nothing for any other text ("nan", "inf", words,
// trailing junk, numbers beyond the double range). Finite values beyond the float range are held at its
// limits, so the parameter clamps them to its range. Independent of the C locale.
std::optional<double> parseFiniteNumber(juce::String const& text)
{
    std::string const utf8 = text.toStdString();
    std::string_view const number = trimmed(utf8);
    double value = 0.0;
    auto const [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size() || number.empty() ||
        !std::isfinite(value))
        return std::nullopt;
    double const limit = std::numeric_limits<float>::max();
    return std::clamp(value, -limit, limit);
}

// The shortest text that reads back to exactly this double, with a decimal point whatever the C++ or C
// locale says (the framework's own number-to-text conversion follows the global locale and would write a
// decimal comma under some user locales).
juce::String numberText(double value)
{
    std::array<char, 32> buffer{};
    auto const [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc())
        return "0";
    return juce::String(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

// The strict identifier text: 32 hexadecimal digits once the dashes are removed.
bool looksLikeIdentifier(juce::String const& text)
{
    juce::String const digits = text.removeCharacters("-");
    return digits.length() == 32 && digits.containsOnly("0123456789abcdefABCDEF");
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

} // namespace

ProcessorSettingsManager::ProcessorSettingsManager() = default;

ProcessorSettingsManager::~ProcessorSettingsManager() = default;

void ProcessorSettingsManager::getPreferencesProperties(
    std::list<std::shared_ptr<duvo::BasePropertyRepresentation>>&)
{
}

void ProcessorSettingsManager::getPersistentProperties(std::list<std::tuple<int, std::string>>&) {}

bool ProcessorSettingsManager::checkForLegacyPreset(juce::XmlElement const*)
{
    return false;
}

// ---- set-up
// ------------------------------------------------------------------------------------------------

void ProcessorSettingsManager::initializePresetHandling(duvo::audio::BaseAudioProcessor* managedProcessor)
{
    processor = managedProcessor;

    alternateSnapshot = makeSnapshot();

    compatibleProcessorIds.clear();
    compatibleProcessorIds.push_back(processor->getUniqueIdentifier());

    juce::String const productFolderName =
        juce::String::fromUTF8(processor->getName().c_str()).replace(":", " ");

    factoryPresetFolder = findFactoryPresetFolder(
        juce::File::getSpecialLocation(juce::File::currentApplicationFile), productFolderName);
    userPresetFolder =
        findUserPresetFolder(juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory),
                             vendorFolderName, productFolderName);
    // A folder that cannot be created simply lists no presets.
    (void)userPresetFolder.createDirectory();

    presetTree = juce::ValueTree(presetTreeRootType);
    updatePresetTree();

    currentPresetIndex = resetIndex;
    currentPresetName = presetList[resetIndex].name;
    currentPresetPath = resetPresetPath;
}

void ProcessorSettingsManager::addPresetCompatibleProcessorId(duvo::UUID const& id)
{
    compatibleProcessorIds.push_back(id);
}

void ProcessorSettingsManager::setPresetFolders(juce::File const& factoryFolder, juce::File const& userFolder)
{
    factoryPresetFolder = factoryFolder;
    userPresetFolder = userFolder;
    if (!presetTree.isValid())
        presetTree = juce::ValueTree(presetTreeRootType);
    updatePresetTree();
}

juce::File ProcessorSettingsManager::findFactoryPresetFolder(juce::File const& applicationFile,
                                                             juce::String const& productFolderName)
{
    juce::File bundle = applicationFile;
    for (juce::File f = applicationFile; f.getFullPathName().isNotEmpty(); f = f.getParentDirectory())
    {
        if (f.getFileName().endsWithIgnoreCase(".vst3"))
        {
            bundle = f;
            break;
        }
        if (f == f.getParentDirectory())
            break;
    }

    juce::File const presets =
        bundle.getChildFile("Contents").getChildFile("Resources").getChildFile("Presets");
    juce::File const productPresets = presets.getChildFile(productFolderName).getChildFile("Presets");
    return productPresets.isDirectory() ? productPresets : presets;
}

juce::File ProcessorSettingsManager::findUserPresetFolder(juce::File const& applicationDataFolder,
                                                          juce::String const& vendor,
                                                          juce::String const& productFolderName)
{
    return applicationDataFolder.getChildFile(vendor).getChildFile(productFolderName).getChildFile("Presets");
}

// ---- preset tree
// -------------------------------------------------------------------------------------------

void ProcessorSettingsManager::updatePresetTree()
{
    if (!presetTree.isValid())
        presetTree = juce::ValueTree(presetTreeRootType);

    presetTree.removeAllChildren(nullptr);
    presetList.clearQuick();
    presetList.minimiseStorageOverheads();

    juce::ValueTree factoryNode(presetFolderType);
    factoryNode.setProperty(nameProperty, juce::translate("Factory presets"), nullptr);
    presetTree.addChild(factoryNode, 0, nullptr);
    juce::ValueTree userNode(presetFolderType);
    userNode.setProperty(nameProperty, juce::translate("User presets"), nullptr);
    presetTree.addChild(userNode, 1, nullptr);

    juce::String const resetName = juce::translate("Reset");
    juce::ValueTree resetNode(presetType);
    resetNode.setProperty(nameProperty, resetName, nullptr);
    resetNode.setProperty(indexProperty, 0, nullptr);
    factoryNode.addChild(resetNode, 0, nullptr);
    presetList.add({resetName, resetPresetPath});
    resetIndex = 0;

    int counter = 1;
    scanFolder(factoryPresetFolder, factoryNode, counter, true);
    scanFolder(userPresetFolder, userNode, counter, false);

    // The current preset keeps its entry under the new numbering.
    if (currentPresetPath.isNotEmpty())
    {
        int const index = findPresetByPath(currentPresetPath);
        if (index >= 0)
            currentPresetIndex = index;
    }
}

void ProcessorSettingsManager::scanFolder(juce::File const& folder, juce::ValueTree& node, int& counter,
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

void ProcessorSettingsManager::addPresetFiles(juce::File const& folder, juce::ValueTree& node, int& counter,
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
        presetList.add({name, files[k].getFullPathName()});
        ++counter;
    }
}

juce::ValueTree ProcessorSettingsManager::getPresetTree() const
{
    return presetTree;
}

int ProcessorSettingsManager::getNumOfPresets() const
{
    return presetList.size();
}

juce::String ProcessorSettingsManager::getPresetName(int index) const
{
    if (index < 0 || index >= presetList.size())
        return {};
    return presetList.getReference(index).name;
}

void ProcessorSettingsManager::setPresetName(int index, juce::String const& name)
{
    if (index < 0 || index >= presetList.size())
        return;
    presetList.getReference(index).name = name;
    if (index == currentPresetIndex)
        currentPresetName = name;
}

int ProcessorSettingsManager::getCurrentPresetIndex() const
{
    return currentPresetIndex;
}

int ProcessorSettingsManager::findPresetByPath(juce::String const& path) const
{
    for (int i = 0; i < presetList.size(); ++i)
        if (presetList.getReference(i).path == path)
            return i;
    return -1;
}

// ---- selection
// ---------------------------------------------------------------------------------------------

bool ProcessorSettingsManager::setCurrentPresetIndex(int index)
{
    if (index < 0 || index >= presetList.size())
        return false;
    PresetData const entry = presetList[index];
    return selectPreset(entry, index);
}

bool ProcessorSettingsManager::selectPreset(PresetData const& entry, int index)
{
    // Taken now, kept only when the selection applies.
    auto const before = makeSnapshot();

    int const previousIndex = currentPresetIndex;
    juce::String const previousPath = currentPresetPath;
    currentPresetIndex = index;
    currentPresetPath = entry.path;

    if (entry.path == resetPresetPath)
    {
        resetToDefaultSettings();
        currentPresetName = entry.name;
        notifyPresetNameChanged();
        notifySettingsChanged();
    }
    else if (!importFromPresetFile(juce::File(entry.path), entry.name, true))
    {
        currentPresetIndex = previousIndex;
        currentPresetPath = previousPath;
        return false;
    }

    pushUndoStep(before);
    redoList.clear();
    return true;
}

void ProcessorSettingsManager::selectNextPreset()
{
    int const n = presetList.size();
    if (n < 1)
        return;
    setCurrentPresetIndex(((currentPresetIndex + 1) % n + n) % n);
}

void ProcessorSettingsManager::selectPreviousPreset()
{
    int const n = presetList.size();
    if (n < 1)
        return;
    setCurrentPresetIndex(((currentPresetIndex - 1) % n + n) % n);
}

juce::String ProcessorSettingsManager::getCurrentPresetName() const
{
    return currentPresetName;
}

void ProcessorSettingsManager::setCurrentPresetName(juce::String const& name)
{
    currentPresetName = name;
    notifyPresetNameChanged();
}

void ProcessorSettingsManager::restoreCurrentPresetName(juce::String const& name)
{
    currentPresetName = name;
    bool const currentHasName = currentPresetIndex >= 0 && currentPresetIndex < presetList.size() &&
                                presetList.getReference(currentPresetIndex).name == name &&
                                presetList.getReference(currentPresetIndex).path == currentPresetPath;
    if (!currentHasName)
    {
        currentPresetPath = {};
        for (int i = 0; i < presetList.size(); ++i)
            if (presetList.getReference(i).name == name)
            {
                currentPresetIndex = i;
                currentPresetPath = presetList.getReference(i).path;
                break;
            }
        if (currentPresetPath.isEmpty())
            for (auto const& program : hostPrograms)
                if (program.name == name)
                {
                    currentPresetPath = program.path;
                    break;
                }
    }
    notifyPresetNameChanged();
}

void ProcessorSettingsManager::resetToDefaultSettings()
{
    for (int id = 0; id < processor->getNumOfParameters(); ++id)
        if (processor->hasParameter(id) && ignoredParameters.count(id) == 0)
            processor->resetParameterValue(id);

    if (auto* custom = dynamic_cast<duvo::audio::BaseCustomData*>(processor))
        custom->setCustomData({});
}

void ProcessorSettingsManager::searchForPresets(
    juce::String const& text, std::vector<std::tuple<juce::String, juce::String>>& results) const
{
    results.clear();
    // Plain text, not a pattern; letters beyond ASCII match in either case too.
    juce::String const wanted = foldCase(text);
    for (PresetData const& entry : presetList)
        if (foldCase(entry.name).contains(wanted))
            results.emplace_back(entry.name, entry.path);
}

void ProcessorSettingsManager::setPresetParametersToIgnore(std::set<int> const& ids)
{
    ignoredParameters = ids;
}

juce::File ProcessorSettingsManager::getUserPresetDirectory() const
{
    return userPresetFolder;
}

juce::File ProcessorSettingsManager::getFactoryPresetDirectory() const
{
    return factoryPresetFolder;
}

void ProcessorSettingsManager::addListener(Listener* listener)
{
    listeners.push_back(listener);
}

void ProcessorSettingsManager::removeListener(Listener* listener)
{
    listeners.remove(listener);
}

void ProcessorSettingsManager::notifyPresetNameChanged()
{
    // A copy: a listener may remove itself while it is told.
    std::list<Listener*> const current = listeners;
    for (Listener* l : current)
        l->presetNameChanged(currentPresetName);
}

void ProcessorSettingsManager::notifySettingsChanged()
{
    for (auto* l : processor->getListeners())
        l->settingsChanged();
}

// ---- host programs
// -----------------------------------------------------------------------------------------

void ProcessorSettingsManager::fixHostPrograms()
{
    if (hostProgramsFixed)
        return;
    hostPrograms = presetList;
    hostProgramsFixed = true;
}

int ProcessorSettingsManager::getNumOfHostPrograms()
{
    fixHostPrograms();
    return hostPrograms.size();
}

juce::String ProcessorSettingsManager::getHostProgramName(int index)
{
    fixHostPrograms();
    if (index < 0 || index >= hostPrograms.size())
        return {};
    return hostPrograms.getReference(index).name;
}

void ProcessorSettingsManager::setHostProgramName(int index, juce::String const& name)
{
    fixHostPrograms();
    if (index < 0 || index >= hostPrograms.size())
        return;
    PresetData& program = hostPrograms.getReference(index);
    program.name = name;
    int const entry = findPresetByPath(program.path);
    if (entry >= 0)
        setPresetName(entry, name);
    else if (program.path == currentPresetPath)
        currentPresetName = name;
}

int ProcessorSettingsManager::getCurrentHostProgram()
{
    fixHostPrograms();
    for (int i = 0; i < hostPrograms.size(); ++i)
        if (hostPrograms.getReference(i).path == currentPresetPath)
            return i;
    return 0;
}

bool ProcessorSettingsManager::selectHostProgram(int index)
{
    fixHostPrograms();
    if (index < 0 || index >= hostPrograms.size())
        return false;
    PresetData const program = hostPrograms[index];
    int const entry = findPresetByPath(program.path);
    // A file that is no longer listed keeps an index outside the list until the next rebuild finds it.
    return selectPreset(program, entry >= 0 ? entry : presetList.size());
}

// ---- preset documents
// --------------------------------------------------------------------------------------

std::unique_ptr<juce::XmlElement> ProcessorSettingsManager::createPresetXml(juce::String const& presetName)
{
    auto preset = std::make_unique<juce::XmlElement>("Preset");
    auto settings = std::make_unique<juce::XmlElement>("ParameterSettings");

    for (int id = 0; id < processor->getNumOfParameters(); ++id)
    {
        if (!processor->hasParameter(id))
            continue;
        duvo::audio::ParameterDescription const description = processor->getParameterDescription(id);
        auto* parameter = settings->createNewChildElement("Parameter");
        parameter->setAttribute("id", id);
        parameter->setAttribute("unit", juce::String::fromUTF8(description.unit.c_str()));
        parameter->setAttribute("value", numberText(static_cast<double>(processor->getParameterValue(id))));
        parameter->setAttribute("name", juce::String::fromUTF8(description.name.c_str()));
    }

    auto* settingsElement = settings.release();
    preset->addChildElement(settingsElement);
    settingsElement->setAttribute("processor-id", juce::String(processor->getUniqueIdentifier().to_string()));
    if (presetName.isNotEmpty())
        settingsElement->setAttribute("preset-name", presetName);

    preset->addChildElement(createCustomDataElements().release());
    return preset;
}

std::unique_ptr<juce::XmlElement> ProcessorSettingsManager::createCustomDataElements()
{
    auto customData = std::make_unique<juce::XmlElement>("CustomData");
    auto* custom = dynamic_cast<duvo::audio::BaseCustomData*>(processor);
    if (custom == nullptr)
        return customData;

    std::vector<duvo::audio::ProcessorDataElement> elements;
    if (!custom->getCustomData(elements))
        return customData;

    for (auto const& element : elements)
    {
        juce::String const tag = juce::String::fromUTF8(element.name.c_str());
        // A name that cannot be an element tag would make the document unreadable.
        if (!juce::XmlElement::isValidXmlName(tag))
            continue;
        juce::MemoryBlock bytes;
        if (element.data && element.data->getLength() > 0)
            bytes.append(element.data->getDataPtr(), static_cast<std::size_t>(element.data->getLength()));
        customData->createNewChildElement(tag)->setAttribute("binaryData", bytes.toBase64Encoding());
    }
    return customData;
}

bool ProcessorSettingsManager::isCompatibleDocument(juce::XmlElement const& settings) const
{
    juce::String const idText = settings.getStringAttribute("processor-id");
    if (idText.isEmpty())
        return true;
    if (!looksLikeIdentifier(idText))
        return false;

    duvo::UUID id;
    try
    {
        id = duvo::UUID(idText.toStdString());
    }
    catch (std::invalid_argument const&)
    {
        return false;
    }
    catch (std::out_of_range const&)
    {
        return false;
    }
    return std::find(compatibleProcessorIds.begin(), compatibleProcessorIds.end(), id) !=
           compatibleProcessorIds.end();
}

bool ProcessorSettingsManager::canLoadPresetXml(juce::XmlElement const* preset) const
{
    if (preset == nullptr || processor == nullptr)
        return false;
    juce::XmlElement const* settings = preset->getChildByName("ParameterSettings");
    return settings != nullptr && isCompatibleDocument(*settings);
}

bool ProcessorSettingsManager::loadPresetXml(juce::XmlElement const* preset)
{
    // Refused documents change nothing: the check comes before the reset.
    if (!canLoadPresetXml(preset))
        return false;
    juce::XmlElement const* settings = preset->getChildByName("ParameterSettings");

    PrimingPause const pause(*processor);

    // What the load may change, put back when it fails halfway (a legacy preset that cannot be converted,
    // a processor or listener that throws).
    std::vector<float> valuesBefore;
    for (int id = 0; id < processor->getNumOfParameters(); ++id)
        valuesBefore.push_back(processor->hasParameter(id) ? processor->getParameterValue(id) : 0.0f);
    juce::String const nameBefore = currentPresetName;
    auto* custom = dynamic_cast<duvo::audio::BaseCustomData*>(processor);
    std::vector<duvo::audio::ProcessorDataElement> customBefore;
    if (custom != nullptr)
        custom->getCustomData(customBefore);

    try
    {
        applyPresetXml(*preset, *settings);
        return true;
    }
    catch (std::exception const&)
    {
        for (int id = 0; id < processor->getNumOfParameters() && id < static_cast<int>(valuesBefore.size());
             ++id)
            if (processor->hasParameter(id) &&
                processor->getParameterValue(id) != valuesBefore[static_cast<std::size_t>(id)])
                processor->setParameterValueAndNotifyAsGesture(id,
                                                               valuesBefore[static_cast<std::size_t>(id)]);
        if (custom != nullptr)
            custom->setCustomData(customBefore);
        if (currentPresetName != nameBefore)
            setCurrentPresetName(nameBefore);
        return false;
    }
}

void ProcessorSettingsManager::applyPresetXml(juce::XmlElement const& preset,
                                              juce::XmlElement const& settings)
{
    resetToDefaultSettings();

    if (checkForLegacyPreset(&preset))
    {
        notifySettingsChanged();
        return;
    }

    juce::String const name = settings.getStringAttribute("preset-name");
    if (name.isNotEmpty())
        setCurrentPresetName(name);

    for (auto* child : settings.getChildIterator())
    {
        std::optional<int> const id = child->hasAttribute("id")
                                          ? parseInteger(child->getStringAttribute("id"))
                                          : std::optional<int>(-1);
        if (!id || *id < 0 || ignoredParameters.count(*id) != 0 || !processor->hasParameter(*id))
            continue;
        std::optional<double> const value =
            child->hasAttribute("value") ? parseFiniteNumber(child->getStringAttribute("value")) : 0.0;
        if (!value)
            continue;
        processor->setParameterValueAndNotifyAsGesture(*id, static_cast<float>(*value));
    }

    if (juce::XmlElement const* customData = preset.getChildByName("CustomData"))
        loadCustomDataElements(customData);

    notifySettingsChanged();
}

void ProcessorSettingsManager::loadCustomDataElements(juce::XmlElement const* customData)
{
    auto* custom = dynamic_cast<duvo::audio::BaseCustomData*>(processor);
    if (custom == nullptr || customData == nullptr)
        return;

    std::vector<duvo::audio::ProcessorDataElement> elements;
    for (auto* child : customData->getChildIterator())
    {
        juce::MemoryBlock bytes;
        bytes.fromBase64Encoding(child->getStringAttribute("binaryData"));
        elements.emplace_back(child->getTagName().toStdString(), bytes.getData(),
                              static_cast<int>(bytes.getSize()));
    }
    custom->setCustomData(elements);
}

std::unique_ptr<juce::XmlElement> ProcessorSettingsManager::parsePresetText(juce::String const& text)
{
    // Size, document type declarations (entities that expand without bound) and nesting (the reader's
    // recursion) are checked first; the text alone is parsed, so no external entity is ever opened.
    return XmlSafety::parse(text, maxPresetDocumentBytes);
}

bool ProcessorSettingsManager::loadPresetText(juce::String const& text)
{
    try
    {
        auto const root = parsePresetText(text);
        return root != nullptr && loadPresetXml(root.get());
    }
    catch (std::exception const&)
    {
        return false;
    }
}

bool ProcessorSettingsManager::exportToPresetFile(juce::File const& file, bool withName)
{
    auto const preset = createPresetXml(withName ? currentPresetName : juce::String());
    bool const written = preset->writeTo(file, juce::XmlElement::TextFormat());
    if (written)
        currentPresetName = file.getFileNameWithoutExtension();
    return written;
}

bool ProcessorSettingsManager::importFromPresetFile(juce::File const& file, juce::String const& presetName,
                                                    bool takeName)
{
    try
    {
        if (!file.existsAsFile())
            return false;
        juce::FileInputStream in(file);
        if (!in.openedOk() || in.getTotalLength() > maxPresetDocumentBytes)
            return false;
        auto const root = parsePresetText(in.readEntireStreamAsString());
        if (root == nullptr)
            return false;

        bool const result = loadPresetXml(root.get());
        if (!result || !takeName)
            return result;

        currentPresetName = presetName.isNotEmpty() ? presetName : file.getFileNameWithoutExtension();
        notifyPresetNameChanged();
        return true;
    }
    catch (std::exception const&)
    {
        return false;
    }
}

// ---- snapshots
// ---------------------------------------------------------------------------------------------

std::shared_ptr<duvo::files::MemoryStream> ProcessorSettingsManager::makeSnapshot()
{
    auto stream = std::make_shared<duvo::files::MemoryStream>(1024);
    getState(stream);
    return stream;
}

bool ProcessorSettingsManager::getState(std::shared_ptr<duvo::files::MemoryStream> stream)
{
    stream->setPosition(0);
    // The processor writes its parameters and, when it carries any, its custom data.
    processor->saveState(stream);

    std::array<unsigned char, 8> marker{};
    for (std::size_t i = 0; i < marker.size(); ++i)
        marker[i] = static_cast<unsigned char>(snapshotMarker >> (8 * i));
    stream->write(marker.data(), static_cast<int>(marker.size()));

    juce::String const name = currentPresetName;
    auto const length = static_cast<std::uint32_t>(name.getNumBytesAsUTF8());
    std::array<unsigned char, 4> lengthBytes{};
    for (std::size_t i = 0; i < lengthBytes.size(); ++i)
        lengthBytes[i] = static_cast<unsigned char>(length >> (8 * i));
    stream->write(lengthBytes.data(), static_cast<int>(lengthBytes.size()));
    stream->write(name.toRawUTF8(), static_cast<int>(length));
    return true;
}

bool ProcessorSettingsManager::setState(std::shared_ptr<duvo::files::MemoryStream> stream)
{
    if (!stream || stream->getLength() < 16)
        return false;

    stream->setPosition(0);
    auto const before = currentValues();
    processor->loadState(stream);
    announceChangedValues(before);

    if (stream->getPosition() + 8 >= stream->getLength())
        return true;

    std::array<unsigned char, 8> marker{};
    stream->read(marker.data(), static_cast<int>(marker.size()));
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < marker.size(); ++i)
        value |= static_cast<std::uint64_t>(marker[i]) << (8 * i);
    if (value != snapshotMarker)
    {
        stream->setPosition(stream->getPosition() - 8);
        return true;
    }

    std::string name;
    try
    {
        name = stream->readString();
    }
    catch (std::length_error const&)
    {
        // A damaged name: the values are restored, the name stays.
        return true;
    }
    if (!Utf8Text::isWellFormed(name.data(), name.size()))
        return true; // the same for a name that is no UTF-8 text
    restoreCurrentPresetName(juce::String::fromUTF8(name.data(), static_cast<int>(name.size())));
    return true;
}

std::vector<float> ProcessorSettingsManager::currentValues() const
{
    std::vector<float> values(static_cast<std::size_t>(std::max(0, processor->getNumOfParameters())), 0.0f);
    for (std::size_t id = 0; id < values.size(); ++id)
        if (processor->hasParameter(static_cast<int>(id)))
            values[id] = processor->getParameterValue(static_cast<int>(id));
    return values;
}

void ProcessorSettingsManager::announceChangedValues(std::vector<float> const& before)
{
    auto const listeners = processor->getListeners();
    for (std::size_t k = 0; k < before.size(); ++k)
    {
        int const id = static_cast<int>(k);
        if (!processor->hasParameter(id))
            continue;
        float const value = processor->getParameterValue(id);
        if (value == before[k])
            continue;
        for (auto* listener : listeners)
            listener->parameterStartGesture(id);
        for (auto* listener : listeners)
            listener->parameterChanged(id, value, nullptr);
        for (auto* listener : listeners)
            listener->parameterEndGesture(id);
    }
}

void ProcessorSettingsManager::copyToAlternate()
{
    getState(alternateSnapshot);
}

void ProcessorSettingsManager::switchToAlternateSettings()
{
    auto current = makeSnapshot();
    setState(alternateSnapshot);
    alternateSnapshot = std::move(current);
}

void ProcessorSettingsManager::pushUndoStep(std::shared_ptr<duvo::files::MemoryStream> snapshot)
{
    undoList.push_back(std::move(snapshot));
    while (undoList.size() > maxUndoSteps)
        undoList.pop_front();
}

void ProcessorSettingsManager::storeUndoState()
{
    pushUndoStep(makeSnapshot());
    redoList.clear();
}

void ProcessorSettingsManager::undo()
{
    if (undoList.empty())
        return;
    redoList.push_back(makeSnapshot());
    setState(undoList.back());
    undoList.pop_back();
}

void ProcessorSettingsManager::redo()
{
    if (redoList.empty())
        return;
    pushUndoStep(makeSnapshot());
    setState(redoList.back());
    redoList.pop_back();
}

} // namespace duvo
