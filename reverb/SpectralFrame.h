#pragma once

#include "core/Signal.h"

#include <vector>

namespace duvo::audio
{

// The per-frame spectral work of the spectral reverb and its scratch: the input magnitude of a frame, the
// envelope step, and the output spectrum that imposes the output magnitudes on a noise spectrum (with the
// left/right side component above 100 % Spread). All buffers are sized by allocate; the frame operations
// allocate nothing. Used by whichever thread runs the hop, one hop at a time.
class SpectralFrame
{
public:
    // Sizes every buffer (allocates): set-up only.
    void allocate(int outputChannels, int bins, int cells);

    // M = sqrt(mean power over the first inputChannels channels of x) into `magnitude`; low-frequency-
    // effects inputs add nothing but count. Returns true when non-finite bins had to be cleared.
    bool takeInputMagnitude(ComplexSignal32 const& x, std::vector<char> const& inputIsLfe, int inputChannels);
    // Rises at the bloom rate (gain gb per hop) towards in, falls at gain gr per hop, then multiplies by
    // the feedback magnitudes.
    void followEnvelope(Signal32& env, float const* in, float gb, float gr, Signal32 const& feedback);
    // The output spectrum: noise spectrum z (outCh x bins) with the magnitudes magnitudesA, plus, when wide,
    // the side component from magnitudesB, signed by each output speaker's left/right position. The result
    // shares a buffer that the next call overwrites.
    ComplexSignal32 shapeNoise(ComplexSignal32 const& z, bool wide, std::vector<float> const& outputX);

    Signal32 magnitude;   // M, 1 x bins
    Signal32 power;       // |X_c|^2, 1 x bins
    Signal32 magnitudesA; // A, 1 x bins
    Signal32 magnitudesB; // B, 1 x bins
    Signal32 logInput;    // I on the log grid, 1 x cells
    Signal32 difference;  // 1 x max(bins, cells)
    Signal32 bounded;     // 1 x max(bins, cells)

private:
    ComplexSignal32 outputSpectrum; // Y, outCh x bins
    ComplexSignal32 sideSpectrum;   // C and scratch, 2 x bins
};

} // namespace duvo::audio
