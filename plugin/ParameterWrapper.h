#pragma once

#include "core/BaseAudioProcessor.h"
#include "core/ParameterDescription.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace duvo
{

// One processor parameter as the host sees it: normalised 0..1 values (on a log10 scale for logarithmic
// parameters), name, unit, texts and steps from the processor's description. Changes made inside the
// plug-in reach the host only while a gesture of this parameter is open, and never the host's own
// automation (sender is this bridge) or changes the processor makes itself.
//
// Threads: getValue, setValue and the text calls come from the host's threads (automation on the audio
// thread) and take no lock; the listener callbacks run on the thread that caused them. update() (at
// construction and on a format change) rewrites the description and range and allocates.
// Construction and destruction on the message thread (the framework owns and deletes the object).
class ParameterWrapper : public juce::AudioProcessorParameter,
                         public duvo::audio::BaseAudioProcessor::Listener
{
public:
    ParameterWrapper(std::shared_ptr<duvo::audio::BaseAudioProcessor> processor, int index);
    ~ParameterWrapper() override;

    // ---- juce::AudioProcessorParameter --------------------------------------------------------------------
    float getValue() const override;
    // A host value: clamped to 0..1; a non-finite value is ignored.
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    // The name cut to maximumLength characters (empty for 0 or less).
    juce::String getName(int maximumLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    // The processor's text of the value, cut to maximumLength characters when that is 1 or more.
    juce::String getText(float normalisedValue, int maximumLength) const override;
    // The normalised value of the number the text starts with. A text without a number, or with a number
    // that is not finite or lies outside the parameter's range, gives the current value: it changes nothing.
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

    int getParameterIndex() const { return parameterIndex; }
    bool isInGesture() const { return inGesture.load(); }

    // Plain value to 0..1 (not clamped; 0 for a degenerate range or a value without logarithm).
    float normalise(float plainValue) const;
    // 0..1 to the plain value.
    float plain(float normalisedValue) const;

private:
    std::shared_ptr<duvo::audio::BaseAudioProcessor> processor;
    int parameterIndex = 0;
    float rangeMin = 0.0f;
    float rangeMax = 0.0f;
    duvo::audio::ParameterDescription description;
    // Opened and closed on the message thread, read on the thread of each change.
    std::atomic<bool> inGesture{false};
};

} // namespace duvo
