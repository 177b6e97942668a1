#pragma once

#include "core/Signal.h"

#include <vector>

namespace duvo::audio
{

// Magnitude responses of the equaliser's band shapes, evaluated in closed form.
//
// Every function maps a list of frequencies to linear magnitudes (one channel, one sample per
// frequency). Frequencies, cutoffs and centres only need to share a unit (Hz in this product);
// gains and resonances are in dB, bandwidths in octaves. The order n is a continuous exponent
// (slope in dB per octave / 6), not necessarily whole. No sample rate is involved, so the engine's
// filter design and the editor's curves evaluate the very same shapes.
//
// Threads: all functions are reentrant and may run on any thread; each allocates its result.
class Butterworth
{
public:
    // 1 / sqrt(x^2n + k x^n + 1) with x = f / fc; q raises the corner above -3 dB by q dB.
    static Signal32 evaluateLowPassFilter(std::vector<float> const& frequencies, float fc, float n, float q);
    // The low pass mirrored: x = fc / f; frequencies at or below 0 give 0.
    static Signal32 evaluateHighPassFilter(std::vector<float> const& frequencies, float fc, float n, float q);

    // g dB below fc, 1 above (a cut for negative g).
    static Signal32 evaluateLowShelfFilter(std::vector<float> const& frequencies, float g, float fc, float n,
                                           float q);
    // g dB above fc, 1 below (a cut for negative g).
    static Signal32 evaluateHighShelfFilter(std::vector<float> const& frequencies, float g, float fc, float n,
                                            float q);
    // +g dB in the lows and -g dB in the highs, pivoting around fc.
    static Signal32 evaluateTiltFilter(std::vector<float> const& frequencies, float g, float fc, float n);

    // 1 at fc, bandwidth bw octaves; a bandwidth at or below 0 passes nothing.
    static Signal32 evaluateBandPassFilter(std::vector<float> const& frequencies, float fc, float bw,
                                           float n);
    // 1 minus the band pass.
    static Signal32 evaluateBandStopFilter(std::vector<float> const& frequencies, float fc, float bw,
                                           float n);
    // g dB at fc, falling back to 1 (0 dB) away from it like the band pass.
    static Signal32 evaluatePeakFilter(std::vector<float> const& frequencies, float g, float fc, float bw,
                                       float n);

private:
    // Writes the band-pass magnitude of every frequency into out.
    static void bandPass(std::vector<float> const& frequencies, float fc, float bw, float n, float* out);
    // Shared by both shelves: P is the low or high pass evaluated with the shelf's corner resonance.
    static Signal32 evaluateShelf(std::vector<float> const& frequencies, float g, float fc, float n, float q,
                                  bool highShelf);
};

} // namespace duvo::audio
