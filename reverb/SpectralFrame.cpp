#include "reverb/SpectralFrame.h"

#include "core/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace duvo::audio
{

namespace
{

float* floats(std::complex<float>* p)
{
    return reinterpret_cast<float*>(p);
}

float const* floats(std::complex<float> const* p)
{
    return reinterpret_cast<float const*>(p);
}

} // namespace

void SpectralFrame::allocate(int outputChannels, int bins, int cells)
{
    int const scratch = std::max(bins, cells);
    magnitude = Signal32(1, bins, 0.0f);
    power = Signal32(1, bins, 0.0f);
    magnitudesA = Signal32(1, bins, 0.0f);
    magnitudesB = Signal32(1, bins, 0.0f);
    logInput = Signal32(1, cells, 0.0f);
    difference = Signal32(1, scratch, 0.0f);
    bounded = Signal32(1, scratch, 0.0f);
    outputSpectrum = ComplexSignal32(outputChannels, bins);
    sideSpectrum = ComplexSignal32(2, bins);
}

bool SpectralFrame::takeInputMagnitude(ComplexSignal32 const& x, std::vector<char> const& inputIsLfe,
                                       int inputChannels)
{
    int const bins = magnitude.getNumOfSamples();
    float* m = magnitude.getWriteChannelPtr(0);
    float* p = power.getWriteChannelPtr(0);
    vo::clear(m, bins);
    for (int c = 0; c < std::min(inputChannels, x.getNumOfChannels()); ++c)
    {
        if (inputIsLfe[static_cast<std::size_t>(c)])
            continue;
        vo::zvmags(vo::split(x.getReadChannelPtr(c)), 2, p, 1, bins);
        vo::add(m, p, m, bins);
    }
    vo::smul(m, 1.0f / static_cast<float>(inputChannels), m, bins);
    vo::sqrt(m, m, bins);
    // A frame holding a NaN or an infinity (from a caller that does not guard its input) counts as
    // silence in the bins it spoils, instead of reaching the envelopes.
    if (vo::allFinite(m, bins))
        return false;
    vo::clearNonFinite(m, bins);
    return true;
}

void SpectralFrame::followEnvelope(Signal32& env, float const* in, float gb, float gr,
                                   Signal32 const& feedback)
{
    int const n = env.getNumOfSamples();
    float* e = env.getWriteChannelPtr(0);
    float* d = difference.getWriteChannelPtr(0);
    float* part = bounded.getWriteChannelPtr(0);
    constexpr float largest = std::numeric_limits<float>::max();
    vo::sub(e, in, d, n); // D = I - E
    vo::clip(d, 0.0f, largest, part, n);
    vo::sma(part, 1.0f - gb, e, e, n); // rise at the bloom rate
    vo::clip(d, -largest, 0.0f, part, n);
    vo::sma(part, 1.0f - gr, e, e, n); // fall at the reverb-time rate
    vo::mul(e, feedback.getReadChannelPtr(0), e, std::min(n, feedback.getNumOfSamples()));
}

ComplexSignal32 SpectralFrame::shapeNoise(ComplexSignal32 const& z, bool wide,
                                          std::vector<float> const& outputX)
{
    int const bins = magnitudesA.getNumOfSamples();
    int const outCh = static_cast<int>(outputX.size());

    // The output takes A as its magnitude and the noise's phase: A >= 0, so scaling the noise spectrum
    // by A is the same as rebuilding it from polar form.
    float const* a = magnitudesA.getReadChannelPtr(0);
    for (int c = 0; c < outCh; ++c)
        vo::complexRealMultiply(z.getReadChannelPtr(c), a, outputSpectrum.getWriteChannelPtr(c), bins);
    if (!wide)
        return outputSpectrum;

    // Side component from the noise alone: C = sum of x_c Z_c, normalised by the total |x_c|.
    std::complex<float>* side = sideSpectrum.getWriteChannelPtr(0);
    std::complex<float>* term = sideSpectrum.getWriteChannelPtr(1);
    vo::clear(side, bins);
    float sumAbs = 0.0f;
    for (int c = 0; c < outCh; ++c)
    {
        float const xc = outputX[static_cast<std::size_t>(c)];
        sumAbs += std::abs(xc);
        if (xc != 0.0f)
            vo::sma(floats(z.getReadChannelPtr(c)), xc, floats(side), floats(side), 2 * bins);
    }
    if (sumAbs > 0.0f)
        vo::complexScale(side, 2.0f / sumAbs, side, bins);

    float* d = difference.getWriteChannelPtr(0);
    float* w = bounded.getWriteChannelPtr(0);
    vo::sub(a, magnitudesB.getReadChannelPtr(0), d, bins); // B - A
    for (int c = 0; c < outCh; ++c)
    {
        float const xc = outputX[static_cast<std::size_t>(c)];
        if (xc == 0.0f)
            continue;
        vo::smul(d, xc, w, bins);
        vo::complexRealMultiply(side, w, term, bins);
        float* y = floats(outputSpectrum.getWriteChannelPtr(c));
        vo::add(y, floats(term), y, 2 * bins);
    }
    return outputSpectrum;
}

} // namespace duvo::audio
