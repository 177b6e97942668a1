#pragma once

#include "core/AudioFormat.h"
#include "core/Signal.h"

#include <memory>

namespace duvo::audio
{

// Decorrelating phase spectra, one per speaker, for turning one magnitude response into one FIR per
// speaker with that magnitude and a noise-like phase of its own.
//
// initPhaseDistribution designs the phases once per output format: seeded Gaussian noise is driven 128
// times between a flat magnitude in frequency and a linear envelope over the first `length` samples in
// time, so each speaker's impulse response stays compact and shaped by the envelope. The same format,
// length, amount and seed always give the same phases.
//
// Threads: one thread at a time per object. initPhaseDistribution allocates and creates FFT plans (it
// takes the FFTW planner lock): message or worker thread only; it is heavy (128 transform pairs of
// N points per speaker). getCoefficients reuses those plans, takes no lock and allocates only its result,
// so it may run on the processing thread once the design is done. Copying plans transforms of its own.
class PhaseRandomization
{
public:
    PhaseRandomization();
    ~PhaseRandomization();
    PhaseRandomization(PhaseRandomization const& other);
    PhaseRandomization& operator=(PhaseRandomization const& other);
    PhaseRandomization(PhaseRandomization&& other) noexcept;
    PhaseRandomization& operator=(PhaseRandomization&& other) noexcept;

    // length L = trunc(sampleRate x seconds) samples, transform size N = the power of two >= 2L.
    // amount shapes the envelope: it falls linearly from 1 + 2 amount to just above 1 for amount >= 0
    // and rises from 1 to 1 - 2 amount for amount < 0; 0 gives a rectangle.
    // A length outside 1 ... 2^29 samples is refused with std::invalid_argument.
    void initPhaseDistribution(AudioFormat const& format, float seconds, float amount, int seed);

    // Phase values per speaker (N / 2 + 1): the size a magnitude response must have. 0 before the design.
    int getNumOfBins() const { return phases.getNumOfSamples(); }

    // One FIR of `length` samples per speaker from one channel of getNumOfBins() linear magnitudes.
    // A magnitude of another size is refused with std::invalid_argument; before the design the result
    // is empty.
    Signal32 getCoefficients(Signal32 const& magnitude);

    int getLength() const { return length; }
    // One channel per speaker, getNumOfBins() phases in radians.
    Signal32 const& getPhases() const { return phases; }

private:
    class Transform;

    int length = 0;
    std::unique_ptr<Transform> fft;
    Signal32 phases;
    // e^(i phase) of every bin, so that applying a magnitude needs no trigonometry.
    ComplexSignal32 unitPhasors;
};

} // namespace duvo::audio
