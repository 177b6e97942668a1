#pragma once

#include "core/FirFilter.h"
#include "core/FirLengthDesk.h"
#include "core/FourierTransform.h"
#include "core/RetirementBin.h"
#include "core/Signal.h"
#include "core/UpdateSequencer.h"
#include "reverb/GainRamp.h"
#include "reverb/HistoryRing.h"
#include "reverb/InputCapture.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace duvo::audio
{

// The dispersion of the wet signal: an all-pass FIR response (one per output channel) whose phase
// smears the wet signal in time by "Dispersion" percent, designed on a thread of its own and handed to
// the processing thread primed with the newest wet signal, so that switching it on or changing it
// crossfades without a costly block.
//
// Threads: prepare, setBlockSize, install and stop on the message thread (allocate; nothing processes
// meanwhile). post, process and clear on the processing thread (allocate nothing once prepared). The
// designer's thread runs the design jobs: it reads the wet capture under formatMutex (held by the owner
// while it reformats) and the owner's output count and priming switch; what the processing thread lets go
// of goes to the retirement bin, which that thread drains. The designer's thread also builds the block
// partitions the filters lack for a block length the host plays (their length desk); the running filter is
// prepared for every block length up to the announced one, every design for the lengths played so far and
// the lengths the host has held steady. A design joins the desk when the processing thread takes it (it is
// caught up there) and leaves it when it is let go of: on the designer's thread it builds what it needs in
// place and never touches what the desk builds for the filter in force.
class DispersionStage
{
public:
    // Length of a dispersion response at a sample rate: the power of two at or above 40 ms.
    static int responseLength(double rate);
    // The dispersion response (one channel) for a dispersion in percent at a sample rate. Allocates.
    static Signal32 designResponse(float dispersion, double rate);

    // The designer's thread reads the owner's output count and priming switch, and primes in blocks of
    // at most longestPrimingBlock samples.
    DispersionStage(RetirementBin& retirementBin, std::mutex& formatMutex,
                    std::atomic<int> const& outputChannels, std::atomic<bool> const& primeNewFilters,
                    int longestPrimingBlock);
    ~DispersionStage();
    DispersionStage(DispersionStage const&) = delete;
    DispersionStage& operator=(DispersionStage const&) = delete;

    // Sizes the wet history and capture, the work signals and the transform for a format; `blockSize` is
    // the announced block length (-1 when none), longestBlock the longest block prepared for.
    void prepare(int outputChannels, double rate, int blockSize, int longestBlock);
    // The announced block length: the running filter prepares for it now (when formatted) and every
    // design does.
    void setBlockSize(int blockSize, bool formatted);
    // Installs a multichannel response at once, dropping any design on its way (message thread).
    void install(Signal32 const& response, int blockSize);
    // Ends the designer's thread (waits for a running design). Idempotent.
    void stop();
    // Offline, the filters build what a block length needs in place, in the block that needs it.
    void setOffline(bool offline) { lengthDesk.setOffline(offline); }
    // Tells the designer, which may be asleep, that a design may be asked for soon (UpdateSequencer::rouse).
    // Threads that may block only.
    void rouse()
    {
        if (designer)
            designer->rouse();
    }

    // The wet signal starts from silence, and so does the filter when formatted (its response stays). A
    // design on its way is taken as usual, a primed filter of one already taken is out of date and let go
    // of.
    void clear(bool formatted);
    // Asks the designer for the response of `dispersion` (never allocates). wakeNow false: the designer is
    // not woken, a system call the audio thread makes only offline; it finds the job within its poll
    // interval.
    void post(float dispersion, bool wakeNow);
    // One block: the wet signal with the dispersion of `dispersion` (the wet signal itself at 0), the
    // response crossfaded when a new one arrives. The returned signal shares a store of the stage or the
    // input: let go of it before the next call. Offline, a design asked for is waited for. `prime`: new
    // filters continue from the wet signal heard so far (the owner's switch, read once per block).
    Signal32 process(Signal32 const& wet, float dispersion, double rate, bool offline, bool prime,
                     GainRamp& ramp);
    // Samples in a response at the prepared rate (0 before prepare).
    int getResponseLength() const { return transform.getSize(); }
    // The rate of the last prepare (any thread).
    double getDesignRate() const { return designRate.load(); }

    // The response designed for the newest posted "Dispersion" and not yet in force (empty when none).
    Signal32 const& getPendingResponse() const { return pendingResponse; }
    void setPendingResponse(Signal32 response) { pendingResponse = std::move(response); }
    // Designs that the processing thread had to prime itself.
    int getNumOfPrimingFallbacks() const { return primingFallbacks.load(); }
    // True while a design is asked for, being built or waiting to be taken. Any thread.
    bool isDesignUnderWay() const { return designer && designer->isBusy(); }
    // Where the filters ask for the block partitions they lack (its counts: any thread).
    FirFilter::LengthDesk const& getLengthDesk() const { return lengthDesk; }

private:
    // A dispersion response (one channel per output) and the "Dispersion" it was designed for.
    struct Design
    {
        float dispersion = 0.0f;
        Signal32 response;
        // A filter loaded with the response on the designer's thread, and primed there with the wet signal
        // [primedFrom, primedTo) (both -1 when priming was off or not possible).
        std::shared_ptr<FirFilter> filter;
        std::int64_t primedFrom = -1;
        std::int64_t primedTo = -1;
    };

    // The design job (designer thread; allocates).
    Design design();
    // Loads the response of a design into a filter of its own and, while new filters are primed, primes it
    // from the wet capture.
    void loadFilter(Design& design);
    // Takes a finished design into the pending response (and its primed filter); offline, waits for a
    // design under way first. `dispersion` is the value in force.
    void collect(bool offline, float dispersion);
    // Drops the pending response when it was designed for another value than `dispersion`.
    void dropOutdated(float dispersion);
    enum class Resumption
    {
        filtered, // the primed design took over: wet holds the filtered block
        waiting,  // the design is awaited: wet goes on unfiltered
        notYet    // waited too long: the filter is primed here
    };
    // The block when the filter has not heard the wet signal since it was last on (priming on).
    Resumption resume(Signal32& wet, float dispersion, double rate, bool offline, GainRamp& ramp);
    // The block through the running filter, a new response swapped in or loaded where one waits.
    Signal32 runFilter(Signal32 const& wet, bool prime, GainRamp& ramp);
    // Swaps in the pending primed filter after catching it up, crossfading from y (the old response's
    // block) into crossfadeBuffer; false (nothing changed) when it cannot be caught up cheaply.
    bool takePrimedFilter(Signal32& y, Signal32 const& wet, bool prime, GainRamp& ramp);
    // Loads a designed multichannel response into the filter (its spectra traded in from `designed`, the
    // designer's filter, when given); the replaced one is retired.
    void load(Signal32 const& response, FirFilter* designed = nullptr);
    // Makes the newest wet samples (at most `samples`) the filter's input history.
    void primeFromWetHistory(int samples);
    // Lets go of a response store (retired, never freed here).
    void retire(Signal32& response);
    // Lets go of the pending design's filter (retired), which leaves the desk first.
    void retirePendingFilter();

    RetirementBin& retirementBin;
    std::mutex& formatMutex;
    std::atomic<int> const& outputChannels;
    std::atomic<bool> const& primeNewFilters;
    int const longestPrimingBlock;

    // Where the filters ask for block partitions they lack while playing live, served by the designer.
    FirFilter::LengthDesk lengthDesk;
    std::unique_ptr<UpdateSequencer<Design>> designer;
    // The rate, value and block length the designer reads.
    std::atomic<double> designRate{0.0};
    std::atomic<float> designDispersion{0.0f};
    std::atomic<int> designBlockSize{-1};

    // The multichannel response the filter holds (kept so that a reload never frees it here).
    Signal32 activeResponse;
    // A designed response and the "Dispersion" it was designed for, with its primed filter.
    Signal32 pendingResponse;
    float pendingDispersion = 0.0f;
    std::shared_ptr<FirFilter> pendingFilter;
    std::int64_t pendingPrimedFrom = -1;
    std::int64_t pendingPrimedTo = -1;
    // A design posted and not collected yet: dispersion switched on waits for it (it arrives primed).
    bool designAwaited = false;
    // Samples dispersion has been on without its filter running, waiting for that design.
    int waitedSamples = 0;
    // The filter heard the last block (or starts from silence with the wet signal): its history is up to
    // date.
    bool wasActive = false;
    std::atomic<int> primingFallbacks{0};

    // Planned by prepare, so that a design on the processing thread makes no FFT plan there.
    FourierTransform transform;
    FirFilter dispersionFilter;
    // The wet signal of the last response length, for priming; and again for the designer's thread.
    HistoryRing wetHistory;
    InputCapture wetCapture;
    Signal32 catchUpBuffer;
    Signal32 crossfadeBuffer;
    Signal32 previousBlock; // the old response's block while a new response fades in
    Signal32 primingBuffer;
};

} // namespace duvo::audio
