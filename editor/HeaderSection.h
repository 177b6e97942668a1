#pragma once

#include "ui/IconButton.h"
#include "ui/ProcessorHeaderComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

namespace duvo
{
class ProcessorSettingsManager;
}

namespace duvo::audio
{

class ProcessorUI;

// The header bar across the top (logo, presets, A/B, undo and redo, the plug-in menu) and the lock left of
// its preset box, which keeps levels, the dry mute and panning when presets load: the parameters presets
// leave alone while it is on form the ignore list handed to the preset manager.
//
// Not a component: its controls are children of the editor window. Message thread only.
class HeaderSection
{
public:
    explicit HeaderSection(juce::Button::Listener& buttonListener);

    HeaderSection(HeaderSection const&) = delete;
    HeaderSection& operator=(HeaderSection const&) = delete;

    void addHeader(juce::Component& parent);
    void addLock(juce::Component& parent);
    // The header serves the editor's presets.
    void attach(ProcessorUI& editor);
    // Set-up once the controls sit in the editor.
    void setUp();
    // Places the section for an editor w wide.
    void layOut(int w);

    // The lock's state, shown on its button; the ignore list follows and goes to the manager (if any).
    void setPresetsKeepLevels(bool on, duvo::ProcessorSettingsManager* manager);
    // The ignore list from the lock's state, handed to the manager (if any).
    void updateIgnoreList(duvo::ProcessorSettingsManager* manager);
    std::set<int> const& getIgnoreList() const { return ignoreList; }

    ProcessorHeaderComponent& getHeader() { return header; }
    juce::Button& getLockButton() { return ignoreLevelsButton; }

private:
    ProcessorHeaderComponent header;
    IconButton ignoreLevelsButton{"ignoreLevelsButton", {}};
    std::set<int> ignoreList;
};

} // namespace duvo::audio
