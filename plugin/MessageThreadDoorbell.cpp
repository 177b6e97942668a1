#include "plugin/MessageThreadDoorbell.h"

#include "core/ThreadName.h"

#include <system_error>
#include <utility>

namespace duvo
{

MessageThreadDoorbell::MessageThreadDoorbell(std::function<void()> onMessageThread,
                                             std::function<void()> beforeFirstLook)
    : callback(std::move(onMessageThread))
{
    // Counted from here, not from the thread's first look: rings made before the thread runs are news.
    std::uint32_t const handled = signal.count();
    try
    {
        thread = std::thread([this, handled, hold = std::move(beforeFirstLook)] { run(handled, hold); });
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

void MessageThreadDoorbell::run(std::uint32_t handled, std::function<void()> const& beforeFirstLook)
{
    ThreadName::setForThisThread("duvo messages");
    if (beforeFirstLook)
        beforeFirstLook();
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
