// A localisation file: read into the framework's translations as the localisation start-up installs them,
// then every text the core and the frame translate goes through them.

#include "core/Localization.h"
#include "presets/LocalizationStartUp.h"
#include "tests/fuzz/FuzzChecks.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

using duvo::audio::VidozevozOzuduzozaProcessor;

void checkText(std::string const& text)
{
    duvo::fuzz::check(juce::CharPointer_UTF8::isValidString(text.data(), static_cast<int>(text.size())),
                      "a translation is not UTF-8");
}

// One input, on the shared product processor.
int fuzzLocalizationFile(VidozevozOzuduzozaProcessor& p, std::uint8_t const* data, std::size_t size)
{
    using namespace duvo::fuzz;
    juce::File const file = writeScratchFile("Localization/VidozevozOzuduzoza2_de.loc", data, size);
    juce::LocalisedStrings::setCurrentMappings(duvo::LocalizationStartUp::loadMappings(file).release());
    duvo::localization::initTranslation(&duvo::LocalizationStartUp::translateText);

    if (auto* mappings = juce::LocalisedStrings::getCurrentMappings())
    {
        (void)mappings->getLanguageName();
        (void)mappings->getCountryCodes();
    }
    for (char const* text : {"Off", "On", "Invalid", "Processing Settings", "Reset", ""})
        checkText(duvo::localization::translate(text));
    // The parameters' names and values to format, read once (a description is built afresh on every call).
    struct Shown
    {
        int id;
        std::string name;
        float defaultValue;
        float maxValue;
    };
    static auto const* shown = [&p]
    {
        auto* list = new std::vector<Shown>(); // kept to the end
        for (int id = 0; id < p.getNumOfParameters(); ++id)
            if (p.hasParameter(id))
            {
                auto const description = p.getParameterDescription(id);
                list->push_back({id, description.name, description.defaultValue, description.maxValue});
            }
        return list;
    }();
    for (Shown const& parameter : *shown)
    {
        checkText(duvo::localization::translate(parameter.name));
        checkText(p.formatParameterValue(parameter.id, parameter.defaultValue));
        checkText(p.formatParameterValue(parameter.id, parameter.maxValue));
    }
    checkText(juce::translate("Dry stereo panning mode").toStdString());
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    return duvo::fuzz::onProductProcessor(data, size, fuzzLocalizationFile);
}
