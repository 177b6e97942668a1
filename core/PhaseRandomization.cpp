#include "core/PhaseRandomization.h"

#include "core/FourierTransform.h"
#include "core/MathEx.h"
#include "core/NoiseGenerator.h"
#include "core/VectorOps.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace duvo::audio
{

// One forward and one inverse real FFTW plan of one size on buffers of their own, so that the design
// loop transforms in place of the working data without copying into and out of a wrapper.
class PhaseRandomization::Transform
{
public:
    explicit Transform(int n) : size(n)
    {
        real = static_cast<float*>(fftwf_malloc(sizeof(float) * static_cast<std::size_t>(n)));
        spectrum = static_cast<fftwf_complex*>(
            fftwf_malloc(sizeof(fftwf_complex) * static_cast<std::size_t>(n / 2 + 1)));
        if (real == nullptr || spectrum == nullptr)
        {
            release();
            throw std::bad_alloc();
        }
        forward = FourierTransform::createPlanR2C(n, real, spectrum);
        inverse = FourierTransform::createPlanC2R(n, spectrum, real);
        if (forward == nullptr || inverse == nullptr)
        {
            release();
            throw std::runtime_error("PhaseRandomization: FFT plan creation failed");
        }
    }
    ~Transform() { release(); }
    Transform(Transform const&) = delete;
    Transform& operator=(Transform const&) = delete;

    int getSize() const { return size; }
    int getNumOfBins() const { return size / 2 + 1; }
    float* getReal() { return real; }
    std::complex<float>* getSpectrum() { return reinterpret_cast<std::complex<float>*>(spectrum); }

    // getReal() -> getSpectrum(), the plain DFT; getReal() is kept.
    void forwardReal() { fftwf_execute(forward); }
    // getSpectrum() -> getReal(), N times the signal; the imaginary parts of DC and Nyquist count as 0.
    // getSpectrum() is overwritten.
    void inverseReal()
    {
        spectrum[0][1] = 0.0f;
        spectrum[size / 2][1] = 0.0f;
        fftwf_execute(inverse);
    }

private:
    void release()
    {
        FourierTransform::destroyPlan(forward);
        FourierTransform::destroyPlan(inverse);
        forward = nullptr;
        inverse = nullptr;
        if (real != nullptr)
            fftwf_free(real);
        if (spectrum != nullptr)
            fftwf_free(spectrum);
        real = nullptr;
        spectrum = nullptr;
    }

    int size = 0;
    float* real = nullptr;
    fftwf_complex* spectrum = nullptr;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

namespace
{
constexpr int designPasses = 128;

// Below this squared magnitude the normalisation would lose precision; such bins take the slow path.
constexpr float tinySquaredMagnitude = 1e-30f;

// z / |z| for the bins [first, numBins), in plain code; returns whether a bin was too small.
int normaliseBins(float* f, int first, int numBins)
{
    int anyTiny = 0;
    for (int k = first; k < numBins; ++k)
    {
        const float re = f[2 * k];
        const float im = f[2 * k + 1];
        const float squared = re * re + im * im;
        const bool usable = squared > tinySquaredMagnitude;
        const float inverse = 1.0f / std::sqrt(usable ? squared : 1.0f);
        f[2 * k] = usable ? re * inverse : re;
        f[2 * k + 1] = usable ? im * inverse : im;
        anyTiny |= usable ? 0 : 1;
    }
    return anyTiny;
}

// Replaces every bin by the unit phasor of its phase, e^(i atan2(im, re)), as z / |z|: one square root
// and one division per bin instead of three trigonometric calls. Bins too small to normalise
// accurately (practically never met) go through atan2, cos and sin; 0 has phase 0 (or pi).
// The SSE path computes exactly what the plain loop computes (IEEE square root and division), two bins
// per register; it exists because the compiler will not vectorise a square root that may set errno.
void keepPhaseOnly(std::complex<float>* bins, int numBins)
{
    float* f = reinterpret_cast<float*>(bins);
    int anyTiny = 0;
    int k = 0;
#if defined(__SSE2__)
    const __m128 threshold = _mm_set1_ps(tinySquaredMagnitude);
    const __m128 one = _mm_set1_ps(1.0f);
    for (; k + 2 <= numBins; k += 2)
    {
        const __m128 z = _mm_loadu_ps(f + 2 * k); // re0 im0 re1 im1
        const __m128 squares = _mm_mul_ps(z, z);
        // re^2 + im^2 in both lanes of each bin
        const __m128 squared = _mm_add_ps(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128 usable = _mm_cmpgt_ps(squared, threshold);
        const __m128 safe = _mm_or_ps(_mm_and_ps(usable, squared), _mm_andnot_ps(usable, one));
        const __m128 inverse = _mm_div_ps(one, _mm_sqrt_ps(safe));
        const __m128 result = _mm_or_ps(_mm_and_ps(usable, _mm_mul_ps(z, inverse)), _mm_andnot_ps(usable, z));
        _mm_storeu_ps(f + 2 * k, result);
        anyTiny |= _mm_movemask_ps(usable) ^ 0xF;
    }
#endif
    anyTiny |= normaliseBins(f, k, numBins);
    if (anyTiny == 0)
        return;
    for (k = 0; k < numBins; ++k)
    {
        const float re = f[2 * k];
        const float im = f[2 * k + 1];
        if (re * re + im * im <= tinySquaredMagnitude)
        {
            const float phase = std::atan2(im, re);
            f[2 * k] = std::cos(phase);
            f[2 * k + 1] = std::sin(phase);
        }
    }
}

// out = magnitude x unit phasor per bin, with the rules of the polar construction for a magnitude
// that is NaN or carries a sign bit (NaN) and for infinity times zero (0).
void applyMagnitude(float const* magnitude, std::complex<float> const* unit, std::complex<float>* out,
                    int numBins)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    float const* u = reinterpret_cast<float const*>(unit);
    float* o = reinterpret_cast<float*>(out);
    for (int k = 0; k < numBins; ++k)
    {
        const float m = magnitude[k];
        const bool invalid = m != m || std::signbit(m);
        float re = m * u[2 * k];
        float im = m * u[2 * k + 1];
        re = re != re ? 0.0f : re;
        im = im != im ? 0.0f : im;
        o[2 * k] = invalid ? nan : re;
        o[2 * k + 1] = invalid ? nan : im;
    }
}
} // namespace

PhaseRandomization::PhaseRandomization() = default;
PhaseRandomization::~PhaseRandomization() = default;
PhaseRandomization::PhaseRandomization(PhaseRandomization&& other) noexcept = default;
PhaseRandomization& PhaseRandomization::operator=(PhaseRandomization&& other) noexcept = default;

PhaseRandomization::PhaseRandomization(PhaseRandomization const& other)
    : length(other.length), fft(other.fft ? std::make_unique<Transform>(other.fft->getSize()) : nullptr),
      phases(other.phases), unitPhasors(other.unitPhasors)
{
}

PhaseRandomization& PhaseRandomization::operator=(PhaseRandomization const& other)
{
    if (this != &other)
    {
        PhaseRandomization copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void PhaseRandomization::initPhaseDistribution(AudioFormat const& format, float seconds, float amount,
                                               int seed)
{
    const double lengthSamples = format.sampleRate * static_cast<double>(seconds);
    if (!(lengthSamples >= 1.0 && lengthSamples < 536870913.0))
        throw std::invalid_argument("PhaseRandomization: the filter length must be 1 to 2^29 samples");
    const int L = static_cast<int>(lengthSamples);
    const int N = MathEx::findLargerPowerOfTwo(2 * L);
    const int numSpeakers = static_cast<int>(format.speakerIds.size());

    // Everything is built aside and committed at the end, so a failure leaves the last design usable.
    std::unique_ptr<Transform> resized;
    if (!fft || fft->getSize() != N)
        resized = std::make_unique<Transform>(N);
    Transform* transform = resized ? resized.get() : fft.get();
    const int numBins = transform->getNumOfBins();

    std::vector<float> envelope(static_cast<std::size_t>(L));
    const float start = std::max(2.0f * amount, 0.0f) + 1.0f;
    for (int k = 0; k < L; ++k)
        envelope[static_cast<std::size_t>(k)] =
            start - 2.0f * amount * static_cast<float>(k) / static_cast<float>(L);

    NoiseGenerator noise;
    noise.initializeGaussian(numSpeakers, 1.0f, 0.0f, static_cast<unsigned int>(seed));
    const Signal32 x = noise.generate(N);

    Signal32 designed(numSpeakers, numBins);
    float* real = transform->getReal();
    std::complex<float>* spectrum = transform->getSpectrum();
    // Speakers are independent; each runs all its passes while its data stays in cache.
    for (int c = 0; c < numSpeakers; ++c)
    {
        vo::copy(x.getReadChannelPtr(c), real, N);
        for (int pass = 0; pass < designPasses; ++pass)
        {
            transform->forwardReal();
            keepPhaseOnly(spectrum, numBins);
            transform->inverseReal();
            vo::mul(real, envelope.data(), real, L);
            vo::clear(real + L, N - L);
        }
        transform->forwardReal();
        vo::complexPhase(spectrum, designed.getWriteChannelPtr(c), numBins);
    }

    ComplexSignal32 phasors(Signal32(numSpeakers, numBins, 1.0f), designed);
    length = L;
    if (resized)
        fft = std::move(resized);
    phases = std::move(designed);
    unitPhasors = std::move(phasors);
}

Signal32 PhaseRandomization::getCoefficients(Signal32 const& magnitude)
{
    const int numSpeakers = phases.getNumOfChannels();
    const int numBins = phases.getNumOfSamples();
    if (!fft || numBins == 0)
        return Signal32::empty;
    if (magnitude.getNumOfChannels() < 1 || magnitude.getNumOfSamples() != numBins)
        throw std::invalid_argument("PhaseRandomization: the magnitude needs one value per bin");

    const float scale = 1.0f / static_cast<float>(2 * numBins - 2);
    Signal32 result(numSpeakers, length);
    float const* m = magnitude.getReadChannelPtr(0);
    for (int c = 0; c < numSpeakers; ++c)
    {
        applyMagnitude(m, unitPhasors.getReadChannelPtr(c), fft->getSpectrum(), numBins);
        fft->inverseReal();
        vo::smul(fft->getReal(), scale, result.getWriteChannelPtr(c), length);
    }
    return result;
}

} // namespace duvo::audio
