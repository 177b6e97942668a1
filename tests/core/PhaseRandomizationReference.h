#pragma once

#include "core/AudioFormat.h"
#include "core/FourierTransform.h"
#include "core/MathEx.h"
#include "core/NoiseGenerator.h"
#include "core/Signal.h"

#include <algorithm>

namespace duvo::audio::testing
{

// The phase design written out the plain way, one whole-signal operation per step (polar construction
// with trigonometry, transforms through the general wrapper). The optimised design is checked and
// benchmarked against it.
inline Signal32 designPhasesPlainly(AudioFormat const& format, float seconds, float amount, int seed)
{
    const int L = static_cast<int>(format.sampleRate * static_cast<double>(seconds));
    const int N = MathEx::findLargerPowerOfTwo(2 * L);
    const int numSpeakers = static_cast<int>(format.speakerIds.size());

    Signal32 envelope(numSpeakers, N, 0.0f);
    const float start = std::max(2.0f * amount, 0.0f) + 1.0f;
    for (int c = 0; c < numSpeakers; ++c)
        for (int k = 0; k < L; ++k)
            envelope.getWriteChannelPtr(c)[k] =
                start - 2.0f * amount * static_cast<float>(k) / static_cast<float>(L);

    NoiseGenerator noise;
    noise.initializeGaussian(numSpeakers, 1.0f, 0.0f, static_cast<unsigned int>(seed));
    Signal32 x = noise.generate(N);
    const Signal32 ones(numSpeakers, N / 2 + 1, 1.0f);
    FourierTransform fft;
    for (int pass = 0; pass < 128; ++pass)
    {
        const ComplexSignal32 flat(ones, fft.forwardReal(x).getPhaseSignal());
        x = fft.inverseReal(flat) * envelope;
    }
    return fft.forwardReal(x).getPhaseSignal();
}

} // namespace duvo::audio::testing
