#pragma once

#include "core/AudioFormat.h"
#include "core/BaseAudioProcessor.h"
#include "core/InputStream.h"
#include "core/Signal.h"
#include "plugin/BusLayoutPolicy.h"
#include "plugin/HostStateChunk.h"
#include "plugin/MessageThreadDoorbell.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace duvo
{

class HostAudioPath;
class HostParameterNotifier;
class ProcessorSettingsManager;

namespace audio
{
class ProcessorUI;
}

// The vendor text in front of the short name in getName().
extern char const* companyName;

// The framework's audio processor for one plug-in instance: owns the host buses and gives the host one
// parameter per processor parameter. Its parts: the audio road (HostAudioPath: blocks, latency, output
// FIFO), the host state chunk (HostStateChunk), the bus-layout rules (BusLayoutPolicy), the host programs
// (the processor's preset manager) and the per-user settings (PersistentSettings, LocalizationStartUp).
// Product-independent: everything product-specific comes in through the constructor.
//
// Threads: construction, destruction and the program/state calls on the message thread; prepareToPlay,
// reset, processBlock(Bypassed) and updateTrackProperties on the host's threads as the framework delivers
// them. No locks of its own.
// Allocation: construction and prepareToPlay allocate; block processing follows HostAudioPath's rules
// (nothing after preparation on one input bus).
class ProcessorWrapper : public juce::AudioProcessor,
                         public duvo::audio::BaseAudioProcessor::Listener,
                         public juce::VSTCallbackHandler
{
public:
    // The framework keeps its bus description type protected; the plug-in entry and tests name it here.
    using BusesProperties = juce::AudioProcessor::BusesProperties;
    // Makes a new editor for the wrapped processor (message thread); null means none.
    using EditorFactory = std::function<std::unique_ptr<duvo::audio::ProcessorUI>()>;

    // presets: the processor's preset manager (host programs, persistent processor properties, the preset
    // name in the state chunk), null for a processor without preset handling; it must live as long as the
    // processor. majorVersion < 0: taken from the version text up to its first "." ("2.2.1" gives 2).
    ProcessorWrapper(std::shared_ptr<duvo::audio::BaseAudioProcessor> processor,
                     duvo::ProcessorSettingsManager* presets, juce::String const& name,
                     juce::String const& shortName, unsigned int pluginCode, juce::String const& version,
                     int majorVersion, BusesProperties const& buses);
    ~ProcessorWrapper() override;

    // ---- juce::AudioProcessor -----------------------------------------------------------------------------
    juce::String const getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // The processor's tail (any thread).
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    // The processor's reset; the output FIFO stays as it is.
    void reset() override;
    // The host renders offline (VST3's offline process mode, told before preparing and with every block):
    // passed on to the processor, which may then wait for its rebuilds so that a bounce sounds like
    // playback. Any thread; never allocates.
    void setNonRealtime(bool isNonRealtime) noexcept override;
    // Blocks whose processing threw since construction (their output was silence).
    int getNumOfFailedBlocks() const;
    // The editor the factory makes, inside the editor bridge; the framework's generic editor when no factory
    // is installed or it makes none.
    juce::AudioProcessorEditor* createEditor() override;
    // The processor's hasUserInterface.
    bool hasEditor() const override;
    // Installed by the plug-in entry (message thread, before the host asks for an editor).
    void setEditorFactory(EditorFactory factory);
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    juce::String const getProgramName(int index) override;
    void changeProgramName(int index, juce::String const& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void getCurrentProgramStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(void const* data, int sizeInBytes) override;
    void setCurrentProgramStateInformation(void const* data, int sizeInBytes) override;
    // The processor's track name and track colour (ARGB) properties, both with notification, every call.
    void updateTrackProperties(juce::AudioProcessor::TrackProperties const& properties) override;
    // Host's question for a proposed layout; see the overload below.
    bool isBusesLayoutSupported(juce::AudioProcessor::BusesLayout const& layout) const override;

    virtual juce::String getShortName() const;

    // ---- juce::VSTCallbackHandler -------------------------------------------------------------------------
    // A VST2 host's vendor-specific and can-do questions. The VST3 client this project builds never asks
    // them; the answers stay part of the wrapper's interface, so that any client that does ask gets them.
    juce::pointer_sized_int handleVstManufacturerSpecific(juce::int32 index, juce::pointer_sized_int value,
                                                          void* ptr, float opt) override;
    // 1 for the text "wantsChannelCountNotifications", else 0.
    juce::pointer_sized_int handleVstPluginCanDo(juce::int32 index, juce::pointer_sized_int value, void* ptr,
                                                 float opt) override;

    // ---- bus layouts --------------------------------------------------------------------------------------
    // The layout rules for a host whose application file is hostApplication: at most the processor's
    // number of buses each way; both main sets with 1 .. limit channels (limit maxNumChannels, 2 in some
    // hosts that cannot handle more), neither ambisonic nor discrete; input different from output only
    // where the processor converts and the host copes with it.
    bool isBusesLayoutSupported(juce::AudioProcessor::BusesLayout const& layout,
                                juce::File const& hostApplication) const;

    // One speaker per channel of the set, in the set's channel order; an empty set gives no speakers.
    static duvo::audio::AudioFormat getFormatFromChannelSet(juce::AudioChannelSet const& set, double rate);
    // The speaker a framework channel type feeds (Undefined for types without a speaker of ours).
    static duvo::audio::SpeakerId getSpeakerId(juce::AudioChannelSet::ChannelType type);

    // ---- the rest -----------------------------------------------------------------------------------------
    std::shared_ptr<duvo::audio::BaseAudioProcessor> getBaseAudioProcessor() const;
    // The processor's preset manager, or null.
    duvo::ProcessorSettingsManager* getSettingsManager() const { return presets; }

    // One host block of the buffer's length: latency bookkeeping, channel check, processing, output FIFO.
    void internalProcess(juce::AudioBuffer<float>& buffer, bool bypassed);

    // A new signal of the buffer's channel and sample counts holding a copy of every channel.
    static duvo::audio::Signal32 convertBufferToSignal(juce::AudioBuffer<float> const& buffer);

    // ---- per-user properties file -------------------------------------------------------------------------
    // --------------------------------------------------------------------------- A new properties file
    // (owned by the caller) for this plug-in name and major version.
    juce::PropertiesFile* createPropertiesFile() const;
    // The processor's persistent properties (a preset manager's getPersistentProperties) from the file at
    // the end of construction, and back to it (with the UI language) at the start of destruction. Only
    // values the preferences page offers are loaded. Message thread.
    void loadProcessorProperties();
    void saveProcessorProperties();
    // The editor's persistent properties (window size, tooltips) from the file into the editor's container,
    // and back; a null editor is left alone. Message thread.
    void reloadUiProperties(duvo::audio::ProcessorUI* editor);
    void saveUiProperties(duvo::audio::ProcessorUI* editor);

    // ---- localisation start-up ----------------------------------------------------------------------------
    // ------------------------------------------------------------------------------- Chooses the
    // user-interface language (the stored "UI-Language", else the system language), installs the translations
    // of its localisation file and connects the core's translation hook. Process-wide: the instance
    // constructed last decides. Message thread.
    void initializeLocalization();
    // <bundle>/Contents/Resources/<product>/Localization/<product without blanks>_<language>.loc; whether it
    // exists is not checked.
    static juce::File getLocalizationFile(juce::String const& product, juce::String const& language);

    // ---- host state chunk ---------------------------------------------------------------------------------
    // ------------------------------------------------------------------------------------ The chunk's layout
    // is HostStateChunk's.
    static constexpr std::uint32_t stateChunkMagic = HostStateChunk::magic;

    // Writes the chunk of the current settings to out in one call.
    void getParameterSettings(juce::OutputStream& out);
    // Reads a whole chunk from in. False, with nothing changed, for a foreign magic or plug-in code, fewer
    // than twelve header bytes, or a processor state that is cut short or whose count its bytes cannot hold.
    bool setParameterSettings(juce::InputStream& in);
    // What follows the header: the processor state (staged and applied only when complete; values that are
    // not finite are skipped) and the optional preset-name trailer (current or legacy marker). A damaged
    // name trailer keeps the current name. The version is for subclasses; this implementation ignores it.
    virtual bool parseSettings(std::shared_ptr<duvo::files::InputStream> stream, unsigned int version);
    // (major << 16) + (minor << 8) + patch of the version text ("2.2.1" gives 0x00020201).
    std::uint32_t getVersionCode() const;

    // The millisecond clock behind the guard that ignores program changes within 200 ms of a state restore
    // (juce::Time::getMillisecondCounter unless a test sets another). Message thread.
    void setMillisecondCounter(std::function<std::uint32_t()> clock);
    std::uint32_t getLastStateLoadTime() const { return lastStateLoadTime; }

    int getMajorVersion() const { return majorVersion; }
    juce::String const& getVersionString() const { return version; }
    unsigned int getPluginCode() const { return pluginCode; }
    // Latency (samples) the output FIFO is currently primed for.
    int getQueueLatency() const;
    // Tells the host a latency change the audio thread saw and left for the message thread (the doorbell's
    // message does this on its own shortly after). Message thread; returns whether there was one.
    bool flushLatencyReport();
    // Loads a program the host selected on its audio thread (the doorbell's message does this on its own).
    // Message thread; returns whether there was one.
    bool flushDeferredProgram();
    // Sends the parameter changes made off the message thread that the host has not heard of yet (the
    // doorbell's message does this on its own). Message thread; returns how many were sent.
    int flushHostParameterUpdates();

protected:
    std::unique_ptr<juce::PropertiesFile> propertiesFile;
    juce::String shortName;
    std::uint32_t pluginCode = 0;
    juce::String name;
    std::int32_t majorVersion = 0;
    juce::String version;
    std::int32_t maxNumChannels = BusLayoutPolicy::defaultMaxNumChannels;
    std::uint32_t lastStateLoadTime = 0;
    std::shared_ptr<duvo::audio::BaseAudioProcessor> processor;
    duvo::ProcessorSettingsManager* presets = nullptr;
    EditorFactory editorFactory;
    // Carries news from other threads (the audio thread, a host's program call off the message thread) to
    // the message thread (null without a message manager). Made in the constructor before anything that
    // rings it; a ring made before its thread first runs is still told. Its message calls into the
    // members below: the destructor stops it before anything else. Declared before them, so it goes after
    // them (they may ring it until they go).
    std::unique_ptr<MessageThreadDoorbell> doorbell;
    // Host blocks to the processor and back.
    std::unique_ptr<HostAudioPath> audioPath;
    std::function<std::uint32_t()> millisecondCounter;
    // Tells the host of plug-in-made parameter changes from the message thread.
    std::unique_ptr<HostParameterNotifier> hostNotifier;
    // Tells the host when the current preset (its program) changes: program selections, restores, undo.
    // Loads on the message thread a program the host selected on its audio thread.
    struct ProgramChangeAnnouncer;
    std::unique_ptr<ProgramChangeAnnouncer> programChangeAnnouncer;
};

} // namespace duvo
