#pragma once

#include "core/RetirementBin.h"
#include "core/Signal.h"
#include "reverb/EarlyReflections.h"
#include "reverb/GainRamp.h"
#include "reverb/HistoryRing.h"
#include "reverb/InputCapture.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace duvo::audio
{

// The early reflections in force and the hand-over to a rebuilt object: the rebuild arrives primed with
// the input up to a moment ago (from the input capture, on its update thread), is caught up with the
// blocks since and crossfaded to, so that a change of room never clicks nor costs a long block.
//
// Threads: the object in force belongs to the processing thread (inForce, store, handOver, takeOverAtRest,
// publish, append, trim, clear; none of them allocates once prepared), or to a thread that holds the
// engine's state lock while no block runs (setFormat, reset). Other threads reach it through a published
// reference under a guard: load copies a reference of their own (waiting for the guard), forward and
// forwardAll set values on it while they hold the guard. The processing thread never waits for that guard,
// nor wakes anyone through it: it only tries it when it publishes a new object, and finding it taken
// (another thread is reading, and may have been preempted there) it tries again at its next block
// (publish); until then load gives the object before. Nor does any thread that may play blocks wait for
// it, recognised as such or not: forward and forwardAll only try it, and leave what they cannot set to the
// processing thread's next block. prepare runs on the message thread while nothing processes. The capture
// is read by the update thread that primes rebuilds.
class EarlyReflectionsSlot
{
public:
    // What the processing thread lets go of goes to `retirementBin`, to be released on another thread.
    explicit EarlyReflectionsSlot(RetirementBin& retirementBin) : retirementBin(retirementBin) {}
    EarlyReflectionsSlot(EarlyReflectionsSlot const&) = delete;
    EarlyReflectionsSlot& operator=(EarlyReflectionsSlot const&) = delete;

    // The object in force: the processing thread's own reference (or a state-lock holder's).
    std::shared_ptr<EarlyReflections> const& inForce() const { return current; }
    // The object in force as published, for any other thread: a reference of the caller's own (the
    // processing thread may replace and retire the object meanwhile). Waits, yielding, while another thread
    // holds the guard: only for threads that may wait (update threads, the message thread), never on one
    // that may play blocks.
    std::shared_ptr<EarlyReflections> load() const;

    // Holds the guard of the published object for as long as it lives, as load does while it copies
    // (waiting, yielding, while another thread holds it). Never on a thread that plays blocks.
    class Reader
    {
    public:
        explicit Reader(EarlyReflectionsSlot const& slot);
        ~Reader();
        Reader(Reader const&) = delete;
        Reader& operator=(Reader const&) = delete;
        std::shared_ptr<EarlyReflections> const& published() const { return slot.published; }

    private:
        EarlyReflectionsSlot const& slot;
    };
    // Puts `next` in force and publishes it; the object before is retired. The object in force is the one
    // on the length desk (EarlyReflections::joinLengthDesk); the one before leaves it.
    void store(std::shared_ptr<EarlyReflections> next);
    // Publishes the object in force when an earlier publication found the guard taken. Once per block.
    void publish();

    // Hands the value of `id` to the object in force, from `engine` (the sender, no notification): set on
    // the published object at once when the guard is free, or noted for the processing thread's next block
    // (forwardNoted) when another thread holds it, and always on a thread known to play blocks (`playing`:
    // it does not even try the guard). Never waits; allocates and frees nothing (the published object is
    // set in place, never copied out and let go of here). Nothing for an id the object does not have. Any
    // thread.
    void forward(BaseAudioProcessor& engine, int id, float value, bool playing);
    // The same for every id, with the engine's values as they stand.
    void forwardAll(BaseAudioProcessor& engine, bool playing);
    // The values noted by forward, as they stand in `engine`, to the object in force. Processing thread.
    void forwardNoted(BaseAudioProcessor& engine);

    // Room for the input history, the capture and the work signals: responses up to longestResponse,
    // blocks up to longestBlock, history beyond the response up to historyBlock.
    void prepare(int inputChannels, int outputChannels, int longestResponse, int longestBlock,
                 int historyBlock);
    // The input heard so far counts as gone (an engine reset).
    void clear();

    // Puts `rebuilt` in force during a block (the object before is retired): `er` (the old object's output
    // for `input`) becomes the crossfade to the new one's output, or stays as it was when `prime` is off.
    // Rebuilt objects that fell too far behind are primed here from the input history and counted.
    void handOver(std::shared_ptr<EarlyReflections>& rebuilt, Signal32& er, Signal32 const& input, bool prime,
                  GainRamp& ramp);
    // Puts `rebuilt` in force at once, in a block in which the engines rest (their input silent beyond the
    // tail, or bypassed): what they put out is silence, so there is nothing to crossfade from, and the
    // first block that sounds again is answered by the new object alone. The object before is retired.
    void takeOverAtRest(std::shared_ptr<EarlyReflections>& rebuilt);
    // The block's input, after it was processed.
    void append(Signal32 const& input);
    // Keeps the history of the response length in force.
    void trim(int responseLength) { inputHistory.trim(responseLength); }

    InputCapture const& getInputCapture() const { return inputCapture; }
    // Rebuilds that had to be primed on the processing thread.
    int getNumOfPrimingFallbacks() const { return primingFallbacks.load(); }

private:
    RetirementBin& retirementBin;
    std::shared_ptr<EarlyReflections> current;
    // The copy other threads load, under the guard; `unpublished` while it is not the object in force
    // (processing thread).
    std::shared_ptr<EarlyReflections> published;
    mutable std::atomic_flag guard;
    bool unpublished = false;
    // The ids noted by forward (a bit per id), for the processing thread.
    static constexpr int maxNotedIds = 128;
    std::array<std::atomic<std::uint64_t>, maxNotedIds / 64> notedIds{};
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
