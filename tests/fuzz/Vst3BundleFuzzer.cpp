// The built bundle, loaded once through the framework's VST3 hosting as a host loads it; every input is the
// component state that the host's state call hands to the plug-in (the framework's VST3 client takes its own
// private data off the end, then the plug-in reads the rest).

#include "tools/BuiltBundle.h"
#include "tools/PluginHost.h"
#include "tests/fuzz/FuzzChecks.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace
{

constexpr int blockSize = 64;

struct Session
{
    duvo::host::PluginHost host;
    juce::MemoryBlock initialState;
    juce::MemoryBlock current; // the plug-in's part of the instance's state while `changed` is false
    bool changed = true;       // the last input may have changed the instance's state
};

Session& session()
{
    static auto* loaded = []
    {
        duvo::fuzz::initializeFrame();
        auto* s = new Session();
        juce::String error;
        if (!s->host.load(juce::File(DUVO_BUILT_BUNDLE), 48000.0, blockSize, error) ||
            !s->host.setLayout(juce::AudioChannelSet::stereo(), error))
        {
            std::fprintf(stderr, "%s\n", error.toRawUTF8());
            std::abort();
        }
        s->host.prepare();
        s->host.getInstance()->getStateInformation(s->initialState);
        return s;
    }();
    return *loaded;
}

// The host's state for a component state, as the framework's VST3 hosting stores it.
juce::MemoryBlock hostStateFor(void const* component, std::size_t size)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")
        ->addTextElement(juce::MemoryBlock(component, size).toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(state, block);
    return block;
}

// The plug-in's part of the component state the instance gives now (header, processor state and name),
// without the framework's private data behind it.
juce::MemoryBlock pluginChunk(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation(hostState);
    auto const xml =
        juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    duvo::fuzz::check(xml != nullptr, "the instance gives no state");
    juce::MemoryBlock component;
    if (auto const* element = xml->getChildByName("IComponent"))
        component.fromBase64Encoding(element->getAllSubText().trim());
    juce::MemoryInputStream in(component, false);
    in.skipNextBytes(12);
    int const count = in.readInt();
    duvo::fuzz::check(count == 93, "the instance's state does not hold 93 parameters");
    in.skipNextBytes(8 * count + 8);
    int const nameLength = in.readInt();
    duvo::fuzz::check(nameLength >= 0 && nameLength <= in.getNumBytesRemaining(),
                      "the instance's state is damaged");
    component.setSize(static_cast<std::size_t>(in.getPosition() + nameLength));
    return component;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    duvo::host::PluginHost::ignoreBrokenPipes();
    session();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace duvo::fuzz;
    if (size > duvo::fuzz::maxInputSize)
        return -1;

    Session& s = session();
    auto& instance = *s.host.getInstance();
    // The initial state goes back only after an input that may have changed something: restoring it costs
    // a whole state load with the engine's reset, more than most inputs.
    if (s.changed)
    {
        instance.setStateInformation(s.initialState.getData(), static_cast<int>(s.initialState.getSize()));
        // Not always byte for byte the initial chunk: a load ignores a change below half a display step.
        s.current = pluginChunk(instance);
        s.changed = false;
    }
    juce::MemoryBlock const before = s.current;

    juce::MemoryBlock const state = hostStateFor(data, size);
    instance.setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    // Another plug-in's chunk (or none) changes nothing.
    static std::uint8_t const ours[8] = {0x4B, 0x53, 0x45, 0x56, 0x5A, 0x4E, 0x52, 0x51};
    bool const foreign = size < 12 || std::memcmp(data, ours, sizeof(ours)) != 0;
    juce::MemoryBlock const after = pluginChunk(instance);
    if (foreign)
        check(after == before, "a foreign chunk changed the plug-in's state");
    // The framework's private data (bypass, host program) rides at the end of any chunk.
    static char const privateData[] = "JUCEPrivateData";
    s.changed =
        !foreign || after != before ||
        std::search(data, data + size, privateData, privateData + sizeof(privateData) - 1) != data + size;

    for (auto* parameter : instance.getParameters())
    {
        float const value = parameter->getValue();
        check(std::isfinite(value) && value >= 0.0f && value <= 1.0f, "a host parameter outside 0 to 1",
              parameter->getParameterIndex());
    }

    // The session goes on.
    juce::AudioBuffer<float> block(2, blockSize);
    block.clear();
    s.host.processBlock(block);
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int i = 0; i < blockSize; ++i)
            check(std::isfinite(block.getSample(channel, i)), "output is not finite");
    return 0;
}
