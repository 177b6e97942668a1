#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace duvo::host
{

// Processor settings that a VST3 host cannot reach through the plug-in's interface (processing latency,
// dry stereo panning mode) live in the plug-in's per-user properties file, which an instance reads when it
// is created. This writes chosen values there for the instances created during its lifetime and puts the
// file back as it was (or removes it) when it goes away, so the user's own settings survive.
// Message thread; allocates.
class ProcessorSettingsOverride
{
public:
    // The product's per-user properties file.
    static juce::File getPropertiesFile();

    // Latency in samples and dry panning mode (0 all full-range channels, 1 quad channels only).
    ProcessorSettingsOverride(int latencySamples, int dryPanningMode);
    ~ProcessorSettingsOverride();

    ProcessorSettingsOverride(ProcessorSettingsOverride const&) = delete;
    ProcessorSettingsOverride& operator=(ProcessorSettingsOverride const&) = delete;

private:
    juce::File file;
    bool existed = false;
    juce::MemoryBlock previousContent;
};

} // namespace duvo::host
