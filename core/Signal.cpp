#include "core/Signal.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "core/ScopedFlushToZero.h"

namespace duvo::audio
{

// ---- SignalData --------------------------------------------------------------------------------

template <typename T>
int SignalData<T>::strideFor(int capacitySamples)
{
    constexpr int unit = 64 / static_cast<int>(sizeof(T)) > 0 ? 64 / static_cast<int>(sizeof(T)) : 1;
    // std::complex<double> (16 bytes) rows use 8 elements like the other 8-byte-or-more types.
    constexpr int multiple = unit >= 16 ? 16 : 8;
    return ((capacitySamples + multiple - 1) / multiple) * multiple;
}

template <typename T>
SignalData<T>::SignalData(int numChannels, int numSamples)
    : capacitySamples(numSamples), capacityChannels(numChannels), stride(strideFor(numSamples))
{
    std::size_t const count = static_cast<std::size_t>(capacityChannels) * static_cast<std::size_t>(stride);
    samples = static_cast<T*>(::operator new(count * sizeof(T), std::align_val_t{64}));
}

template <typename T>
SignalData<T>::~SignalData()
{
    ::operator delete(samples, std::align_val_t{64});
}

template struct SignalData<float>;
template struct SignalData<double>;
template struct SignalData<std::complex<float>>;
template struct SignalData<std::complex<double>>;

// ---- construction and access ---------------------------------------------------------------------

template <typename T>
Signal<T>::Signal(int numChannels_, int numSamples_)
    : numChannels(numChannels_), numSamples(numSamples_),
      data(std::make_shared<SignalData<T>>(numChannels_, numSamples_))
{
}

template <typename T>
Signal<T>::Signal(int numChannels_, int numSamples_, T value) : Signal(numChannels_, numSamples_)
{
    for (int c = 0; c < numChannels; ++c)
        vo::fill(value, getWriteChannelPtr(c), numSamples);
}

template <typename T>
T const* Signal<T>::getReadChannelPtr(int c) const
{
    return data ? data->samples + static_cast<std::ptrdiff_t>(c) * data->stride : nullptr;
}

template <typename T>
T* Signal<T>::getWriteChannelPtr(int c)
{
    ensureUnique();
    return data ? data->samples + static_cast<std::ptrdiff_t>(c) * data->stride : nullptr;
}

template <typename T>
void Signal<T>::ensureUnique()
{
    if (!data)
        return;
    if (data.use_count() <= 1)
    {
        // The count is read without ordering. A copy on another thread may have just been released after
        // reading these samples: order our coming writes after those reads (the release was a release
        // operation on the count).
#if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer does not model fences; an acquire-release round trip on the count gives it the
        // same order. Nobody else holds the store, so nobody else changes the count meanwhile.
        std::shared_ptr<SignalData<T>> const acquire = data;
#else
        std::atomic_thread_fence(std::memory_order_acquire);
#endif
        return;
    }
    auto clone = std::make_shared<SignalData<T>>(data->capacityChannels, data->capacitySamples);
    std::size_t const count = static_cast<std::size_t>(data->capacityChannels) * static_cast<std::size_t>(data->stride);
    if (count > 0)
        std::memcpy(static_cast<void*>(clone->samples), data->samples, count * sizeof(T));
    data = std::move(clone);
}

template <typename T>
T* const* Signal<T>::getWritePointer()
    requires std::is_same_v<T, double>
{
    ensureUnique();
    if (!data)
        return nullptr;
    if (data->channelPointers.empty() && data->capacityChannels != 0)
    {
        data->channelPointers.resize(static_cast<std::size_t>(data->capacityChannels));
        for (int c = 0; c < data->capacityChannels; ++c)
            data->channelPointers[static_cast<std::size_t>(c)] = data->samples + static_cast<std::ptrdiff_t>(c) * data->stride;
    }
    return data->channelPointers.data();
}

template <typename T>
bool Signal<T>::ensureDimensions(int newNumChannels, int newNumSamples)
    requires(std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, std::complex<float>>)
{
    if (data && data->capacityChannels >= newNumChannels && data->capacitySamples >= newNumSamples)
    {
        numChannels = newNumChannels;
        numSamples = newNumSamples;
        return false;
    }
    data = std::make_shared<SignalData<T>>(newNumChannels, newNumSamples);
    numChannels = newNumChannels;
    numSamples = newNumSamples;
    return true;
}

// ---- element-wise operations ---------------------------------------------------------------------

namespace
{
// Result of a one- or two-signal operation or a conversion of a: a's size, written row by row by
// op(in, out, c); an empty Result when a has no store.
template <typename Result = Signal<float>, typename Source, typename Op>
Result mapRows(Source const& a, Op&& op)
{
    if (!a.getStorage())
        return Result();
    Result result(a.getNumOfChannels(), a.getNumOfSamples());
    for (int c = 0; c < a.getNumOfChannels(); ++c)
        op(a.getReadChannelPtr(c), result.getWriteChannelPtr(c), c);
    return result;
}

constexpr float largestFloat = std::numeric_limits<float>::max();
} // namespace

// The float-only members keep their bodies behind "if constexpr": clang 14 instantiates constrained members
// in the explicit instantiations at the end of this file even when their constraints do not hold.

template <typename T>
Signal<T> Signal<T>::operator+(Signal const& b) const
    requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        int const n = numSamples;
        return mapRows(*this, [&](float const* in, float* out, int c) { vo::add(in, b.getReadChannelPtr(c), out, n); });
    }
    else
        return {};
}

template <typename T>
Signal<T> Signal<T>::operator-(Signal b) const
    requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        int const n = numSamples;
        return mapRows(*this, [&](float const* in, float* out, int c) { vo::sub(b.getReadChannelPtr(c), in, out, n); });
    }
    else
        return {};
}

template <typename T>
Signal<T> Signal<T>::operator*(Signal const& b) const
    requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        int const n = numSamples;
        return mapRows(*this, [&](float const* in, float* out, int c) { vo::mul(in, b.getReadChannelPtr(c), out, n); });
    }
    else
        return {};
}

template <typename T>
Signal<T> Signal<T>::operator/(Signal const& b) const
    requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        int const n = numSamples;
        return mapRows(*this, [&](float const* in, float* out, int c) { vo::div(b.getReadChannelPtr(c), in, out, n); });
    }
    else
        return {};
}

template <typename T>
Signal<T> Signal<T>::operator*(float gain) const
    requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        int const n = numSamples;
        return mapRows(*this, [&](float const* in, float* out, int) { vo::smul(in, gain, out, n); });
    }
    else
        return {};
}

template <typename T>
Signal<T> Signal<T>::operator*(std::vector<float> gains) const
    requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        int const n = numSamples;
        return mapRows(*this, [&](float const* in, float* out, int c) {
            vo::smul(in, gains[static_cast<std::size_t>(c)], out, n);
        });
    }
    else
        return {};
}

template <typename T>
Signal<T>& Signal<T>::operator+=(Signal const& b)
    requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        if (isEmpty())
        {
            if (this != &b)
                *this = b;
            return *this;
        }
        if (numChannels == 0)
            return *this;
        ensureUnique();
        for (int c = 0; c < numChannels; ++c)
        {
            float* row = getWriteChannelPtr(c);
            vo::add(row, b.getReadChannelPtr(c), row, numSamples);
        }
        return *this;
    }
    else
        return *this;
}

template <typename T>
Signal<T> Signal<T>::sqr(Signal const& s)
    requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        int const n = s.numSamples;
        return mapRows(s, [&](float const* in, float* out, int) { vo::sq(in, out, n); });
    }
    else
        return {};
}

template <typename T>
Signal<T> Signal<T>::sqrt(Signal const& s)
    requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        int const n = s.numSamples;
        return mapRows(s, [&](float const* in, float* out, int) {
            for (int i = 0; i < n; ++i)
                out[i] = std::sqrt(in[i]);
        });
    }
    else
        return {};
}

template <typename T>
Signal<T> Signal<T>::lowerBound(Signal const& s, float bound)
    requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        int const n = s.numSamples;
        return mapRows(s, [&](float const* in, float* out, int) { vo::clip(in, bound, largestFloat, out, n); });
    }
    else
        return {};
}

template <typename T>
Signal<T> Signal<T>::upperBound(Signal const& s, float bound)
    requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        int const n = s.numSamples;
        return mapRows(s, [&](float const* in, float* out, int) { vo::clip(in, -largestFloat, bound, out, n); });
    }
    else
        return {};
}

template <typename T>
Signal<T> Signal<T>::bound(Signal const& s, float low, float high)
    requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        int const n = s.numSamples;
        return mapRows(s, [&](float const* in, float* out, int) { vo::clip(in, low, high, out, n); });
    }
    else
        return {};
}

template <typename T>
Signal<T> Signal<T>::reverse(Signal const& s)
    requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        int const n = s.numSamples;
        return mapRows(s, [&](float const* in, float* out, int) {
            vo::copy(in, out, n);
            vo::reverse(out, n);
        });
    }
    else
        return {};
}

// ---- structural operations -------------------------------------------------------------------------

namespace
{
template <typename T>
void copyElements(T const* from, T* to, int count)
{
    if (count > 0)
        std::memcpy(static_cast<void*>(to), from, static_cast<std::size_t>(count) * sizeof(T));
}
} // namespace

template <typename T>
Signal<T> Signal<T>::extractSection(int start, int length) const
{
    if (!data)
        return Signal();
    Signal result(numChannels, length);
    for (int c = 0; c < numChannels; ++c)
        copyElements(getReadChannelPtr(c) + start, result.getWriteChannelPtr(c), length);
    return result;
}

template <typename T>
Signal<T> Signal<T>::extractChannels(int first, int count) const
{
    if (!data)
        return Signal();
    Signal result(count, numSamples);
    for (int k = 0; k < count; ++k)
        copyElements(getReadChannelPtr(first + k), result.getWriteChannelPtr(k), numSamples);
    return result;
}

template <typename T>
Signal<T> Signal<T>::createMultichannelSignal(int n) const
{
    if (n < 2)
        return *this;
    if (!data)
        return Signal();
    Signal result(n, numSamples);
    for (int c = 0; c < n; ++c)
    {
        T* out = result.getWriteChannelPtr(c);
        // A source without channels has no channel 0 to copy: the channels come out silent.
        if (numChannels > 0)
            copyElements(getReadChannelPtr(0), out, numSamples);
        else
            std::memset(static_cast<void*>(out), 0, static_cast<std::size_t>(numSamples) * sizeof(T));
    }
    return result;
}

template <typename T>
Signal<T> Signal<T>::concatenate(Signal const& a, Signal const& b)
{
    if (!a.data && !b.data)
        return Signal();
    Signal result(a.numChannels, a.numSamples + b.numSamples);
    for (int c = 0; c < a.numChannels; ++c)
    {
        T* out = result.getWriteChannelPtr(c);
        copyElements(a.getReadChannelPtr(c), out, a.numSamples);
        copyElements(b.getReadChannelPtr(c), out + a.numSamples, b.numSamples);
    }
    return result;
}

template class Signal<float>;
template class Signal<double>;
template class Signal<std::complex<float>>;
template class Signal<std::complex<double>>;

// ---- conversions ---------------------------------------------------------------------------------------

Signal64 Signal32::toSignal64() const
{
    int const n = numSamples;
    return mapRows<Signal64>(*this, [n](float const* in, double* out, int) { vo::convert(in, out, n); });
}

Signal32 Signal64::toSignal32() const
{
    int const n = numSamples;
    return mapRows<Signal32>(*this, [n](double const* in, float* out, int) { vo::convert(in, out, n); });
}

ComplexSignal32 Signal32::toComplex() const
{
    int const n = numSamples;
    return mapRows<ComplexSignal32>(*this, [n](float const* in, std::complex<float>* row, int) {
        vo::SplitComplex const out = vo::split(row);
        vo::copy(in, 1, out.realp, 2, n);
        for (int i = 0; i < n; ++i)
            out.imagp[2 * i] = 0.0f;
    });
}

namespace
{
std::complex<float> polar(float m, float p)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    if (std::isnan(m) || std::signbit(m))
        return {nan, nan};
    if (std::isnan(p))
        return std::isinf(m) ? std::complex<float>(m, p) : std::complex<float>(p, p);
    if (std::isinf(p))
        return std::isinf(m) ? std::complex<float>(m, nan) : std::complex<float>(nan, nan);
    float re = m * std::cos(p);
    float im = m * std::sin(p);
    if (std::isnan(re))
        re = 0.0f;
    if (std::isnan(im))
        im = 0.0f;
    return {re, im};
}
} // namespace

ComplexSignal32::ComplexSignal32(Signal<float> const& magnitude, Signal<float> const& phase)
{
    if (!magnitude.getStorage())
        return;
    *this = ComplexSignal32(magnitude.getNumOfChannels(), magnitude.getNumOfSamples());
    for (int c = 0; c < numChannels; ++c)
    {
        float const* m = magnitude.getReadChannelPtr(c);
        float const* p = phase.getReadChannelPtr(c);
        std::complex<float>* out = getWriteChannelPtr(c);
        for (int i = 0; i < numSamples; ++i)
            out[i] = polar(m[i], p[i]);
    }
}

Signal32 ComplexSignal32::getMagnitudeSignal() const
{
    int const n = numSamples;
    return mapRows<Signal32>(*this, [n](std::complex<float> const* in, float* out, int) {
        for (int i = 0; i < n; ++i)
            out[i] = std::hypot(in[i].real(), in[i].imag());
    });
}

Signal32 ComplexSignal32::getPhaseSignal() const
{
    int const n = numSamples;
    return mapRows<Signal32>(*this, [n](std::complex<float> const* in, float* out, int) {
        vo::zvphas(vo::split(in), 2, out, 1, n);
    });
}

// ---- the empties and the floating-point mode at load -------------------------------------------------

constinit Signal32 const Signal32::empty{};
constinit Signal64 const Signal64::empty{};
constinit ComplexSignal32 const ComplexSignal32::empty{};
constinit ComplexSignal64 const ComplexSignal64::empty{};

namespace
{
// Every program that uses signals links this file, so this switches flush-to-zero and
// denormals-are-zero on for the thread that loads the library (the other threads use the guard).
bool const flushToZeroAtLoad = [] {
    ScopedFlushToZero::setEnabled(true);
    return true;
}();
} // namespace

} // namespace duvo::audio
