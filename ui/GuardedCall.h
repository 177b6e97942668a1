#pragma once

#include <juce_core/juce_core.h>

#include <exception>
#include <utility>

namespace duvo
{

// Runs fn on the message thread and keeps any exception it throws from reaching the framework's event
// dispatch (and so the host): the error is written to the log with what the caller was doing.
// Returns false when fn threw.
template <typename Fn> bool guardedCall(char const* action, Fn&& fn) noexcept
{
    try
    {
        std::forward<Fn>(fn)();
        return true;
    }
    catch (std::exception const& e)
    {
        juce::Logger::writeToLog(juce::String(action) + " failed: " + juce::String::fromUTF8(e.what()));
    }
    catch (...)
    {
        juce::Logger::writeToLog(juce::String(action) + " failed with an unknown error");
    }
    return false;
}

} // namespace duvo
