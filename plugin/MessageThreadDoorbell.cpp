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
    stop();
}

void MessageThreadDoorbell::stop()
{
    exitRequested.store(true);
    signal.ringAndWake();
    if (thread.joinable())
        thread.join();
    cancelPendingUpdate();
    // A message already being delivered may still call handleAsyncUpdate: it finds the doorbell stopped.
    std::lock_guard<std::mutex> lock(callbackMutex);
    stopped = true;
}

void MessageThreadDoorbell::handleAsyncUpdate()
{
    std::lock_guard<std::mutex> lock(callbackMutex);
    if (!stopped && callback)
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
