// Preset XML as the editor's paste takes it from the clipboard (text) and as a preset file is imported.

#include "tests/fuzz/FuzzEnvironment.h"
#include "tests/fuzz/PresetDocumentChecks.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{

using duvo::audio::VidozevozOzuduzozaProcessor;

// One input, on the shared product processor.
int fuzzPresetText(VidozevozOzuduzozaProcessor& p, std::uint8_t const* data, std::size_t size)
{
    using namespace duvo::fuzz;

    // The clipboard: text as the system hands it over (UTF-8).
    resetPresetSettings(p);
    auto before = PresetSettings::of(p);
    bool const pasted = p.getSettingsManager().loadPresetText(
        juce::String::fromUTF8(reinterpret_cast<char const*>(data), static_cast<int>(size)));
    checkPresetLoad(pasted, before, p, productProcessor(1));

    // A preset file, taking the file's name as the preset's.
    resetPresetSettings(p);
    before = PresetSettings::of(p);
    juce::File const file = writeScratchFile("presets/Fuzzed Preset.xml", data, size);
    bool const imported = p.getSettingsManager().importFromPresetFile(file, {}, true);
    if (imported)
        check(p.getSettingsManager().getCurrentPresetName() == "Fuzzed Preset",
              "an imported preset is not named after its file");
    checkPresetLoad(imported, before, p, productProcessor(1));
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    return duvo::fuzz::onProductProcessor(data, size, fuzzPresetText);
}
