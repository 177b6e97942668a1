#pragma once

#include "core/FirFilter.h"
#include "core/ModulationGenerator.h"
#include "core/Signal.h"
#include "core/SignalQueue.h"

namespace duvo::audio
{

// A modulated, fractional delay line for multichannel audio.
//
// The input is oversampled by 2 with a 15-tap windowed-sinc interpolator (which lags by 7
// oversampled samples) and kept in a line of `integerDelay` oversampled samples. Each output sample
// reads the line at a position that the modulation moves around the centre of the modulation
// range, interpolating linearly between neighbouring oversampled samples. In input samples the
// delay is (integerDelay - p + 7) / 2 for a read offset p in [0, 2 depthSamples]: with a
// modulation at rest 11 + (delay + depth) * fs samples, rounded up to the oversampled grid.
// The `None` type reads a constant offset instead, giving exactly 11 + (delay + 2 depth) * fs.
//
// Calling order: setFormat, setDelay, optionally reset, then process block after block;
// setDelay may be repeated between blocks (the line grows or shrinks at the next block).
// Threads: no locking; the owner serialises all calls. Allocation: setFormat and setDelay allocate;
// process allocates its result and the filter's and queue's per-block signals (like every
// signal-returning operation here), more when the delay grows.
class FractionalDelay
{
public:
    using ModulationType = ModulationGenerator::ModulationType;

    FractionalDelay() = default;

    // Stores the format, empties the line and builds the interpolator for numChannels channels.
    void setFormat(int numChannels, double sampleRate);
    // Rebuilds the interpolation taps (15 taps of a Hann-windowed sinc for 2x oversampling).
    void updateSincFilter();
    // delay and depth in seconds, rate in Hz; phase and spread go to the modulation (phase also
    // seeds its noise). Sizes the line; requires setFormat first.
    void setDelay(float delay, ModulationType type, float depth, float rate, float phase, float spread);
    // Empties the line and clears the interpolator: the next block starts from silence.
    void reset();

    // numChannels x 2n: x interpolated to twice the sample rate (lagging by 7 oversampled samples).
    Signal32 upsample(Signal32 const& x);
    // numChannels x n: x delayed. x has numChannels channels.
    Signal32 process(Signal32 const& x);

    // Oversampled samples the line keeps between blocks.
    int getIntegerDelay() const { return integerDelay; }
    // Modulation depth in oversampled samples.
    float getDepthSamples() const { return depthSamples; }

private:
    bool isModulated() const;

    int numChannels = 0;
    double sampleRate = 0.0;
    float delay = 0.0f;
    int integerDelay = 0;
    int oversampling = 2;
    int numTaps = 15;
    SignalQueue<Signal32> line;
    FirFilter interpolator;
    ModulationType type = ModulationGenerator::None;
    float depth = 0.0f;
    float rate = 0.0f;
    float spread = 0.0f;
    float depthSamples = 0.0f;
    ModulationGenerator modulation;

    // Constant read offset of the `None` type, in [0, 1) oversampled samples.
    float fixedOffset = 0.0f;
    // Work signals reused from block to block.
    Signal32 stuffed;
    Signal32 window;
};

} // namespace duvo::audio
