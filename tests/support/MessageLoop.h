#pragma once

// Runs the framework's message loop from a test (the test thread is the message thread): posted messages,
// asynchronous updates and timers are delivered while it runs. The framework keeps its blocking dispatch
// loop for builds with modal loops; the plug-in is built without them, so the tests dispatch one message at
// a time through the call the framework's own loop uses.

#include <juce_events/juce_events.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace duvo::testing
{

// Dispatches messages for about the given time.
inline void runMessageLoop(int milliseconds)
{
    auto const end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

// Dispatches until the condition holds or the time runs out; returns the condition. The default leaves
// room for a sanitizer build sharing a loaded machine and one X server with other GUI tests; a condition
// that holds returns at once.
template <typename Condition> bool runMessageLoopUntil(Condition&& condition, int timeoutMilliseconds = 10000)
{
    auto const end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}

} // namespace duvo::testing
