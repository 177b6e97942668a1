#pragma once

#include "core/Signal.h"
#include "core/SignalGenerator.h"
#include "core/VectorOps.h"

#include <algorithm>
#include <type_traits>
#include <vector>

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
// The held audio lives in a ring. Threads and allocation: no locks; one thread at a time. prepare()
// allocates (message thread); process() allocates nothing while the channel count, the delay and the
// block length stay within what prepare() was given (beyond that the ring grows once). The returned
// signal shares a store the line reuses: let it go before the next call, or that call copies the store.
template <typename T> class Delay
{
    static_assert(std::is_same_v<T, float>, "the delay line is for float signals");

public:
    Delay() = default;
    virtual ~Delay() = default;

    // Room for numChannels channels, delays up to maxDelay samples and blocks up to maxBlock samples.
    void prepare(int channels, int maxDelay, int maxBlock);

    // x delayed by `delay` samples, with x's channel and sample counts.
    Signal<T> process(Signal<T> const& x);

    // Channel count of the last processed block; 0 initially (0 forces a restart).
    int numChannels = 0;
    // Delay in whole samples.
    int delay = 0;

private:
    // Brings the held audio to exactly d samples.
    void retime(int d);
    // Room for `samples` held samples of numChannels channels, keeping what is held.
    void reserve(int samples);
    T* at(int c, int i) { return ring.getWriteChannelPtr(c) + (start + i) % capacity; }
    // The oldest `count` held samples of channel c into `out` (contiguous), and back.
    void gather(int c, int count, T* out);
    void scatter(int c, int count, T const* in);

    Signal<T> ring;
    Signal<T> output;
    std::vector<T> fadeOut;
    std::vector<T> fadeIn;
    // One channel's held audio, unwrapped, while it is re-timed (capacity samples each).
    std::vector<T> heldScratch;
    std::vector<T> retimedScratch;
    int capacity = 0;
    int start = 0;
    int held = 0;
};

template <typename T> void Delay<T>::prepare(int channels, int maxDelay, int maxBlock)
{
    int const samples = std::max(maxDelay, 0) + std::max(maxBlock, 1);
    if (channels < 1)
        return;
    if (ring.getNumOfChannels() != channels || capacity < samples)
    {
        ring = Signal<T>(channels, samples, T(0));
        capacity = samples;
        start = 0;
        held = 0;
        numChannels = 0; // the next call restarts the line in the new store
    }
    if (static_cast<int>(fadeOut.size()) < maxDelay)
    {
        fadeOut.assign(static_cast<std::size_t>(std::max(maxDelay, 0)), T(0));
        fadeIn.assign(fadeOut.size(), T(0));
    }
    // Written now: the first block to use the line may come long after, when a pre-delay is first set.
    reserveSilence(output, channels, std::max(maxBlock, 1));
    if (static_cast<int>(heldScratch.size()) < capacity)
    {
        heldScratch.assign(static_cast<std::size_t>(capacity), T(0));
        retimedScratch.assign(heldScratch.size(), T(0));
    }
}

template <typename T> void Delay<T>::gather(int c, int count, T* out)
{
    T const* row = ring.getReadChannelPtr(c);
    int const first = std::min(count, capacity - start);
    vo::copy(row + start, out, first);
    vo::copy(row, out + first, count - first);
}

template <typename T> void Delay<T>::scatter(int c, int count, T const* in)
{
    T* row = ring.getWriteChannelPtr(c);
    int const first = std::min(count, capacity - start);
    vo::copy(in, row + start, first);
    vo::copy(in + first, row, count - first);
}

template <typename T> void Delay<T>::reserve(int samples)
{
    if (ring.getNumOfChannels() == numChannels && capacity >= samples)
        return;
    Signal<T> grown(numChannels, std::max(samples, 2 * capacity), T(0));
    if (ring.getNumOfChannels() == numChannels)
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < held; ++i)
                grown.getWriteChannelPtr(c)[i] = *at(c, i);
    else
        held = 0;
    capacity = grown.getNumOfSamples();
    ring = grown;
    start = 0;
    heldScratch.resize(static_cast<std::size_t>(capacity));
    retimedScratch.resize(static_cast<std::size_t>(capacity));
}

template <typename T> Signal<T> Delay<T>::process(Signal<T> const& x)
{
    if (x.getNumOfChannels() != numChannels || numChannels < 1)
    {
        numChannels = x.getNumOfChannels();
        held = 0;
        start = 0;
    }
    if (numChannels < 1)
        return x; // nothing to delay; keeps x's counts

    int const n = x.getNumOfSamples();
    int const d = std::max(delay, 0);
    reserve(std::max(held, d) + n);
    retime(d);

    if (n == 0)
        return Signal<T>(numChannels, 0);
    // Append the block, then take the oldest n samples.
    for (int c = 0; c < numChannels; ++c)
    {
        T const* source = x.getReadChannelPtr(c);
        T* row = ring.getWriteChannelPtr(c);
        int const writePosition = (start + held) % capacity;
        int const first = std::min(n, capacity - writePosition);
        vo::copy(source, row + writePosition, first);
        if (first < n)
            vo::copy(source + first, row, n - first);
    }
    output.ensureDimensions(numChannels, n);
    for (int c = 0; c < numChannels; ++c)
    {
        T const* row = ring.getReadChannelPtr(c);
        T* destination = output.getWriteChannelPtr(c);
        int const first = std::min(n, capacity - start);
        vo::copy(row + start, destination, first);
        if (first < n)
            vo::copy(row, destination + first, n - first);
    }
    start = (start + n) % capacity;
    return output;
}

template <typename T> void Delay<T>::retime(int d)
{
    auto const ramps = [this](int length)
    {
        if (static_cast<int>(fadeOut.size()) < length)
        {
            fadeOut.resize(static_cast<std::size_t>(length));
            fadeIn.resize(static_cast<std::size_t>(length));
        }
        SignalGenerator<T>::fillSinusRamp(fadeOut.data(), length, T(1), T(0));
        SignalGenerator<T>::fillSinusRamp(fadeIn.data(), length, T(0), T(1));
    };

    if (d < held)
    {
        // Shrink: crossfade from the oldest d held samples to the newest d (in place, front to back: the
        // newest samples read lie at or after the one written).
        ramps(d);
        int const skip = held - d;
        T* const h = heldScratch.data();
        T const* const out = fadeOut.data();
        T const* const in = fadeIn.data();
        for (int c = 0; c < numChannels; ++c)
        {
            // Unwrapped, so that the whole span runs as one vectorisable loop.
            gather(c, held, h);
            for (int i = 0; i < d; ++i)
                h[i] = h[i] * out[i] + h[i + skip] * in[i];
            scatter(c, d, h);
        }
        held = d;
    }
    else if (d > held && held > 0)
    {
        // Grow: fade the held audio out in place and in again d - held samples later (in place, back to
        // front: every sample read lies at or before the one written).
        ramps(held);
        int const gap = d - held;
        T* const h = heldScratch.data();
        T* const r = retimedScratch.data();
        T const* const out = fadeOut.data();
        T const* const in = fadeIn.data();
        for (int c = 0; c < numChannels; ++c)
        {
            // Sample i is the held sample i faded out plus held sample i - gap faded in.
            gather(c, held, h);
            for (int i = 0; i < d; ++i)
                r[i] = (i < held ? h[i] * out[i] : T(0)) + (i >= gap ? h[i - gap] * in[i - gap] : T(0));
            scatter(c, d, r);
        }
        held = d;
    }
    else if (d > held)
    {
        T* const r = retimedScratch.data();
        std::fill_n(r, d, T(0));
        for (int c = 0; c < numChannels; ++c)
            scatter(c, d, r);
        held = d;
    }
}

} // namespace duvo::audio
