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

    int getNumOfChannels() const { return numChannels; }
    int getCapacity() const { return capacity; }
    // Samples appended since prepare.
    std::int64_t getWritten() const { return written.load(std::memory_order_acquire); }
    // The position of the last clear (0 before any).
    std::int64_t getClearedAt() const { return clearedAt.load(std::memory_order_acquire); }

    // Samples [from, to) into out (resized with ensureDimensions); false when any of them is not held.
    bool read(std::int64_t from, std::int64_t to, Signal32& out) const;

    // Brings a processor that has heard nothing yet up to the newest input: feeds it the last
    // historyLength samples held, then what arrived meanwhile, in blocks of at most blockSize, until at
    // most blockSize samples are left behind (or after a bounded number of rounds). Its output is
    // dropped. Returns the position it has heard up to; `from` gets the first position fed. -1 when the
    // input it needed was overwritten meanwhile (the processor is then unusable for catchUp).
    std::int64_t prime(BaseAudioProcessor& processor, int historyLength, int blockSize, Signal32& scratch,
                       std::int64_t& from) const;
    // Feeds a primed processor the samples [from, to) in blocks of at most blockSize through `scratch`
    // (sized for blockSize beforehand: no allocation), dropping its output. False (nothing fed) when they
    // are not all held.
    bool catchUp(BaseAudioProcessor& processor, std::int64_t from, std::int64_t to, int blockSize,
                 Signal32& scratch) const;

private:
    // Copies [from, to) without checking (the caller checks before and after).
    void copySpan(std::int64_t from, std::int64_t to, Signal32& out) const;
    bool holds(std::int64_t from, std::int64_t to) const;

    Signal32 ring;
    int numChannels = 0;
    int capacity = 0;
    std::atomic<std::int64_t> written{0};
    std::atomic<std::int64_t> clearedAt{0};
};

} // namespace duvo::audio
