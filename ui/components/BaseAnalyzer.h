#pragma once

#include "core/AudioFormat.h"
#include "core/BaseAudioWriter.h"
#include "core/BasePropertyRepresentation.h"
#include "core/PropertyContainer.h"
#include "ui/IconButton.h"
#include "ui/PropertyEditor.h"
#include "ui/components/AnalyzerFrameQueue.h"
#include "ui/components/DockableComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

namespace duvo
{

// Musical time display settings handed to analysers (kept for analysers that show time).
struct TimeFormatSettings
{
    std::int32_t format = 0;
    double tempo = 120.0;
    std::int32_t beatsPerBar = 4;
};

// Transport state a host reports to an analyser.
enum class PlaybackState : std::int32_t
{
    stopped = 0,
    playing = 1,
};

// The base of the editor's signal analysers: an audio sink the engine feeds from its processing thread,
// a component in the editor, and the owner of the analyser's settings, edited in a settings dialog.
//
// Audio thread: write copies each block into a queue of preallocated frames without locking, waiting,
// allocating or printing; silent blocks are dropped while the analyser is suspended, and blocks that
// do not fit are dropped and counted. Message thread: everything else. A 40 ms timer cuts the queued
// audio into 20 ms windows and hands each to analyze; when analyze says there is nothing left to show,
// the analyser suspends until a block with signal arrives. A queue overflow (the message thread held
// up for a second of audio) is reported on the standard error stream from the timer, and the queue
// restarts from the newest audio.
//
// Register with the engine only after the analyser is fully constructed and its format is set, and
// unregister before destroying it.
class BaseAnalyzer : public audio::BaseAudioWriter,
                     public PropertyContainer::Listener,
                     public DockableComponent,
                     public juce::Timer,
                     public PropertyEditor::Listener,
                     public juce::Button::Listener
{
public:
    BaseAnalyzer();
    ~BaseAnalyzer() override;

    // Audio thread (or whichever thread processes the block). Real-time safe.
    void write(audio::Signal32 const& block) override;

    // Message thread. Allocates the frame queue (one second of audio and some headroom); the audio
    // thread is kept out while the storage changes and never waits for it.
    virtual void setFormat(audio::AudioFormat const& format);
    // Message thread: empties the queue and wakes the analyser.
    virtual void reset();
    virtual void setTimeFormat(TimeFormatSettings const& settings);
    void timerCallback() override;
    virtual void playbackStateChanged(PlaybackState /*oldState*/, PlaybackState /*newState*/) {}
    // Message thread: measures one window; returns true while the display still changes.
    virtual bool analyze(audio::Signal32 const& window, long long position) = 0;
    virtual bool hasSettings() const { return false; }
    virtual std::list<std::shared_ptr<BasePropertyRepresentation>> getSettingsRepresentations() { return {}; }
    // Applies the settings container; runs several times per dialog apply, so it must be idempotent.
    virtual void settingsChanged() {}
    void onApply(PropertyEditor* editor, PropertyContainer* container) override;
    void propertyChanged(int id, Variant const& value) override;
    void buttonClicked(juce::Button* button) override;
    void mouseDoubleClick(juce::MouseEvent const& event) override;
    void resized() override;

    audio::AudioFormat const& getFormat() const { return format; }
    PropertyContainer& getSettings() { return settings; }
    std::list<std::tuple<int, std::string>> const& getPersistentSettingKeys() const
    {
        return persistentSettingKeys;
    }
    IconButton* getSettingsButton() const { return settingsButton.get(); }
    // The open settings dialog, or null.
    PropertyEditor* getSettingsDialog() const { return settingsDialog.getComponent(); }
    int getWindowLength() const { return windowLength; }
    bool isSuspended() const { return suspended.load(std::memory_order_acquire); }
    // Frames waiting for the timer.
    std::int64_t getNumQueuedFrames() const { return queue.getNumQueued(); }
    // Blocks dropped because the queue was full (the message thread fell a second behind).
    std::uint64_t getNumOverflowBlocks() const { return overflowBlocks.load(std::memory_order_relaxed); }
    // Blocks dropped because their channel count did not match the format (before the first format,
    // or while a format change reaches the engine).
    std::uint64_t getNumMismatchedBlocks() const { return mismatchedBlocks.load(std::memory_order_relaxed); }
    // Queued frames thrown away unanalysed by format changes, resets and overflow restarts.
    std::uint64_t getNumDiscardedFrames() const { return discardedFrames; }
    // Queue overflows reported on the standard error stream so far.
    std::uint64_t getNumReportedOverflows() const { return reportedOverflows; }

protected:
    PropertyContainer settings;
    std::list<std::tuple<int, std::string>> persistentSettingKeys;
    // Message-thread lock around the format, the window lengths and settings applied from the dialog.
    std::recursive_mutex queueLock;

private:
    // Keeps write out of the frame queue and waits for a write in progress to leave (microseconds).
    void closeQueue();
    void openQueue();

    std::unique_ptr<IconButton> settingsButton;
    juce::Component::SafePointer<PropertyEditor> settingsDialog;
    // The analysers of this product look at each window on its own: they are not told where in the stream
    // it lies.
    static constexpr long long analysisPosition = 0;
    std::atomic<bool> suspended{true};
    TimeFormatSettings timeFormat;
    audio::AudioFormat format;
    AnalyzerFrameQueue queue;
    audio::Signal32 window;
    int windowLength = 0;
    int hopLength = 0;

    std::atomic<bool> queueOpen{false};
    std::atomic<int> writersInside{0};
    std::atomic<std::uint64_t> overflowBlocks{0};
    std::atomic<std::uint64_t> mismatchedBlocks{0};
    std::uint64_t overflowBlocksSeen = 0;
    std::uint64_t reportedOverflows = 0;
    std::uint64_t discardedFrames = 0;
};

} // namespace duvo
