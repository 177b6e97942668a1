#include "reverb/EarlyReflectionsSlot.h"

#include "reverb/ReverbParameterTable.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace duvo::audio
{

EarlyReflectionsSlot::Reader::Reader(EarlyReflectionsSlot const& s) : slot(s)
{
    // Held by the processing thread only for a pointer copy, by forward for setting a few atomics, and by
    // other readers: a yield is a short wait here, and nobody has to wake us, so the processing thread
    // never makes a system call for the guard.
    while (slot.guard.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
}

EarlyReflectionsSlot::Reader::~Reader()
{
    slot.guard.clear(std::memory_order_release);
}

std::shared_ptr<EarlyReflections> EarlyReflectionsSlot::load() const
{
    Reader const reader(*this);
    return reader.published();
}

void EarlyReflectionsSlot::store(std::shared_ptr<EarlyReflections> next)
{
    // The object in force asks the length desk for what its blocks lack; the one it replaces no longer
    // does, and what it asked for is let go of.
    if (next)
        next->joinLengthDesk();
    if (current)
        current->leaveLengthDesk();
    std::shared_ptr<EarlyReflections> replaced = std::exchange(current, std::move(next));
    unpublished = true;
    publish();
    retirementBin.retire(std::move(replaced));
}

void EarlyReflectionsSlot::publish()
{
    if (!unpublished || guard.test_and_set(std::memory_order_acquire))
        return;
    // A copy (a reference count), and the published object before is let go of after the guard.
    std::shared_ptr<EarlyReflections> replaced = std::exchange(published, current);
    guard.clear(std::memory_order_release);
    unpublished = false;
    retirementBin.retire(std::move(replaced));
}

void EarlyReflectionsSlot::forward(BaseAudioProcessor& engine, int id, float value, bool playing)
{
    // Set under the guard, on the published object itself: a reference copied out and let go of here
    // could be the last one, and free the object on whatever thread this is.
    if (!playing && !guard.test_and_set(std::memory_order_acquire))
    {
        if (published && published->hasParameter(id))
            published->setParameterValue(id, value, &engine, false);
        guard.clear(std::memory_order_release);
        return;
    }
    if (id >= 0 && id < maxNotedIds)
        notedIds[static_cast<std::size_t>(id / 64)].fetch_or(std::uint64_t{1} << (id % 64),
                                                             std::memory_order_release);
}

void EarlyReflectionsSlot::forwardAll(BaseAudioProcessor& engine, bool playing)
{
    if (!playing && !guard.test_and_set(std::memory_order_acquire))
    {
        if (published)
            ReverbParameterTable::forwardValues(engine, *published);
        guard.clear(std::memory_order_release);
        return;
    }
    for (std::atomic<std::uint64_t>& word : notedIds)
        word.store(~std::uint64_t{0}, std::memory_order_release);
}

void EarlyReflectionsSlot::forwardNoted(BaseAudioProcessor& engine)
{
    EarlyReflections& er = *current;
    for (std::size_t word = 0; word < notedIds.size(); ++word)
    {
        std::uint64_t bits = notedIds[word].exchange(0, std::memory_order_acquire);
        for (int bit = 0; bits != 0; ++bit, bits >>= 1)
        {
            int const id = static_cast<int>(word) * 64 + bit;
            if ((bits & 1u) != 0 && id < engine.getNumOfParameters() && er.hasParameter(id) &&
                engine.hasParameter(id))
                er.setParameterValue(id, engine.getParameterValue(id), &engine, false);
        }
    }
}

void EarlyReflectionsSlot::prepare(int inputChannels, int outputChannels, int longestResponse,
                                   int longestBlock, int historyBlock)
{
    inputHistory.reserve(inputChannels, longestResponse + historyBlock);
    inputCapture.prepare(inputChannels, longestResponse + InputCapture::catchUpBlocks * longestBlock);
    reserveSilence(catchUpBuffer, inputChannels, longestBlock);
    reserveSilence(primingBuffer, inputChannels, longestResponse + historyBlock);
    reserveSilence(crossfadeBuffer, outputChannels, longestBlock);
}

void EarlyReflectionsSlot::clear()
{
    inputHistory.clear();
    inputCapture.clear();
}

void EarlyReflectionsSlot::append(Signal32 const& input)
{
    inputHistory.append(input);
    inputCapture.append(input);
}

void EarlyReflectionsSlot::takeOverAtRest(std::shared_ptr<EarlyReflections>& rebuilt)
{
    store(std::move(rebuilt));
}

void EarlyReflectionsSlot::handOver(std::shared_ptr<EarlyReflections>& rebuilt, Signal32& er,
                                    Signal32 const& input, bool prime, GainRamp& ramp)
{
    // Played on this thread from here on (caught up, primed, crossfaded): it asks the length desk for the
    // partitions it lacks rather than building them.
    rebuilt->joinLengthDesk();
    if (prime)
    {
        // The new convolver continues where the old one is: the rebuild heard the input up to a moment
        // ago on the update thread, and gets the few blocks since here. Only when that fell too far
        // behind (or a reset came between) is it primed here with the newest input.
        int const n = input.getNumOfSamples();
        std::int64_t const now = inputCapture.getWritten();
        std::int64_t const primedTo = rebuilt->getPrimedTo();
        rebuilt->setCatchingUp(true);
        bool const caughtUp = primedTo >= 0 && rebuilt->getPrimedFrom() >= inputCapture.getClearedAt() &&
                              InputCapture::canCatchUp(primedTo, now, n) &&
                              inputCapture.catchUp(*rebuilt, primedTo, now, n, catchUpBuffer);
        rebuilt->setCatchingUp(false);
        int const primeLength = std::min(inputHistory.size(), rebuilt->getNumOfSamplesInIR());
        if (!caughtUp)
            primingFallbacks.fetch_add(1, std::memory_order_relaxed);
        if (!caughtUp && primeLength >= 1)
        {
            inputHistory.copyNewest(primeLength, primingBuffer);
            rebuilt->setDelayLine(primingBuffer);
        }
        Signal32 const fresh = rebuilt->process(input, false);
        ramp.crossfadeInto(er, fresh, crossfadeBuffer);
    }
    else
    {
        copySamplesInto(er, crossfadeBuffer);
    }
    // The replaced object is released on an update thread, not here; its output store (er) is let go
    // first, while the object still holds it.
    er = crossfadeBuffer;
    store(std::move(rebuilt));
}

} // namespace duvo::audio
