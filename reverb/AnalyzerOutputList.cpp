#include "reverb/AnalyzerOutputList.h"

#include <stdexcept>
#include <string>
#include <thread>

namespace duvo::audio
{

void AnalyzerOutputList::add(BaseAudioWriter* writer)
{
    std::lock_guard<std::mutex> const lock(editMutex);
    Table const& now = *current.load();
    if (now.count >= capacity)
        throw std::length_error("Too many level-analyzer outputs (at most " + std::to_string(capacity) + ")");
    Table& next = spareTable();
    next.writers[0] = writer;
    for (int k = 0; k < now.count; ++k)
        next.writers[static_cast<std::size_t>(k + 1)] = now.writers[static_cast<std::size_t>(k)];
    next.count = now.count + 1;
    publish(&next);
}

void AnalyzerOutputList::remove(BaseAudioWriter* writer)
{
    std::lock_guard<std::mutex> const lock(editMutex);
    Table const& now = *current.load();
    Table& next = spareTable();
    next.count = 0;
    for (int k = 0; k < now.count; ++k)
        if (BaseAudioWriter* const kept = now.writers[static_cast<std::size_t>(k)]; kept != writer)
            next.writers[static_cast<std::size_t>(next.count++)] = kept;
    publish(&next);
}

void AnalyzerOutputList::publish(Table const* next)
{
    current.store(next);
    // A walk counts itself before it reads `current` (both sequentially consistent): once no walk is
    // counted, every walk that could have read the old table has ended, and later ones read `next`.
    while (walkers.load() != 0)
        std::this_thread::yield();
}

void AnalyzerOutputList::write(Signal32 const& block) const
{
    struct Walk
    {
        std::atomic<int>& count;
        explicit Walk(std::atomic<int>& c) : count(c) { count.fetch_add(1); }
        ~Walk() { count.fetch_sub(1); }
        Walk(Walk const&) = delete;
        Walk& operator=(Walk const&) = delete;
    } const walk(walkers);
    Table const& table = *current.load();
    for (int k = 0; k < table.count; ++k)
        table.writers[static_cast<std::size_t>(k)]->write(block);
}

} // namespace duvo::audio
