#pragma once

#include "core/BaseAudioProcessor.h"
#include "core/FirLengthDesk.h"
#include "core/RetirementBin.h"
#include "core/UpdateSequencer.h"
#include "reverb/BaseLateReverb.h"
#include "reverb/EarlyReflections.h"
#include "reverb/EarlyReflectionsSlot.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace duvo::audio
{

// Early reflections rebuilt off the audio thread. A rebuild asked for (post) runs on the update sequencer's
// thread: a new object with the engine's values as they are when it runs (not when it was asked for),
// formatted for the engine's formats and prepared for the block length in force, and, while the engine
// primes new filters, primed with its input up to a moment ago (the slot's capture). The processing thread
// takes a finished one in (take) when it fits the formats and the block length in force. One built for a
// block length that changed meanwhile (a host's new block length, a latency change) is asked for again
// right there, so that whichever block runs while the length changes, no rebuild is dropped with nothing
// asked for in its place. One begun before the engine built the object in force itself (setFormat, from
// the values of then: supersede) is dropped, and so is one built for other formats.
//
// The update thread also builds the block partitions that the early reflections in force find missing for a
// block length the host plays (getLengthDesk: the convolver of the object in force asks there, and only it
// takes what was built for it), and every build prepares the lengths the host has held steady, so that a
// rebuild taken in is ready for them from its first block. A rebuild only reads the desk while this thread
// builds and primes it; it joins the desk when the processing thread takes it (EarlyReflectionsSlot).
//
// Threads: post, take, isPending and the counts allocate nothing, wait for nothing and may run on the audio
// thread (post wakes the update thread only offline). setBlockLength with the format lock held (a build
// reads the length under it); cancel, takeUncollected, rouse and stop on threads that may block.
// `formatMutex` is the engine's lock for its formats and block length: a build holds it throughout.
class EarlyReflectionsRebuilder
{
public:
    using Job = std::function<std::shared_ptr<EarlyReflections>()>;

    // Builds for `engine` (values, formats, settings changes, priming flag), primed from `slot`'s capture
    // in pieces of at most longestPrimingBlock samples; what it lets go of goes to `retirementBin`.
    EarlyReflectionsRebuilder(BaseAudioProcessor& engine, EarlyReflectionsSlot& slot,
                              RetirementBin& retirementBin, std::mutex& formatMutex, int longestPrimingBlock);
    ~EarlyReflectionsRebuilder();

    EarlyReflectionsRebuilder(EarlyReflectionsRebuilder const&) = delete;
    EarlyReflectionsRebuilder& operator=(EarlyReflectionsRebuilder const&) = delete;

    // Asks for a rebuild drawing on `late`, replacing one the update thread has not started. Live the
    // update thread is not woken (a system call): it finds the job within its poll interval. Offline, where
    // the block waits for it, at once.
    void post(BaseLateReverb* late);
    // Posts a job of the caller's own in place of a rebuild (an object built otherwise), waking the thread.
    void postJob(Job job);
    // A finished rebuild that fits the engine's formats and the block length in force, or null. Offline it
    // first waits for one asked for or being built. One built for another block length is retired and
    // asked for again with `late`; one built for other formats is retired. Processing thread.
    std::shared_ptr<EarlyReflections> take(bool offline, BaseLateReverb* late);

    // Where the convolvers of the early reflections ask for block partitions they lack while playing live;
    // every object built here uses it, and the engine's first object is given it.
    FirFilter::LengthDesk& getLengthDesk() { return lengthDesk; }
    FirFilter::LengthDesk const& getLengthDesk() const { return lengthDesk; }
    // Offline, the convolvers build what a block length needs in place, in the block that needs it.
    void setOffline(bool offline) { lengthDesk.setOffline(offline); }

    // The length of the blocks the engines process, which builds prepare for: set with the format lock
    // held, together with the engines' own preparation.
    void setBlockLength(int samples) { blockLength.store(samples, std::memory_order_release); }
    int getBlockLength() const { return blockLength.load(std::memory_order_acquire); }

    // True while a rebuild asked for has not been started; true while one is being built.
    bool isPending() const { return sequencer && sequencer->hasPendingTask(); }
    bool isBuilding() const { return sequencer && sequencer->isRunningJob(); }
    // True while a rebuild is asked for, being built or waiting to be taken.
    bool isBusy() const { return sequencer && sequencer->isBusy(); }
    // Drops the rebuild not yet started and the finished one not yet taken (one being built still arrives).
    void cancel();
    // The engine has built the object in force itself from its values of now: every rebuild begun before
    // is dropped, the one being built when it arrives. Format lock held.
    void supersede();
    // Moves a finished rebuild not yet taken into `out`; false when there is none.
    bool takeUncollected(std::shared_ptr<EarlyReflections>& out);
    // Tells the update thread, which may be asleep, that rebuilds may be asked for soon.
    void rouse();
    // Ends the update thread after the rebuild it is building (and one still waiting) has run; afterwards
    // nothing is built. Idempotent.
    void stop();

    // Rebuilds asked for since construction, and built (each is taken in by a later block, crossfaded
    // where the engines sound, at once where they rest). Any thread.
    int getNumOfPosted() const { return posted.load(); }
    int getNumOfFinished() const { return finished.load(); }

private:
    // A finished rebuild, with the generation (supersede) it was begun in.
    struct Built
    {
        std::shared_ptr<EarlyReflections> object;
        std::uint64_t generation = 0;
    };

    // The job: a new object with the engine's current values, formatted on the update thread.
    Built build(BaseLateReverb* late);

    BaseAudioProcessor& engine;
    EarlyReflectionsSlot& slot;
    RetirementBin& retirementBin;
    std::mutex& formatMutex;
    int const longestPrimingBlock;
    std::atomic<int> blockLength{-1};
    std::atomic<int> posted{0};
    std::atomic<int> finished{0};
    std::atomic<std::uint64_t> generation{0};
    FirFilter::LengthDesk lengthDesk;
    // Last: its thread starts once everything it may read exists.
    std::unique_ptr<UpdateSequencer<Built>> sequencer;
};

} // namespace duvo::audio
