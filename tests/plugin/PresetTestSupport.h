#pragma once

// Processors, folders and listeners for the preset-handling tests.

#include "core/BaseAudioProcessor.h"
#include "core/BaseCustomData.h"
#include "core/BoolProcessorParameter.h"
#include "core/TypedProcessorParameter.h"
#include "core/UUID.h"
#include "presets/ProcessorSettingsManager.h"
#include "support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace duvo::presettest
{

inline constexpr duvo::UUID testProcessorId{
    0x11223344, 0x5566, 0x7788, {0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x01}};
inline constexpr duvo::UUID siblingProcessorId{
    0xf7b6dc38, 0x01f9, 0x4cf9, {0x90, 0xd4, 0x3e, 0x47, 0xb3, 0x91, 0x3e, 0x80}};

// A processor with a handful of parameters of every kind and an empty id that is its own preset manager
// (the wrappers of the tests are handed it as both). The folders are set by the tests.
class PresetTestProcessor : public duvo::audio::BaseAudioProcessor, public duvo::ProcessorSettingsManager
{
public:
    enum Id
    {
        Mix = 0,    // 0..1, 3 decimals, default 0.5
        Taps = 1,   // int 0..10, default 3
        Unused = 2, // no parameter
        Freeze = 3, // bool, default off
        Level = 4,  // dB -60..12, 1 decimal, default 0
        Time = 5,   // s 0.1..32, logarithmic, 2 decimals, default 2
        NumIds = 6
    };

    PresetTestProcessor()
    {
        mix.initialize("Mix", "", 0.0f, 1.0f, 0.5f, 0, 3);
        taps.initialize("Taps", "", 0, 10, 3, 0, 0);
        freeze.initialize("Freeze", "", false);
        level.initialize("Level", "dB", -60.0f, 12.0f, 0.0f, 0, 1);
        time.initialize("Time", "s", 0.1f, 32.0f, 2.0f, 1, 2);
        addParameter(Mix, &mix);
        addParameter(Taps, &taps);
        addParameter(Freeze, &freeze);
        addParameter(Level, &level);
        addParameter(Time, &time);
    }

    // Both bases have listeners; the argument's type picks the list.
    using duvo::audio::BaseAudioProcessor::addListener;
    using duvo::audio::BaseAudioProcessor::removeListener;
    using duvo::ProcessorSettingsManager::addListener;
    using duvo::ProcessorSettingsManager::removeListener;

    std::string getName() const override { return "Preset Test"; }
    duvo::UUID getUniqueIdentifier() const override { return testProcessorId; }

    // Every parameter value, index = id (0 for the empty id).
    std::vector<float> values() const
    {
        std::vector<float> v;
        for (int id = 0; id < getNumOfParameters(); ++id)
            v.push_back(getParameterValue(id));
        return v;
    }

    duvo::audio::TypedProcessorParameter<float, void> mix;
    duvo::audio::TypedProcessorParameter<int, void> taps;
    duvo::audio::BoolProcessorParameter freeze;
    duvo::audio::TypedProcessorParameter<float, void> level;
    duvo::audio::TypedProcessorParameter<float, void> time;
};

// Scratch preset folders.
class TemporaryFolder : public duvo::test::TemporaryFolder
{
public:
    TemporaryFolder() : duvo::test::TemporaryFolder("duvo-presets-test") {}
};

// A preset document as text: the given processor-id attribute (none when empty) and one "Parameter" per
// (id, value text).
inline juce::String presetText(juce::String const& processorId,
                               std::initializer_list<std::pair<int, char const*>> parameters,
                               juce::String const& presetName = {})
{
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset>\n  <ParameterSettings";
    if (processorId.isNotEmpty())
        text << " processor-id=\"" << processorId << "\"";
    if (presetName.isNotEmpty())
        text << " preset-name=\"" << presetName << "\"";
    text << ">\n";
    for (auto const& [id, value] : parameters)
        text << "    <Parameter id=\"" << id << "\" value=\"" << value << "\"/>\n";
    text << "  </ParameterSettings>\n  <CustomData/>\n</Preset>\n";
    return text;
}

inline juce::String testIdText()
{
    return juce::String(testProcessorId.to_string());
}

// Records preset names as the manager announces them.
class NameLog : public duvo::ProcessorSettingsManager::Listener
{
public:
    void presetNameChanged(juce::String const& name) override { names.push_back(name.toStdString()); }
    std::vector<std::string> names;
};

// Records processor callbacks as short lines of text.
class CallbackLog : public duvo::audio::BaseAudioProcessor::Listener
{
public:
    void parameterChanged(int id, float, void*) override { lines.push_back("change " + std::to_string(id)); }
    void parameterStartGesture(int id) override { lines.push_back("start " + std::to_string(id)); }
    void parameterEndGesture(int id) override { lines.push_back("end " + std::to_string(id)); }
    void settingsChanged() override { lines.push_back("settings"); }

    int count(std::string const& prefix) const
    {
        int n = 0;
        for (auto const& line : lines)
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    std::vector<std::string> lines;
};

} // namespace duvo::presettest
