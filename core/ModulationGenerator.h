#pragma once

#include "core/IirFilter.h"
#include "core/NoiseGenerator.h"
#include "core/Signal.h"

#include <cstdint>

namespace duvo::audio
{

// Low-frequency modulation source: one signal per channel, continued block after block.
//
// Sine, square and triangle carry a running phase from block to block; the random waveform is Gaussian
// noise smoothed by a second-order low pass at the rate, and its continuity lies in the noise and
// filter state. Outputs stay within +-depth, then the offset is added.
// Threads: no locking; the owner serialises all calls. Allocation: the first setModulation after
// setFormat allocates (filter set-up), later ones do not, so the audio thread may change the modulation;
// prepare allocates; generate(int) allocates its result; generate(Signal32&) allocates only the random
// waveform's working rows, for a block longer than any prepared or seen before.
class ModulationGenerator
{
public:
    enum ModulationType : std::int32_t
    {
        None = 0,
        Sine = 1,
        Random = 2,
        Square = 3,
        Triangle = 4
    };

    ModulationGenerator() = default;

    // Stores channel count and sample rate only; call setModulation before the next generate.
    void setFormat(int numChannels, double sampleRate);

    // rate in Hz, depth is the peak value, phase is the start phase in radians (it also seeds the random
    // waveform: phase x 2^32, saturated), spread 0 spreads the channels evenly over a cycle, 1 keeps
    // them in phase (it is also the noise correlation).
    void setModulation(ModulationType type, float offset, float rate, float depth, float phase, float spread);
    // Sizes the working rows for blocks of up to maxBlockSize samples (not on the audio thread).
    void prepare(int maxBlockSize);
    // Starts the modulation of the last setModulation again from its beginning: start phase, noise seed
    // and a smoothing filter without history. Allocates nothing.
    void restart();

    // The next numSamples of every channel (no channels before setFormat).
    Signal32 generate(int numSamples);
    // The same into the first numChannels channels of out, over out's sample count (sized by the caller).
    void generate(Signal32& out);

    ModulationType getType() const { return type; }
    float getPhase() const { return phase; }

private:
    double channelStartPhase(int channel) const;
    // The noise of the random waveform from the start phase's seed, at the level of the rate.
    void seedNoise();
    void generateRandom(Signal32& out, int numSamples);

    ModulationType type = Random;
    IirFilter<double> lowPass;
    // The smoothing low pass, designed in place (its vectors keep their storage).
    IirCoefficients smoothing;
    NoiseGenerator noise;
    int numChannels = 0;
    double sampleRate = 0.0;
    float offset = 1.0f;
    float depth = 1.0f;
    float rate = 1.0f;
    float spread = 0.0f;
    float phase = 0.0f;
    float startPhase = 0.0f; // the phase setModulation was given

    // Channel count the noise and the filter were last set up for.
    int preparedChannels = 0;
    // Working rows of the random waveform (filtered in place), reused while the block size stays.
    Signal64 wideNoise;
};

} // namespace duvo::audio
