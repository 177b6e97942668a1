#pragma once

#include "core/BaseAudioProcessor.h"
#include "core/ParameterDescription.h"
#include "plugin/MessageThreadDoorbell.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>
#include <memory>

namespace duvo
{

// One processor parameter as the host sees it: normalised 0..1 values (on a log10 scale for logarithmic
// parameters), name, unit, texts and steps from the processor's description.
//
// Every notified change made inside the plug-in (editor, preset, program, undo, A/B, legacy conversion)
// reaches the host, so that the host's view of the value stays true; the host's own automation (sender is
// this bridge) is never echoed, nor are changes the processor makes itself. A change outside an open
// gesture is announced as a gesture of its own (begin, value, end). On the message thread the host is told
// at once; on any other thread (the host's program call on a worker thread, the audio thread) the bridge
// only raises an atomic flag and the wrapper's HostParameterNotifier tells the host from the message
// thread: no allocation and no lock on the calling thread.
//
// Threads: getValue, setValue and getText come from the host's threads (automation on the audio thread)
// and take no lock; getValueForText allocates (message thread). The listener callbacks run on the thread
// that caused them. update() (at construction and on a format change) rewrites the description and range
// and allocates. Construction and destruction on the message thread (the framework owns the object).
class ParameterWrapper : public juce::AudioProcessorParameter,
                         public duvo::audio::BaseAudioProcessor::Listener
{
public:
    // Discrete parameters with at most this many steps are matched against their step texts.
    static constexpr int maxNamedSteps = 1024;

    ParameterWrapper(std::shared_ptr<duvo::audio::BaseAudioProcessor> processor, int index);
    ~ParameterWrapper() override;

    // ---- juce::AudioProcessorParameter --------------------------------------------------------------------
    float getValue() const override;
    // A host value: clamped to 0..1; a non-finite value is ignored, and so is the host's echo of a value it
    // was told before a newer change made in the plug-in that still waits to be told.
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    // The name cut to maximumLength characters (empty for 0 or less).
    juce::String getName(int maximumLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    // True for on/off switches only. Every other discrete parameter is a choice, which the VST3 client
    // announces as a list of its names (hosts then show the names and step automation).
    bool isBoolean() const override;
    // The processor's text of the value, cut to maximumLength characters when that is 1 or more.
    juce::String getText(float normalisedValue, int maximumLength) const override;
    // The value a typed or stored text stands for: first one of the parameter's own step texts (switch and
    // choice names as shown, exactly, then ignoring case and surrounding blanks, then their translations);
    // otherwise the number the text starts with (with or without the unit, decimal point only), clamped to
    // the range. A text that is neither gives the current value: it changes nothing.
    float getValueForText(juce::String const& text) const override;
    bool isAutomatable() const override;
    bool isMetaParameter() const override;

    // ---- duvo::audio::BaseAudioProcessor::Listener --------------------------------------------------------
    void parameterChanged(int id, float value, void* sender) override;
    void parameterStartGesture(int id) override;
    void parameterEndGesture(int id) override;
    void formatChanged(duvo::audio::AudioFormat const& input,
                       duvo::audio::AudioFormat const& output) override;

    // Reads the description and the range again.
    void update();

    // Message thread: tells the host the current value when a change made on another thread is still
    // waiting for it. Returns whether there was one.
    bool flushPendingHostUpdate();
    bool hasPendingHostUpdate() const { return hostUpdatePending.load(); }
    // The doorbell rung when a change made off the message thread waits for the host (null: none).
    // Message thread, before the bridge is in use.
    void setDoorbell(MessageThreadDoorbell* bell) { doorbell = bell; }

    int getParameterIndex() const { return parameterIndex; }
    bool isInGesture() const { return inGesture.load(); }

    // Plain value to 0..1 (not clamped; 0 for a degenerate range or a value without logarithm).
    float normalise(float plainValue) const;
    // 0..1 to the plain value.
    float plain(float normalisedValue) const;

private:
    // The normalised value sent to the host, inside a gesture of its own unless one is open.
    void sendToHost(float normalisedValue);

    std::shared_ptr<duvo::audio::BaseAudioProcessor> processor;
    int parameterIndex = 0;
    float rangeMin = 0.0f;
    float rangeMax = 0.0f;
    duvo::audio::ParameterDescription description;
    // The processor's parameter is an on/off switch (fixed at construction).
    bool isSwitch = false;
    // Opened and closed on the message thread, read on the thread of each change.
    std::atomic<bool> inGesture{false};
    // A change made off the message thread that the host has not heard of yet.
    std::atomic<bool> hostUpdatePending{false};
    MessageThreadDoorbell* doorbell = nullptr;
    // The last normalised value told to the host (NaN before the first).
    std::atomic<float> lastToldValue{std::numeric_limits<float>::quiet_NaN()};
};

} // namespace duvo
