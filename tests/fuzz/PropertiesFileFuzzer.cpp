// The per-user properties file: read by the framework's properties-file reader when an instance is created,
// then the instance takes its user-interface language and its persistent processor settings from it.

#include "presets/LocalizationStartUp.h"
#include "presets/PersistentSettings.h"
#include "tests/fuzz/FuzzChecks.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>

namespace
{

using duvo::PersistentSettings;
using duvo::audio::VidozevozOzuduzozaProcessor;

constexpr char const* productName = "Dovidevar Immersive 2";
constexpr int majorVersion = 2;

// What the wrapper does when it is created: only values the preferences page offers are taken.
void loadProcessorSettings(juce::PropertiesFile const& file, VidozevozOzuduzozaProcessor& p)
{
    PersistentSettings::PersistentList persistent;
    p.getPersistentProperties(persistent);
    std::list<std::shared_ptr<duvo::BasePropertyRepresentation>> rows;
    p.getPreferencesProperties(rows);
    PersistentSettings::loadGroup(file, PersistentSettings::getProcessorSettingsKey(p.getName()), p,
                                  persistent, PersistentSettings::acceptOfferedChoices(rows));
}

std::string propertyText(VidozevozOzuduzozaProcessor const& p, int id)
{
    return p.getVariant(id).toString();
}

// One input, on the shared product processor.
int fuzzPropertiesFile(VidozevozOzuduzozaProcessor& p, std::uint8_t const* data, std::size_t size)
{
    using namespace duvo::fuzz;
    p.setProperty(VidozevozOzuduzozaProcessor::latencyPropertyId, 0, true);
    p.setProperty(VidozevozOzuduzozaProcessor::dryPanningPropertyId, 0, true);
    auto const values = valueBits(p);

    static juce::File const location = []
    {
        juce::File const file = PersistentSettings::getPropertiesFileLocation(productName, majorVersion);
        file.getParentDirectory().createDirectory();
        return file;
    }();
    overwriteFile(location, data, size);
    {
        std::unique_ptr<juce::PropertiesFile> file(
            PersistentSettings::createPropertiesFile(productName, majorVersion));
        check(file != nullptr, "no properties file");

        juce::String const language = duvo::LocalizationStartUp::chooseLanguage(file.get(), "en");
        check(duvo::LocalizationStartUp::isLanguageCode(language), "the chosen language is no language code");

        loadProcessorSettings(*file, p);
        static std::set<std::string> const latencies{"0", "512", "1024", "2048"};
        static std::set<std::string> const panningModes{"0", "1"};
        check(latencies.count(propertyText(p, VidozevozOzuduzozaProcessor::latencyPropertyId)) == 1,
              "a latency the preferences do not offer");
        check(panningModes.count(propertyText(p, VidozevozOzuduzozaProcessor::dryPanningPropertyId)) == 1,
              "a dry panning mode the preferences do not offer");
        check(valueBits(p) == values, "the properties file changed a parameter");

        // What the instance writes back is read the same way next time.
        PersistentSettings::PersistentList persistent;
        p.getPersistentProperties(persistent);
        PersistentSettings::saveGroup(*file, PersistentSettings::getProcessorSettingsKey(p.getName()),
                                      PersistentSettings::processorElementTag, p, persistent, false);
        check(file->saveIfNeeded(), "the properties file could not be written");
    }

    std::string const latency = propertyText(p, VidozevozOzuduzozaProcessor::latencyPropertyId);
    std::string const panning = propertyText(p, VidozevozOzuduzozaProcessor::dryPanningPropertyId);
    p.setProperty(VidozevozOzuduzozaProcessor::latencyPropertyId, 0, true);
    p.setProperty(VidozevozOzuduzozaProcessor::dryPanningPropertyId, 0, true);
    std::unique_ptr<juce::PropertiesFile> reread(
        PersistentSettings::createPropertiesFile(productName, majorVersion));
    loadProcessorSettings(*reread, p);
    check(propertyText(p, VidozevozOzuduzozaProcessor::latencyPropertyId) == latency,
          "latency does not load back");
    check(propertyText(p, VidozevozOzuduzozaProcessor::dryPanningPropertyId) == panning,
          "dry panning mode does not load back");
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    return duvo::fuzz::onProductProcessor(data, size, fuzzPropertiesFile);
}
