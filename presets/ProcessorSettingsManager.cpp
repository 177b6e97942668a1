#include "presets/ProcessorSettingsManager.h"

#include "core/BaseCustomData.h"
#include "core/ProcessorDataElement.h"

#include <algorithm>
#include <exception>

namespace duvo
{

namespace
{

// A preset is applied as one settings change of the processor (its engine takes it whole), with the
// history-priming flag cleared meanwhile; both are undone on every way out, exceptions included.
class PresetApplication
{
public:
    explicit PresetApplication(duvo::audio::BaseAudioProcessor& p)
        : processor(p), change(p), previous(p.primeNewFilters.load())
    {
        processor.primeNewFilters = false;
    }
    ~PresetApplication() { processor.primeNewFilters = previous; }

    PresetApplication(PresetApplication const&) = delete;
    PresetApplication& operator=(PresetApplication const&) = delete;

private:
    duvo::audio::BaseAudioProcessor& processor;
    duvo::audio::BaseAudioProcessor::SettingsChange const change;
    bool previous;
};

} // namespace

ProcessorSettingsManager::ProcessorSettingsManager()
    : history([this] { return makeSnapshot(); },
              [this](SettingsHistory::Snapshot const& snapshot) { setState(snapshot); })
{
}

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

// ---- set-up -----------------------------------------------------------------------------------------------

void ProcessorSettingsManager::initializePresetHandling(duvo::audio::BaseAudioProcessor* managedProcessor)
{
    processor = managedProcessor;

    history.copyToAlternate();

    compatibleProcessorIds.clear();
    compatibleProcessorIds.push_back(processor->getUniqueIdentifier());

    juce::String const productFolderName =
        juce::String::fromUTF8(processor->getName().c_str()).replace(":", " ");

    juce::File const userFolder =
        findUserPresetFolder(juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory),
                             vendorFolderName, productFolderName);
    library.setFolders(
        findFactoryPresetFolder(juce::File::getSpecialLocation(juce::File::currentApplicationFile),
                                productFolderName),
        userFolder);
    // A folder that cannot be created simply lists no presets.
    (void)userFolder.createDirectory();

    updatePresetTree();

    currentPresetIndex = library.getResetIndex();
    currentPresetName = library.getEntry(currentPresetIndex).name;
    currentPresetPath = resetPresetPath;
}

void ProcessorSettingsManager::addPresetCompatibleProcessorId(duvo::UUID const& id)
{
    compatibleProcessorIds.push_back(id);
}

void ProcessorSettingsManager::setPresetFolders(juce::File const& factoryFolder, juce::File const& userFolder)
{
    library.setFolders(factoryFolder, userFolder);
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

// ---- preset tree ------------------------------------------------------------------------------------------

void ProcessorSettingsManager::updatePresetTree()
{
    library.rebuild();

    // The current preset keeps its entry under the new numbering.
    if (currentPresetPath.isNotEmpty())
    {
        int const index = library.findByPath(currentPresetPath);
        if (index >= 0)
            currentPresetIndex = index;
    }
}

juce::ValueTree ProcessorSettingsManager::getPresetTree() const
{
    return library.getTree();
}

int ProcessorSettingsManager::getNumOfPresets() const
{
    return library.size();
}

juce::String ProcessorSettingsManager::getPresetName(int index) const
{
    return library.getEntry(index).name;
}

void ProcessorSettingsManager::setPresetName(int index, juce::String const& name)
{
    if (library.rename(index, name) && index == currentPresetIndex)
        currentPresetName = name;
}

int ProcessorSettingsManager::getCurrentPresetIndex() const
{
    return currentPresetIndex;
}

// ---- selection --------------------------------------------------------------------------------------------

bool ProcessorSettingsManager::setCurrentPresetIndex(int index)
{
    if (index < 0 || index >= library.size())
        return false;
    return selectPreset(library.getEntry(index), index);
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
        {
            duvo::audio::BaseAudioProcessor::SettingsChange const change(*processor);
            resetToDefaultSettings();
        }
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

    history.storeUndoState(before);
    return true;
}

void ProcessorSettingsManager::selectNextPreset()
{
    int const n = library.size();
    if (n < 1)
        return;
    setCurrentPresetIndex(((currentPresetIndex + 1) % n + n) % n);
}

void ProcessorSettingsManager::selectPreviousPreset()
{
    int const n = library.size();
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
    bool const currentHasName = currentPresetIndex >= 0 && currentPresetIndex < library.size() &&
                                library.getEntry(currentPresetIndex).name == name &&
                                library.getEntry(currentPresetIndex).path == currentPresetPath;
    if (!currentHasName)
    {
        currentPresetPath = {};
        int const entry = library.findByName(name);
        if (entry >= 0)
        {
            currentPresetIndex = entry;
            currentPresetPath = library.getEntry(entry).path;
        }
        if (currentPresetPath.isEmpty())
            if (auto const* program = library.findHostProgramByName(name))
                currentPresetPath = program->path;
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
    library.search(text, results);
}

void ProcessorSettingsManager::setPresetParametersToIgnore(std::set<int> const& ids)
{
    ignoredParameters = ids;
}

juce::File ProcessorSettingsManager::getUserPresetDirectory() const
{
    return library.getUserFolder();
}

juce::File ProcessorSettingsManager::getFactoryPresetDirectory() const
{
    return library.getFactoryFolder();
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

// ---- host programs ----------------------------------------------------------------------------------------

int ProcessorSettingsManager::getNumOfHostPrograms()
{
    return library.getNumOfHostPrograms();
}

juce::String ProcessorSettingsManager::getHostProgramName(int index)
{
    return library.getHostProgram(index).name;
}

void ProcessorSettingsManager::setHostProgramName(int index, juce::String const& name)
{
    if (!library.renameHostProgram(index, name))
        return;
    juce::String const path = library.getHostProgram(index).path;
    int const entry = library.findByPath(path);
    if (entry >= 0)
        setPresetName(entry, name);
    else if (path == currentPresetPath)
        currentPresetName = name;
}

int ProcessorSettingsManager::getCurrentHostProgram()
{
    return std::max(library.findHostProgramByPath(currentPresetPath), 0);
}

bool ProcessorSettingsManager::selectHostProgram(int index)
{
    if (index < 0 || index >= library.getNumOfHostPrograms())
        return false;
    PresetData const program = library.getHostProgram(index);
    int const entry = library.findByPath(program.path);
    // A file that is no longer listed keeps an index outside the list until the next rebuild finds it.
    return selectPreset(program, entry >= 0 ? entry : library.size());
}

// ---- preset documents -------------------------------------------------------------------------------------

std::unique_ptr<juce::XmlElement> ProcessorSettingsManager::createPresetXml(juce::String const& presetName)
{
    return PresetDocumentCodec::createPresetXml(*processor, presetName);
}

std::unique_ptr<juce::XmlElement> ProcessorSettingsManager::createCustomDataElements()
{
    return PresetDocumentCodec::createCustomDataElements(*processor);
}

bool ProcessorSettingsManager::canLoadPresetXml(juce::XmlElement const* preset) const
{
    if (preset == nullptr || processor == nullptr)
        return false;
    juce::XmlElement const* settings = preset->getChildByName("ParameterSettings");
    return settings != nullptr && PresetDocumentCodec::isCompatible(*settings, compatibleProcessorIds);
}

bool ProcessorSettingsManager::loadPresetXml(juce::XmlElement const* preset)
{
    // Refused documents change nothing: the check comes before the reset.
    if (!canLoadPresetXml(preset))
        return false;
    juce::XmlElement const* settings = preset->getChildByName("ParameterSettings");

    PresetApplication const application(*processor);

    // What the load may change, put back when it fails halfway (a legacy preset that cannot be converted,
    // a processor or listener that throws).
    std::vector<float> const valuesBefore = currentValues();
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

    PresetDocumentCodec::applyParameterValues(settings, *processor, ignoredParameters);

    if (juce::XmlElement const* customData = preset.getChildByName("CustomData"))
        loadCustomDataElements(customData);

    notifySettingsChanged();
}

void ProcessorSettingsManager::loadCustomDataElements(juce::XmlElement const* customData)
{
    PresetDocumentCodec::loadCustomDataElements(*processor, customData);
}

std::unique_ptr<juce::XmlElement> ProcessorSettingsManager::parsePresetText(juce::String const& text)
{
    return PresetDocumentCodec::parse(text);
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

// ---- snapshots --------------------------------------------------------------------------------------------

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

    SettingsHistory::writeNameTrailer(*stream, currentPresetName);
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

    // A damaged name: the values are restored, the name stays.
    if (auto const name = SettingsHistory::readNameTrailer(*stream))
        restoreCurrentPresetName(*name);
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
    history.copyToAlternate();
}

void ProcessorSettingsManager::switchToAlternateSettings()
{
    history.switchToAlternateSettings();
}

void ProcessorSettingsManager::storeUndoState()
{
    history.storeUndoState();
}

void ProcessorSettingsManager::undo()
{
    history.undo();
}

void ProcessorSettingsManager::redo()
{
    history.redo();
}

} // namespace duvo
