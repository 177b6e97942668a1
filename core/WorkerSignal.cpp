#include "core/WorkerSignal.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

namespace duvo
{

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t),
              "the futex calls address the counter's own word");

void WorkerSignal::ringAndWake() noexcept
{
    rings.fetch_add(1, std::memory_order_release);
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&rings), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void WorkerSignal::waitForRing(std::uint32_t seen) const noexcept
{
    if (rings.load(std::memory_order_acquire) != seen)
        return;
    auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(interval);
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(seconds.count());
    timeout.tv_nsec =
        static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(interval - seconds).count());
    // Sleeps while the count is `seen`, at most the interval; a ring in between makes it return at once.
    syscall(SYS_futex, reinterpret_cast<std::uint32_t const*>(&rings), FUTEX_WAIT_PRIVATE, seen, &timeout,
            nullptr, 0);
}

} // namespace duvo
