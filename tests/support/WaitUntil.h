#pragma once

// Waits on the test's thread for something another thread does, without running a message loop.

#include <chrono>
#include <functional>
#include <thread>

namespace duvo::testing
{

// Waits until the predicate holds, at most `timeout`, looking every millisecond; true when it held.
inline bool waitUntil(std::function<bool()> const& predicate,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    auto const end = std::chrono::steady_clock::now() + timeout;
    while (!predicate())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace duvo::testing
