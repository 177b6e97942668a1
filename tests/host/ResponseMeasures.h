#pragma once

// Measures of a reverb's response to a hit, as the host tests compare them: where it first arrives and how
// much energy each octave carries.

#include "core/FourierTransform.h"
#include "core/Signal.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace duvo::host::measures
{

// Largest magnitude of any channel.
inline double peakOf(juce::AudioBuffer<float> const& b)
{
    float peak = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        peak = std::max(peak, b.getMagnitude(c, 0, b.getNumSamples()));
    return peak;
}

// The first sample of any channel above 1e-4 (80 dB below a full-scale hit), or -1.
inline int firstArrival(juce::AudioBuffer<float> const& b)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int c = 0; c < b.getNumChannels(); ++c)
            if (std::abs(b.getSample(c, i)) > 1.0e-4f)
                return i;
    return -1;
}

// Octave centres the energies are given for: 125 Hz to 8 kHz.
inline constexpr int numOctaves = 7;
inline double octaveCentre(int octave)
{
    return 125.0 * std::pow(2.0, static_cast<double>(octave));
}

// Energy of all channels in each octave band 125 Hz ... 8 kHz over the first 32768 samples, in dB.
inline std::vector<double> octaveEnergiesDb(juce::AudioBuffer<float> const& b, double sampleRate)
{
    int const n = 32768;
    duvo::audio::FourierTransform transform(n);
    std::vector<double> energies(numOctaves, 0.0);
    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        duvo::audio::Signal32 x(1, n, 0.0f);
        std::copy_n(b.getReadPointer(c), std::min(n, b.getNumSamples()), x.getWriteChannelPtr(0));
        auto const spectrum = transform.forwardReal(x);
        auto const* bins = spectrum.getReadChannelPtr(0);
        for (int band = 0; band < numOctaves; ++band)
        {
            int const low = static_cast<int>(octaveCentre(band) / std::sqrt(2.0) * n / sampleRate);
            int const high = static_cast<int>(octaveCentre(band) * std::sqrt(2.0) * n / sampleRate);
            for (int k = low; k < high; ++k)
                energies[static_cast<std::size_t>(band)] += std::norm(bins[k]);
        }
    }
    for (double& e : energies)
        e = 10.0 * std::log10(e + 1e-30);
    return energies;
}

} // namespace duvo::host::measures
