#pragma once

// Threads parked inside scopes, each until the object goes: a table of threads filled for a test, or a
// crowd of host threads inside process calls at once.
#include <cstddef>
#include <functional>
#include <latch>
#include <thread>
#include <utility>
#include <vector>

namespace duvo::testing
{

class ParkedThreads
{
public:
    // What thread `index` does: opens its scopes, calls park (which returns when the object goes) and
    // leaves them.
    using Inside = std::function<void(std::size_t index, std::function<void()> const& park)>;

    // Returns once every one of `count` threads has called park.
    ParkedThreads(std::size_t count, Inside inside)
        : arrived(static_cast<std::ptrdiff_t>(count)), body(std::move(inside))
    {
        threads.reserve(count);
        try
        {
            for (std::size_t i = 0; i < count; ++i)
                threads.emplace_back([this, i] { body(i, [this] { park(); }); });
        }
        catch (...)
        {
            leave();
            throw;
        }
        arrived.wait();
    }
    // Lets every thread go on and waits until all have ended.
    ~ParkedThreads() { leave(); }
    ParkedThreads(ParkedThreads const&) = delete;
    ParkedThreads& operator=(ParkedThreads const&) = delete;

private:
    void park()
    {
        arrived.count_down();
        released.wait();
    }

    void leave()
    {
        released.count_down();
        for (std::thread& thread : threads)
            thread.join();
    }

    std::latch arrived;
    std::latch released{1};
    Inside body;
    std::vector<std::thread> threads;
};

} // namespace duvo::testing
