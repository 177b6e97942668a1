#pragma once

#include "core/WorkerSignal.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace duvo
{

// Carries news from threads that must not post a message (the host's audio thread: posting locks the
// message queue, allocates and writes to a socket) to the message thread: such a thread leaves its news in
// an atomic and rings; a thread of this object sees the ring within pollInterval while news comes, posts
// one message, and the message thread calls onMessageThread, which reads every atomic. After sleepAfter
// without a ring the thread sleeps without a clock and the next ring wakes it (one system call, once per
// idle stretch), so an instance with nothing to tell costs no wake-ups, where a timer polling the atomics
// woke the process 30 times a second per instance.
//
// Rings count from construction: one made before the thread first runs, however late the system schedules
// it (a host that creates the plug-in and selects a program at once), is news it posts at its first look.
//
// Threads: construction and destruction on the message thread; ring from any thread (real-time safe, never
// allocates); onMessageThread runs on the message thread. Needs a message manager: without one (a plain
// test program) callers tell the host directly.
class MessageThreadDoorbell : private juce::AsyncUpdater
{
public:
    static constexpr std::chrono::microseconds pollInterval{33333};
    static constexpr std::chrono::microseconds sleepAfter{1000000};

    // beforeFirstLook, for tests: runs on the doorbell's thread before it first looks for rings (a test holds
    // the thread back there, as a busy machine may).
    explicit MessageThreadDoorbell(std::function<void()> onMessageThread,
                                   std::function<void()> beforeFirstLook = {});
    // Stops first (see stop).
    ~MessageThreadDoorbell() override;

    MessageThreadDoorbell(MessageThreadDoorbell const&) = delete;
    MessageThreadDoorbell& operator=(MessageThreadDoorbell const&) = delete;

    // There is news for the message thread.
    void ring() noexcept { signal.ring(); }
    // Ends the thread and the messages: once it returns no callback runs any more and none is running
    // (one under way on the message thread is waited for when another thread stops it). A thread that has
    // not run yet ends at its first look, without posting. Rings afterwards are ignored. Idempotent; not
    // from inside the callback.
    void stop();

private:
    void handleAsyncUpdate() override;
    // The thread's loop; `handled` is the ring count already told (the count at construction).
    void run(std::uint32_t handled, std::function<void()> const& beforeFirstLook);

    std::function<void()> callback;
    // Held while the callback runs; stop takes it once the messages are off.
    std::mutex callbackMutex;
    bool stopped = false; // under callbackMutex
    WorkerSignal signal{pollInterval, sleepAfter};
    std::atomic<bool> exitRequested{false};
    std::thread thread;
};

} // namespace duvo
