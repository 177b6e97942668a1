#pragma once

#include <vector>

namespace duvo
{

class MessageThreadDoorbell;
class ParameterWrapper;

// Tells the host, from the message thread, of parameter changes that the plug-in made on another thread
// (a host's program call on its worker thread, a change on the audio thread). The bridges only raise an
// atomic flag there and ring the wrapper's doorbell; its message calls flush, which lets each flagged
// bridge send its current value. One per plug-in instance, owned by the wrapper.
//
// Threads: construction, destruction and flush on the message thread.
class HostParameterNotifier
{
public:
    // The bridges and the doorbell (may be null: no message manager) must outlive this object.
    HostParameterNotifier(std::vector<ParameterWrapper*> parameters, MessageThreadDoorbell* doorbell);

    HostParameterNotifier(HostParameterNotifier const&) = delete;
    HostParameterNotifier& operator=(HostParameterNotifier const&) = delete;

    // Sends every waiting change now; returns how many there were.
    int flush();

private:
    std::vector<ParameterWrapper*> parameters;
};

} // namespace duvo
