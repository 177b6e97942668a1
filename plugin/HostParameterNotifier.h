#pragma once

#include <juce_events/juce_events.h>

#include <vector>

namespace duvo
{

class ParameterWrapper;

// Tells the host, from the message thread, of parameter changes that the plug-in made on another thread
// (a host's program call on its worker thread, a change on the audio thread). The bridges only raise an
// atomic flag there; this timer looks at the flags 30 times a second and lets each flagged bridge send
// its current value. One per plug-in instance, owned by the wrapper.
//
// Threads: construction, destruction and flush on the message thread. The timer runs only where a
// message manager exists.
class HostParameterNotifier : private juce::Timer
{
public:
    // The bridges must outlive this object.
    explicit HostParameterNotifier(std::vector<ParameterWrapper*> parameters);
    ~HostParameterNotifier() override;

    HostParameterNotifier(HostParameterNotifier const&) = delete;
    HostParameterNotifier& operator=(HostParameterNotifier const&) = delete;

    // Sends every waiting change now; returns how many there were.
    int flush();

private:
    void timerCallback() override;

    std::vector<ParameterWrapper*> parameters;
};

} // namespace duvo
