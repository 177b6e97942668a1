#include "plugin/ProcessorWrapper.h"

#include "plugin/BusLayoutPolicy.h"
#include "plugin/HostAudioPath.h"
#include "plugin/HostParameterNotifier.h"
#include "presets/LocalizationStartUp.h"
#include "plugin/ParameterWrapper.h"
#include "plugin/ProcessorEditorWrapper.h"
#include "ui/ProcessorUI.h"
#include "ui/SharedTheme.h"
#include "presets/PersistentSettings.h"
#include "presets/ProcessorSettingsManager.h"

#include <algorithm>
#include <thread>
#include <cstring>
#include <atomic>
#include <exception>
#include <iostream>
#include <list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace duvo
{

char const* companyName = "Duvo Digital";

using duvo::audio::AudioFormat;
using duvo::audio::Signal32;
using duvo::audio::SpeakerId;

// A program is a preset file: loading one reads and parses the file and allocates, which the audio thread
// must not do while it plays live. A host that selects a program on its audio thread then only leaves the
// index here and rings the wrapper's doorbell; the message thread loads it shortly after. Offline the
// program loads in the call, whatever the thread: a render must not depend on a message (a command-line
// renderer runs no message loop) nor on how fast it runs.
struct ProcessorWrapper::ProgramChangeAnnouncer : ProcessorSettingsManager::Listener
{
    ProgramChangeAnnouncer(ProcessorWrapper& wrapperToTell, ProcessorSettingsManager& presetsToWatch,
                           MessageThreadDoorbell* bell)
        : wrapper(wrapperToTell), presets(presetsToWatch), doorbell(bell)
    {
        presets.addListener(this);
    }
    ~ProgramChangeAnnouncer() override { presets.removeListener(this); }

    // A program the host chose itself is not announced back to it: the framework's client would tell the
    // host the program from its own message thread later, and a host that applies that on its message
    // thread after a newer program call of its own switches back to the older program.
    void presetNameChanged(juce::String const&) override
    {
        if (hostProgramThread.load() == std::this_thread::get_id())
            return;
        wrapper.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withProgramChanged(true));
    }

    // Loads the program the host chose, on the calling thread.
    void selectForHost(int index)
    {
        hostProgramThread.store(std::this_thread::get_id());
        presets.selectHostProgram(index);
        hostProgramThread.store(std::thread::id{});
    }

    // Any thread; no lock, no allocation. The latest index wins.
    void loadLater(int index)
    {
        deferredProgram.store(index);
        if (doorbell != nullptr)
            doorbell->ring();
    }

    bool loadDeferred()
    {
        int const index = deferredProgram.exchange(-1);
        if (index < 0)
            return false;
        selectForHost(index);
        return true;
    }

    ProcessorWrapper& wrapper;
    ProcessorSettingsManager& presets;
    MessageThreadDoorbell* const doorbell;
    std::atomic<int> deferredProgram{-1};
    // The thread loading a program the host chose, while it does.
    std::atomic<std::thread::id> hostProgramThread{};
};

ProcessorWrapper::ProcessorWrapper(std::shared_ptr<duvo::audio::BaseAudioProcessor> processorToWrap,
                                   duvo::ProcessorSettingsManager* presetManager,
                                   juce::String const& pluginName, juce::String const& pluginShortName,
                                   unsigned int code, juce::String const& versionText, int major,
                                   BusesProperties const& buses)
    : juce::AudioProcessor(buses), shortName(pluginShortName), pluginCode(code), name(pluginName),
      version(versionText), processor(std::move(processorToWrap)), presets(presetManager)
{
    majorVersion = major >= 0 ? major : version.upToFirstOccurrenceOf(".", false, false).getIntValue();

    // The per-user properties file comes first: the language start-up and the persistent settings read it.
    propertiesFile.reset(createPropertiesFile());
    processor->setProperty(duvo::audio::BaseAudioProcessor::pluginNamePropertyId, name.toStdString(), true);
    initializeLocalization();
    // Every instance holds the editor theme all editors of the process share.
    duvo::theme::acquireTheme();
    processor->addListener(this);
    // News from the audio thread (a latency change, a program the host chose there, parameter changes the
    // host must hear of) reaches the message thread through the doorbell; without a message manager every
    // thread tells the host directly.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        doorbell = std::make_unique<MessageThreadDoorbell>(
            [this]
            {
                flushLatencyReport();
                flushDeferredProgram();
                flushHostParameterUpdates();
            });
    audioPath = std::make_unique<HostAudioPath>(*this, *processor, doorbell.get());

    std::vector<ParameterWrapper*> bridges;
    for (int i = 0; i < processor->getNumOfParameters(); ++i)
        if (processor->hasParameter(i))
        {
            bridges.push_back(new ParameterWrapper(processor, i));
            addParameter(bridges.back());
        }
    hostNotifier = std::make_unique<HostParameterNotifier>(std::move(bridges), doorbell.get());
    if (presets != nullptr)
        programChangeAnnouncer = std::make_unique<ProgramChangeAnnouncer>(*this, *presets, doorbell.get());

    // The user's persistent processor settings (a stored processing latency switches the engine to its
    // worker now, so the latency reported just below is already the right one).
    loadProcessorProperties();

    // Hosts ask for the latency as soon as the plug-in exists, before they prepare it: answer with the
    // processor's current figure rather than 0.
    audioPath->reportLatency();
}

ProcessorWrapper::~ProcessorWrapper()
{
    // The doorbell's message calls into the members below: it stops before any of them goes.
    if (doorbell != nullptr)
        doorbell->stop();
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
    audioPath->prepare(sampleRate, samplesPerBlock);
}

void ProcessorWrapper::releaseResources() {}

void ProcessorWrapper::setNonRealtime(bool isNonRealtime) noexcept
{
    juce::AudioProcessor::setNonRealtime(isNonRealtime);
    if (processor)
        processor->setNonRealtime(isNonRealtime);
}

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
    auto ui = editorFactory ? editorFactory() : nullptr;
    if (ui == nullptr)
        return new juce::GenericAudioProcessorEditor(*this);
    // The editor's saved size and switches are in place before it is wrapped and measured.
    reloadUiProperties(ui.get());
    return new ProcessorEditorWrapper(std::move(ui), this);
}

void ProcessorWrapper::setEditorFactory(EditorFactory factory)
{
    editorFactory = std::move(factory);
}

bool ProcessorWrapper::hasEditor() const
{
    return processor->hasUserInterface();
}

// ---- host programs ----------------------------------------------------------------------------------------
// The programs are the presets of a processor that has preset handling; the list the host sees is fixed at
// its first question (the preset manager keeps its numbering while the preset tree changes).

int ProcessorWrapper::getNumPrograms()
{
    return presets != nullptr ? presets->getNumOfHostPrograms() : 0;
}

int ProcessorWrapper::getCurrentProgram()
{
    return presets != nullptr ? presets->getCurrentHostProgram() : 0;
}

void ProcessorWrapper::setCurrentProgram(int index)
{
    if (presets == nullptr)
        return;
    // Hosts send their stored program right after restoring a project; the restored state wins.
    std::uint32_t const now = millisecondCounter ? millisecondCounter() : juce::Time::getMillisecondCounter();
    if (static_cast<std::uint32_t>(now - lastStateLoadTime) < 200u)
        return;
    // Deferred only where it must be: live, on the thread that plays the blocks (see
    // ProgramChangeAnnouncer).
    auto* const messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (!isNonRealtime() && programChangeAnnouncer != nullptr && messageManager != nullptr &&
        !messageManager->isThisTheMessageThread() && audioPath->isAudioThread())
    {
        programChangeAnnouncer->loadLater(index);
        return;
    }
    // The announcer exists wherever presets do.
    programChangeAnnouncer->selectForHost(index);
}

juce::String const ProcessorWrapper::getProgramName(int index)
{
    return presets != nullptr ? presets->getHostProgramName(index) : juce::String();
}

void ProcessorWrapper::changeProgramName(int index, juce::String const& newName)
{
    if (presets != nullptr)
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
    return HostStateChunk::getVersionCode(version);
}

void ProcessorWrapper::getParameterSettings(juce::OutputStream& out)
{
    juce::String const presetName = presets != nullptr ? presets->getCurrentPresetName() : juce::String();
    HostStateChunk::write(out, *processor, pluginCode, getVersionCode(), presetName);
}

bool ProcessorWrapper::setParameterSettings(juce::InputStream& in)
{
    std::uint32_t chunkVersion = 0;
    auto stream = HostStateChunk::readHeader(in, pluginCode, chunkVersion);
    return stream != nullptr && parseSettings(stream, chunkVersion);
}

bool ProcessorWrapper::parseSettings(std::shared_ptr<duvo::files::InputStream> stream, unsigned int)
{
    return HostStateChunk::readSettings(*stream, *processor,
                                        [this](juce::String const& presetName)
                                        {
                                            if (presets != nullptr)
                                                presets->restoreCurrentPresetName(presetName);
                                        });
}

void ProcessorWrapper::updateTrackProperties(juce::AudioProcessor::TrackProperties const& properties)
{
    using duvo::audio::BaseAudioProcessor;
    processor->setProperty(BaseAudioProcessor::trackNamePropertyId, properties.name.toStdString(), true);
    processor->setProperty(BaseAudioProcessor::trackColourPropertyId,
                           static_cast<unsigned int>(properties.colour.getARGB()), true);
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
// The rules live in BusLayoutPolicy; the wrapper supplies the processor's limits.

bool ProcessorWrapper::isBusesLayoutSupported(juce::AudioProcessor::BusesLayout const& layout) const
{
    return isBusesLayoutSupported(layout, juce::File::getSpecialLocation(juce::File::hostApplicationPath));
}

bool ProcessorWrapper::isBusesLayoutSupported(juce::AudioProcessor::BusesLayout const& layout,
                                              juce::File const& hostApplication) const
{
    BusLayoutPolicy::Limits const limits{processor->getNumOfInputs(), processor->getNumOfOutputs(),
                                         maxNumChannels, processor->allowChannelCountChange()};
    return BusLayoutPolicy::isSupported(layout, hostApplication, limits);
}

SpeakerId ProcessorWrapper::getSpeakerId(juce::AudioChannelSet::ChannelType type)
{
    return BusLayoutPolicy::getSpeakerId(type);
}

AudioFormat ProcessorWrapper::getFormatFromChannelSet(juce::AudioChannelSet const& set, double rate)
{
    return BusLayoutPolicy::getFormatFromChannelSet(set, rate);
}

// ---- the audio road ---------------------------------------------------------------------------------------

std::shared_ptr<duvo::audio::BaseAudioProcessor> ProcessorWrapper::getBaseAudioProcessor() const
{
    return processor;
}

Signal32 ProcessorWrapper::convertBufferToSignal(juce::AudioBuffer<float> const& buffer)
{
    return HostAudioPath::convertBufferToSignal(buffer);
}

void ProcessorWrapper::internalProcess(juce::AudioBuffer<float>& buffer, bool bypassed)
{
    audioPath->process(buffer, bypassed);
}

int ProcessorWrapper::getNumOfFailedBlocks() const
{
    return audioPath->getNumOfFailedBlocks();
}

int ProcessorWrapper::getQueueLatency() const
{
    return audioPath->getQueueLatency();
}

bool ProcessorWrapper::flushLatencyReport()
{
    return audioPath->flushLatencyReport();
}

bool ProcessorWrapper::flushDeferredProgram()
{
    return programChangeAnnouncer != nullptr && programChangeAnnouncer->loadDeferred();
}

// ---- per-user properties file -----------------------------------------------------------------------------
// ------------------------------------------------------------------------------- The file's place, name and
// element format live in PersistentSettings; the wrapper decides when.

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
    if (presets == nullptr || propertiesFile == nullptr)
        return;
    PersistentSettings::PersistentList persistent;
    presets->getPersistentProperties(persistent);
    // Only values the preferences page offers are taken (a damaged latency stays at its default).
    std::list<std::shared_ptr<duvo::BasePropertyRepresentation>> rows;
    presets->getPreferencesProperties(rows);
    PersistentSettings::loadGroup(*propertiesFile,
                                  PersistentSettings::getProcessorSettingsKey(processor->getName()),
                                  *processor, persistent, PersistentSettings::acceptOfferedChoices(rows));
}

void ProcessorWrapper::reloadUiProperties(duvo::audio::ProcessorUI* ui)
{
    if (ui == nullptr || propertiesFile == nullptr)
        return;
    PersistentSettings::PersistentList persistent;
    ui->getPersistentProperties(persistent);
    PersistentSettings::loadGroup(*propertiesFile, PersistentSettings::getUiSettingsKey(processor->getName()),
                                  *ui, persistent);
}

void ProcessorWrapper::saveUiProperties(duvo::audio::ProcessorUI* ui)
{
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
    if (presets == nullptr)
        return;
    PersistentSettings::PersistentList persistent;
    presets->getPersistentProperties(persistent);
    PersistentSettings::saveGroup(*propertiesFile,
                                  PersistentSettings::getProcessorSettingsKey(processor->getName()),
                                  PersistentSettings::processorElementTag, *processor, persistent, false);
}

} // namespace duvo
