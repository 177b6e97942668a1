#pragma once

#include "core/AudioFormat.h"
#include "core/LockFreeListenerList.h"
#include "core/InputStream.h"
#include "core/OutputStream.h"
#include "core/ParameterDescription.h"
#include "core/ProcessingInfo.h"
#include "core/ProcessorParameter.h"
#include "core/PropertyContainer.h"
#include "core/Signal.h"
#include "core/UUID.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace duvo::audio
{

// Base of every processor: input and output formats, the parameter table (index = parameter id, null
// where an id has no parameter; the parameters are members of the subclass), processor listeners, and
// the processing interface the plug-in frame drives. It is a property container for the processor's
// non-automatable settings.
//
// Threads:
// - Parameter sets may run on any thread (host automation on the audio thread, editor and state restore
//   on the message thread); parameter values and changed flags are atomics. Listeners run on the
//   thread of the setter.
// - The listener list is a LockFreeListenerList: walking it (any thread, audio thread included) takes
//   no lock, never waits and never allocates or frees. addListener/removeListener run on the message thread;
//   removeListener returns only once no other thread is still walking a list that holds the removed
//   listener, so a listener may be destroyed right after removing itself.
// - The state stream's fields are ProcessorStateCodec's.
// - setFormat, reset and process are called by the frame on the host's threads; subclasses that need
//   them to exclude each other take their own lock.
// Allocation: setFormat, listener registration, the description and text getters, saveState and
// loadState allocate (message thread). Parameter get/set with notification does not allocate beyond what
// the listeners do.
class BaseAudioProcessor : public duvo::PropertyContainer
{
public:
    // How the frame's host bridges and the editor base hear of changes; every callback is empty by default
    // and runs synchronously on the thread that caused it.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // value is the value as requested (before clamping); sender is what the setter's caller passed.
        virtual void parameterChanged(int /*id*/, float /*value*/, void* /*sender*/) {}
        virtual void parameterStartGesture(int /*id*/) {}
        virtual void parameterEndGesture(int /*id*/) {}
        // A whole state was loaded.
        virtual void settingsChanged() {}
        virtual void formatChanged(AudioFormat const& /*input*/, AudioFormat const& /*output*/) {}
    };

    using ListenerList = LockFreeListenerList<Listener>::Snapshot;

    // Processor properties the plug-in frame sets on every processor: the plug-in's name, and the host
    // track's name (text) and colour (ARGB) as the host reports them.
    static constexpr int pluginNamePropertyId = 6;
    static constexpr int trackNamePropertyId = 8;
    static constexpr int trackColourPropertyId = 9;

    BaseAudioProcessor();
    ~BaseAudioProcessor() override;

    BaseAudioProcessor(BaseAudioProcessor const&) = delete;
    BaseAudioProcessor& operator=(BaseAudioProcessor const&) = delete;

    // Stores both formats and tells every listener, unless both equal the stored ones (same rate and
    // speakers), in which case nobody is told. Overrides return false for formats they refuse.
    virtual bool setFormat(AudioFormat const& input, AudioFormat const& output);
    virtual void setEstimatedBlockSize(int blockSize);
    virtual ProcessingInfo getProcessingInfo() const;
    // How long the output may go on after the input has ended, in seconds (infinity: for ever; 0: it
    // stops with the input). Any thread; reads current parameter values.
    virtual double getTailLengthSeconds() const { return 0.0; }
    virtual int getNumOfInputs() const;
    virtual int getNumOfOutputs() const;
    // Whether input and output may have different channel counts.
    virtual bool allowChannelCountChange() const;

    // The four calls below throw std::out_of_range("Parameter index") for an id outside the table.
    // An id without parameter: range 0..0, value 0, set and reset do nothing.
    virtual void getParameterRange(int id, float& minValue, float& maxValue) const;
    virtual float getParameterValue(int id) const;
    // Ignores non-finite values and changes within half a unit of the last displayed decimal (nothing
    // stored, nobody told); otherwise clamps and stores the value, then, with notify, tells every listener
    // the value as requested and the sender.
    virtual void setParameterValue(int id, float value, void* sender, bool notify);
    virtual void resetParameterValue(int id);

    // Start gesture to every listener, setParameterValue with notification (sender null), end gesture.
    // The id is checked first: out of the table throws before anyone is told; an id without parameter
    // does nothing.
    virtual void setParameterValueAndNotifyAsGesture(int id, float value);

    // These never throw.
    virtual bool hasParameter(int id) const;
    virtual ParameterDescription getParameterDescription(int id) const;
    virtual std::string formatParameterValue(int id, float value) const;
    virtual int getNumOfParameters() const;

    virtual void reset();
    virtual void flush();
    virtual void setProcessingPosition(long long position);

    // Whether the host renders offline (an export or a freewheel bounce, faster or slower than real time)
    // rather than playing live. Offline, and only then, the processing thread may wait for work it hands
    // to other threads, so that a render neither depends on how busy the machine is nor differs from what
    // was heard live. Any thread (the frame sets it before preparing and with every block); never
    // allocates or throws. Processors with engines of their own pass it on.
    virtual void setNonRealtime(bool offline) noexcept;
    bool isNonRealtime() const noexcept { return nonRealtime.load(std::memory_order_relaxed); }
    // The longest an offline block waits for one piece of such work; past it the block goes on as a live
    // one would. Only a job stuck behind a lock that the waiting thread holds (a host preparing while it
    // renders) comes near it.
    static constexpr std::chrono::milliseconds offlineWaitLimit{5000};

    // Runs the vector form on a one-element vector and returns its first output.
    virtual Signal32 process(Signal32 const& input, bool bypassed);
    // Copies the inputs to the outputs (sharing their storage).
    virtual void process(std::vector<Signal32> const& inputs, std::vector<Signal32>& outputs, bool bypassed);
    virtual bool analyze(Signal32 const& input, bool bypassed);

    // Writes the state stream at the stream's position: i32 count, count records (i32 id, f32 value),
    // little-endian, then a custom-data block for a processor that is also a BaseCustomData.
    virtual bool saveState(std::shared_ptr<duvo::files::OutputStream> stream);

    // Reads a state stream from the stream's position, applying every record of an existing parameter
    // without notification as one settings change, then tells every listener settingsChanged. Damaged data is
    // bounded: never more records than the bytes left can hold, nothing from an incomplete record. Returns
    // false when a record raises std::out_of_range; a malformed custom-data block throws std::length_error.
    virtual bool loadState(std::shared_ptr<duvo::files::InputStream> stream);

    // A whole set of values (a preset, a restored state, an undo step) is being applied. Until it is
    // complete the engine leaves the values where they are, so that no block hears part of one setting
    // and part of the next. Nestable and any thread; every begin is followed by exactly one end
    // (SettingsChange does both). Never allocates or waits; the end of the outermost change calls
    // settingsChangeEnded on the thread that ends it.
    void beginSettingsChange() noexcept;
    void endSettingsChange();
    bool isChangingSettings() const noexcept
    {
        return settingsChangeDepth.load(std::memory_order_acquire) > 0;
    }
    // Waits (polling, without a lock) until no settings change is in progress, at most `limit`; returns
    // whether none is. Only for threads that may wait: an offline block, a rebuild thread.
    bool waitUntilSettingsSettled(std::chrono::milliseconds limit) const;
    // Settings changes begun since construction: a reader that took values before and after one knows
    // whether a change began in between.
    std::uint64_t getNumOfSettingsChanges() const noexcept
    {
        return settingsChangesBegun.load(std::memory_order_acquire);
    }

    // Marks a settings change for as long as it lives.
    class SettingsChange
    {
    public:
        explicit SettingsChange(BaseAudioProcessor& p) noexcept : processor(p)
        {
            processor.beginSettingsChange();
        }
        ~SettingsChange() { processor.endSettingsChange(); }
        SettingsChange(SettingsChange const&) = delete;
        SettingsChange& operator=(SettingsChange const&) = delete;

    private:
        BaseAudioProcessor& processor;
    };

    virtual std::string getName() const;
    virtual duvo::UUID getUniqueIdentifier() const;
    // Whether the processor has an editor of its own; the plug-in entry supplies it (ProcessorWrapper's
    // editor factory), the processor itself knows nothing of editors.
    virtual bool hasUserInterface() const;

    // Appends the listener (no duplicate check).
    void addListener(Listener* listener);
    // Removes every entry of the listener, then waits until walks on other threads that may still be
    // calling it have finished (a walk lasts as long as the callbacks). A listener may remove itself from
    // inside one of its callbacks; its own walk is not waited for.
    void removeListener(Listener* listener);
    // A copy of the current listeners in registration order (allocates).
    ListenerList getListeners() const;

    using duvo::PropertyContainer::addListener;
    using duvo::PropertyContainer::removeListener;

    // Marks a custom-data block in the state stream; the same value in every processor.
    std::uint64_t typeTag;
    AudioFormat inputFormat;
    AudioFormat outputFormat;
    // Block length announced by the host; -1 until then.
    int estimatedBlockSize;
    // Cleared by the frame while it applies a preset; while false the engine does not prime newly built
    // filters from its input history.
    std::atomic<bool> primeNewFilters;
    // Index = parameter id; null where an id has no parameter. Filled by the subclass's constructor
    // (addParameter) and fixed afterwards, so any thread may read it. Editor controls reach a parameter's
    // gesture flag through it.
    std::vector<ProcessorParameter*> parameters;

protected:
    // For subclasses while they construct: puts the parameter under the id, growing the table with empty
    // entries as needed. The parameter is not owned.
    void addParameter(int id, ProcessorParameter* parameter);

    // Throws std::out_of_range("Parameter index") for an id outside the table.
    void checkParameterIndex(int id) const;

    // The outermost settings change has ended (on the thread that ended it): the whole new setting is in
    // place. Must not throw.
    virtual void settingsChangeEnded() {}

    // Calls fn(listener) for every listener of the current snapshot, in registration order. An exception
    // from a listener ends the walk and passes to the caller.
    template <typename Fn> void forEachListener(Fn&& fn) const { listenerList.forEach(std::forward<Fn>(fn)); }

private:
    LockFreeListenerList<Listener> listenerList;
    std::atomic<bool> nonRealtime{false};
    std::atomic<int> settingsChangeDepth{0};
    std::atomic<std::uint64_t> settingsChangesBegun{0};
};

} // namespace duvo::audio
