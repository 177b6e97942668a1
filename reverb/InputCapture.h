#pragma once

#include "core/BaseAudioProcessor.h"
#include "core/Signal.h"

#include <atomic>
#include <cstdint>

namespace duvo::audio
{

// The processing thread's recent input, readable by an update thread without a lock, so that a rebuilt
// convolver can be brought up to date (primed) there instead of in one block of the audio thread.
//
// Samples are numbered from the last prepare on (stream positions). The processing thread appends every
// block; a reader copies a span out and then checks that the writer has not overwritten it meanwhile (a
// span that was overwritten, is not yet written or lies before the last clear is refused). clear marks
// everything appended so far as gone: a reset engine starts from silence.
//
// Threads: prepare on the message thread while nothing appends or reads (allocates). append and clear on
// the processing thread (one at a time); read, prime and the getters on any thread; catchUp on the
// processing thread. Only prepare allocates; prime allocates in the processor it drives, so it belongs to
// the update thread.
class InputCapture
{
public:
    // Room for `capacity` samples of numChannels channels; forgets everything.
    void prepare(int numChannels, int capacity);
    // Appends a block (its first getNumOfChannels() channels; missing ones count as silence). A block
    // longer than the capacity keeps only its newest samples.
    void append(Signal32 const& block);
    // Everything appended so far counts as gone.
    void clear();

    // A processor primed up to primedTo is brought up to `now` on the processing thread only while that
    // is at most this many blocks of its length: more would cost the block too much.
    static constexpr int catchUpBlocks = 4;
    static bool canCatchUp(std::int64_t primedTo, std::int64_t now, int blockSize)
    {
        return now - primedTo <= catchUpBlocks * static_cast<std::int64_t>(blockSize);
    }

    int getNumOfChannels() const { return numChannels; }
    int getCapacity() const { return capacity; }
    // Samples appended since prepare.
    std::int64_t getWritten() const { return written.load(std::memory_order_acquire); }
    // The position of the last clear (0 before any).
    std::int64_t getClearedAt() const { return clearedAt.load(std::memory_order_acquire); }

    // Samples [from, to) into out (resized with ensureDimensions); false when any of them is not held.
    bool read(std::int64_t from, std::int64_t to, Signal32& out) const;

    // Brings a processor that has heard nothing yet up to the newest input: feed(block) gets the last
    // historyLength samples held, then what arrived meanwhile, in blocks of at most blockSize, until at
    // most blockSize samples are left behind (or after a bounded number of rounds). Returns the position
    // it has heard up to; `from` gets the first position fed. -1 when the input it needed was overwritten
    // meanwhile (the processor is then unusable for catchUp).
    template <typename Feed>
    std::int64_t primeFeed(Feed&& feed, int historyLength, int blockSize, Signal32& scratch,
                           std::int64_t& from) const;
    // The same for a processor whose output is dropped.
    std::int64_t prime(BaseAudioProcessor& processor, int historyLength, int blockSize, Signal32& scratch,
                       std::int64_t& from) const
    {
        return primeFeed([&processor](Signal32 const& block)
                         { Signal32 const dropped = processor.process(block, false); },
                         historyLength, blockSize, scratch, from);
    }
    // feed(block) gets the samples [from, to) in blocks of at most blockSize through `scratch` (sized for
    // blockSize beforehand: no allocation). False (nothing fed) when they are not all held.
    template <typename Feed>
    bool catchUpFeed(Feed&& feed, std::int64_t from, std::int64_t to, int blockSize, Signal32& scratch) const;
    bool catchUp(BaseAudioProcessor& processor, std::int64_t from, std::int64_t to, int blockSize,
                 Signal32& scratch) const
    {
        return catchUpFeed([&processor](Signal32 const& block)
                           { Signal32 const dropped = processor.process(block, false); },
                           from, to, blockSize, scratch);
    }

private:
    // Copies [from, to) without checking (the caller checks before and after).
    void copySpan(std::int64_t from, std::int64_t to, Signal32& out) const;
    bool holds(std::int64_t from, std::int64_t to) const;

    Signal32 ring;
    int numChannels = 0;
    int capacity = 0;
    std::atomic<std::int64_t> written{0};
    std::atomic<std::int64_t> clearedAt{0};
    // Rounds of catching up before a prime hands the processor over anyway.
    static constexpr int maxPrimeRounds = 64;
};

template <typename Feed>
std::int64_t InputCapture::primeFeed(Feed&& feed, int historyLength, int blockSize, Signal32& scratch,
                                     std::int64_t& from) const
{
    blockSize = blockSize < 1 ? 1 : blockSize;
    std::int64_t const end = getWritten();
    // The oldest held sample, with a margin of a few blocks the writer may add while we read.
    std::int64_t oldest = end - capacity + 4 * static_cast<std::int64_t>(blockSize);
    oldest = oldest < getClearedAt() ? getClearedAt() : oldest;
    oldest = oldest < 0 ? 0 : oldest;
    std::int64_t position = end - (historyLength < 0 ? 0 : historyLength);
    position = position < oldest ? oldest : position;
    position = position > end ? end : position;
    from = position;
    for (int round = 0; round < maxPrimeRounds; ++round)
    {
        std::int64_t const target = getWritten();
        if (round > 0 && target - position <= blockSize)
            break;
        while (position < target)
        {
            std::int64_t const next = target < position + blockSize ? target : position + blockSize;
            if (!read(position, next, scratch))
                return -1;
            feed(static_cast<Signal32 const&>(scratch));
            position = next;
        }
    }
    return position;
}

template <typename Feed>
bool InputCapture::catchUpFeed(Feed&& feed, std::int64_t from, std::int64_t to, int blockSize,
                               Signal32& scratch) const
{
    blockSize = blockSize < 1 ? 1 : blockSize;
    if (!holds(from, to))
        return false;
    for (std::int64_t position = from; position < to;)
    {
        std::int64_t const next = to < position + blockSize ? to : position + blockSize;
        copySpan(position, next, scratch);
        feed(static_cast<Signal32 const&>(scratch));
        position = next;
    }
    return true;
}

} // namespace duvo::audio
