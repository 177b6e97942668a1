#pragma once

#include "core/FourierTransform.h"
#include "core/NoiseGenerator.h"
#include "core/Signal.h"
#include "core/SignalQueue.h"

#include <cstddef>
#include <list>
#include <vector>

namespace duvo::audio
{

// The spectral reverb's stock of noise spectra: one continuous Gaussian noise stream per output channel,
// cut into frames of the transform length that overlap by all but a hop, each windowed (square-root
// Hann) and transformed. A hop consumes the front spectrum; the stores of consumed spectra and of the
// stream are reused, so that after the set-up's reserveStores no hop allocates.
// Used by whichever thread runs the hop, one hop at a time; setFormat and reserveStores at set-up.
class SpectralNoise
{
public:
    // Sets up for outputChannels channels, a transform of fftSize and a hop of hopSize samples, with a
    // standard deviation of sqrt(1 / frameSize) and a new seed (the next std::rand()). Allocates.
    void setFormat(int outputChannels, int fftSize, int hopSize, int frameSize);
    // Grows the stores to what the running hops hold at most, on the same noise, drawn again afterwards.
    void reserveStores(FourierTransform& transform);
    // Starts the stream afresh from the set-up's seed with three spectra in stock.
    void restart(FourierTransform& transform);
    // Appends the next windowed noise spectrum (outCh x bins) to the stock.
    void generate(FourierTransform& transform);

    bool isEmpty() const { return spectra.empty(); }
    std::size_t getNumOfSpectra() const { return spectra.size(); }
    ComplexSignal32 const& front() const { return spectra.front(); }
    // The front spectrum is used up: its store goes back to the spares.
    void consumeFront() { spares.splice(spares.begin(), spectra, spectra.begin()); }

private:
    // A signal of the pool that nothing else shares (the queue has let go of it), viewed as channels x
    // samples; a new one joins the pool only while the queue still holds every other.
    static Signal32& takeFreeChunk(std::vector<Signal32>& pool, int channels, int samples);

    NoiseGenerator generator;
    SignalQueue<Signal32> queue;
    Signal32 window; // square-root Hann of the transform length, outCh x N
    Signal32 frame;  // scratch: one windowed noise frame, outCh x N
    std::list<ComplexSignal32> spectra;
    std::list<ComplexSignal32> spares; // consumed spectra, reused by generate
    std::vector<Signal32> chunks;      // stores of the noise stream, reused once the queue let go
    int fftSize = 0;
    int hopSize = 0;
    unsigned int seed = 0;  // drawn at set-up; every restart begins the stream from it again
    float deviation = 0.0f; // of the noise samples
};

} // namespace duvo::audio
