#include "editor/HeaderSection.h"

#include "editor/EditorControls.h"
#include "presets/ProcessorSettingsManager.h"
#include "reverb/PanningParameters.h"
#include "reverb/ReverbParameterTable.h"
#include "ui/FontAwesome.h"

namespace duvo::audio
{

HeaderSection::HeaderSection(juce::Button::Listener& buttonListener)
{
    header.setName("header");
    EditorControls::iconButton(ignoreLevelsButton,
                               "Activate this if you don't want the reverb and dry levels and the "
                               "panning to be affected by the presets",
                               "L", buttonListener);
    ignoreLevelsButton.setBounds(264, 8, 24, 24);
}

void HeaderSection::addHeader(juce::Component& parent)
{
    parent.addAndMakeVisible(header);
}

void HeaderSection::addLock(juce::Component& parent)
{
    parent.addAndMakeVisible(ignoreLevelsButton);
}

void HeaderSection::attach(ProcessorUI& editor)
{
    header.attach(&editor);
    header.enablePresets(true, 20);
}

void HeaderSection::setUp()
{
    ignoreLevelsButton.setIconFromFontAwesome(FontAwesomeIcons::LOCK);
}

void HeaderSection::layOut(int w)
{
    header.setBounds(0, 0, w, 48);
    ignoreLevelsButton.setBounds(header.getPresetBoxIndent() - 32, ignoreLevelsButton.getY(),
                                 ignoreLevelsButton.getWidth(), ignoreLevelsButton.getHeight());
}

void HeaderSection::setPresetsKeepLevels(bool on, duvo::ProcessorSettingsManager* manager)
{
    ignoreLevelsButton.setToggleState(on, juce::dontSendNotification);
    updateIgnoreList(manager);
}

void HeaderSection::updateIgnoreList(duvo::ProcessorSettingsManager* manager)
{
    namespace Id = ReverbParameterId;
    ignoreList.clear();
    if (ignoreLevelsButton.getToggleState())
    {
        // What the user sets for the place the plug-in is used in: the dry and reverb levels, the dry mute
        // (a plug-in on a send runs with the dry signal off) and the panning. The reverb and
        // early-reflection mutes and the early-reflection boost shape the sound of the preset itself, so a
        // preset still sets them.
        ignoreList.insert({Id::dryLevel, Id::reverbLevel, Id::dryMute});
        for (int id = ReverbParameterTable::dryPanningBase;
             id < ReverbParameterTable::earlyReflectionsPanningBase + PanningParameters::numParameters; ++id)
            ignoreList.insert(id);
    }
    if (manager != nullptr)
        manager->setPresetParametersToIgnore(ignoreList);
}

} // namespace duvo::audio
