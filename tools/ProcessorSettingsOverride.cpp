#include "tools/ProcessorSettingsOverride.h"

#include "presets/PersistentSettings.h"

namespace duvo::host
{

namespace
{

constexpr char const* productName = "Dovidevar Immersive 2";
constexpr int majorVersion = 2;

} // namespace

juce::File ProcessorSettingsOverride::getPropertiesFile()
{
    return duvo::PersistentSettings::getPropertiesFileLocation(productName, majorVersion);
}

ProcessorSettingsOverride::ProcessorSettingsOverride(int latencySamples, int dryPanningMode)
    : file(getPropertiesFile()), existed(file.existsAsFile())
{
    if (existed)
        file.loadFileAsData(previousContent);

    std::unique_ptr<juce::PropertiesFile> properties(
        duvo::PersistentSettings::createPropertiesFile(productName, majorVersion));
    juce::XmlElement settings(duvo::PersistentSettings::processorElementTag);
    settings.createNewChildElement("Latency")->setAttribute("val", latencySamples);
    settings.createNewChildElement("DryStereoPanningMode")->setAttribute("val", dryPanningMode);
    properties->setValue(duvo::PersistentSettings::getProcessorSettingsKey(productName), &settings);
    properties->saveIfNeeded();
}

ProcessorSettingsOverride::~ProcessorSettingsOverride()
{
    if (existed)
        file.replaceWithData(previousContent.getData(), previousContent.getSize());
    else
        file.deleteFile();
}

} // namespace duvo::host
