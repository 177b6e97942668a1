#include "core/FourierTransform.h"

#include "core/VectorOps.h"

#include <atomic>
#include <complex>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace duvo::audio
{

std::mutex& fftwPlannerMutex()
{
    // Never destroyed, so plans released by static destructors still find it.
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

namespace
{

constexpr char const* shippedWisdom =
#include "core/FftWisdom.inc"
    ;

std::atomic<int> plansWithoutWisdom{0};

// Under the planner lock: the plan the wisdom holds for the problem, else one the planner makes itself
// (counted).
template <typename MakePlan> auto planWisely(unsigned flags, MakePlan makePlan)
{
    if (auto plan = makePlan(flags | FFTW_WISDOM_ONLY))
        return plan;
    plansWithoutWisdom.fetch_add(1, std::memory_order_relaxed);
    return makePlan(flags);
}

// Rows of a signal may have any 4-byte alignment; FFTW's plans made on our own buffers may be executed on
// other arrays only when those share the buffers' SIMD alignment. Anything else goes through the buffers.
bool fftwAligned(void const* p)
{
    return fftwf_alignment_of(static_cast<float*>(const_cast<void*>(p))) == 0;
}

fftwf_complex* asFftw(std::complex<float>* p)
{
    return reinterpret_cast<fftwf_complex*>(p);
}

} // namespace

FourierTransform::FourierTransform(int n)
{
    allocate(n);
}

FourierTransform::~FourierTransform()
{
    release();
}

FourierTransform::FourierTransform(FourierTransform const& other)
{
    allocate(other.size);
}

FourierTransform& FourierTransform::operator=(FourierTransform const& other)
{
    if (this != &other && size != other.size)
        allocate(other.size);
    return *this;
}

FourierTransform::FourierTransform(FourierTransform&& other) noexcept
{
    swap(other);
}

FourierTransform& FourierTransform::operator=(FourierTransform&& other) noexcept
{
    if (this != &other)
    {
        FourierTransform gone(std::move(*this));
        swap(other);
    }
    return *this;
}

void FourierTransform::swap(FourierTransform& other) noexcept
{
    std::swap(forwardPlan, other.forwardPlan);
    std::swap(inversePlan, other.inversePlan);
    std::swap(realBuffer, other.realBuffer);
    std::swap(spectrumBuffer, other.spectrumBuffer);
    std::swap(size, other.size);
}

void FourierTransform::release()
{
    // The plans belong to the shared cache.
    fftwf_free(realBuffer);
    fftwf_free(spectrumBuffer);
    forwardPlan = nullptr;
    inversePlan = nullptr;
    realBuffer = nullptr;
    spectrumBuffer = nullptr;
    size = 0;
}

void FourierTransform::allocate(int n)
{
    release();
    if (n < 1)
        return;

    realBuffer = fftwf_alloc_real(static_cast<std::size_t>(n));
    spectrumBuffer = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    if (realBuffer == nullptr || spectrumBuffer == nullptr)
    {
        release();
        throw std::bad_alloc();
    }
    try
    {
        RealPlans const plans = sharedPlans(n);
        forwardPlan = plans.forward;
        inversePlan = plans.inverse;
    }
    catch (...)
    {
        release();
        throw;
    }
    size = n;
}

void FourierTransform::forwardReal(Signal32 const& in, ComplexSignal32& out)
{
    int const n = in.getNumOfSamples();
    if (n < 1)
        throw std::invalid_argument("FourierTransform::forwardReal: the signal has no samples");
    int const numChannels = in.getNumOfChannels();
    int const numBins = n / 2 + 1;
    if (out.getNumOfChannels() < numChannels || out.getNumOfSamples() < numBins)
        throw std::invalid_argument("FourierTransform::forwardReal: the spectrum is smaller than " +
                                    std::to_string(numChannels) + " x " + std::to_string(numBins) + " bins");
    if (n != size)
        allocate(n);

    for (int c = 0; c < numChannels; ++c)
    {
        float const* x = in.getReadChannelPtr(c);
        fftwf_complex* bins = asFftw(out.getWriteChannelPtr(c));
        if (fftwAligned(x) && fftwAligned(bins))
        {
            // The plan preserves its input, so the shared row is only read.
            fftwf_execute_dft_r2c(forwardPlan, const_cast<float*>(x), bins);
        }
        else
        {
            vo::copy(x, realBuffer, n);
            fftwf_execute_dft_r2c(forwardPlan, realBuffer, spectrumBuffer);
            vo::copy(reinterpret_cast<std::complex<float> const*>(spectrumBuffer),
                     reinterpret_cast<std::complex<float>*>(bins), numBins);
        }
        bins[0][1] = 0.0f;
        if (n % 2 == 0)
            bins[n / 2][1] = 0.0f;
    }
}

ComplexSignal32 FourierTransform::forwardReal(Signal32 const& in)
{
    if (in.getNumOfSamples() < 1)
        throw std::invalid_argument("FourierTransform::forwardReal: the signal has no samples");
    ComplexSignal32 out(in.getNumOfChannels(), in.getNumOfSamples() / 2 + 1);
    forwardReal(in, out);
    return out;
}

void FourierTransform::inverseReal(ComplexSignal32 const& in, Signal32& out)
{
    int const n = out.getNumOfSamples();
    if (n < 2)
        throw std::invalid_argument(
            "FourierTransform::inverseReal: needs at least 2 output samples (2 bins), got " +
            std::to_string(n));
    int const numChannels = out.getNumOfChannels();
    int const numBins = n / 2 + 1;
    if (in.getNumOfChannels() < numChannels || in.getNumOfSamples() < numBins)
        throw std::invalid_argument("FourierTransform::inverseReal: the spectrum is smaller than " +
                                    std::to_string(numChannels) + " x " + std::to_string(numBins) + " bins");
    if (n != size)
        allocate(n);

    auto* spectrum = reinterpret_cast<std::complex<float>*>(spectrumBuffer);
    for (int c = 0; c < numChannels; ++c)
    {
        // FFTW's complex-to-real transform overwrites its input: work on a copy.
        vo::copy(in.getReadChannelPtr(c), spectrum, numBins);
        spectrumBuffer[0][1] = 0.0f;
        if (n % 2 == 0)
            spectrumBuffer[n / 2][1] = 0.0f;

        float* y = out.getWriteChannelPtr(c);
        if (fftwAligned(y))
        {
            fftwf_execute_dft_c2r(inversePlan, spectrumBuffer, y);
        }
        else
        {
            fftwf_execute_dft_c2r(inversePlan, spectrumBuffer, realBuffer);
            vo::copy(realBuffer, y, n);
        }
    }
}

Signal32 FourierTransform::inverseReal(ComplexSignal32 const& in)
{
    int const numBins = in.getNumOfSamples();
    if (numBins < 2)
        throw std::invalid_argument("FourierTransform::inverseReal: a spectrum needs at least 2 bins, got " +
                                    std::to_string(numBins));
    Signal32 out(in.getNumOfChannels(), 2 * (numBins - 1));
    inverseReal(in, out);
    return out;
}

void FourierTransform::preparePlanner()
{
    static bool prepared = false;
    if (!prepared)
    {
        prepared = true;
        fftwf_make_planner_thread_safe();
        fftw_make_planner_thread_safe();
        // A text written for another FFTW build is refused as a whole; planning then estimates.
        fftwf_import_wisdom_from_string(shippedWisdom);
    }
}

FourierTransform::RealPlans FourierTransform::sharedPlans(int n)
{
    if (n < 1)
        throw std::invalid_argument("FourierTransform: no plans for a transform of " + std::to_string(n) +
                                    " points");
    // Never destroyed, like the mutex: the plans outlive every static object that may still use them.
    static auto* const cache = new std::map<int, RealPlans>();
    std::lock_guard<std::mutex> lock(fftwPlannerMutex());
    preparePlanner();
    if (auto found = cache->find(n); found != cache->end())
        return found->second;

    // Planned out of place on SIMD-aligned arrays of their own, so that they run on any aligned pair.
    struct Free
    {
        void operator()(void* p) const { fftwf_free(p); }
    };
    std::unique_ptr<float, Free> const real(fftwf_alloc_real(static_cast<std::size_t>(n)));
    std::unique_ptr<fftwf_complex, Free> const bins(fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1)));
    if (!real || !bins)
        throw std::bad_alloc();
    RealPlans plans;
    plans.forward = planWisely(planFlags | FFTW_PRESERVE_INPUT, [&](unsigned f)
                               { return fftwf_plan_dft_r2c_1d(n, real.get(), bins.get(), f); });
    plans.inverse = planWisely(planFlags | FFTW_DESTROY_INPUT, [&](unsigned f)
                               { return fftwf_plan_dft_c2r_1d(n, bins.get(), real.get(), f); });
    if (plans.forward == nullptr || plans.inverse == nullptr)
    {
        if (plans.forward != nullptr)
            fftwf_destroy_plan(plans.forward);
        if (plans.inverse != nullptr)
            fftwf_destroy_plan(plans.inverse);
        throw std::runtime_error("FourierTransform: FFTW could not plan a transform of " + std::to_string(n) +
                                 " points");
    }
    cache->emplace(n, plans);
    return plans;
}

int FourierTransform::getNumOfPlansWithoutWisdom()
{
    return plansWithoutWisdom.load(std::memory_order_relaxed);
}

fftwf_plan FourierTransform::createPlanR2C(int n, float* in, fftwf_complex* out, unsigned flags)
{
    return withPlannerLock(
        [&] { return planWisely(flags, [&](unsigned f) { return fftwf_plan_dft_r2c_1d(n, in, out, f); }); });
}

fftwf_plan FourierTransform::createPlanC2R(int n, fftwf_complex* in, float* out, unsigned flags)
{
    return withPlannerLock(
        [&] { return planWisely(flags, [&](unsigned f) { return fftwf_plan_dft_c2r_1d(n, in, out, f); }); });
}

fftw_plan FourierTransform::createPlanR2C(int n, double* in, fftw_complex* out, unsigned flags)
{
    return withPlannerLock([&] { return fftw_plan_dft_r2c_1d(n, in, out, flags); });
}

fftw_plan FourierTransform::createPlanC2R(int n, fftw_complex* in, double* out, unsigned flags)
{
    return withPlannerLock([&] { return fftw_plan_dft_c2r_1d(n, in, out, flags); });
}

void FourierTransform::destroyPlan(fftwf_plan plan)
{
    if (plan != nullptr)
        withPlannerLock([&] { fftwf_destroy_plan(plan); });
}

void FourierTransform::destroyPlan(fftw_plan plan)
{
    if (plan != nullptr)
        withPlannerLock([&] { fftw_destroy_plan(plan); });
}

} // namespace duvo::audio
