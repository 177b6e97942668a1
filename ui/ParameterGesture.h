#pragma once

#include "core/BaseAudioProcessor.h"

namespace duvo
{

// A host gesture held open by one editor control on one processor parameter; ending it (or destroying
// the guard) closes it, so every start the host hears is followed by exactly one end.
//
// The parameter's gesture flag marks that some control holds the host gesture: begin() tells the
// processor listeners parameterStartGesture only when the parameter exists and the flag is clear, and
// then owns the host gesture; a control that finds the flag set is open without telling anyone, and its
// end() tells nobody either. end() clears the flag and tells parameterEndGesture only for the owner.
//
// Message thread only (the flag is read and written there); listeners are called in registration order.
class ParameterGesture
{
public:
    ParameterGesture() = default;
    ~ParameterGesture();

    ParameterGesture(ParameterGesture const&) = delete;
    ParameterGesture& operator=(ParameterGesture const&) = delete;

    // Opens the gesture on the parameter unless this guard holds one already.
    void begin(audio::BaseAudioProcessor& processor, int parameterIndex);
    // Closes the gesture, if open.
    void end();

    bool isOpen() const { return processor != nullptr; }
    // True while this guard told the listeners the start of the open gesture.
    bool ownsHostGesture() const { return owner; }

private:
    audio::BaseAudioProcessor* processor = nullptr;
    int index = -1;
    bool owner = false;
};

} // namespace duvo
