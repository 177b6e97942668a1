#include "plugin/MessageThreadDoorbell.h"

#include "core/ThreadName.h"

#include <system_error>
#include <utility>

namespace duvo
{

MessageThreadDoorbell::MessageThreadDoorbell(std::function<void()> onMessageThread)
    : callback(std::move(onMessageThread))
{
    try
    {
        thread = std::thread([this] { run(); });
    }
    catch (std::system_error const&)
    {
        // Without the thread the news waits for the next message-thread call that flushes it.
    }
}

MessageThreadDoorbell::~MessageThreadDoorbell()
{
    exitRequested.store(true);
    signal.ringAndWake();
    if (thread.joinable())
        thread.join();
    cancelPendingUpdate();
}

void MessageThreadDoorbell::handleAsyncUpdate()
{
    if (callback)
        callback();
}

void MessageThreadDoorbell::run()
{
    ThreadName::setForThisThread("duvo messages");
    std::uint32_t handled = signal.count();
    for (;;)
    {
        std::uint32_t const seen = signal.count();
        if (exitRequested.load())
            return;
        if (seen != handled)
        {
            handled = seen;
            triggerAsyncUpdate();
        }
        signal.waitForRing(seen);
    }
}

} // namespace duvo
