// Presets of the stereo sibling product, through the preset reader of the clipboard paste, which converts
// them.

#include "presets/LegacyPresetConverter.h"
#include "tests/fuzz/FuzzEnvironment.h"
#include "tests/fuzz/PresetDocumentChecks.h"
#include "tests/support/ParameterIds.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{

using duvo::audio::VidozevozOzuduzozaProcessor;

// One input, on the shared product processor.
int fuzzLegacyPreset(VidozevozOzuduzozaProcessor& p, std::uint8_t const* data, std::size_t size)
{
    using namespace duvo::fuzz;
    resetPresetSettings(p);
    auto const before = PresetSettings::of(p);
    juce::String const text =
        juce::String::fromUTF8(reinterpret_cast<char const*>(data), static_cast<int>(size));
    bool const accepted = p.getSettingsManager().loadPresetText(text);
    checkPresetLoad(accepted, before, p, productProcessor(1));

    // A converted legacy preset always selects the feedback-delay-network algorithm and switches on the
    // output equaliser's low cut and high cut.
    auto const document = duvo::ProcessorSettingsManager::parsePresetText(text);
    if (accepted && document != nullptr && duvo::LegacyPresetConverter::isLegacyPreset(document.get()))
    {
        namespace Id = duvo::test::ParameterId;
        int const algorithm = Id::algorithm;
        int const lowCut = Id::outputEqualizer(Id::Eq::lowCutEnableSlot);
        int const highCut = Id::outputEqualizer(Id::Eq::highCutEnableSlot);
        check(p.getParameterValue(algorithm) == 1.0f, "a legacy preset did not select its algorithm",
              algorithm);
        check(p.getParameterValue(lowCut) == 1.0f, "a legacy preset did not switch the low cut on", lowCut);
        check(p.getParameterValue(highCut) == 1.0f, "a legacy preset did not switch the high cut on",
              highCut);
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    return duvo::fuzz::onProductProcessor(data, size, fuzzLegacyPreset);
}
