#pragma once

// The product editor on the real product processor, with a listener that counts the host gestures.

#include "core/BaseAudioProcessor.h"
#include "editor/VidozevozOzuduzozaUI.h"
#include "plugin/VidozevozOzuduzozaProcessor.h"

#include <array>
#include <memory>

namespace duvo::testing
{

// Counts the gesture starts and ends the host would hear, per parameter.
struct GestureCounter : duvo::audio::BaseAudioProcessor::Listener
{
    void parameterStartGesture(int id) override { ++starts.at(static_cast<std::size_t>(id)); }
    void parameterEndGesture(int id) override { ++ends.at(static_cast<std::size_t>(id)); }
    void clear()
    {
        starts.fill(0);
        ends.fill(0);
    }
    bool balanced() const { return starts == ends; }

    std::array<int, 93> starts{};
    std::array<int, 93> ends{};
};

struct EditorRig
{
    EditorRig()
    {
        static_cast<duvo::audio::BaseAudioProcessor&>(processor).addListener(&gestures);
        ui = std::make_unique<duvo::audio::VidozevozOzuduzozaUI>(&processor, &processor.getSettingsManager());
        ui->setupAsPlugIn();
    }
    ~EditorRig()
    {
        ui.reset();
        if (userPresets != juce::File())
            userPresets.deleteRecursively();
        static_cast<duvo::audio::BaseAudioProcessor&>(processor).removeListener(&gestures);
    }

    // Sets a parameter as the host would and lets the editor hear of it.
    void setFromHost(int id, float value)
    {
        processor.setParameterValue(id, value, nullptr, true);
        ui->handlePendingUpdates();
    }
    // The factory presets of the source tree (the tests run outside a bundle) and an empty user folder.
    void useFactoryPresets()
    {
        auto const factory = juce::File(DUVO_SOURCE_DIR).getChildFile("resources/Presets");
        userPresets = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("duvo-editor-tests-" + juce::String(juce::Time::currentTimeMillis()));
        processor.getSettingsManager().setPresetFolders(factory, userPresets);
    }
    float value(int id) const { return processor.getParameterValue(id); }
    std::size_t undoSteps() const { return processor.getSettingsManager().getNumOfUndoSteps(); }

    duvo::audio::VidozevozOzuduzozaProcessor processor;
    GestureCounter gestures;
    std::unique_ptr<duvo::audio::VidozevozOzuduzozaUI> ui;
    juce::File userPresets;
};

} // namespace duvo::testing
