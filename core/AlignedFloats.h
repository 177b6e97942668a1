#pragma once

#include <fftw3.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace duvo::audio
{

// 64-byte-aligned, zero-initialised scratch of floats (the FIR filter's transform buffers and queues).
// allocate and a growing ensure allocate; nothing else does. One thread at a time.
class AlignedFloats
{
public:
    AlignedFloats() = default;
    explicit AlignedFloats(std::size_t n) { allocate(n); }

    void allocate(std::size_t n)
    {
        std::size_t const bytes = std::max<std::size_t>(64, (n * sizeof(float) + 63) / 64 * 64);
        auto* p = static_cast<float*>(std::aligned_alloc(64, bytes));
        if (!p)
            throw std::bad_alloc();
        std::memset(p, 0, bytes);
        data.reset(p);
        count = n;
    }
    // Grows (zeroed, contents dropped) when smaller than n.
    void ensure(std::size_t n)
    {
        if (count < n || !data)
            allocate(n);
    }
    float* get() const { return data.get(); }
    std::size_t size() const { return count; }
    fftwf_complex* complex() const { return reinterpret_cast<fftwf_complex*>(data.get()); }

private:
    struct Free
    {
        void operator()(float* p) const { std::free(p); }
    };
    std::unique_ptr<float, Free> data;
    std::size_t count = 0;
};

} // namespace duvo::audio
