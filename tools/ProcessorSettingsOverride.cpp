#include "tools/ProcessorSettingsOverride.h"

namespace duvo::host
{

namespace
{

juce::PropertiesFile::Options propertiesOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "DovidevarImmersive2";
    options.filenameSuffix = "prop";
    options.folderName = "Duvo Digital";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    return options;
}

} // namespace

juce::File ProcessorSettingsOverride::getPropertiesFile()
{
    return propertiesOptions().getDefaultFile();
}

ProcessorSettingsOverride::ProcessorSettingsOverride(int latencySamples, int dryPanningMode)
    : file(getPropertiesFile()), existed(file.existsAsFile())
{
    if (existed)
        file.loadFileAsData(previousContent);

    juce::PropertiesFile properties(propertiesOptions());
    juce::XmlElement settings("PROCESSOR-SETTINGS");
    settings.createNewChildElement("Latency")->setAttribute("val", latencySamples);
    settings.createNewChildElement("DryStereoPanningMode")->setAttribute("val", dryPanningMode);
    properties.setValue("Dovidevar-Immersive-2-Processor-Settings", &settings);
    properties.saveIfNeeded();
}

ProcessorSettingsOverride::~ProcessorSettingsOverride()
{
    if (existed)
        file.replaceWithData(previousContent.getData(), previousContent.getSize());
    else
        file.deleteFile();
}

} // namespace duvo::host
