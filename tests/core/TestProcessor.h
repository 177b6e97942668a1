#pragma once

// A small processor for the processor-model tests: a handful of parameters of every kind, with an
// empty table entry in the middle.

#include "core/BaseAudioProcessor.h"
#include "core/BoolProcessorParameter.h"
#include "core/TypedProcessorParameter.h"

#include <string>
#include <vector>

namespace duvo::audio::testing
{

class TestProcessor : public BaseAudioProcessor
{
public:
    enum Id
    {
        Mix = 0,    // float 0..1, 2 decimals, default 0.5
        Taps = 1,   // int 0..10, default 3
        Unused = 2, // no parameter
        Freeze = 3, // bool, default false
        Level = 4,  // float -60..12 dB, 0 decimals, default 0
        NumIds = 5
    };

    TestProcessor()
    {
        mix.initialize("Mix", "", 0.0f, 1.0f, 0.5f, 0, 2);
        taps.initialize("Taps", "", 0, 10, 3, 0, 0);
        freeze.initialize("Freeze", "", false);
        level.initialize("Level", "dB", -60.0f, 12.0f, 0.0f, 0, 0);
        addParameter(Level, &level);
        addParameter(Mix, &mix);
        addParameter(Taps, &taps);
        addParameter(Freeze, &freeze);
    }

    TypedProcessorParameter<float, void> mix;
    TypedProcessorParameter<int, void> taps;
    BoolProcessorParameter freeze;
    TypedProcessorParameter<float, void> level;
};

// Records every callback as a line of text, in the order received, in a log shared by several recorders.
class RecordingListener : public BaseAudioProcessor::Listener
{
public:
    RecordingListener(std::string listenerName, std::vector<std::string>& sharedLog)
        : name(std::move(listenerName)), log(sharedLog)
    {
    }

    void parameterChanged(int id, float value, void* sender) override
    {
        log.push_back(name + " change " + std::to_string(id) + " " + std::to_string(value) +
                      (sender != nullptr ? " sender" : ""));
    }
    void parameterStartGesture(int id) override { log.push_back(name + " start " + std::to_string(id)); }
    void parameterEndGesture(int id) override { log.push_back(name + " end " + std::to_string(id)); }
    void settingsChanged() override { log.push_back(name + " settings"); }
    void formatChanged(AudioFormat const& input, AudioFormat const&) override
    {
        log.push_back(name + " format " + std::to_string(input.getNumChannels()));
    }

    std::string name;
    std::vector<std::string>& log;
};

} // namespace duvo::audio::testing
