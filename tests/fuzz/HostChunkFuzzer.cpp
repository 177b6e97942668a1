// The host state chunk with its programs: the chunk goes to the wrapper's state reader (what the framework's
// VST3 client hands over from the host's state call), then the host's program calls follow.

#include "plugin/VidozevozOzuduzozaPlugIn.h"
#include "tests/fuzz/FuzzChecks.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

namespace
{

using duvo::audio::VidozevozOzuduzozaProcessor;

struct Instance
{
    std::shared_ptr<VidozevozOzuduzozaProcessor> processor = duvo::fuzz::makeProductProcessor();
    std::unique_ptr<VidozevozOzuduzozaWrapper> wrapper =
        std::make_unique<VidozevozOzuduzozaWrapper>(processor);
    std::uint32_t clock = 0;

    Instance()
    {
        // Program changes are taken only 200 ms after a state restore; every reading of this clock is 1 s
        // later.
        wrapper->setMillisecondCounter([this] { return clock += 1000; });
    }
};

Instance& instance()
{
    static auto* plugin = new Instance();
    return *plugin;
}

// A second instance that loads what the first saves.
Instance& mirror()
{
    static auto* plugin = new Instance();
    return *plugin;
}

void reset(Instance& plugin)
{
    duvo::fuzz::setDefaults(*plugin.processor);
    plugin.processor->getSettingsManager().setCurrentPresetName("Before");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace duvo::fuzz;
    if (size > duvo::fuzz::maxInputSize)
        return -1;

    Instance& plugin = instance();
    reset(plugin);
    auto const before = valueBits(*plugin.processor);

    bool accepted = false;
    try
    {
        juce::MemoryInputStream in(data, size, false);
        accepted = plugin.wrapper->setParameterSettings(in);
    }
    catch (std::exception const&)
    {
        accepted = false;
    }
    if (!accepted)
    {
        check(valueBits(*plugin.processor) == before, "a refused chunk changed the settings");
        check(plugin.processor->getSettingsManager().getCurrentPresetName() == "Before",
              "a refused chunk changed the preset name");
    }
    checkValuesSound(*plugin.processor);

    // What the plug-in saves now loads back into another instance.
    // A chunk byte for byte the same as the last one that loaded back (what every refused input leaves)
    // is not loaded again: the mirror, reset the same way, would read it the same way.
    juce::MemoryBlock saved;
    plugin.wrapper->getStateInformation(saved);
    static auto* lastLoadedBack = new juce::MemoryBlock(); // kept to the end
    if (saved != *lastLoadedBack)
    {
        Instance& copy = mirror();
        reset(copy);
        juce::MemoryInputStream savedIn(saved, false);
        check(copy.wrapper->setParameterSettings(savedIn), "a saved chunk is refused");
        checkSameSettings(*plugin.processor, *copy.processor);
        check(copy.processor->getSettingsManager().getCurrentPresetName() ==
                  plugin.processor->getSettingsManager().getCurrentPresetName(),
              "the saved preset name does not load back");
        *lastLoadedBack = saved;
    }

    // The host's program calls after the restore; the last byte picks the program (outside the list too).
    int const numPrograms = plugin.wrapper->getNumPrograms();
    check(numPrograms >= 1, "no programs");
    int const program = size > 0 ? static_cast<int>(data[size - 1]) % (numPrograms + 2) - 1 : 0;
    (void)plugin.wrapper->getProgramName(program);
    (void)plugin.wrapper->getCurrentProgram();
    // Selecting a program loads a factory preset (a file of ours, not the input) and costs ten times what the
    // rest does: only for one input in 32.
    if (size % 32 == 0)
    {
        plugin.wrapper->setCurrentProgram(program);
        checkValuesSound(*plugin.processor);
        check(plugin.wrapper->getCurrentProgram() >= 0 && plugin.wrapper->getCurrentProgram() < numPrograms,
              "current program outside the list");
        // A program change stores an undo step, and the undo list has no limit: step back, so that the redo
        // step it leaves is dropped by the next change and the list stays as long as it was.
        plugin.processor->getSettingsManager().undo();
    }
    return 0;
}
