#pragma once

#include "reverb/ReverbParameterTable.h"
#include "ui/ParameterGesture.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

namespace duvo
{
class ProcessorSettingsManager;
}

namespace duvo::audio
{

class BaseAudioProcessor;

// The product editor's writes of parameters: each inside a host gesture (the open one a control spans, else
// one of its own around the write), and the undo snapshot each user action stores before it changes
// anything (every click, choice, drag or reset stores its own; a run of mouse-wheel steps on one control
// stores one).
//
// Message thread only. The processor must outlive the writer; gestures still open when the writer goes
// are closed then.
class UndoableParameterWriter
{
public:
    // settingsManager: the undo list's owner, or null when there is none (then no snapshot is stored).
    UndoableParameterWriter(BaseAudioProcessor& processor,
                            std::function<ProcessorSettingsManager*()> settingsManager);
    ~UndoableParameterWriter();

    UndoableParameterWriter(UndoableParameterWriter const&) = delete;
    UndoableParameterWriter& operator=(UndoableParameterWriter const&) = delete;

    // Opens or closes the host gesture on each id (ids outside the parameter table are ignored).
    void beginGestures(std::vector<int> const& ids);
    void endGestures(std::vector<int> const& ids);
    // Closes every gesture this writer holds.
    void endAllGestures();

    // Writes a parameter (no sender, with notification) inside a host gesture: the open one, else one of
    // its own around this write. A write of its own that changes nothing the user could see (less than half
    // the displayed resolution) is skipped.
    void write(int parameterIndex, float newValue);
    // Writes a parameter as one whole host gesture of its own.
    void writeAsGesture(int parameterIndex, float newValue);

    // Stores the undo snapshot of a user action.
    void storeUndoStep();
    // The undo snapshot of one mouse-wheel step on a control (a curve editor's band, a knob): the steps that
    // follow each other on the same control, with no other snapshot and no pause of wheelPauseMs between
    // them, form one gesture and store one snapshot, at its first step.
    void storeUndoForWheelStep(void const* control);
    // The next write that changes a value stores one undo snapshot first (a click whose effect is not
    // known before it runs); clearPendingUndo drops that if nothing was written.
    void storeUndoBeforeNextWrite() { undoPending = true; }
    void clearPendingUndo() { undoPending = false; }

    static constexpr juce::uint32 wheelPauseMs = 1000;

private:
    BaseAudioProcessor& processor;
    std::function<ProcessorSettingsManager*()> settingsManager;
    // One host gesture guard per parameter, for the gestures the editor spans itself.
    std::array<ParameterGesture, ReverbParameterTable::numParameters> gestures;
    bool undoPending = false;
    // The running mouse-wheel gesture: its control (null when none runs), the undo list's length after its
    // snapshot and the time of its last step.
    void const* wheelControl = nullptr;
    std::size_t wheelUndoSteps = 0;
    juce::uint32 lastWheelStepMs = 0;
};

} // namespace duvo::audio
