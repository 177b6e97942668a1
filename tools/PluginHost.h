#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace duvo::host
{

// A VST3 host for one plug-in instance, on the framework's own VST3 hosting: it scans the bundle's factory,
// creates the audio effect it finds there, negotiates the bus layout, selects programs, sets parameters by
// name and runs audio through the instance block by block, as a digital audio workstation would.
//
// Threads: everything on the thread that created the host (it plays both the host's message thread and its
// audio thread). Allocation: everywhere; this is no real-time code.
class PluginHost
{
public:
    PluginHost();
    ~PluginHost();

    PluginHost(PluginHost const&) = delete;
    PluginHost& operator=(PluginHost const&) = delete;

    // The folders VST3 hosts search on Linux, in order: ~/.vst3, /usr/local/lib/vst3, /usr/lib/vst3.
    static juce::Array<juce::File> getStandardSearchFolders();
    // The bundle named bundleName in the first standard folder that holds it; an empty file when none does.
    static juce::File findInstalledBundle(juce::String const& bundleName);
    // For the program's main, before the first load: a write to a socket whose other end has closed fails
    // instead of ending the process, as in every audio host. A plug-in's framework copy talks to its own
    // message queue and to the display over sockets, and closes them while it shuts down between
    // instances; a write racing that must not take the host down.
    static void ignoreBrokenPipes();

    // Scans the bundle and instantiates its audio effect with a stereo layout, at the rate and maximum
    // block size given. False with a message when the bundle is missing, holds no effect or fails to load.
    bool load(juce::File const& bundle, double sampleRate, int blockSize, juce::String& error);
    // The two steps of load, as a host that scans its plug-ins once and creates them later: scan finds the
    // bundle's audio effect (the framework makes an instance of it and drops it at once), instantiate
    // creates the effect the last scan found.
    bool scan(juce::File const& bundle, juce::String& error);
    bool instantiate(double sampleRate, int blockSize, juce::String& error);
    void unload();

    juce::AudioPluginInstance* getInstance() const { return instance.get(); }
    juce::PluginDescription const& getDescription() const { return description; }
    double getSampleRate() const { return sampleRate; }
    int getBlockSize() const { return blockSize; }

    // The same set on the main input and output bus. False with a message when the plug-in refuses it.
    bool setLayout(juce::AudioChannelSet const& set, juce::String& error);
    // Prepares the instance for playing at the loaded rate and block size (after the layout and before
    // rendering; again after a layout change).
    void prepare();
    // Prepares again for blocks of up to maximumBlockSize (kept for later renders), as a host does with its
    // audio stopped: the instance's resources are released first, as a stop and start does (the framework
    // skips a prepare at unchanged settings otherwise).
    void prepareAgain(int maximumBlockSize);
    // Whether the host renders offline (VST3's offline process mode, as a workstation's export does) or
    // plays live; live until set. Told to the instance at once, and by the framework with prepare and with
    // every block; kept for later loads. Offline the plug-in puts every change in force without depending
    // on how busy the machine is.
    void setOffline(bool offline);
    bool isOffline() const { return offline; }

    // The host's program call for the program whose name equals name (ignoring case), and nothing else: no
    // waiting, no state fetch, no reset. False with a message when none matches.
    bool setProgram(juce::String const& name, juce::String& error);
    // Selects the program whose name equals name (ignoring case), waits until the plug-in has told the host
    // the program's values (they come from the plug-in's message thread), and after prepare also runs one
    // silent block and resets the instance (see the source). False with a message when none matches.
    bool selectProgram(juce::String const& name, juce::String& error);
    // The host parameter whose name equals name (ignoring case), or null.
    juce::AudioProcessorParameter* findParameter(juce::String const& name) const;
    // Sets a parameter from its display text ("3.5", "On", "Hall (far)") as an automation gesture would.
    // False with a message for an unknown parameter or a text that is neither one of its step texts nor a
    // number.
    bool setParameter(juce::String const& name, juce::String const& valueText, juce::String& error);

    // Lets parameter and program changes made since the last audio take effect (the engine applies them
    // only after 0.1 s of processed audio) by running silence through it. render does this first.
    void settle();
    // Runs one block in place; the buffer has the bus's channel count.
    void processBlock(juce::AudioBuffer<float>& buffer);
    // Blocks handed to the plug-in holding NaN or infinite samples (it takes them as silence), and blocks
    // it gave back holding any (never, for a sound plug-in), since the last load.
    long long getNumOfNonFiniteInputBlocks() const { return nonFiniteInputBlocks; }
    long long getNumOfNonFiniteOutputBlocks() const { return nonFiniteOutputBlocks; }

    // Settles the instance, then runs the input followed by tailSamples of silence through it in host
    // blocks. With compensateLatency the first reported-latency samples of output are dropped, so output
    // sample t belongs to input sample t. The result has the output bus's channels and input length + tail
    // frames. progress(fraction) is called after every block when given.
    juce::AudioBuffer<float> render(juce::AudioBuffer<float> const& input, int tailSamples,
                                    bool compensateLatency, std::function<void(double)> const& progress = {});

private:
    // Index of the program whose name equals name (ignoring case), or -1.
    int findProgram(juce::String const& name) const;

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    double sampleRate = 48000.0;
    int blockSize = 512;
    bool prepared = false;
    bool offline = false;
    long long nonFiniteInputBlocks = 0;
    long long nonFiniteOutputBlocks = 0;
};

} // namespace duvo::host
