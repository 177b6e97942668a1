#pragma once

// What the preset harnesses check after a preset document was given to the product processor.

#include "plugin/VidozevozOzuduzozaProcessor.h"
#include "tests/fuzz/FuzzChecks.h"

#include <cstdint>
#include <vector>

namespace duvo::fuzz
{

// The settings before a load: values and preset name.
struct PresetSettings
{
    std::vector<std::uint32_t> values;
    juce::String name;

    static PresetSettings of(duvo::audio::VidozevozOzuduzozaProcessor const& processor)
    {
        return {valueBits(processor), processor.getSettingsManager().getCurrentPresetName()};
    }
    bool operator==(PresetSettings const&) const = default;
};

// Every parameter at its default and a known preset name.
inline void resetPresetSettings(duvo::audio::VidozevozOzuduzozaProcessor& processor)
{
    setDefaults(processor);
    processor.getSettingsManager().setCurrentPresetName("Before");
}

// A refused document changed nothing; an accepted one left sound values, and the document the processor
// writes now loads back into mirror as the same settings.
inline void checkPresetLoad(bool accepted, PresetSettings const& before,
                            duvo::audio::VidozevozOzuduzozaProcessor& processor,
                            duvo::audio::VidozevozOzuduzozaProcessor& mirror)
{
    if (!accepted)
    {
        check(PresetSettings::of(processor) == before, "a refused preset changed the settings");
        return;
    }
    checkValuesSound(processor);
    auto const written =
        processor.getSettingsManager().createPresetXml(processor.getSettingsManager().getCurrentPresetName());
    resetPresetSettings(mirror);
    check(mirror.getSettingsManager().loadPresetXml(written.get()), "a written preset is refused");
    checkSameSettings(processor, mirror);
}

} // namespace duvo::fuzz
