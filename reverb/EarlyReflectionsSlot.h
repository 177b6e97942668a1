#pragma once

#include "core/RetirementBin.h"
#include "core/Signal.h"
#include "reverb/EarlyReflections.h"
#include "reverb/GainRamp.h"
#include "reverb/HistoryRing.h"
#include "reverb/InputCapture.h"

#include <atomic>
#include <memory>

namespace duvo::audio
{

// The early reflections in force and the hand-over to a rebuilt object: the rebuild arrives primed with
// the input up to a moment ago (from the input capture, on its update thread), is caught up with the
// blocks since and crossfaded to, so that a change of room never clicks nor costs a long block.
//
// Threads: load on any thread (under a guard held only for the copy of the pointer); store, handOver,
// append, trim and clear on the processing thread (allocate nothing once prepared); prepare on the
// message thread while nothing processes. The capture is read by the update thread that primes rebuilds.
class EarlyReflectionsSlot
{
public:
    EarlyReflectionsSlot() = default;
    EarlyReflectionsSlot(EarlyReflectionsSlot const&) = delete;
    EarlyReflectionsSlot& operator=(EarlyReflectionsSlot const&) = delete;

    // The object in force (a reference of the caller's own: the processing thread may swap it meanwhile).
    std::shared_ptr<EarlyReflections> load() const;
    // Puts `next` in force; the previous object is released here, outside the guard.
    void store(std::shared_ptr<EarlyReflections> next);

    // Room for the input history, the capture and the work signals: responses up to longestResponse,
    // blocks up to longestBlock, history beyond the response up to historyBlock.
    void prepare(int inputChannels, int outputChannels, int longestResponse, int longestBlock,
                 int historyBlock);
    // The input heard so far counts as gone (an engine reset).
    void clear();

    // Puts `rebuilt` in force in place of `current` (which is retired) during a block: `er` (the old
    // object's output for `input`) becomes the crossfade to the new one's output, or stays as it was when
    // `prime` is off. Rebuilt objects that fell too far behind are primed here from the input history and
    // counted.
    void handOver(std::shared_ptr<EarlyReflections>& current, std::shared_ptr<EarlyReflections>& rebuilt,
                  Signal32& er, Signal32 const& input, bool prime, GainRamp& ramp,
                  RetirementBin& retirementBin);
    // Puts `rebuilt` in force at once, in a block in which the engines rest (their input silent beyond the
    // tail, or bypassed): what they put out is silence, so there is nothing to crossfade from, and the
    // first block that sounds again is answered by the new object alone. The object in force is retired.
    void takeOverAtRest(std::shared_ptr<EarlyReflections>& rebuilt, RetirementBin& retirementBin);
    // The block's input, after it was processed.
    void append(Signal32 const& input);
    // Keeps the history of the response length in force.
    void trim(int responseLength) { inputHistory.trim(responseLength); }

    InputCapture const& getInputCapture() const { return inputCapture; }
    // Rebuilds that had to be primed on the processing thread.
    int getNumOfPrimingFallbacks() const { return primingFallbacks.load(); }

private:
    std::shared_ptr<EarlyReflections> current;
    mutable std::atomic_flag guard;
    // The dry input (input layout), trimmed to the current response after every block; and again for the
    // update thread.
    HistoryRing inputHistory;
    InputCapture inputCapture;
    Signal32 catchUpBuffer;
    Signal32 primingBuffer;
    Signal32 crossfadeBuffer;
    std::atomic<int> primingFallbacks{0};
};

} // namespace duvo::audio
