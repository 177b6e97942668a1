#include "core/WorkerSignal.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

namespace duvo
{

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t),
              "the futex calls address the counter's own word");

namespace
{
std::atomic<long long> wakeUpsOfAll{0};
} // namespace

WorkerSignal::WorkerSignal(std::chrono::microseconds pollInterval, std::chrono::microseconds sleepAfter)
    : interval(pollInterval), idleLimit(sleepAfter), currentInterval(pollInterval), lastReturn(Clock::now()),
      lastWorkAt(lastReturn), lastActivity(lastReturn)
{
}

long long WorkerSignal::getNumOfWakeUpsOfAll() noexcept
{
    return wakeUpsOfAll.load(std::memory_order_relaxed);
}

void WorkerSignal::wakeOne() noexcept
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&rings), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void WorkerSignal::ring() noexcept
{
    // Sequentially consistent on both sides: either the worker's look before it sleeps sees this ring, or
    // this sees the worker's mark and wakes it.
    rings.fetch_add(1, std::memory_order_seq_cst);
    if (asleep.load(std::memory_order_seq_cst) && asleep.exchange(false, std::memory_order_seq_cst))
    {
        ringWakes.fetch_add(1, std::memory_order_relaxed);
        wakeOne();
    }
}

void WorkerSignal::ringAndWake() noexcept
{
    rings.fetch_add(1, std::memory_order_seq_cst);
    asleep.store(false, std::memory_order_seq_cst);
    wakeOne();
}

void WorkerSignal::setExpectedPeriod(std::chrono::microseconds period) noexcept
{
    periodUs.store(std::max<std::int64_t>(period.count(), 0), std::memory_order_relaxed);
}

void WorkerSignal::sleepWhile(std::uint32_t seen, Clock::time_point const* deadline) noexcept
{
    timespec until{};
    if (deadline != nullptr)
    {
        // Absolute, on the monotonic clock (which steady_clock reads), so a late start shortens the sleep.
        auto const ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->time_since_epoch());
        until.tv_sec = static_cast<time_t>(ns.count() / 1000000000);
        until.tv_nsec = static_cast<long>(ns.count() % 1000000000);
    }
    // Sleeps while the count is `seen`; a ring in between makes it return at once.
    syscall(SYS_futex, reinterpret_cast<std::uint32_t const*>(&rings), FUTEX_WAIT_BITSET_PRIVATE, seen,
            deadline != nullptr ? &until : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void WorkerSignal::waitForRing(std::uint32_t seen) noexcept
{
    Clock::time_point const now = Clock::now();
    std::chrono::microseconds const period(periodUs.load(std::memory_order_relaxed));
    bool const foundWork = seen != lastSeen;
    if (foundWork)
    {
        // Rings came since the last wait: the worker found work when that wait ended. A worker that
        // worked through several pieces took the last one somewhere in between.
        std::uint32_t const newRings = seen - lastSeen;
        lastSeen = seen;
        lastWorkAt = period.count() > 0 ? std::max(lastReturn, now - period / 2) : lastReturn;
        lastActivity = now;
        currentInterval = interval;
        // Several pieces waiting at the paced look, look after look: the work comes faster than its pace (a
        // host that plays faster than real time), and the worker looks every interval until a look finds
        // none. One piece there already is the usual jitter of the host's blocks.
        if (lastWaitPaced)
            latePacedLooks = newRings >= 2 ? latePacedLooks + 1 : 0;
    }
    else
    {
        // The first look after a piece found nothing: the work keeps to its pace.
        if (lastWaitFirstLook)
            latePacedLooks = 0;
        // Paced work overdue by more than its period: look less often (up to a quarter period), until
        // the worker goes to sleep.
        if (period.count() > 0 && now - lastActivity > period)
            currentInterval = std::min(2 * currentInterval, std::max(interval, period / 4));
    }
    lastWaitPaced = false;
    lastWaitFirstLook = foundWork;
    if (rings.load(std::memory_order_acquire) != seen)
    {
        lastReturn = now;
        return;
    }
    if (now - lastActivity >= idleLimit)
    {
        // Nothing for a while: sleep without a clock until a ring wakes the worker.
        asleep.store(true, std::memory_order_seq_cst);
        if (rings.load(std::memory_order_seq_cst) == seen)
            sleepWhile(seen, nullptr);
        asleep.store(false, std::memory_order_seq_cst);
    }
    else
    {
        Clock::time_point deadline = now + currentInterval;
        if (foundWork && period.count() > 0 && latePacedLooks < latePacedLooksToGiveUp)
        {
            deadline = std::max(deadline, lastWorkAt + period - interval / 4);
            lastWaitPaced = true;
        }
        sleepWhile(seen, &deadline);
    }
    wakeUps.fetch_add(1, std::memory_order_relaxed);
    wakeUpsOfAll.fetch_add(1, std::memory_order_relaxed);
    lastReturn = Clock::now();
}

} // namespace duvo
