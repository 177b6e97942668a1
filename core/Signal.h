#pragma once

#include <complex>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/VectorOps.h"

namespace duvo::audio
{

// The shared sample store of a signal: capacityChannels rows, each stride elements apart, the
// stride raised so that every row spans a whole number of 64-byte units. One 64-byte-aligned heap
// block, not initialised when allocated; the elements between capacitySamples and stride in each
// row are spare.
// The constructor allocates (never on the audio thread); the store itself is not thread-safe, the
// shared_ptr around it counts references atomically.
template <typename T>
struct SignalData
{
    SignalData(int numChannels, int numSamples);
    ~SignalData();
    SignalData(SignalData const&) = delete;
    SignalData& operator=(SignalData const&) = delete;

    // Row length for a capacity: a multiple of 16 floats or of 8 doubles / complex values.
    static int strideFor(int capacitySamples);

    int capacitySamples = 0;
    int capacityChannels = 0;
    int stride = 0;
    int alignment = 64;
    T* samples = nullptr;
    std::vector<T*> channelPointers; // filled by Signal<double>::getWritePointer()
};

// A block of numChannels channels of numSamples samples each, in a reference-counted store shared
// by its copies (copying a signal never copies samples). Every write access clones a shared store
// first (copy-on-write), so a write never shows through another signal.
//
// Allocation: the sized constructors, ensureUnique() on a shared store (and with it every write
// access), ensureDimensions() when it grows, and every operation that returns a new signal.
// Copying, moving, the read accessors and the counts never allocate.
// Threads: one signal object is used by one thread at a time; signals sharing a store may live on
// different threads.
//
// Indices and sizes are not checked: channels must lie in [0, numChannels), right-hand operands
// must be at least as large as the left one.
template <typename T>
class Signal
{
public:
    using value_type = T;

    constexpr Signal() = default;
    // New store of numChannels x numSamples; contents undefined.
    Signal(int numChannels, int numSamples);
    // New store of numChannels x numSamples, every sample set to value.
    Signal(int numChannels, int numSamples, T value);

    int getNumOfChannels() const { return numChannels; }
    int getNumOfSamples() const { return numSamples; }
    // True without a store or without samples.
    bool isEmpty() const { return !data || numSamples == 0; }
    // Distance in elements between two channel rows (0 without a store).
    int getStride() const { return data ? data->stride : 0; }
    std::shared_ptr<SignalData<T>> const& getStorage() const { return data; }

    // Row of channel c; never copies.
    T const* getReadChannelPtr(int c) const;
    // Row of channel c for writing; clones a shared store first.
    T* getWriteChannelPtr(int c);
    // Copy-on-write step: clones the store when another signal shares it.
    void ensureUnique();

    // One writable pointer per channel row (clones a shared store first).
    T* const* getWritePointer()
        requires std::is_same_v<T, double>;

    // Resizes the view; keeps the store (shared or not) and its contents when it is large enough,
    // otherwise makes a new store with undefined contents. True when new storage was allocated.
    bool ensureDimensions(int newNumChannels, int newNumSamples)
        requires(std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, std::complex<float>>);

    // Element-wise operations: the result has this signal's size; b is read over that size.
    Signal operator+(Signal const& b) const
        requires std::is_same_v<T, float>;
    Signal operator-(Signal b) const
        requires std::is_same_v<T, float>;
    Signal operator*(Signal const& b) const
        requires std::is_same_v<T, float>;
    Signal operator/(Signal const& b) const
        requires std::is_same_v<T, float>;
    Signal operator*(float gain) const
        requires std::is_same_v<T, float>;
    // Channel c scaled by gains[c]; gains holds at least numChannels entries.
    Signal operator*(std::vector<float> gains) const
        requires std::is_same_v<T, float>;
    // Adds b in place; an empty signal becomes a shared copy of b instead.
    Signal& operator+=(Signal const& b)
        requires std::is_same_v<T, float>;

    static Signal sqr(Signal const& s)
        requires std::is_same_v<T, float>;
    // A negative sample gives NaN.
    static Signal sqrt(Signal const& s)
        requires std::is_same_v<T, float>;
    // Clipped to [bound, largest float].
    static Signal lowerBound(Signal const& s, float bound)
        requires std::is_same_v<T, float>;
    // Clipped to [-largest float, bound].
    static Signal upperBound(Signal const& s, float bound)
        requires std::is_same_v<T, float>;
    static Signal bound(Signal const& s, float low, float high)
        requires std::is_same_v<T, float>;
    // Each channel in reverse time order.
    static Signal reverse(Signal const& s)
        requires std::is_same_v<T, float>;

    // numChannels x length: samples [start, start + length) of every channel.
    Signal extractSection(int start, int length) const;
    // count x numSamples: channels [first, first + count).
    Signal extractChannels(int first, int count) const;
    // n < 2: this signal itself (shared); otherwise n channels, each a copy of channel 0.
    Signal createMultichannelSignal(int n) const;
    // a's channels, each a's samples followed by b's samples of the same channel.
    static Signal concatenate(Signal const& a, Signal const& b);

protected:
    int numChannels = 0;
    int numSamples = 0;
    std::shared_ptr<SignalData<T>> data;
};

extern template class Signal<float>;
extern template class Signal<double>;
extern template class Signal<std::complex<float>>;
extern template class Signal<std::complex<double>>;

// Work signals of the audio path are made off the audio thread with this: the signal is sized to
// numChannels x numSamples (ensureDimensions, so a large enough store is kept) and zeros are written over
// all of it, so that the pages of its store are mapped here and now. A store only sized would meet fresh
// pages in the first block that writes it, which on some machines costs as much as the block itself.
template <typename T>
void reserveSilence(Signal<T>& signal, int numChannels, int numSamples)
{
    signal.ensureDimensions(numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
    {
        T* row = signal.getWriteChannelPtr(c);
        for (int i = 0; i < numSamples; ++i)
            row[i] = T{};
    }
}

// out = a copy of signal's samples, reusing out's store when it is large enough (no allocation then).
inline void copySamplesInto(Signal<float> const& signal, Signal<float>& out)
{
    out.ensureDimensions(signal.getNumOfChannels(), signal.getNumOfSamples());
    for (int c = 0; c < signal.getNumOfChannels(); ++c)
        vo::copy(signal.getReadChannelPtr(c), out.getWriteChannelPtr(c), signal.getNumOfSamples());
}

// A real signal with per-channel level queries (used by the level meter).
template <typename T>
class RealSignal : public Signal<T>
{
public:
    using Signal<T>::Signal;
    constexpr RealSignal() = default;
    RealSignal(Signal<T> const& s) : Signal<T>(s) {}
    RealSignal(Signal<T>&& s) : Signal<T>(std::move(s)) {}

    // Level of channel c over the signal's samples (0 samples: RMS 0, min +inf, max -inf, abs 0).
    T getRms(int c) const { return vo::rms(this->getReadChannelPtr(c), this->numSamples); }
    T getMin(int c) const { return vo::min(this->getReadChannelPtr(c), this->numSamples); }
    T getMax(int c) const { return vo::max(this->getReadChannelPtr(c), this->numSamples); }
    // Largest absolute value of channel c.
    T getAbs(int c) const { return vo::maxMagnitude(this->getReadChannelPtr(c), this->numSamples); }
};

class Signal64;
class ComplexSignal32;

class Signal32 : public RealSignal<float>
{
public:
    using RealSignal<float>::RealSignal;
    constexpr Signal32() = default;
    Signal32(Signal<float> const& s) : RealSignal<float>(s) {}
    Signal32(Signal<float>&& s) : RealSignal<float>(std::move(s)) {}

    // Same size, each sample widened.
    Signal64 toSignal64() const;
    // Same size, each sample (x, 0).
    ComplexSignal32 toComplex() const;

    static Signal32 const empty;
};

class Signal64 : public Signal<double>
{
public:
    using Signal<double>::Signal;
    constexpr Signal64() = default;
    Signal64(Signal<double> const& s) : Signal<double>(s) {}
    Signal64(Signal<double>&& s) : Signal<double>(std::move(s)) {}

    // Same size, each sample narrowed to the nearest float.
    Signal32 toSignal32() const;

    static Signal64 const empty;
};

// Interleaved (real, imaginary) spectra.
class ComplexSignal32 : public Signal<std::complex<float>>
{
public:
    using Signal<std::complex<float>>::Signal;
    constexpr ComplexSignal32() = default;
    ComplexSignal32(Signal<std::complex<float>> const& s) : Signal<std::complex<float>>(s) {}
    ComplexSignal32(Signal<std::complex<float>>&& s) : Signal<std::complex<float>>(std::move(s)) {}
    // Polar construction: magnitude's size; phase at least as large. A NaN or negative magnitude
    // gives (NaN, NaN); a NaN or infinite phase gives NaN parts (except with an infinite magnitude);
    // otherwise (m cos p, m sin p) with a NaN part (infinity times zero) replaced by 0.
    ComplexSignal32(Signal<float> const& magnitude, Signal<float> const& phase);

    // |z| per element.
    Signal32 getMagnitudeSignal() const;
    // atan2(imaginary, real) per element.
    Signal32 getPhaseSignal() const;

    static ComplexSignal32 const empty;
};

class ComplexSignal64 : public Signal<std::complex<double>>
{
public:
    using Signal<std::complex<double>>::Signal;
    constexpr ComplexSignal64() = default;
    ComplexSignal64(Signal<std::complex<double>> const& s) : Signal<std::complex<double>>(s) {}
    ComplexSignal64(Signal<std::complex<double>>&& s) : Signal<std::complex<double>>(std::move(s)) {}

    static ComplexSignal64 const empty;
};

} // namespace duvo::audio
