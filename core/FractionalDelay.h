#pragma once

#include "core/ModulationGenerator.h"
#include "core/Signal.h"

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
// The interpolator runs in the time domain (its zero-stuffed input leaves 7 or 8 of the 15 taps per
// output sample), and the line is a ring kept twice in a row, so every block reads its window in
// place without copying it out.
//
// Calling order: setFormat, setDelay, optionally reset, then process block after block;
// setDelay may be repeated between blocks (the line grows or shrinks at the next block).
// Threads: no locking; the owner serialises all calls. Allocation: setFormat and prepare allocate;
// setDelay allocates only when the line must grow beyond what prepare (or an earlier delay) sized it for,
// and the first setDelay after setFormat sets up the modulation; process and upsample allocate nothing
// once a block length has been seen or prepared, unless the caller still holds the previous result (whose
// store is reused) or a block is longer than any before.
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
    // Sizes the line and the work signals for blocks of up to maxBlockSize samples and delay + 2 depth up
    // to maxSpanSeconds, so that later setDelay and process calls within them allocate nothing (message
    // thread; after setFormat). Keeps what the line holds.
    void prepare(int maxBlockSize, float maxSpanSeconds);
    // Empties the line, clears the interpolator and starts the modulation again from its beginning: the
    // next block starts from silence, as after setDelay.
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

    // Makes the line hold at least `capacity` samples, keeping what it holds.
    void reserveLine(int capacity);
    // Appends `count` samples of every channel (rows of `source`, or silence when null) to the line.
    void appendToLine(Signal32 const* source, int count);
    // Oversamples x into `oversampled` and advances the interpolator's history.
    void interpolate(Signal32 const& x);

    int numChannels = 0;
    double sampleRate = 0.0;
    float delay = 0.0f;
    int integerDelay = 0;
    int oversampling = 2;
    int numTaps = 15;
    // The oversampled delay line: a ring of lineCapacity samples per channel, stored twice in a row
    // (numChannels x 2 lineCapacity) so that any lineCapacity consecutive samples are contiguous.
    Signal32 line;
    int lineCapacity = 0;
    int lineWrite = 0;  // where the next sample goes, in [0, lineCapacity)
    int lineHeld = 0;   // samples the line holds, the newest just before lineWrite
    int maxBlockSize = 1024; // input block length the line is sized for
    // The interpolation taps, and per channel the last numTaps / 2 input samples followed by room for
    // the block.
    Signal32 interpolatorTaps;
    Signal32 interpolatorInput;
    ModulationType type = ModulationGenerator::None;
    float depth = 0.0f;
    float rate = 0.0f;
    float spread = 0.0f;
    float depthSamples = 0.0f;
    ModulationGenerator modulation;

    // Constant read offset of the `None` type, in [0, 1) oversampled samples.
    float fixedOffset = 0.0f;
    // Work signals reused from block to block.
    Signal32 oversampled;
    Signal32 phaseRows; // one row per oversampling phase
    Signal32 offsets;
    Signal32 output;
};

} // namespace duvo::audio
