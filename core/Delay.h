#pragma once

#include "core/Signal.h"
#include "core/SignalGenerator.h"
#include "core/SignalQueue.h"

#include <algorithm>

namespace duvo::audio
{

// Whole-sample delay line. When `delay` changes, the audio it holds is re-timed with raised-cosine
// crossfades instead of jumping: a shorter delay crossfades from the oldest to the newest held audio, a
// longer one fades the held audio out where it was and in again (delay - held) samples later.
//
// The owner writes `delay` (samples, >= 0) between calls; it takes effect at the next process(). Writing 0
// to `numChannels` restarts the line at the next call (held audio discarded, `delay` samples of silence);
// a block with another channel count does the same.
//
// Threads and allocation: no locks; one thread at a time. process() allocates its result and a queue node
// per call, and more only when the delay changed or on a restart.
template <typename T> class Delay
{
public:
    Delay() = default;
    virtual ~Delay() = default;

    // x delayed by `delay` samples, with x's channel and sample counts.
    Signal<T> process(Signal<T> const& x);

    // Channel count of the last processed block; 0 initially (0 forces a restart).
    int numChannels = 0;
    // Delay in whole samples.
    int delay = 0;

private:
    // Brings the held audio to exactly d samples.
    void retime(int d);

    SignalQueue<Signal<T>> queue;
};

template <typename T> Signal<T> Delay<T>::process(Signal<T> const& x)
{
    if (x.getNumOfChannels() != numChannels || numChannels < 1)
    {
        numChannels = x.getNumOfChannels();
        queue.clear();
    }
    if (numChannels < 1)
        return x; // nothing to delay; keeps x's counts

    retime(std::max(delay, 0));

    int const n = x.getNumOfSamples();
    if (n == 0)
        return Signal<T>(numChannels, 0);
    queue.add(x);
    return queue.get(n);
}

template <typename T> void Delay<T>::retime(int d)
{
    auto const held = static_cast<int>(queue.getNumOfSamples());
    auto ramp = [this](int length, T start, T end)
    { return SignalGenerator<T>::generateSinusRamp(numChannels, length, start, end); };

    if (d < held)
    {
        // Shrink: crossfade from the oldest d held samples to the newest d.
        Signal<T> const oldest = queue.peek(d);
        queue.skip(held - d);
        Signal<T> const newest = queue.get(d);
        queue.add(oldest * ramp(d, T(1), T(0)) + newest * ramp(d, T(0), T(1)));
    }
    else if (d > held && held > 0)
    {
        // Grow: fade the held audio out in place and in again d - held samples later.
        Signal<T> const all = queue.get(held);
        Signal<T> const silence(numChannels, d - held, T(0));
        Signal<T> const fadingOut = Signal<T>::concatenate(all * ramp(held, T(1), T(0)), silence);
        Signal<T> const fadingIn = Signal<T>::concatenate(silence, all * ramp(held, T(0), T(1)));
        queue.add(fadingOut + fadingIn);
    }
    else if (d > held)
    {
        queue.add(Signal<T>(numChannels, d, T(0)));
    }
}

} // namespace duvo::audio
