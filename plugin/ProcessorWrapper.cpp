#include "plugin/ProcessorWrapper.h"

#include "core/VectorOps.h"
#include "core/MemoryStream.h"
#include "core/Utf8Text.h"
#include "plugin/HostParameterNotifier.h"
#include "plugin/LocalizationStartUp.h"
#include "plugin/ParameterWrapper.h"
#include "plugin/ProcessorEditorWrapper.h"
#include "ui/ProcessorUI.h"
#include "ui/SharedTheme.h"
#include "plugin/PersistentSettings.h"
#include "plugin/ProcessorSettingsManager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <iostream>
#include <limits>
#include <list>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace duvo
{

char const* companyName = "Duvo Digital";

using duvo::audio::AudioFormat;
using duvo::audio::Signal32;
using duvo::audio::SpeakerId;

struct ProcessorWrapper::ProgramChangeAnnouncer : ProcessorSettingsManager::Listener
{
    ProgramChangeAnnouncer(ProcessorWrapper& wrapperToTell, ProcessorSettingsManager& presetsToWatch)
        : wrapper(wrapperToTell), presets(presetsToWatch)
    {
        presets.addListener(this);
    }
    ~ProgramChangeAnnouncer() override { presets.removeListener(this); }

    void presetNameChanged(juce::String const&) override
    {
        wrapper.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withProgramChanged(true));
    }

    ProcessorWrapper& wrapper;
    ProcessorSettingsManager& presets;
};

ProcessorWrapper::ProcessorWrapper(std::shared_ptr<duvo::audio::BaseAudioProcessor> processorToWrap,
                                   juce::String const& pluginName, juce::String const& pluginShortName,
                                   unsigned int code, juce::String const& versionText, int major,
                                   BusesProperties const& buses)
    : juce::AudioProcessor(buses), shortName(pluginShortName), pluginCode(code), name(pluginName),
      version(versionText), processor(std::move(processorToWrap))
{
    majorVersion = major >= 0 ? major : version.upToFirstOccurrenceOf(".", false, false).getIntValue();

    // The per-user properties file comes first: the language start-up and the persistent settings read it.
    propertiesFile.reset(createPropertiesFile());
    processor->setProperty(6, name.toStdString(), true);
    initializeLocalization();
    maxNumChannels = 14;
    // Every instance holds the editor theme all editors of the process share.
    duvo::theme::acquireTheme();
    processor->addListener(this);

    std::vector<ParameterWrapper*> bridges;
    for (int i = 0; i < processor->getNumOfParameters(); ++i)
        if (processor->hasParameter(i))
        {
            bridges.push_back(new ParameterWrapper(processor, i));
            addParameter(bridges.back());
        }
    hostNotifier = std::make_unique<HostParameterNotifier>(std::move(bridges));
    if (auto* presets = dynamic_cast<ProcessorSettingsManager*>(processor.get()))
        programChangeAnnouncer = std::make_unique<ProgramChangeAnnouncer>(*this, *presets);

    // The user's persistent processor settings (a stored processing latency switches the engine to its
    // worker now, so the latency reported just below is already the right one).
    loadProcessorProperties();

    // Hosts ask for the latency as soon as the plug-in exists, before they prepare it: answer with the
    // processor's current figure rather than 0.
    auto const info = processor->getProcessingInfo();
    reportedLatency = info.latency + info.extraLatency;
    setLatencySamples(reportedLatency);
}

ProcessorWrapper::~ProcessorWrapper()
{
    saveProcessorProperties();
    duvo::theme::releaseTheme();
    programChangeAnnouncer.reset();
    hostNotifier.reset();
    processor->removeListener(this);
}

int ProcessorWrapper::flushHostParameterUpdates()
{
    return hostNotifier != nullptr ? hostNotifier->flush() : 0;
}

juce::String const ProcessorWrapper::getName() const
{
    return juce::String(companyName) + " " + shortName;
}

juce::String ProcessorWrapper::getShortName() const
{
    return shortName;
}

void ProcessorWrapper::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    processor->setEstimatedBlockSize(samplesPerBlock);
    // The FIFO holds the latency plus what one result may add (a latency chunk or two and a host block).
    outputQueue.prepare(std::max(getTotalNumOutputChannels(), 1), 4096 + 2 * std::max(samplesPerBlock, 1) + 2048);
    inputSignal.ensureDimensions(std::max(getTotalNumInputChannels(), 1), std::max(samplesPerBlock, 1));

    auto const layout = getBusesLayout();
    AudioFormat const input = getFormatFromChannelSet(layout.getMainInputChannelSet(), sampleRate);
    AudioFormat const output = getFormatFromChannelSet(layout.getMainOutputChannelSet(), sampleRate);

    if (input.getNumChannels() > 0 && output.getNumChannels() > 0)
    {
        // Setting a format rebuilds the processor: only when something really changed.
        if (!(input == processor->inputFormat) || !(output == processor->outputFormat))
            processor->setFormat(input, output);
        processor->reset();

        auto const info = processor->getProcessingInfo();
        reportedLatency = info.latency + info.extraLatency;
        setLatencySamples(reportedLatency);

        // Primed for the latency the FIFO was last set up for; a changed processor latency is taken at the
        // first block.
        primeOutputQueue(queueLatency);
        return;
    }

    // A side without channels: give the processor one mono speaker each way so that it has a valid
    // format; the blocks are then silenced by the channel check.
    AudioFormat monoInput = input;
    AudioFormat monoOutput = output;
    for (AudioFormat* format : {&monoInput, &monoOutput})
    {
        format->createDefaultChannelMapping(1);
        format->setSpeakerId(0, SpeakerId::Mono);
        format->updateSpeakerDescriptions();
    }
    processor->setFormat(monoInput, monoOutput);
}

void ProcessorWrapper::releaseResources() {}

void ProcessorWrapper::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    internalProcess(buffer, false);
}

void ProcessorWrapper::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    internalProcess(buffer, true);
}

double ProcessorWrapper::getTailLengthSeconds() const
{
    // Hosts that honour tails keep processing this long after the input ends (VST3 reports infinity as an
    // infinite tail).
    return processor->getTailLengthSeconds();
}

bool ProcessorWrapper::acceptsMidi() const
{
    return false;
}

bool ProcessorWrapper::producesMidi() const
{
    return false;
}

void ProcessorWrapper::reset()
{
    processor->reset();
}

juce::AudioProcessorEditor* ProcessorWrapper::createEditor()
{
    duvo::theme::makeThemeDefault();
    auto* ui = processor->createUserInterface();
    if (ui == nullptr)
        return new juce::GenericAudioProcessorEditor(*this);
    // The editor's saved size and switches are in place before it is wrapped and measured.
    reloadUiProperties(ui);
    return new ProcessorEditorWrapper(ui, this);
}

bool ProcessorWrapper::hasEditor() const
{
    return processor->hasUserInterface();
}

// ---- host programs ----------------------------------------------------------------------------------------
// The programs are the presets of a processor that has preset handling; the list the host sees is fixed at
// its first question (the preset manager keeps its numbering while the preset tree changes).

namespace
{

duvo::ProcessorSettingsManager* presetManagerOf(std::shared_ptr<duvo::audio::BaseAudioProcessor> const& processor)
{
    return dynamic_cast<duvo::ProcessorSettingsManager*>(processor.get());
}

void writeU32(duvo::files::OutputStream& out, std::uint32_t value)
{
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    out.write(bytes, 4);
}

void writeU64(duvo::files::OutputStream& out, std::uint64_t value)
{
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    out.write(bytes, 8);
}

// Reads exactly n little-endian bytes into value; false (position unchanged) when fewer are left.
template <typename T> bool readLittleEndian(duvo::files::InputStream& in, T& value)
{
    unsigned char bytes[sizeof(T)] = {};
    long long const start = in.getPosition();
    if (in.read(bytes, static_cast<int>(sizeof(T))) != static_cast<int>(sizeof(T)))
    {
        in.setPosition(start);
        return false;
    }
    std::make_unsigned_t<T> bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bits |= static_cast<std::make_unsigned_t<T>>(static_cast<std::make_unsigned_t<T>>(bytes[i]) << (8 * i));
    value = static_cast<T>(bits);
    return true;
}

long long bytesLeft(duvo::files::InputStream const& in)
{
    return std::max(0LL, in.getLength() - in.getPosition());
}

} // namespace

int ProcessorWrapper::getNumPrograms()
{
    auto* presets = presetManagerOf(processor);
    return presets != nullptr ? presets->getNumOfHostPrograms() : 0;
}

int ProcessorWrapper::getCurrentProgram()
{
    auto* presets = presetManagerOf(processor);
    return presets != nullptr ? presets->getCurrentHostProgram() : 0;
}

void ProcessorWrapper::setCurrentProgram(int index)
{
    auto* presets = presetManagerOf(processor);
    if (presets == nullptr)
        return;
    // Hosts send their stored program right after restoring a project; the restored state wins.
    std::uint32_t const now = millisecondCounter ? millisecondCounter() : juce::Time::getMillisecondCounter();
    if (static_cast<std::uint32_t>(now - lastStateLoadTime) < 200u)
        return;
    presets->selectHostProgram(index);
}

juce::String const ProcessorWrapper::getProgramName(int index)
{
    auto* presets = presetManagerOf(processor);
    return presets != nullptr ? presets->getHostProgramName(index) : juce::String();
}

void ProcessorWrapper::changeProgramName(int index, juce::String const& newName)
{
    if (auto* presets = presetManagerOf(processor))
        presets->setHostProgramName(index, newName);
}

void ProcessorWrapper::setMillisecondCounter(std::function<std::uint32_t()> clock)
{
    millisecondCounter = std::move(clock);
}

// ---- host state chunk -------------------------------------------------------------------------------------

void ProcessorWrapper::getStateInformation(juce::MemoryBlock& destData)
{
    getCurrentProgramStateInformation(destData);
}

void ProcessorWrapper::getCurrentProgramStateInformation(juce::MemoryBlock& destData)
{
    juce::MemoryOutputStream out(destData, false);
    getParameterSettings(out);
}

void ProcessorWrapper::setStateInformation(void const* data, int sizeInBytes)
{
    setCurrentProgramStateInformation(data, sizeInBytes);
}

void ProcessorWrapper::setCurrentProgramStateInformation(void const* data, int sizeInBytes)
{
    juce::MemoryInputStream in(data, static_cast<std::size_t>(std::max(0, sizeInBytes)), false);
    try
    {
        setParameterSettings(in);
    }
    catch (std::exception const& e)
    {
        // The host's restore call must not end in an exception; the chunk is dropped.
        std::cerr << e.what();
    }
    lastStateLoadTime = millisecondCounter ? millisecondCounter() : juce::Time::getMillisecondCounter();
}

std::uint32_t ProcessorWrapper::getVersionCode() const
{
    juce::StringArray tokens;
    tokens.addTokens(version, ".", "");
    auto const token = [&tokens](int i) { return static_cast<std::uint32_t>(tokens[i].getIntValue()); };
    return (token(0) << 16) + (token(1) << 8) + token(2);
}

void ProcessorWrapper::getParameterSettings(juce::OutputStream& out)
{
    auto stream = std::make_shared<duvo::files::MemoryStream>(1024);
    writeU32(*stream, stateChunkMagic);
    writeU32(*stream, pluginCode);
    writeU32(*stream, getVersionCode());
    processor->saveState(stream);
    writeU64(*stream, presetNameMarker);

    auto* presets = presetManagerOf(processor);
    juce::String const presetName = presets != nullptr ? presets->getCurrentPresetName() : juce::String();
    auto const utf8 = presetName.toUTF8();
    auto const numBytes = static_cast<std::uint32_t>(utf8.sizeInBytes() - 1);
    writeU32(*stream, numBytes);
    stream->write(utf8.getAddress(), static_cast<int>(numBytes));

    out.write(stream->getDataPtr(), static_cast<std::size_t>(stream->getLength()));
}

bool ProcessorWrapper::setParameterSettings(juce::InputStream& in)
{
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock(bytes);
    if (bytes.getSize() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return false; // no chunk of ours comes near this size
    auto stream = std::make_shared<duvo::files::MemoryStream>(1024);
    stream->write(bytes.getData(), static_cast<int>(bytes.getSize()));
    stream->setPosition(0);

    std::uint32_t magic = 0;
    std::uint32_t code = 0;
    std::uint32_t chunkVersion = 0;
    if (!readLittleEndian(*stream, magic) || magic != stateChunkMagic)
        return false;
    if (!readLittleEndian(*stream, code) || code != pluginCode)
        return false;
    if (!readLittleEndian(*stream, chunkVersion))
        return false;
    return parseSettings(stream, chunkVersion);
}

bool ProcessorWrapper::parseSettings(std::shared_ptr<duvo::files::InputStream> stream, unsigned int)
{
    duvo::files::InputStream& in = *stream;

    // Stage the processor state: a count the bytes cannot hold or a stream that ends inside the records
    // refuses the chunk before any value changes.
    long long const stateStart = in.getPosition();
    std::int32_t count = 0;
    if (!readLittleEndian(in, count) || count < 0 || count > bytesLeft(in) / 8)
    {
        in.setPosition(stateStart);
        return false;
    }

    auto staged = std::make_shared<duvo::files::MemoryStream>(1024);
    writeU32(*staged, 0); // the kept count, patched below
    std::uint32_t kept = 0;
    for (std::int32_t k = 0; k < count; ++k)
    {
        std::int32_t id = 0;
        std::uint32_t bits = 0;
        readLittleEndian(in, id);
        readLittleEndian(in, bits);
        if (!std::isfinite(std::bit_cast<float>(bits)))
            continue; // never stored, never forwarded
        writeU32(*staged, static_cast<std::uint32_t>(id));
        writeU32(*staged, bits);
        ++kept;
    }
    long long const recordsEnd = in.getPosition();
    long long const stagedRecordsEnd = staged->getPosition();
    staged->setPosition(0);
    writeU32(*staged, kept);

    // Whatever follows the records (a processor's custom-data block) travels along, so that loadState
    // consumes exactly what saveState wrote.
    staged->setPosition(stagedRecordsEnd);
    std::vector<unsigned char> rest(static_cast<std::size_t>(bytesLeft(in)));
    if (!rest.empty())
        staged->write(rest.data(), in.read(rest.data(), static_cast<int>(rest.size())));
    staged->setPosition(0);

    bool const loaded = processor->loadState(staged);
    in.setPosition(recordsEnd + (staged->getPosition() - stagedRecordsEnd));

    // The preset-name trailer, when there is one.
    auto* presets = presetManagerOf(processor);
    long long const tagStart = in.getPosition();
    std::uint64_t tag = 0;
    if (!readLittleEndian(in, tag))
        return loaded;

    if (tag == presetNameMarker)
    {
        std::string name;
        try
        {
            // Refuses a negative length or one beyond the data before it allocates anything.
            name = in.readString();
        }
        catch (std::length_error const&)
        {
            return loaded; // damaged trailer: the current name stays
        }
        if (presets != nullptr && Utf8Text::isWellFormed(name.data(), name.size()))
            presets->restoreCurrentPresetName(juce::String::fromUTF8(name.data(), static_cast<int>(name.size())));
    }
    else if (tag == legacyPresetNameMarker)
    {
        std::string name;
        unsigned char c = 0;
        while (in.read(&c, 1) == 1 && c != 0)
            name.push_back(static_cast<char>(c));
        if (presets != nullptr && Utf8Text::isWellFormed(name.data(), name.size()))
            presets->restoreCurrentPresetName(juce::String::fromUTF8(name.data(), static_cast<int>(name.size())));
    }
    else
    {
        in.setPosition(tagStart);
    }
    return loaded;
}

void ProcessorWrapper::updateTrackProperties(juce::AudioProcessor::TrackProperties const& properties)
{
    processor->setProperty(8, properties.name.toStdString(), true);
    processor->setProperty(9, static_cast<unsigned int>(properties.colour.getARGB()), true);
}

juce::pointer_sized_int ProcessorWrapper::handleVstManufacturerSpecific(juce::int32, juce::pointer_sized_int,
                                                                        void*, float)
{
    return 0;
}

juce::pointer_sized_int ProcessorWrapper::handleVstPluginCanDo(juce::int32, juce::pointer_sized_int,
                                                               void* ptr, float)
{
    if (ptr == nullptr)
        return 0;
    return std::strcmp(static_cast<char const*>(ptr), "wantsChannelCountNotifications") == 0 ? 1 : 0;
}

// ---- bus layouts and speakers -----------------------------------------------------------------------------

bool ProcessorWrapper::isBusesLayoutSupported(juce::AudioProcessor::BusesLayout const& layout) const
{
    return isBusesLayoutSupported(layout, juce::File::getSpecialLocation(juce::File::hostApplicationPath));
}

bool ProcessorWrapper::isBusesLayoutSupported(juce::AudioProcessor::BusesLayout const& layout,
                                              juce::File const& hostApplication) const
{
    if (layout.inputBuses.size() > processor->getNumOfInputs() ||
        layout.outputBuses.size() > processor->getNumOfOutputs())
        return false;

    // Hosts that only cope with stereo.
    int limit = maxNumChannels;
    juce::String const hostPath = hostApplication.getFullPathName();
    juce::String const hostName = hostApplication.getFileNameWithoutExtension();
    if (hostName.containsIgnoreCase("edius"))
        limit = 2;
    else if (hostName.containsIgnoreCase("adobe premiere") && hostPath.containsIgnoreCase("cs"))
        limit = 2;

    juce::AudioChannelSet const in = layout.getMainInputChannelSet();
    juce::AudioChannelSet const out = layout.getMainOutputChannelSet();
    if (in.size() == 0 || out.size() == 0)
        return false;

    if (in != out)
    {
        if (hostName.containsIgnoreCase("live"))
            return false;
        if (!processor->allowChannelCountChange())
            return false;
    }

    auto const sizeFits = [limit](juce::AudioChannelSet const& set)
    { return set.size() >= 1 && set.size() <= limit; };
    return in.getAmbisonicOrder() < 0 && out.getAmbisonicOrder() < 0 && sizeFits(in) && sizeFits(out) &&
           !in.isDiscreteLayout() && !out.isDiscreteLayout();
}

SpeakerId ProcessorWrapper::getSpeakerId(juce::AudioChannelSet::ChannelType type)
{
    using CT = juce::AudioChannelSet::ChannelType;
    switch (type)
    {
    case CT::left:
        return SpeakerId::Left;
    case CT::right:
        return SpeakerId::Right;
    case CT::centre:
        return SpeakerId::Center;
    case CT::LFE:
        return SpeakerId::LowFrequencyEffects;
    case CT::leftSurround:
    case CT::leftSurroundRear:
        return SpeakerId::LeftSurround;
    case CT::rightSurround:
    case CT::rightSurroundRear:
        return SpeakerId::RightSurround;
    case CT::leftCentre:
        return SpeakerId::LeftOfCenter;
    case CT::rightCentre:
        return SpeakerId::RightOfCenter;
    case CT::centreSurround:
        return SpeakerId::Surround;
    case CT::leftSurroundSide:
        return SpeakerId::SideLeft;
    case CT::rightSurroundSide:
        return SpeakerId::SideRight;
    case CT::topMiddle:
        return SpeakerId::TopMiddle;
    case CT::topFrontLeft:
        return SpeakerId::TopFrontLeft;
    case CT::topFrontCentre:
        return SpeakerId::TopFrontCenter;
    case CT::topFrontRight:
        return SpeakerId::TopFrontRight;
    case CT::topRearLeft:
        return SpeakerId::TopRearLeft;
    case CT::topRearCentre:
        return SpeakerId::TopRearCenter;
    case CT::topRearRight:
        return SpeakerId::TopRearRight;
    case CT::topSideLeft:
        return SpeakerId::TopSideLeft;
    case CT::topSideRight:
        return SpeakerId::TopSideRight;
    default:
        return SpeakerId::Undefined; // LFE2, wide, bottom and proximity channels, ambisonic, discrete
    }
}

AudioFormat ProcessorWrapper::getFormatFromChannelSet(juce::AudioChannelSet const& set, double rate)
{
    AudioFormat format;
    format.createDefaultChannelMapping(set.size());
    auto const types = set.getChannelTypes();
    for (int i = 0; i < types.size(); ++i)
        format.setSpeakerId(i, getSpeakerId(types.getUnchecked(i)));
    format.updateSpeakerDescriptions();
    format.sampleRate = rate;
    return format;
}

// ---- the audio road -------------------------------------------------------------------------------------

std::shared_ptr<duvo::audio::BaseAudioProcessor> ProcessorWrapper::getBaseAudioProcessor() const
{
    return processor;
}

Signal32 ProcessorWrapper::convertBufferToSignal(juce::AudioBuffer<float> const& buffer)
{
    int const numChannels = buffer.getNumChannels();
    int const numFrames = buffer.getNumSamples();
    Signal32 signal(numChannels, numFrames);
    for (int c = 0; c < numChannels; ++c)
        vo::copy(buffer.getReadPointer(c), signal.getWriteChannelPtr(c), numFrames);
    return signal;
}

void ProcessorWrapper::primeOutputQueue(int latency)
{
    outputQueue.clear();
    int const numChannels = getTotalNumOutputChannels();
    if (numChannels >= 1 && outputQueue.getNumOfChannels() != numChannels)
        outputQueue.prepare(numChannels, latency + 8192); // a bus that changed width: allocates once
    if (latency >= 1 && numChannels >= 1)
        outputQueue.pushSilence(latency);
}

Signal32 ProcessorWrapper::fitSignal(Signal32 const& result, int numChannels, int numFrames)
{
    int const resultFrames = result.isEmpty() ? 0 : result.getNumOfSamples();
    int const resultChannels = resultFrames > 0 ? result.getNumOfChannels() : 0;
    if (resultChannels == numChannels && resultFrames >= numFrames && resultFrames > 0)
        return result;
    int const frames = std::max(resultFrames, numFrames);
    if (frames == 0 || numChannels < 1)
        return Signal32{};
    Signal32 fitted(numChannels, frames, 0.0f);
    for (int c = 0; c < std::min(numChannels, resultChannels); ++c)
        vo::copy(result.getReadChannelPtr(c), fitted.getWriteChannelPtr(c), resultFrames);
    return fitted;
}

void ProcessorWrapper::internalProcess(juce::AudioBuffer<float>& buffer, bool bypassed)
{
    int const n = buffer.getNumSamples();
    if (n == 0)
        return;

    auto in = getBusBuffer(buffer, true, 0);

    // Latency bookkeeping: the host hears the processor's output delayed by exactly the reported latency,
    // because the FIFO starts with that many silent frames and the processor never holds back more.
    auto const info = processor->getProcessingInfo();
    int const totalLatency = info.latency + info.extraLatency;
    if (totalLatency != reportedLatency)
    {
        reportedLatency = totalLatency;
        setLatencySamples(reportedLatency);
    }
    if (info.latency != queueLatency)
    {
        // The processor emptied its own pipeline when its latency changed; only the FIFO starts again.
        queueLatency = info.latency;
        primeOutputQueue(queueLatency);
    }

    // A layout the processor was not prepared for (or no input at all) gives silence.
    if (in.getNumChannels() != processor->inputFormat.getNumChannels() || in.getNumChannels() == 0)
    {
        buffer.clear();
        return;
    }

    Signal32 result;
    try
    {
        if (getBusCount(true) < 2)
        {
            // The kept input signal: the processor copies what it holds on to, so this reuses its store.
            inputSignal.ensureDimensions(in.getNumChannels(), n);
            for (int c = 0; c < in.getNumChannels(); ++c)
                vo::copy(in.getReadPointer(c), inputSignal.getWriteChannelPtr(c), n);
            result = processor->process(inputSignal, bypassed);
        }
        else
        {
            std::vector<Signal32> inputs;
            inputs.reserve(static_cast<std::size_t>(getBusCount(true)));
            for (int b = 0; b < getBusCount(true); ++b)
                inputs.push_back(convertBufferToSignal(getBusBuffer(buffer, true, b)));
            std::vector<Signal32> outputs;
            processor->process(inputs, outputs, bypassed);
            if (!outputs.empty())
                result = outputs.front();
        }
    }
    catch (std::exception const&)
    {
        failedBlocks.fetch_add(1);
        buffer.clear();
        return;
    }

    // Every output has the output channel count: channels or frames the result lacks (an empty result
    // after a latency switch, say) are silent, so the copy never reads past it.
    int const outChannels = getTotalNumOutputChannels();
    auto out = getBusBuffer(buffer, false, 0);
    int const resultFrames = result.isEmpty() ? 0 : result.getNumOfSamples();
    int const resultChannels = resultFrames > 0 ? result.getNumOfChannels() : 0;
    if (queueLatency < 1)
    {
        int const frames = std::min(n, resultFrames);
        for (int c = 0; c < out.getNumChannels(); ++c)
        {
            if (c < std::min(resultChannels, outChannels))
            {
                out.copyFrom(c, 0, result.getReadChannelPtr(c), frames);
                if (frames < n)
                    out.clear(c, frames, n - frames);
            }
            else
            {
                out.clear(c, 0, n);
            }
        }
        return;
    }

    // The output bus changed width without a new prepareToPlay: start the FIFO again at the new width,
    // primed as usual, rather than letting the wider result empty it.
    if (outChannels >= 1 && outputQueue.getNumOfChannels() != outChannels)
        primeOutputQueue(queueLatency);
    outputQueue.push(result);
    result = Signal32();
    if (outputQueue.size() < n)
    {
        out.clear(); // never a partial block
        return;
    }
    outputQueue.pop(out.getArrayOfWritePointers(), std::min(out.getNumChannels(), outChannels), n);
    for (int c = outChannels; c < out.getNumChannels(); ++c)
        out.clear(c, 0, n);
}

// ---- per-user properties file -------------------------------------------------------------------------------
// The file's place, name and element format live in PersistentSettings; the wrapper decides when.

juce::PropertiesFile* ProcessorWrapper::createPropertiesFile() const
{
    return PersistentSettings::createPropertiesFile(name, majorVersion);
}

void ProcessorWrapper::initializeLocalization()
{
    LocalizationStartUp::initialize(propertiesFile.get(), processor->getName(), *processor);
}

juce::File ProcessorWrapper::getLocalizationFile(juce::String const& product, juce::String const& language)
{
    return LocalizationStartUp::getLocalizationFile(product, language);
}

void ProcessorWrapper::loadProcessorProperties()
{
    auto* presets = presetManagerOf(processor);
    if (presets == nullptr || propertiesFile == nullptr)
        return;
    PersistentSettings::PersistentList persistent;
    presets->getPersistentProperties(persistent);
    // Only values the preferences page offers are taken (a damaged latency stays at its default).
    std::list<std::shared_ptr<duvo::BasePropertyRepresentation>> rows;
    presets->getPreferencesProperties(rows);
    PersistentSettings::loadGroup(*propertiesFile, PersistentSettings::getProcessorSettingsKey(processor->getName()),
                                  *processor, persistent, PersistentSettings::acceptOfferedChoices(rows));
}

void ProcessorWrapper::reloadUiProperties(juce::Component* editor)
{
    auto* ui = dynamic_cast<duvo::audio::ProcessorUI*>(editor);
    if (ui == nullptr || propertiesFile == nullptr)
        return;
    PersistentSettings::PersistentList persistent;
    ui->getPersistentProperties(persistent);
    PersistentSettings::loadGroup(*propertiesFile, PersistentSettings::getUiSettingsKey(processor->getName()), *ui,
                                  persistent);
}

void ProcessorWrapper::saveUiProperties(juce::Component* editor)
{
    auto* ui = dynamic_cast<duvo::audio::ProcessorUI*>(editor);
    if (ui == nullptr || propertiesFile == nullptr)
        return;
    PersistentSettings::PersistentList persistent;
    ui->getPersistentProperties(persistent);
    PersistentSettings::saveGroup(*propertiesFile, PersistentSettings::getUiSettingsKey(processor->getName()),
                                  PersistentSettings::uiElementTag, *ui, persistent, true);
}

void ProcessorWrapper::saveProcessorProperties()
{
    if (propertiesFile == nullptr)
        return;
    PersistentSettings::saveLanguage(*propertiesFile);
    auto* presets = presetManagerOf(processor);
    if (presets == nullptr)
        return;
    PersistentSettings::PersistentList persistent;
    presets->getPersistentProperties(persistent);
    PersistentSettings::saveGroup(*propertiesFile, PersistentSettings::getProcessorSettingsKey(processor->getName()),
                                  PersistentSettings::processorElementTag, *processor, persistent, false);
}

} // namespace duvo
