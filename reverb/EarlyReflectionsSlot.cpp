#include "reverb/EarlyReflectionsSlot.h"

#include <algorithm>

namespace duvo::audio
{

std::shared_ptr<EarlyReflections> EarlyReflectionsSlot::load() const
{
    while (guard.test_and_set(std::memory_order_acquire))
        guard.wait(true, std::memory_order_relaxed);
    std::shared_ptr<EarlyReflections> copy = current;
    guard.clear(std::memory_order_release);
    guard.notify_one();
    return copy;
}

void EarlyReflectionsSlot::store(std::shared_ptr<EarlyReflections> next)
{
    while (guard.test_and_set(std::memory_order_acquire))
        guard.wait(true, std::memory_order_relaxed);
    current.swap(next);
    guard.clear(std::memory_order_release);
    guard.notify_one();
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

void EarlyReflectionsSlot::takeOverAtRest(std::shared_ptr<EarlyReflections>& rebuilt,
                                          RetirementBin& retirementBin)
{
    // Our own reference keeps the replaced object alive past the swap: it is released on an update
    // thread, not here.
    std::shared_ptr<EarlyReflections> replaced = load();
    store(std::move(rebuilt));
    retirementBin.retire(std::move(replaced));
}

void EarlyReflectionsSlot::handOver(std::shared_ptr<EarlyReflections>& inForce,
                                    std::shared_ptr<EarlyReflections>& rebuilt, Signal32& er,
                                    Signal32 const& input, bool prime, GainRamp& ramp,
                                    RetirementBin& retirementBin)
{
    store(rebuilt);
    if (prime)
    {
        // The new convolver continues where the old one is: the rebuild heard the input up to a moment
        // ago on the update thread, and gets the few blocks since here. Only when that fell too far
        // behind (or a reset came between) is it primed here with the newest input.
        int const n = input.getNumOfSamples();
        std::int64_t const now = inputCapture.getWritten();
        std::int64_t const primedTo = rebuilt->getPrimedTo();
        bool const caughtUp = primedTo >= 0 && rebuilt->getPrimedFrom() >= inputCapture.getClearedAt() &&
                              InputCapture::canCatchUp(primedTo, now, n) &&
                              inputCapture.catchUp(*rebuilt, primedTo, now, n, catchUpBuffer);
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
    retirementBin.retire(std::move(inForce));
    inForce = std::move(rebuilt);
}

} // namespace duvo::audio
