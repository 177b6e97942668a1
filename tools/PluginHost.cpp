#include "tools/PluginHost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <optional>
#include <thread>

namespace duvo::host
{

PluginHost::PluginHost() = default;

PluginHost::~PluginHost()
{
    unload();
}

juce::Array<juce::File> PluginHost::getStandardSearchFolders()
{
    return {juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".vst3"),
            juce::File("/usr/local/lib/vst3"), juce::File("/usr/lib/vst3")};
}

juce::File PluginHost::findInstalledBundle(juce::String const& bundleName)
{
    for (auto const& folder : getStandardSearchFolders())
        if (folder.getChildFile(bundleName).isDirectory())
            return folder.getChildFile(bundleName);
    return {};
}

bool PluginHost::load(juce::File const& bundle, double rate, int maximumBlockSize, juce::String& error)
{
    return scan(bundle, error) && instantiate(rate, maximumBlockSize, error);
}

bool PluginHost::scan(juce::File const& bundle, juce::String& error)
{
    unload();
    if (!bundle.exists())
    {
        error = "No plug-in bundle at " + bundle.getFullPathName();
        return false;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundle.getFullPathName());
    juce::PluginDescription const* effect = nullptr;
    for (auto* d : found)
        if (!d->isInstrument)
        {
            effect = d;
            break;
        }
    if (effect == nullptr)
    {
        error = "The bundle " + bundle.getFullPathName() + " holds no VST3 audio effect";
        return false;
    }
    description = *effect;
    return true;
}

bool PluginHost::instantiate(double rate, int maximumBlockSize, juce::String& error)
{
    unload();
    sampleRate = rate;
    blockSize = maximumBlockSize;
    nonFiniteInputBlocks = 0;
    nonFiniteOutputBlocks = 0;

    juce::String message;
    instance = format.createInstanceFromDescription(description, sampleRate, blockSize, message);
    if (instance == nullptr)
    {
        error = "Could not create \"" + description.name + "\": " + message;
        return false;
    }
    instance->enableAllBuses();
    instance->setNonRealtime(offline);
    return true;
}

void PluginHost::ignoreBrokenPipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}

void PluginHost::unload()
{
    if (instance != nullptr)
        instance->releaseResources();
    instance.reset();
    prepared = false;
}

bool PluginHost::setLayout(juce::AudioChannelSet const& set, juce::String& error)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    if (!instance->checkBusesLayoutSupported(layout) || !instance->setBusesLayout(layout))
    {
        error = "The plug-in refuses the layout " + set.getDescription() + " (" + juce::String(set.size()) +
                " channels)";
        return false;
    }
    return true;
}

void PluginHost::setOffline(bool renderOffline)
{
    offline = renderOffline;
    if (instance != nullptr)
        instance->setNonRealtime(offline);
}

void PluginHost::prepare()
{
    instance->setRateAndBufferSizeDetails(sampleRate, blockSize);
    instance->prepareToPlay(sampleRate, blockSize);
    prepared = true;
}

void PluginHost::prepareAgain(int maximumBlockSize)
{
    instance->releaseResources();
    blockSize = maximumBlockSize;
    prepare();
}

namespace
{

// Counts the value changes the host hears of, from any thread.
class ParameterChangeCounter : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterChangeCounter(juce::AudioPluginInstance& pluginToWatch) : plugin(pluginToWatch)
    {
        for (auto* parameter : plugin.getParameters())
            parameter->addListener(this);
    }
    ~ParameterChangeCounter() override
    {
        for (auto* parameter : plugin.getParameters())
            parameter->removeListener(this);
    }

    // Returns once no change has come in for quietMs, or after limitMs in all.
    void waitUntilQuiet(int quietMs = 150, int limitMs = 3000) const
    {
        auto const start = std::chrono::steady_clock::now();
        int seen = changes.load();
        auto lastChange = start;
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(limitMs))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            int const now = changes.load();
            auto const time = std::chrono::steady_clock::now();
            if (now != seen)
            {
                seen = now;
                lastChange = time;
            }
            else if (time - lastChange >= std::chrono::milliseconds(quietMs))
                return;
        }
    }

private:
    void parameterValueChanged(int, float) override { changes.fetch_add(1); }
    void parameterGestureChanged(int, bool) override {}

    juce::AudioPluginInstance& plugin;
    std::atomic<int> changes{0};
};

} // namespace

int PluginHost::findProgram(juce::String const& name) const
{
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        if (instance->getProgramName(i).equalsIgnoreCase(name))
            return i;
    return -1;
}

bool PluginHost::setProgram(juce::String const& name, juce::String& error)
{
    int const program = findProgram(name);
    if (program < 0)
    {
        error = "Unknown preset \"" + name + "\"";
        return false;
    }
    instance->setCurrentProgram(program);
    return true;
}

bool PluginHost::selectProgram(juce::String const& name, juce::String& error)
{
    int const program = findProgram(name);
    if (program < 0)
    {
        error = "Unknown preset \"" + name + "\"";
        return false;
    }
    ParameterChangeCounter counter(*instance);
    instance->setCurrentProgram(program);
    // The plug-in tells the host the preset's values from its own message thread, shortly after the
    // program call. Wait until they have arrived (the host's values stay still for a while), so that they
    // cannot overwrite parameters set after the program.
    counter.waitUntilQuiet();
    // The framework's host keeps values told from another thread for the plug-in's edit controller until
    // its next timer tick, which a host without a message loop never has: they would reach the plug-in
    // later and undo parameters set meanwhile. Fetching the state hands them on now.
    juce::MemoryBlock state;
    instance->getStateInformation(state);
    // The host echoes told values back to the plug-in with its next block; let that happen now and start
    // from a clean state.
    if (prepared)
    {
        juce::AudioBuffer<float> silence(
            std::max(instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), blockSize);
        silence.clear();
        processBlock(silence);
        instance->reset();
    }
    return true;
}

juce::AudioProcessorParameter* PluginHost::findParameter(juce::String const& name) const
{
    for (auto* parameter : instance->getParameters())
        if (parameter->getName(1024).equalsIgnoreCase(name))
            return parameter;
    return nullptr;
}

bool PluginHost::setParameter(juce::String const& name, juce::String const& valueText, juce::String& error)
{
    auto* parameter = findParameter(name);
    if (parameter == nullptr)
    {
        error = "Unknown parameter \"" + name + "\"";
        return false;
    }
    // A text the plug-in shows for one of the steps ("On", "Hall (far)") selects that step; otherwise the
    // text is a number in the parameter's unit.
    std::optional<float> normalised;
    int const steps = parameter->getNumSteps();
    if (steps >= 2 && steps <= 1024)
        for (int k = 0; k < steps && !normalised; ++k)
        {
            float const v = static_cast<float>(k) / static_cast<float>(steps - 1);
            if (parameter->getText(v, 1024).trim().equalsIgnoreCase(valueText.trim()))
                normalised = v;
        }
    if (!normalised)
    {
        juce::String const t = valueText.trim();
        if (t.isEmpty() || !juce::String("+-.0123456789").containsChar(t[0]))
        {
            error = "\"" + valueText + "\" is no value of \"" + parameter->getName(1024) + "\"";
            return false;
        }
        normalised = juce::jlimit(0.0f, 1.0f, parameter->getValueForText(t));
    }
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(*normalised);
    parameter->endChangeGesture();
    return true;
}

void PluginHost::settle()
{
    if (instance == nullptr || !prepared)
        return;
    // The engine applies stored parameter changes at most every 0.1 s of processed audio, counted from its
    // last reset, and a change of algorithm resets the late reverb it switches to. Set while the instance
    // was idle, such changes would otherwise take effect 0.1 s into the audio, and the new algorithm would
    // drop everything played before. Run silence past that first update and give an early-reflections
    // rebuild it posts time to finish and be collected. The instance is not reset afterwards: after
    // silence its state is that of a clean start, and a reset would re-prime the latency FIFO.
    int const channels =
        std::max(instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> silence(std::max(channels, 1), blockSize);
    // Audio reaches the engine up to the reported latency later.
    int const updateSamples =
        static_cast<int>(std::ceil(0.1 * sampleRate)) + std::max(0, instance->getLatencySamples());
    int const updateBlocks = updateSamples / blockSize + 2;
    for (int k = 0; k < updateBlocks; ++k)
    {
        silence.clear();
        processBlock(silence);
    }
    for (int k = 0; k < 4; ++k)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        silence.clear();
        processBlock(silence);
    }
}

namespace
{
bool holdsNonFinite(juce::AudioBuffer<float> const& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float const* samples = buffer.getReadPointer(c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(samples[i]))
                return true;
    }
    return false;
}
} // namespace

void PluginHost::processBlock(juce::AudioBuffer<float>& buffer)
{
    if (holdsNonFinite(buffer))
        ++nonFiniteInputBlocks;
    juce::MidiBuffer midi;
    instance->processBlock(buffer, midi);
    if (holdsNonFinite(buffer))
        ++nonFiniteOutputBlocks;
}

juce::AudioBuffer<float> PluginHost::render(juce::AudioBuffer<float> const& input, int tailSamples,
                                            bool compensateLatency,
                                            std::function<void(double)> const& progress)
{
    settle();
    int const inChannels = instance->getTotalNumInputChannels();
    int const outChannels = instance->getTotalNumOutputChannels();
    int const channels = std::max(inChannels, outChannels);
    int const latency = compensateLatency ? std::max(0, instance->getLatencySamples()) : 0;
    int const wanted = input.getNumSamples() + tailSamples;
    int const total = wanted + latency;

    juce::AudioBuffer<float> output(outChannels, wanted);
    output.clear();
    juce::AudioBuffer<float> block(channels, blockSize);
    for (int start = 0; start < total; start += blockSize)
    {
        int const n = std::min(blockSize, total - start);
        block.setSize(channels, n, false, false, true);
        block.clear();
        for (int c = 0; c < std::min(inChannels, input.getNumChannels()); ++c)
            if (start < input.getNumSamples())
                block.copyFrom(c, 0, input, c, start, std::min(n, input.getNumSamples() - start));
        processBlock(block);

        // Output frame start + i belongs to input frame start + i - latency.
        for (int i = 0; i < n; ++i)
        {
            int const t = start + i - latency;
            if (t < 0 || t >= wanted)
                continue;
            for (int c = 0; c < outChannels; ++c)
                output.setSample(c, t, block.getSample(c, i));
        }
        if (progress)
            progress(static_cast<double>(start + n) / static_cast<double>(total));
    }
    return output;
}

} // namespace duvo::host
