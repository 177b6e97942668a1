#pragma once

#include "core/BasePropertyRepresentation.h"
#include "core/UUID.h"
#include "core/Variant.h"
#include "presets/ProcessorSettingsManager.h"
#include "reverb/Reverberation.h"

#include <list>
#include <memory>
#include <string>
#include <tuple>

namespace duvo::audio
{

// The product's processor: the complete multichannel reverb, which it is, joined with preset handling,
// which it owns (getSettingsManager). Adds the product's name and identifier and two processor properties
// of the preferences page with their persistence: 8192 the processing latency in samples (0, 512, 1024,
// 2048) and 8193 the dry stereo panning mode (1 = quad channels only, the legacy mode; anything else = all
// full-range channels). The plug-in entry hands the wrapper an editor factory that calls
// createUserInterface, so the wrapper and the layers below it never name the product's editor.
//
// Threads: construction and destruction on the message thread; property changes on the thread that sets
// them (the message thread for the preferences page and the properties file). The audio thread may be
// inside process meanwhile; the engine's locks order the two.
// Allocation: construction allocates the engine and the preset tree; a first non-zero latency creates the
// engine's one-thread worker pool, which then lives as long as the processor.
class ProcessorUI;

class VidozevozOzuduzozaProcessor : public Reverberation
{
public:
    static constexpr int latencyPropertyId = Reverberation::latencyPropertyId;
    static constexpr int dryPanningPropertyId = Reverberation::dryPanningPropertyId;

    static constexpr duvo::UUID m_uuid{
        0x60823407, 0xDC6F, 0x4B06, {0x97, 0xCF, 0x5C, 0xD2, 0x6B, 0x41, 0xE7, 0x82}};

    VidozevozOzuduzozaProcessor();
    ~VidozevozOzuduzozaProcessor() override;

    // 8192 and 8193 go to the engine (a latency equal to the current one changes nothing); other ids are
    // ignored. A value that is not an integer throws std::runtime_error from the variant.
    void onPropertyChanged(int id, Variant const& value) override;
    std::string getName() const override;
    duvo::UUID getUniqueIdentifier() const override;
    bool hasUserInterface() const override;
    // A new editor for this processor and its preset manager; the caller owns it. Message thread only.
    ProcessorUI* createUserInterface();

    // The preset manager of this processor (presets, A/B, undo and redo, host programs); it lives as long
    // as the processor. Its three product hooks are the three calls below.
    duvo::ProcessorSettingsManager& getSettingsManager() { return *settingsManager; }
    duvo::ProcessorSettingsManager const& getSettingsManager() const { return *settingsManager; }

    // Header "Processing Settings", the latency choice, the dry panning choice.
    void getPreferencesProperties(std::list<std::shared_ptr<duvo::BasePropertyRepresentation>>& list);
    // (8192, "Latency"), (8193, "DryStereoPanningMode").
    void getPersistentProperties(std::list<std::tuple<int, std::string>>& list);
    // Converts a preset of the stereo sibling product onto this engine (LegacyPresetConverter) and returns
    // true; false for any other document. A sibling preset that cannot be converted throws
    // LegacyPresetConverter::Error.
    bool checkForLegacyPreset(juce::XmlElement const* preset);

private:
    // The preset manager, with the product's hooks (the three calls above).
    std::unique_ptr<duvo::ProcessorSettingsManager> settingsManager;
};

} // namespace duvo::audio
