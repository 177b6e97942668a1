#pragma once

// The monotonic clock in nanoseconds, and sleeping until a point on it (as a host paces its audio thread:
// absolute deadlines, so that the time a block takes does not add up).

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace duvo::bench
{

inline std::int64_t monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

inline void sleepUntilNs(std::int64_t deadline)
{
    timespec const t{static_cast<time_t>(deadline / 1'000'000'000),
                     static_cast<long>(deadline % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR)
    {
    }
}

} // namespace duvo::bench
