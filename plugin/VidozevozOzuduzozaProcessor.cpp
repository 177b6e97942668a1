#include "plugin/VidozevozOzuduzozaProcessor.h"

#include "core/HeaderRepresentation.h"
#include "core/MultipleChoiceRepresentation.h"
#include "editor/VidozevozOzuduzozaUI.h"
#include "plugin/DovidevarProcessor.h"
#include "presets/LegacyPresetConverter.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace duvo::audio
{

namespace
{

std::string tr(char const* text)
{
    return juce::translate(text).toStdString();
}

// The preset manager with the product's hooks: each asks the product.
class ProductSettingsManager : public duvo::ProcessorSettingsManager
{
public:
    explicit ProductSettingsManager(VidozevozOzuduzozaProcessor& processor) : product(processor) {}

    void getPreferencesProperties(std::list<std::shared_ptr<duvo::BasePropertyRepresentation>>& list) override
    {
        product.getPreferencesProperties(list);
    }
    void getPersistentProperties(std::list<std::tuple<int, std::string>>& list) override
    {
        product.getPersistentProperties(list);
    }
    bool checkForLegacyPreset(juce::XmlElement const* preset) override
    {
        return product.checkForLegacyPreset(preset);
    }

private:
    VidozevozOzuduzozaProcessor& product;
};

} // namespace

VidozevozOzuduzozaProcessor::VidozevozOzuduzozaProcessor()
    : Reverberation(true), settingsManager(std::make_unique<ProductSettingsManager>(*this))
{
    settingsManager->initializePresetHandling(this);
    settingsManager->addPresetCompatibleProcessorId(DovidevarProcessor::m_uuid);
    setProperty(latencyPropertyId, Variant(0), true);
    setProperty(dryPanningPropertyId, Variant(0), true);
}

VidozevozOzuduzozaProcessor::~VidozevozOzuduzozaProcessor()
{
    // No engine thread may still run while the members of this object go away.
    stopBackgroundThreads();
    // The preset manager goes before the engine it manages.
    settingsManager.reset();
}

void VidozevozOzuduzozaProcessor::onPropertyChanged(int id, Variant const& value)
{
    if (id == latencyPropertyId || id == dryPanningPropertyId)
        applyProcessorProperty(id, value);
}

std::string VidozevozOzuduzozaProcessor::getName() const
{
    return "Dovidevar Immersive 2";
}

duvo::UUID VidozevozOzuduzozaProcessor::getUniqueIdentifier() const
{
    return m_uuid;
}

bool VidozevozOzuduzozaProcessor::hasUserInterface() const
{
    return true;
}

ProcessorUI* VidozevozOzuduzozaProcessor::createUserInterface()
{
    return new VidozevozOzuduzozaUI(this, settingsManager.get());
}

void VidozevozOzuduzozaProcessor::getPreferencesProperties(
    std::list<std::shared_ptr<duvo::BasePropertyRepresentation>>& list)
{
    list.push_back(std::make_shared<duvo::HeaderRepresentation>(tr("Processing Settings")));
    list.push_back(std::make_shared<duvo::MultipleChoiceRepresentation<int>>(
        latencyPropertyId, tr("Processing latency (samples)"),
        std::vector<std::tuple<int, std::string>>{
            {0, tr("No latency")}, {512, "512"}, {1024, "1024"}, {2048, "2048"}}));
    list.push_back(std::make_shared<duvo::MultipleChoiceRepresentation<int>>(
        dryPanningPropertyId, tr("Dry stereo panning mode"),
        std::vector<std::tuple<int, std::string>>{{0, tr("Use all channels with full frequency range")},
                                                  {1, tr("Use only quad channels (legacy mode)")}}));
}

void VidozevozOzuduzozaProcessor::getPersistentProperties(std::list<std::tuple<int, std::string>>& list)
{
    list.emplace_back(latencyPropertyId, "Latency");
    list.emplace_back(dryPanningPropertyId, "DryStereoPanningMode");
}

bool VidozevozOzuduzozaProcessor::checkForLegacyPreset(juce::XmlElement const* preset)
{
    return duvo::LegacyPresetConverter::convert(preset, *this);
}

} // namespace duvo::audio
