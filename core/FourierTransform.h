#pragma once

#include "core/Signal.h"

#include <fftw3.h>

#include <mutex>
#include <utility>

namespace duvo::audio
{

// The product's lock around FFTW's planner. FFTW's planner (plan creation and destruction, in single and
// double precision alike) is not thread-safe, while executing existing plans is. Every plan of the
// product is made and destroyed under this mutex, most easily through the FourierTransform plan helpers
// below. It also guards the shared plan cache and the one-time planner set-up. Never take it on the audio
// thread. The mutex lives until the process exits.
//
// FFTW is a shared library that other code in the host process (another plug-in, the host itself) may
// plan with at the same time, knowing nothing of this mutex. So before the first plan the planner is also
// made thread-safe within FFTW (fftwf_make_planner_thread_safe and its double-precision twin): FFTW then
// takes its own lock around every plan made or destroyed in the process, by whomever (from then on: code
// in the middle of planning at that very moment is not covered).
std::mutex& fftwPlannerMutex();

// Real-signal FFT on FFTW (single precision).
//
// Spectrum layout: for N real samples, N / 2 + 1 bins per channel (ComplexSignal32, interleaved
// real/imaginary); bin k = sum over n of x[n] e^(-2 pi i k n / N). Bin 0 (DC) and, for even N, bin N / 2
// (Nyquist) are real. The forward transform is the plain DFT, with no extra scaling. The inverse is
// unscaled: it returns N times the signal, so callers apply 1 / N themselves.
//
// One object serves one length at a time. Powers of two are the intended (and fastest) lengths; other
// lengths work too.
//
// The plans come from one cache shared by the whole product (sharedPlans, which the FIR filter uses too):
// one forward and one inverse plan per length, made on first use and kept until the process ends.
//
// Threads and allocation: allocate(), the copy operations and a transform whose length differs from the
// current one make buffers (they allocate) and look the plans up in the cache (taking the planner lock,
// planning on the first use of a length): message or worker thread only. A transform of the allocated length
// takes no lock and allocates nothing beyond the returned signal of the value-returning forms (or a clone of
// a shared `out`), so the out-parameter forms are fit for the audio thread. One object is used by one thread
// at a time; separate objects are independent.
class FourierTransform
{
public:
    // Planner flags of every plan made here. FFTW_ESTIMATE keeps plan choice, and with it every result,
    // reproducible from run to run (plans measured at run time depend on timing). The planner is given,
    // before its first plan, the wisdom shipped with the program (core/FftWisdom.inc: plans measured once,
    // for the real transforms of every power-of-two length up to 2^17), which estimated planning uses in
    // place of its own guess: the same measured algorithms in every run, faster than the estimated ones.
    // Where that wisdom does not apply (another FFTW build, a processor without its instructions), the
    // planner estimates as before.
    static constexpr unsigned planFlags = FFTW_ESTIMATE;

    FourierTransform() = default;
    explicit FourierTransform(int n);
    ~FourierTransform();

    FourierTransform(FourierTransform const& other); // own buffers at the same length, the shared plans
    FourierTransform& operator=(FourierTransform const& other);
    FourierTransform(FourierTransform&& other) noexcept;
    FourierTransform& operator=(FourierTransform&& other) noexcept;

    // Releases what is held and prepares transforms of n real samples (nothing for n < 1).
    void allocate(int n);
    int getSize() const { return size; }
    int getNumOfBins() const { return size / 2 + 1; }

    // N = in's sample count (N >= 1, else std::invalid_argument). Writes bins 0 ... N / 2 of every channel
    // of in into the same channel of out, which needs at least in's channel count and N / 2 + 1 bins.
    void forwardReal(Signal32 const& in, ComplexSignal32& out);
    ComplexSignal32 forwardReal(Signal32 const& in);

    // N = out's sample count (N >= 2, else std::invalid_argument). Reads bins 0 ... N / 2 of every channel
    // c < out's channel count of in and writes N samples into channel c of out, N times the signal.
    // The imaginary parts of DC and Nyquist are taken as 0. in is never changed.
    void inverseReal(ComplexSignal32 const& in, Signal32& out);
    // Returns in's channel count x 2 (bins - 1) samples; a spectrum of fewer than 2 bins is refused
    // with std::invalid_argument.
    Signal32 inverseReal(ComplexSignal32 const& in);

    // The product's shared plans of one length n >= 1: forward r2c (n real samples to n / 2 + 1 bins,
    // preserves its input) and inverse c2r (unscaled, destroys its input), both out of place. Made on the
    // first request for n under the planner lock, from the shipped wisdom where it holds them, and kept
    // until the process ends, so they are never destroyed. Execute them only with the new-array calls
    // (fftwf_execute_dft_r2c / _c2r) on distinct arrays that share FFTW's SIMD alignment
    // (fftwf_alignment_of(p) == 0; fftwf_malloc and 64-byte aligned arrays do). Throws
    // std::runtime_error when FFTW cannot plan the length. Not on the audio thread.
    struct RealPlans
    {
        fftwf_plan forward = nullptr;
        fftwf_plan inverse = nullptr;
    };
    static RealPlans sharedPlans(int n);

    // ---- plan helpers: every FFTW plan of the program goes through these (they take the planner lock) --
    static fftwf_plan createPlanR2C(int n, float* in, fftwf_complex* out, unsigned flags = planFlags);
    static fftwf_plan createPlanC2R(int n, fftwf_complex* in, float* out, unsigned flags = planFlags);
    static fftw_plan createPlanR2C(int n, double* in, fftw_complex* out, unsigned flags = planFlags);
    static fftw_plan createPlanC2R(int n, fftw_complex* in, double* out, unsigned flags = planFlags);
    static void destroyPlan(fftwf_plan plan); // null is ignored
    static void destroyPlan(fftw_plan plan);  // null is ignored
    // Single-precision plans made so far for which the shipped wisdom held no plan (the planner made its
    // own).
    static int getNumOfPlansWithoutWisdom();

    // Runs makeOrDestroy() under the planner lock, for any other FFTW planner call:
    //   auto p = FourierTransform::withPlannerLock([&] { return fftwf_plan_dft_1d(...); });
    template <typename F> static auto withPlannerLock(F&& makeOrDestroy)
    {
        std::lock_guard<std::mutex> lock(fftwPlannerMutex());
        preparePlanner();
        return std::forward<F>(makeOrDestroy)();
    }

private:
    // Once per process, under the planner lock, before the first plan: makes FFTW's planner thread-safe
    // and gives it the shipped wisdom.
    static void preparePlanner();
    void release();
    void swap(FourierTransform& other) noexcept;

    fftwf_plan forwardPlan = nullptr;        // shared (not owned): realBuffer -> spectrumBuffer
    fftwf_plan inversePlan = nullptr;        // shared (not owned): spectrumBuffer -> realBuffer
    float* realBuffer = nullptr;             // size floats (FFTW-aligned)
    fftwf_complex* spectrumBuffer = nullptr; // size / 2 + 1 bins (FFTW-aligned)
    int size = 0;
};

} // namespace duvo::audio
